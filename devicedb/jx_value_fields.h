// Description fields of the device record's value lists ("C3,C4,C5,A5", "C1:0-5_AFH", ...) and
// the decoder of the ADC bit descriptions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace jx {

// The K-th (0-based) field separated by SEPARATOR; empty past the last field.
std::string GetSeparatedField(std::string_view text, int k, char separator);
inline std::string GetBarField(std::string_view text, int k) { return GetSeparatedField(text, k, '|'); }
inline std::string GetCommaField(std::string_view text, int k) { return GetSeparatedField(text, k, ','); }
// The K-th '/'-separated part; the whole text when it has no '/'.
std::string GetSlashField(std::string_view text, int k);

// A hexadecimal number ("FC2"); 0 when TEXT is empty or holds anything but hex digits.
uint32_t ParseHexField(std::string_view text);

// Bits of an ADC bit description. Each comma-separated item ("C1:4-6", "~C1:0-6", "S1:0")
// names a register letter and a bit or bit range; the mask has one byte per letter of CODE, the
// last letter being byte 0. Everything from the first '_' on is ignored, an entry starting with
// 'n' ("n/a") is empty, and with ONLY_INVERTED only the items marked '~' count. Items whose
// register is not in CODE, or whose bits are not single digits 0-7, add nothing.
uint64_t DecodeBitSpec(std::string_view entry, std::string_view code, bool only_inverted);

// Drops the registers whose byte of MASK is 0 from both MASK and CODE, keeping the order.
void CompactBitSpec(uint64_t& mask, std::string& code);

}  // namespace jx
