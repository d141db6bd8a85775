/*
 * Encodes and decodes the fields of 2048-byte device records directly on their raw bytes, so the
 * stored layout does not depend on the host's byte order. Fuse masks, values and names are located
 * through SlotAt, which decides from the record's family and second-block flag whether a slot
 * exists; the readers turn an absent slot into 0 and SetFuseSlot refuses it. The family and byte
 * 1023 must therefore be set before slots are stored or read. Pin codes convert by arithmetic
 * alone, without a record.
 */
#include "devicedb/jx_devrec.h"

#include <cstring>

namespace jx {

double DeviceRecordBytes::F64(int off) const {
  uint64_t bits = 0;
  // Goes from the last byte down, so the byte at OFF + 7 ends up in bits 56-63; memcpy then
  // carries the bit pattern over without a numeric conversion.
  for (int i = 7; i >= 0; --i) bits = bits << 8 | bytes[off + i];
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

void DeviceRecordBytes::SetF64(int off, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  for (int i = 0; i < 8; ++i) bytes[off + i] = static_cast<uint8_t>(bits >> (8 * i));
}

void DeviceRecordBytes::SetBit(int off, int k, bool on) {
  uint8_t& b = bytes[off + k / 8];
  // Bit 10 of a set is mask 0x04 in byte OFF + 1; the other seven bits of that byte are kept.
  const uint8_t m = static_cast<uint8_t>(1u << (k % 8));
  b = on ? (b | m) : (b & ~m);
}

std::string DeviceRecordBytes::Str(int off, int max) const {
  int len = bytes[off];
  // A stored length of 200 in a 15-character field yields 15 characters instead of running into
  // the next field.
  if (len > max) len = max;
  return std::string(reinterpret_cast<const char*>(bytes + off + 1), len);
}

bool DeviceRecordBytes::SetStr(int off, int max, std::string_view text) {
  if (static_cast<int>(text.size()) > max) return false;
  bytes[off] = static_cast<uint8_t>(text.size());
  // Zeroing the whole field first leaves no tail of a longer old text, which operator== would
  // count as a difference.
  std::memset(bytes + off + 1, 0, max);
  std::memcpy(bytes + off + 1, text.data(), text.size());
  return true;
}

bool DeviceRecordBytes::IsDeviceName() const {
  // An empty name counts as a device name; the length is tested first because the byte after it
  // then belongs to no text.
  return bytes[devrec::kName] == 0 || bytes[devrec::kName + 1] != '@';
}

bool operator==(const DeviceRecordBytes& a, const DeviceRecordBytes& b) {
  // Both blocks are compared in full, so bytes past 1023 count even when the second-block flag is
  // 0.
  return std::memcmp(a.bytes, b.bytes, kDeviceRecordSize) == 0;
}

uint32_t TDeviceRecord::ProgramWords() const {
  return U16(devrec::kProgramLow) + 65536u * bytes[devrec::kProgramHigh];
}

bool TDeviceRecord::SetProgramWords(uint32_t words) {
  // The two fields hold 24 bits together: 0x1FFFF splits into low word 0xFFFF and high byte 1.
  if (words > 0xFFFFFF) return false;
  SetU16(devrec::kProgramLow, static_cast<uint16_t>(words));
  bytes[devrec::kProgramHigh] = static_cast<uint8_t>(words >> 16);
  return true;
}

int TDeviceRecord::PortMaskOffset(char port) {
  if (port >= 'A' && port <= 'G') return devrec::kPortMaskA + (port - 'A');
  if (port == 'H') return devrec::kPortMaskH;
  if (port == 'J') return devrec::kPortMaskJ;
  if (port == 'K') return devrec::kPortMaskK;
  return -1;
}

uint8_t TDeviceRecord::PortMask(char port) const {
  const int off = PortMaskOffset(port);
  return off < 0 ? 0 : bytes[off];
}

bool TDeviceRecord::HasInterrupt(int position) const {
  // The set fills the 8 bytes 959-966, so position 64 would already read the date at 967.
  return position >= 0 && position < 64 && Bit(devrec::kInterrupts, position);
}

int TIcdStyleRecord::StyleNumber() const {
  const std::string name = Name();
  // The length test keeps name[4] inside the text when the name is just "@ICD".
  if (name.size() < 5 || name.compare(0, 4, "@ICD") != 0) return 0;
  const char c = name[4];
  if (c >= 'A' && c <= 'Z') return c - 'A' + 1;
  if (c >= 'a' && c <= 'z') return c - 'a' + 27;
  return 0;
}

void TIcdStyleRecord::SetReadEntry(int e, uint16_t start, uint8_t length, uint8_t how) {
  // Entries count from 1: entry 1 starts at 608 and entry 48 ends at 799, right before the forced
  // fuses. The caller keeps E in that range.
  SetU16(604 + 4 * e, start);
  SetU8(606 + 4 * e, length);
  SetU8(607 + 4 * e, how);
}

char IcdStyleLetter(int style) {
  if (style >= 1 && style <= 26) return static_cast<char>('A' + style - 1);
  if (style >= 27 && style <= 52) return static_cast<char>('a' + style - 27);
  return 0;
}

std::string IcdStyleKey(int style) {
  const char c = IcdStyleLetter(style);
  return c ? std::string("@ICD") + c : std::string();
}

namespace {

// Record offsets of one fuse slot's fields; mask < 0 when the slot does not exist.
struct SlotOffsets {
  int mask = -1;   // mask word; value word follows it
  int name = -1;   // low byte of the name index
  int word = -1;   // configuration byte (family 3), -1 otherwise
};

SlotOffsets SlotAt(const TDeviceRecord& rec, int n) {
  SlotOffsets s;
  const bool pic18 = rec.Family() == kFamilyPic18;
  if (n >= 1 && n <= 50) {
    s.mask = 611 + 4 * n;
    s.name = 864 + n;
    if (pic18) s.word = 255 + n;
  } else if (n >= 51 && n <= 80 && pic18) {
    s.mask = 162 + 4 * n;
    s.name = 285 + n;
    s.word = 255 + n;
  } else if (n >= 81 && n <= 130 && pic18 && rec.HasSecondBlock()) {
    // In the second block a slot's six bytes lie together: slot 81 has its mask at 1024, value at
    // 1026, name byte at 1028 and configuration byte at 1029.
    s.mask = 538 + 6 * n;
    s.name = 542 + 6 * n;
    s.word = 543 + 6 * n;
  }
  return s;
}

}  // namespace

uint16_t GetFuseMask(const TDeviceRecord& rec, int slot) {
  const SlotOffsets s = SlotAt(rec, slot);
  return s.mask < 0 ? 0 : rec.U16(s.mask);
}

uint16_t GetFuseValue(const TDeviceRecord& rec, int slot) {
  const SlotOffsets s = SlotAt(rec, slot);
  return s.mask < 0 ? 0 : rec.U16(s.mask + 2);
}

uint16_t GetFuseNameIndex(const TDeviceRecord& rec, int slot) {
  const SlotOffsets s = SlotAt(rec, slot);
  if (s.mask < 0) return 0;
  uint16_t index = rec.U8(s.name);
  // The ninth bit lives apart from the name byte: byte 44 with the slot's bit set gives 300.
  if (rec.Bit(devrec::kFuseNameHigh, slot)) index += 256;
  return index;
}

uint8_t GetFuseConfigWord(const TDeviceRecord& rec, int slot, FuseWordRule rule) {
  if (rule == FuseWordRule::k16BitCore) {
    if (slot >= 1 && slot <= 80) return rec.U8(255 + slot);
    if (slot >= 81 && slot <= 130 && rec.HasSecondBlock()) return rec.U8(543 + 6 * slot);
    return 0;
  }
  if (slot >= 0 && slot <= 55 && rec.Bit(devrec::kConfigWord2Set, slot)) return 2;
  return 1;
}

uint8_t GetFuseConfigWord(const TDeviceRecord& rec, int slot) {
  return GetFuseConfigWord(rec, slot,
                           rec.Family() == kFamilyPic18 ? FuseWordRule::k16BitCore
                                                        : FuseWordRule::k14And12BitCore);
}

int MaxFuseSlots(uint8_t family) { return family == kFamilyPic18 ? 130 : 50; }

bool SetFuseSlot(TDeviceRecord& rec, int slot, uint16_t mask, uint16_t value, uint16_t name_index,
                 int config_word) {
  const SlotOffsets s = SlotAt(rec, slot);
  if (s.mask < 0 || name_index > 511) return false;
  const bool pic18 = rec.Family() == kFamilyPic18;
  // All checks come before the first write, which is what leaves a refused record unchanged.
  if (pic18 ? (config_word < 0 || config_word > 255) : (config_word != 1 && config_word != 2))
    return false;
  rec.SetU16(s.mask, mask);
  rec.SetU16(s.mask + 2, value);
  rec.SetU8(s.name, static_cast<uint8_t>(name_index));
  rec.SetBit(devrec::kFuseNameHigh, slot, name_index > 255);
  if (pic18)
    rec.SetU8(s.word, static_cast<uint8_t>(config_word));
  else
    rec.SetBit(devrec::kConfigWord2Set, slot, config_word == 2);
  return true;
}

void ClearFuseSlots(TDeviceRecord& rec) {
  std::memset(rec.bytes + 615, 0, 200);                  // slots 1-50 masks and values
  std::memset(rec.bytes + 865, 0, 50);                   // slots 1-50 name bytes
  // 17 bytes cover bits 0-135, so this one call serves the slots of both blocks.
  std::memset(rec.bytes + devrec::kFuseNameHigh, 0, 17);  // name high bits
  if (rec.Family() == kFamilyPic18) {
    std::memset(rec.bytes + 256, 0, 80 + 30 + 120);  // config bytes, names 51-80, slots 51-80
    std::memset(rec.bytes + 1024, 0, 300);           // slots 81-130
  } else {
    std::memset(rec.bytes + devrec::kConfigWord2Set, 0, 7);
  }
}

namespace {
constexpr char kPinPorts[] = "ABCDEFGHJ";
}

std::string PinCodeText(uint8_t code) {
  if (code == 0) return "na";
  const int i = code - 1;
  // Nine ports of eight pins make 72 codes; code 65 gives i = 64, which is port index 8, bit 0:
  // "J0".
  if (i >= 72) return {};
  return std::string{kPinPorts[i / 8], static_cast<char>('0' + i % 8)};
}

int ParsePinCode(std::string_view text) {
  if (text == "na") return 0;
  if (text.size() != 2 || text[1] < '0' || text[1] > '7') return -1;
  // "C6" matches p = 2 and gives 1 + 16 + 6 = 23. The match is case-sensitive, and the bound of 9
  // leaves out the terminating zero of kPinPorts.
  for (int p = 0; p < 9; ++p)
    if (kPinPorts[p] == text[0]) return 1 + 8 * p + (text[1] - '0');
  return -1;
}

}  // namespace jx
