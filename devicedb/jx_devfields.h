// The field table of the device database records: one entry per editable field of a device,
// debugger style or memory-device record (caption, category, offset, width, kind, range, value
// list, families). The device editor's grid, the devdb text form and dumps are driven by it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devicedb/jx_devrec.h"

namespace jx {

enum class FieldKind : uint8_t {
  kInt,           // unsigned integer of WIDTH bytes (1, 2 or 4)
  kBool,          // one byte, 0 or 1
  kBoolInverted,  // one byte, stored inverted (0 = shown true)
  kChoice,        // one byte, 0-based index into VALUES
  kText,          // length-prefixed string of at most WIDTH characters
  kChar,          // one character; '?' stands for an empty or control character
  kPinCode,       // pin code: "na", "A0" ... "J7"
  kTimes16,       // one byte holding the value divided by 16 (rounding toward zero)
  kProgramSize,   // 24 bits: word at OFFSET, bits 16-23 at byte 931
  kPortMask,      // one byte shown as eight binary digits, bit 7 first
  kDate,          // 8-byte float: days since 30 December 1899
};

struct DeviceField {
  const char* caption;   // editor caption, also the key of the text form
  const char* category;  // editor category ("" = top level)
  int offset;
  int width;             // bytes (kText: characters)
  FieldKind kind;
  uint32_t min;
  uint32_t max;          // the largest value the field can hold
  bool hex;              // shown and written in hexadecimal
  const char* values;    // kChoice: '|'-separated value list
  uint8_t families;      // families the field applies to (bit n = family n)
};

// Value lists of the record format (their texts are part of the format).
extern const char* const kComparatorList;    // C1, byte 539
extern const char* const kProgrammingList;   // C2, byte 553
extern const char* const kErrataNames[32];   // C3, set at 610
extern const char* const kSspPinsList;       // C4, byte 917
extern const char* const kEmulatorList;      // C5, byte 936
extern const char* const kClockSelectList;   // C6, byte 949
extern const char* const kPinsSelectList;    // C7, byte 952
extern const char* const kAdcRegsList;       // C8, byte 955
extern const char* const kCcpPinsList;       // C9, byte 957
extern const char* const kVoltageRefList;    // C10, byte 1019
extern const char* const kReadHowList;       // debugger style read algorithm "How"

// Entry INDEX of a '|'-separated list; empty past the end.
std::string ListEntry(std::string_view list, int index);
// Index of TEXT in the list, -1 when absent.
int ListIndex(std::string_view list, std::string_view text);
int ListSize(std::string_view list);

// The fields of device records (families 0-6), debugger style records and memory devices.
const std::vector<DeviceField>& DeviceRecordFields();
const std::vector<DeviceField>& IcdStyleFields();
const std::vector<DeviceField>& MemoryDeviceFields();
// A device field by caption (exact), nullptr when there is none.
const DeviceField* FindDeviceField(std::string_view caption);

bool FieldAppliesTo(const DeviceField& field, uint8_t family);

// The value as the editor shows it (inverted bools as shown, kTimes16 multiplied, program size
// joined). kText, kChar and kDate have no numeric value (0).
uint32_t GetFieldValue(const DeviceRecordBytes& rec, const DeviceField& field);
// Stores a value given as the editor shows it. A value outside min..max is refused (false,
// ERROR says why, the record is unchanged): nothing is ever stored truncated.
bool SetFieldValue(DeviceRecordBytes& rec, const DeviceField& field, uint32_t value,
                   std::string* error = nullptr);

// The value as text ("0x1F", "True", "None", "C6", "00111111", "39582b" ...). Empty when the
// stored byte is not a valid value of the field (for example a choice past its list).
std::string FieldText(const DeviceRecordBytes& rec, const DeviceField& field);
// Parses and stores a value in the form FieldText writes (numbers also in decimal or 0x hex).
bool SetFieldText(DeviceRecordBytes& rec, const DeviceField& field, std::string_view text,
                  std::string* error = nullptr);

}  // namespace jx
