// Record fields as the device editor's forms show and take them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "devicedb/jx_devrec.h"

namespace jx::devsmith {

// "Data Sheet PDF": the stored name with ".pdf" appended.
std::string DataSheetText(const DeviceRecordBytes& rec);
// Stores a shown name without a final three-letter extension (the fourth character from the
// end is '.'). Refused (false, ERROR) when what is left is longer than 31 characters.
bool StoreDataSheet(DeviceRecordBytes& rec, std::string_view shown, std::string* error);
// The longest text the field can show: 31 characters and ".pdf".
inline constexpr int kDataSheetShownMax = devrec::kDataSheetMax + 4;

// "Pinout": the stored character, '?' for an empty or control character.
std::string PinoutText(const DeviceRecordBytes& rec);
// Stores the first character, '?' when the text is empty.
void StorePinout(DeviceRecordBytes& rec, std::string_view shown);

// The pin-code choice list: "na", "A0" ... "A7", "B0" ... "J7" (ports A-H and J, no I).
const std::string& PinCodeList();

// Stores a length-prefixed string, leaving the field's bytes alone when it already holds TEXT.
bool StoreString(DeviceRecordBytes& rec, int offset, int max, std::string_view text);

// Hexadecimal digits (1 to MAX_DIGITS, either case) into OUT; false for anything else.
bool ParseHex(std::string_view text, int max_digits, uint32_t& out);

}  // namespace jx::devsmith
