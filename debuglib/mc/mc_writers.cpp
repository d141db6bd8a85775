/*
 * Turns Intel HEX records into word-addressed blocks and sends them over the MC link, either as
 * new firmware for the debugger unit or as a program for a 14-bit target. While a file loads,
 * StoreFileRecord sorts each record's words into ProgramBlocks and EEPROMBlocks. ProgramImage
 * later repacks those lists in place, opens a write stream, sends the blocks in list order and
 * reports progress after each one. McDownload runs the target sequence from link reset to closing
 * the program stream, and returns link failures as text.
 */
#include "debuglib/mc/mc_writers.h"

#include <algorithm>
#include <cmath>

#include "debuglib/protocol/icd_exceptions.h"

namespace jx::dbg {
namespace {

constexpr int32_t kConfigWord = 0x2007;
// 64 bytes are 32 words of two bytes each.
constexpr int kBlockBytes = 64;
constexpr const char* kCanceled = "Canceled by the user";

enum class Place { Drop, Program, Eeprom };

// Sorts the words of a HEX record (byte address, bytes) into the program and EEPROM lists; PLACE
// gives each word address its list and the address it has there.
template <typename PlaceOf>
void SortRecord(const memdata& block, TBlockList& program, TBlockList& eeprom, PlaceOf place_of) {
  // HEX records count bytes and the lists count words, so a record at byte address 0x400A starts
  // at word 0x2005.
  const int32_t first_word = block.Address >> 1;
  StoredMem piece;
  TBlockList* piece_list = nullptr;
  int32_t next = -1;
  // Stores the piece collected so far, if it has a list and data, and starts an empty one. It runs
  // whenever the list changes or the address jumps, and once after the loop for the last piece.
  auto flush = [&] {
    if (piece_list && !piece.Data.empty()) piece_list->push_back(std::move(piece));
    piece = StoredMem{};
    piece_list = nullptr;
  };
  for (size_t i = 0; i < block.Data.size(); i += 2) {
    int32_t address = 0;
    const Place place = place_of(first_word + static_cast<int32_t>(i / 2), address);
    TBlockList* list = place == Place::Program ? &program : place == Place::Eeprom ? &eeprom : nullptr;
    // A dropped word splits a record. For the unit's image, three words from 0x2005 give one piece
    // with 0x2005 and 0x2006, and 0x2007 is left out.
    if (list != piece_list || address != next) {
      flush();
      piece_list = list;
      piece.Address = address;
    }
    if (!list) continue;
    piece.Data.push_back(block.Data[i]);
    // A record with an odd byte count ends in half a word, which is kept as a single byte.
    if (i + 1 < block.Data.size()) piece.Data.push_back(block.Data[i + 1]);
    next = address + 1;
  }
  flush();
}

int Percent(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

void RepackWordBlocks(TBlockList& list, int packet_bytes, const std::vector<int32_t>& breaks) {
  // Rounds down to whole words with a minimum of one, so 65 becomes 64 and 1 becomes 2.
  packet_bytes = std::max(2, packet_bytes - packet_bytes % 2);
  TBlockList out;
  int64_t next = -1;
  bool whole = false;  // the last block ends with a whole word
  for (const StoredMem& block : list) {
    for (size_t i = 0; i < block.Data.size(); i += 2) {
      const int32_t word = block.Address + static_cast<int32_t>(i / 2);
      const bool is_break = std::find(breaks.begin(), breaks.end(), word) != breaks.end();
      // A block that ends in half a word is never extended, because the next word's bytes would
      // land one position off. With 64-byte packets, 80 bytes at word 32 become 64 bytes at word
      // 32 and 16 bytes at word 64.
      if (out.empty() || word != next || !whole || is_break ||
          static_cast<int>(out.back().Data.size()) >= packet_bytes) {
        out.push_back({word, {}});
      }
      out.back().Data.push_back(block.Data[i]);
      whole = i + 1 < block.Data.size();
      if (whole) out.back().Data.push_back(block.Data[i + 1]);
      next = word + 1;
    }
  }
  list = std::move(out);
}

// --- The unit's firmware -------------------------------------------------------------------

bool TFMCICD::StoreFileRecord(const memdata& block, const hex::THEXLoader* loader) {
  // Taken over again with each record, so the values left are those the loader held at the last
  // one. Without a loader they stay as they were.
  if (loader) {
    SwitchCodeStart = static_cast<int32_t>(loader->SwitchCodeStart());
    SwitchCodeLength = static_cast<int32_t>(loader->SwitchCodeLength());
  }
  SortRecord(block, ProgramBlocks, EEPROMBlocks, [](int32_t word, int32_t& address) {
    address = word;
    if (word == kConfigWord) return Place::Drop;
    // EEPROM words keep their full address here, so 0x2108 stays 0x2108, while the target image
    // reduces it to 0x08.
    return word >= 0x2100 ? Place::Eeprom : Place::Program;
  });
  return true;
}

void TFMCICD::AfterLoad() {
  TFPIC::AfterLoad();
  // The blocks carry the unit's word addresses already; the byte-wise repacking of the device
  // images must leave them alone.
  AddressesConverted = true;
  ConfigAddressConverted = true;
}

void TFMCICD::ProgramImage(const TDbgProgressCallback& progress, bool cancel_allowed, bool, int write_from,
                           int write_to, int, int, bool) {
  BeginProgramWrite();
  // Without its switch code the unit would be left with a firmware it cannot start.
  if (SwitchCodeLength == 0) throw EICDException("The firmware file declares no switch code");
  const int32_t first = SwitchCodeStart;
  const int32_t last = SwitchCodeStart + SwitchCodeLength;
  // The switch code's end is inclusive: start 0x1F00 and length 0x100 make 0x2000 its last word,
  // and the second break falls on 0x2001. With these breaks each block lies wholly inside or
  // outside the range, so the partition below can judge it by its start address alone.
  RepackWordBlocks(ProgramBlocks, kBlockBytes, {first, last + 1});
  std::stable_partition(ProgramBlocks.begin(), ProgramBlocks.end(),
                        [&](const StoredMem& b) { return b.Address < first || b.Address > last; });
  ToDeviceAddresses();
  // Leaving here also keeps front() off an empty list and the start word from being sent.
  if (ProgramBlocks.empty()) return;

  const int total = ProgramImageSize() + EEPROMImageSize();
  const double step = static_cast<double>(write_to - write_from) / total;
  auto report = [&](int percent) {
    // A false return from the callback counts only when cancelling is allowed; otherwise the write
    // goes on.
    if (progress && !progress(percent, cancel_allowed ? 1 : 0, "Update Firmware") && cancel_allowed) {
      EndProgramming();
      throw EICDMemoryWriteFailed(kCanceled);
    }
  };
  // Reported before the stream opens, so a cancel at this point stops before any block is sent.
  report(write_from);
  link_.McStartIcdMemoryWrite(ToMemData(ProgramBlocks.front()));
  int done = 0;
  for (const StoredMem& block : ProgramBlocks) {
    link_.McWriteIcdMemory(ToMemData(block));
    done += static_cast<int>(block.Data.size());
    // With a range of 0 to 100 and 42 bytes in total, a first block of 16 bytes reports 38.
    report(Percent(done * step + write_from));
  }
  // The unit starts its new firmware on this word; it sends no echo.
  TCommHolder& holder = link_.Holder();
  holder.Delay(1000);
  holder.Device().SetRTS(true);
  // The frame goes straight to the device instead of through a TMcLink write, hence the separate
  // log call.
  holder.LogHost(TMcLink::Frame(0x6308));
  holder.Device().WriteString(TMcLink::Frame(0x6308));
  holder.Delay(1000);
}

// --- A target part -------------------------------------------------------------------------

bool TFMCTARGET::StoreFileRecord(const memdata& block, const hex::THEXLoader*) {
  SortRecord(block, ProgramBlocks, EEPROMBlocks, [](int32_t word, int32_t& address) {
    // Data EEPROM is addressed from 0 on the target, so word 0x2108 becomes 0x08. Words above
    // 0x21FF fall through to the test below and are dropped.
    if (word >= 0x2100 && word <= 0x21FF) {
      address = word & 0xFF;
      return Place::Eeprom;
    }
    address = word;
    // The reload stream names its start as address | 0x2000: words from 0x2000 on (the ID
    // locations, the configuration word) cannot be reached and would land on program words.
    return word < 0x2000 ? Place::Program : Place::Drop;
  });
  return true;
}

void TFMCTARGET::AfterLoad() {
  TFPIC::AfterLoad();
  AddressesConverted = true;
  ConfigAddressConverted = true;
}

void TFMCTARGET::BeforeProgramWrite(int address, bool) { link_.McStartTargetReload(memdata{address, {}, 0}); }
void TFMCTARGET::WriteProgramBlock(const memdata& block) { link_.McWriteTargetProgram(block); }
void TFMCTARGET::WriteEEPROMBlock(const memdata& block) { link_.McWriteTargetData(block); }
// ProgramImage does not call this itself; McDownload does so after Program returns.
void TFMCTARGET::EndConfigWrite() { link_.McFinishTargetReload(); }
void TFMCTARGET::EndEEPROMWrite() { link_.McFinishTargetDataWrite(); }
void TFMCTARGET::BeforeEEPROMWrite(int address, bool) { link_.McStartTargetDataWrite(memdata{address, {}, 0}); }

void TFMCTARGET::ProgramImage(const TDbgProgressCallback& progress, bool cancel_allowed, bool, int write_from,
                              int write_to, int, int, bool erase_flag) {
  BeginProgramWrite();
  EraseBeforeWrite(erase_flag);
  RepackWordBlocks(ProgramBlocks, kBlockBytes);
  RepackWordBlocks(EEPROMBlocks, kBlockBytes);
  ToDeviceAddresses();

  // Only memories chosen in MemoryFlags count, since only those are sent below; the zero check
  // covers an image with nothing to send.
  const int total = (HasMemory(kMemEEPROM) ? EEPROMImageSize() : 0) + (HasMemory(kMemProgram) ? ProgramImageSize() : 0);
  const double step = total > 0 ? static_cast<double>(write_to - write_from) / total : 0.0;
  int done = 0;
  auto report = [&] {
    if (!CallProgress(progress, Percent(done * step + write_from), cancel_allowed, "Write Data: ") && cancel_allowed) {
      EndProgramming();
      throw EICDMemoryWriteFailed(kCanceled);
    }
  };
  if (HasMemory(kMemEEPROM) && !EEPROMBlocks.empty()) {
    BeforeEEPROMWrite(EEPROMBlocks.front().Address, erase_flag);
    SelectAlgorithm();
    for (const StoredMem& block : EEPROMBlocks) {
      WriteEEPROMBlock(ToMemData(block));
      done += static_cast<int>(block.Data.size());
      report();
    }
    // The data stream is closed before the program reload opens.
    EndEEPROMWrite();
  }
  if (HasMemory(kMemProgram) && !ProgramBlocks.empty()) {
    report();
    BeforeProgramWrite(ProgramBlocks.front().Address, erase_flag);
    for (const StoredMem& block : ProgramBlocks) {
      WriteProgramBlock(ToMemData(block));
      done += static_cast<int>(block.Data.size());
      report();
    }
  }
}

bool McDownload(TMcLink& link, TTargetEnvironment& env, const std::string& file_name, uint8_t& option,
                const TDbgProgressCallback& progress, std::string& error) {
  link.McReset();
  TFMCTARGET image(env, link);
  // The whole file: program memory, data EEPROM, and the configuration step that closes the
  // program stream (the file's configuration word itself cannot be written over this link).
  image.MemoryFlags = kMemProgram | kMemEEPROM | kMemConfig;
  std::string chip_name;
  image.LoadHexFile(file_name, chip_name, error);
  if (!error.empty()) return false;
  // Set before the link is used for writing, so a failed transfer still leaves 0, while a failed
  // load leaves the caller's value.
  option = 0;
  try {
    image.Program(progress, true, true, true);
    if (image.MemoryFlags & kMemConfig) image.EndConfigWrite();
  } catch (const EICDException& e) {
    error = e.Message();
    return false;
  }
  return true;
}

}  // namespace jx::dbg
