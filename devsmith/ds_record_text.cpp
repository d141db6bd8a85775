/*
 * Converts between record bytes and the text a form shows, with a small reader and writer for each
 * field. The writers cut or replace what the field cannot hold, or refuse it, and both string
 * writers end in StoreString.
 */
#include "devsmith/ds_record_text.h"

namespace jx::devsmith {

std::string DataSheetText(const DeviceRecordBytes& rec) {
  return rec.Str(devrec::kDataSheet, devrec::kDataSheetMax) + ".pdf";
}

bool StoreDataSheet(DeviceRecordBytes& rec, std::string_view shown, std::string* error) {
  // "ABC.pdf" has its '.' at index 3 of 7 and becomes "ABC"; "ABC.html" is kept whole, as its
  // fourth character from the end is 'h'.
  if (shown.size() >= 4 && shown[shown.size() - 4] == '.') shown.remove_suffix(4);
  if (shown.size() > static_cast<size_t>(devrec::kDataSheetMax)) {
    if (error) *error = "Data Sheet PDF takes at most 31 characters before its extension.";
    return false;
  }
  return StoreString(rec, devrec::kDataSheet, devrec::kDataSheetMax, shown);
}

std::string PinoutText(const DeviceRecordBytes& rec) {
  const unsigned char c = rec.U8(devrec::kPinout);
  return std::string(1, c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c));
}

void StorePinout(DeviceRecordBytes& rec, std::string_view shown) {
  rec.SetU8(devrec::kPinout, static_cast<uint8_t>(shown.empty() ? '?' : shown[0]));
}

const std::string& PinCodeList() {
  static const std::string list = [] {
    std::string s = "na";
    // Nine ports of eight pins make 72 codes; "na" takes place 0, so a choice's position in the
    // list equals its code.
    for (int code = 1; code <= 72; ++code) {
      s += '|';
      s += PinCodeText(static_cast<uint8_t>(code));
    }
    return s;
  }();
  return list;
}

bool StoreString(DeviceRecordBytes& rec, int offset, int max, std::string_view text) {
  // The length byte is tested first, so a stored length above MAX never counts as a match.
  if (rec.U8(offset) <= max && rec.Str(offset, max) == text) return true;
  return rec.SetStr(offset, max, text);
}

bool ParseHex(std::string_view text, int max_digits, uint32_t& out) {
  if (text.empty() || static_cast<int>(text.size()) > max_digits) return false;
  uint32_t v = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    // "1F" gives 1, then 1 * 16 + 15 = 31. Eight digits fill the 32 bits.
    v = v * 16 + static_cast<uint32_t>(d);
  }
  out = v;
  return true;
}

}  // namespace jx::devsmith
