/*
 * Works out which byte ranges of the selected part can hold ROM values, and finds where the fuse
 * and ID settings would write into a given range. The constructor turns the device model's sizes
 * into half-open byte ranges, doubling word addresses, and the other methods only read them.
 * Holding finds the range around a byte, FirstWrittenByFuses finds the lowest conflict, and
 * TwiceGivenText words the message, with AddressText turning bytes back into the units of the
 * directives.
 */
#include "compiler/frontend/directives/jx_rom_memory.h"

#include <cstdio>
#include <string_view>

namespace jx::fe {

namespace {

// Byte addresses of the 16-bit core's ID words, configuration bytes and data EEPROM.
constexpr uint64_t kPic18IdBytes = 0x200000;
constexpr uint64_t kPic18ConfigBytes = 0x300000;
constexpr uint64_t kPic18EepromBytes = 0xF00000;
constexpr uint64_t kPic18TopWordByte = 0xFFFE;  // the PAR fuse's word
// Word addresses of the other cores.
constexpr uint64_t kCore14IdWord = 0x2000;
constexpr uint64_t kCore14ConfigWord = 0x2007;
constexpr uint64_t kCore14EepromWord = 0x2100;
constexpr uint64_t kCore12ConfigWord = 0xFFF;
constexpr uint64_t kIdWordCount = 4;

// The first test keeps an empty memory from matching: [0x400E, 0x400E) would otherwise seem to
// overlap [0x4000, 0x4010).
bool Overlaps(const RomMemory& m, uint64_t first, uint64_t end) {
  return m.first < m.end && first < m.end && m.first < end;
}

}  // namespace

PartRomMemories::PartRomMemories(const DeviceModel& model)
    : byte_addressed_(model.GetBuildFamily() == kFamilyPic18) {
  const bool byte_addressed = byte_addressed_;
  const bool words_12bit = model.GetBuildFamily() == kFamily12Bit;
  const uint64_t program_words = model.GetRomSize();
  const uint64_t config_words = model.GetConfigWordCount();
  // The model counts EEPROM in units of 16 bytes, so a count of 16 means 256 bytes.
  const uint64_t eeprom_bytes = uint64_t{model.GetDataEepromSize16()} * 16;
  if (byte_addressed) {
    memories_.push_back({"program memory", 0, 2 * program_words});
    id_ = {"ID words", kPic18IdBytes, kPic18IdBytes + 2 * kIdWordCount};
    config_ = {"configuration words", kPic18ConfigBytes, kPic18ConfigBytes + 2 * config_words};
    if (eeprom_bytes > 0)
      memories_.push_back({"data EEPROM", kPic18EepromBytes, kPic18EepromBytes + eeprom_bytes});
    // Kept out of memories_ and not tied to the program size, so on a smaller part Holding can
    // return nullptr for this word.
    top_word_ = {"program memory", kPic18TopWordByte, kPic18TopWordByte + 2};
  } else {
    memories_.push_back({"program memory", 0, 2 * program_words});
    const uint64_t id_location = model.CurrentDevice().U16(devrec::kIdLocation);
    // A location in the device record wins. Without one, 12-bit parts have the ID words right
    // after program memory: 0x200 program words put them at bytes 0x400 to 0x407.
    const uint64_t id_word =
        id_location != 0 ? id_location : (words_12bit ? program_words : kCore14IdWord);
    id_ = {"ID words", 2 * id_word, 2 * (id_word + kIdWordCount)};
    const uint64_t config_word = words_12bit ? kCore12ConfigWord : kCore14ConfigWord;
    config_ = {"configuration words", 2 * config_word, 2 * (config_word + config_words)};
    // Each data EEPROM byte is one word of the HEX file.
    if (eeprom_bytes > 0 && !words_12bit)
      memories_.push_back({"data EEPROM", 2 * kCore14EepromWord, 2 * (kCore14EepromWord + eeprom_bytes)});
    // Without this guard a size of 0 would wrap round in the subtraction; top_word_ stays empty
    // instead and overlaps nothing.
    if (program_words > 0) top_word_ = {"program memory", 2 * (program_words - 1), 2 * program_words};
  }
  memories_.push_back(id_);
  if (config_words > 0) memories_.push_back(config_);
}

// The first match wins, so program memory is preferred where ranges overlap. The pointer is into
// memories_ and lives no longer than this object.
const RomMemory* PartRomMemories::Holding(uint64_t byte) const {
  for (const RomMemory& m : memories_)
    if (byte >= m.first && byte < m.end) return &m;
  return nullptr;
}

std::string PartRomMemories::AddressText(uint64_t byte) const {
  char text[24];
  // Halving drops the odd byte on word-addressed cores: bytes 0x400E and 0x400F both print as
  // 0x2007.
  std::snprintf(text, sizeof text, "0x%llX",
                static_cast<unsigned long long>(byte_addressed_ ? byte : byte / 2));
  return text;
}

uint64_t PartRomMemories::FirstWrittenByFuses(const codegen::FuseState& fuses, uint64_t first,
                                              uint64_t end, const char*& by) const {
  uint64_t found = codegen::RomByteRuns::kNoByte;
  auto take = [&](const RomMemory& m, const char* directive) {
    if (!Overlaps(m, first, end)) return;
    // The conflict starts at the later of the two starts: [0x400C, 0x4010) against a memory from
    // 0x400E gives 0x400E.
    const uint64_t byte = first > m.first ? first : m.first;
    if (byte < found) {
      found = byte;
      by = directive;
    }
  };
  if (fuses.FusesGiven) take(config_, "#FUSES");
  if (fuses.RomTopWordFlag) take(top_word_, "#FUSES PAR");
  if (fuses.IdMode != codegen::kIdNone) take(id_, "#ID");
  // BY is set only when a conflict was found; on kNoByte it keeps the caller's value.
  return found;
}

std::string TwiceGivenText(const PartRomMemories& memories, uint64_t byte, const char* first,
                           const char* second) {
  const RomMemory* m = memories.Holding(byte);
  std::string text = memories.AddressText(byte);
  if (m != nullptr) text += std::string(" (") + m->name + ")";
  // Compares the text, not the pointers, since equal names may come from different literals.
  if (std::string_view(first) == second) return text + " is given a value by two " + first + " directives";
  return text + " is given a value by " + first + " and by " + second;
}

}  // namespace jx::fe
