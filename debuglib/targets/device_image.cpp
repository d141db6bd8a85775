// The image housekeeping of the device objects: records, loading, repacking, address
// conversion and the pending patches.
#include <algorithm>
#include <map>

#include "common/hex/jx_hex_file.h"
#include "debuglib/targets/device_object.h"
#include "debuglib/targets/file_loaders.h"
#include "debuglib/targets/fuse_info.h"
#include "debuglib/targets/hex_text.h"

namespace jx::dbg {

// The loader does the work: it is handed this chip and fills it through LoadInto. A null loader is
// reported through err instead of being called, and err is emptied first, so text from an earlier
// load cannot pass for a failure of this one.
void TVirtualChip::LoadFile(IFileLoader* loader, std::string& err) {
  err.clear();
  if (loader == nullptr) {
    err = "Internal error in TVirtualChip.LoadFile";
    return;
  }
  loader->LoadInto(*this, err);
}

TFPIC::TFPIC(TTargetEnvironment& env) : TVirtualChip(env) {}

TFPIC::~TFPIC() = default;

void TFPIC::ClearEEPROMImage() { EEPROMBlocks.clear(); }

// The page copies go together with the program blocks, so no copy outlives the program image it
// belonged to.
void TFPIC::ClearProgramImage() {
  ProgramBlocks.clear();
  PageCopies.clear();
}

void TFPIC::ClearImage() {
  ClearEEPROMImage();
  ClearProgramImage();
  AddressesConverted = false;
  // The configuration image stays, and with it the flag that says where its address counts: the
  // flag describes the address the block keeps (a read-back cancelled after this clear leaves
  // the configuration read before, at its device address, for a blank check to compare).
  FileConfigRecords.clear();
  ExecutiveBlocks.clear();
  StackBlocks.clear();
}

// LoadHexFile calls this as its last step, and only after a load without errors. The base version
// just drops the collected configuration records; a derived class that needs them overrides it.
void TFPIC::AfterLoad() { FileConfigRecords.clear(); }

void TFPIC::SetIcdRecord(const TIcdStyleRecord& style) {
  IcdStyle = style;
  IcdStyleLoaded = true;
}

void TFPIC::SetDeviceRecord(const TDeviceRecord& rec, std::string name_table) {
  DeviceRecord = rec;
  DeviceRecordLoaded = true;
  NameTable = std::move(name_table);
}

std::string TFPIC::GetPartName() const { return DeviceRecordLoaded ? DeviceRecord.Name() : std::string(); }

int TFPIC::ConfigWords() const { return ConfigWordCount(DeviceRecord, NameTable); }

namespace {

int ListBytes(const TBlockList& list) {
  int total = 0;
  for (const StoredMem& block : list) total += static_cast<int>(block.Data.size());
  return total;
}

}  // namespace

int TFPIC::EEPROMImageSize() const { return ListBytes(EEPROMBlocks); }
int TFPIC::ProgramImageSize() const { return ListBytes(ProgramBlocks); }
int TFPIC::StackImageSize() const { return ListBytes(StackBlocks); }

// The size is one byte plus three for each stack level. A level count of 0, or no device record,
// is taken as the most levels: 1 + 3 * 255 = 766 bytes. A record with 31 levels gives 94.
int TFPIC::StackMemoryBytes() const {
  if (!HasStackMemory()) return 0;
  constexpr int kEntryBytes = 3, kMostLevels = 255;
  const int levels = DeviceRecordLoaded ? DeviceRecord.U8(devrec::kStack) : 0;
  return 1 + kEntryBytes * (levels == 0 ? kMostLevels : levels);
}

// The check works in file addresses, so the length is scaled with FileBytesOf before it is added
// to the start. The whole record must fit; one that begins inside a memory and runs past its end
// is refused with an exception.
void TFPIC::CheckFileRecord(const memdata& block) {
  const int64_t first = FileAddressOf(block);
  if (!FileRangeInside(first, first + FileBytesOf(static_cast<int64_t>(block.Data.size())), kEveryMemory))
    throw EICDException("The file holds data at 0x" + HexText(first, 1) + ", outside the memories of " + GetPartName());
}

bool TFPIC::DeviceRangeInside(int64_t address, int64_t bytes, uint8_t memories) {
  // The bounds are tested on the 64-bit value, before the cast to int below could cut a large
  // address down to a valid one.
  if (address < 0 || address > 0xFFFFFF || bytes < 0) return false;
  const int64_t first = DeviceToFileAddress(static_cast<int>(address));
  return FileRangeInside(first, first + FileBytesOf(bytes), memories);
}

// Accepts what DeviceRangeInside accepts, and also a range that no single check passes as a whole
// but whose words each lie in one of the given memories, such as a run across the border of two
// adjoining memories.
bool TFPIC::DeviceRangeCovered(int64_t address, int64_t bytes, uint8_t memories) {
  if (DeviceRangeInside(address, bytes, memories)) return true;
  if (address < 0 || address > 0xFFFFFF || bytes < 0) return false;
  const int word = ProgramWordBytes();
  const int64_t first = DeviceToFileAddress(static_cast<int>(address));
  for (int64_t done = 0; done < bytes; done += word) {
    const int64_t at = first + FileBytesOf(done);
    // The last step may be shorter than a word, so only the bytes that remain are checked. One
    // word outside the memories refuses the whole range.
    if (!FileRangeInside(at, at + FileBytesOf(std::min<int64_t>(word, bytes - done)), memories)) return false;
  }
  return true;
}

void TFPIC::LoadHexFile(const std::string& file_name, std::string& chip_name, std::string& err) {
  err.clear();
  hex::THEXLoader reader;
  std::string why;
  if (!reader.Open(file_name, &why)) {
    err = "Could not open file: " + file_name + ": " + why;
    return;
  }
  // Clearing waits until the file is open, so a wrong file name leaves the loaded image as it was.
  // An error further on does not bring the old image back: the records stored up to then stay,
  // while ImageName, chip_name and AfterLoad are not reached.
  ClearImage();
  try {
    hex::memdata record;
    // A record without data ends the loop just as a false return does.
    while (reader.ReadRecord(DsPicLayout, record) && !record.Data.empty()) {
      const memdata block{static_cast<int32_t>(record.Address), std::move(record.Data), record.RecordType};
      StoreFileRecord(block, &reader);
    }
  } catch (const hex::THexError& e) {
    // WordFormRefusal gets the first say on a file the reader rejects; the reader's own message is
    // used only when it returns nothing. This handler stands before the one for std::exception so
    // that it is tried first.
    err = WordFormRefusal(file_name);
    if (err.empty()) err = e.what();
    return;
  } catch (const std::exception& e) {
    err = e.what();
    return;
  }
  ImageName = FileNameWithoutFolder(file_name);
  chip_name = hex::THEXLoader::HexFileChipName(file_name);
  AfterLoad();
}

// Joins blocks that follow one another and cuts them so that none exceeds packet_size. With a size
// of 64, a block of 100 bytes at 0 becomes 64 bytes at 0 and 36 at 64, while 10 bytes at 0 and 10
// at 10 become one block of 20.
void TFPIC::RepackList(TBlockList& list, int packet_size, bool dspic_gap) {
  TBlockList out;
  // The address the next byte must have to continue the block being filled. A block that starts
  // anywhere else opens a new one.
  int64_t running = -1;
  for (const StoredMem& block : list) {
    if (block.Address != running || (!out.empty() && static_cast<int>(out.back().Data.size()) >= packet_size)) {
      out.push_back({block.Address, {}});
      running = block.Address;
    }
    for (uint8_t b : block.Data) {
      if (static_cast<int>(out.back().Data.size()) >= packet_size) out.push_back({static_cast<int32_t>(running), {}});
      out.back().Data.push_back(b);
      ++running;
    }
    // In the dsPIC layout the file address moves on four more than the bytes held. After 12 bytes
    // at 0 the next block joins at 16, and one at 12 starts a block of its own.
    if (dspic_gap) running += 4;
  }
  // A block that held no bytes leaves an empty block behind; it writes nothing.
  out.erase(std::remove_if(out.begin(), out.end(), [](const StoredMem& b) { return b.Data.empty(); }), out.end());
  list = std::move(out);
}

void TFPIC::RepackBlocks(int packet_size) {
  // Repacking compares addresses with byte counts, which no longer match once the addresses are
  // converted, so it has to come before ToDeviceAddresses.
  if (AddressesConverted) return;
  if (packet_size < 1) packet_size = 1;
  RepackList(ProgramBlocks, packet_size, DsPicLayout);
  RepackList(EEPROMBlocks, packet_size, false);
}

// The flags make a second call harmless; converting twice would shift every address again. The
// configuration has its own flag because ClearImage resets AddressesConverted but keeps a
// configuration block that may already be converted. The EEPROM addresses are not touched.
void TFPIC::ToDeviceAddresses() {
  if (AddressesConverted) return;
  for (StoredMem& block : ProgramBlocks) block.Address = FileToDeviceAddress(block.Address);
  if (!ConfigAddressConverted) ConfigBlock.Address = FileToDeviceAddress(ConfigBlock.Address);
  AddressesConverted = true;
  ConfigAddressConverted = true;
}

int TFPIC::PacketSize() {
  const int n = Cmd().CmdGetMaxPacketSize();
  if (n == 0) return 64;
  // Takes four bytes off the limit and rounds down to a multiple of six, with six as the least. A
  // limit of 64 gives 60, and one of 7 gives 6.
  return std::max(6, (n - 4) / 6 * 6);
}

// address_unit is the number of bytes in one address step. With a unit of 2, a patch at address 40
// begins at byte 80, which is offset 20 of a block at address 30. Where blocks overlap, the first
// in the list takes the byte. Without append, uncovered bytes are dropped.
void TFPIC::MergePending(TBlockList& list, StoredMem& pending, int address_unit, bool append) {
  // Each pending byte goes into the block that covers its address; bytes no block covers are
  // collected by address and become blocks of their own.
  std::map<int64_t, uint8_t> uncovered;
  const int64_t first_byte = static_cast<int64_t>(pending.Address) * address_unit;
  for (size_t i = 0; i < pending.Data.size(); ++i) {
    const int64_t at = first_byte + static_cast<int64_t>(i);
    bool placed = false;
    for (StoredMem& block : list) {
      const int64_t start = static_cast<int64_t>(block.Address) * address_unit;
      if (at >= start && at < start + static_cast<int64_t>(block.Data.size())) {
        block.Data[static_cast<size_t>(at - start)] = pending.Data[i];
        placed = true;
        break;
      }
    }
    if (!placed) uncovered[at] = pending.Data[i];
  }
  if (append) {
    for (auto it = uncovered.begin(); it != uncovered.end();) {
      StoredMem block;
      // With a unit of 2, a run from byte 7 gets address 3 and one byte of 0xFF in front.
      block.Address = static_cast<int32_t>(it->first / address_unit);
      // A run that starts inside an address step starts at the step with erased bytes.
      block.Data.assign(static_cast<size_t>(it->first % address_unit), 0xFF);
      int64_t next = it->first;
      while (it != uncovered.end() && it->first == next) {
        block.Data.push_back(it->second);
        ++it;
        ++next;
      }
      // New blocks go to the end, so the list need not be in address order afterwards.
      list.push_back(std::move(block));
    }
  }
  // Emptied in both modes, so the next change starts collecting afresh and this one is not applied
  // twice.
  pending = StoredMem{};
}

void TFPIC::ClearPendingChanges() {
  PendingROMChange = StoredMem{};
  PendingEEPROMChange = StoredMem{};
}

void TFPIC::SplitLongBlocks(int packet_size) {
  // A piece is never smaller than one program word, whatever size the caller asks for.
  packet_size = std::max(WholeWords(packet_size), ProgramWordBytes());
  TBlockList program;
  for (StoredMem& block : ProgramBlocks) {
    // A block joined from a file's records or a queued change may also run from program memory
    // on into the ID words: each piece stays in one memory.
    ForEachProgramPiece(block.Address, static_cast<int>(block.Data.size()), packet_size, [&](int at, int offset, int n) {
      const auto first = block.Data.begin() + offset;
      program.push_back({at, Bytes(first, first + n)});
    });
  }
  ProgramBlocks = std::move(program);
  TBlockList eeprom;
  for (StoredMem& block : EEPROMBlocks) {
    const int size = static_cast<int>(block.Data.size());
    for (int at = 0; at < size; at += packet_size) {
      const auto first = block.Data.begin() + at;
      // EEPROM addresses count bytes, so the offset is added as it is: 100 bytes at 0x10 cut at 64
      // give pieces at 0x10 and 0x50.
      eeprom.push_back({block.Address + at, Bytes(first, first + std::min(packet_size, size - at))});
    }
  }
  EEPROMBlocks = std::move(eeprom);
}

void TFPIC::MergePendingEEPROMChange() {
  if (!HasMemory(kMemEEPROM) || PendingEEPROMChange.Data.empty()) return;
  MergePending(EEPROMBlocks, PendingEEPROMChange, 1, true);
}

// Calls add up: the bytes are appended to those already waiting, but the address is replaced, so
// the whole collection lands at the address of the last call. The result is the number of bytes
// now waiting, not count; 0 means the call was refused and changed nothing.
int TFPIC::SetPendingROMChange(int address, int count, const uint8_t* bytes) {
  if (!HasMemory(kMemProgram) || count < 0) return 0;
  PendingROMChange.Address = address;
  PendingROMChange.Data.insert(PendingROMChange.Data.end(), bytes, bytes + count);
  return static_cast<int>(PendingROMChange.Data.size());
}

int TFPIC::SetPendingEEPROMChange(int address, int count, const uint8_t* bytes) {
  if (!HasMemory(kMemEEPROM) || count < 0) return 0;
  PendingEEPROMChange.Address = address;
  PendingEEPROMChange.Data.insert(PendingEEPROMChange.Data.end(), bytes, bytes + count);
  return static_cast<int>(PendingEEPROMChange.Data.size());
}

// The sum wraps at 16 bits. Word mode reads low byte first and masks the high byte, so FF FF with
// a mask of 0x3F adds 0x3FFF. An odd last byte is left out in word mode, and an empty block gives
// 0.
uint16_t TFPIC::BlockSum(const memdata& block, bool word_mode, uint8_t high_mask) {
  uint16_t sum = 0;
  if (word_mode) {
    for (size_t i = 0; i + 1 < block.Data.size(); i += 2)
      sum = static_cast<uint16_t>(sum + ((block.Data[i + 1] & high_mask) << 8) + block.Data[i]);
  } else {
    for (uint8_t b : block.Data) sum = static_cast<uint16_t>(sum + b);
  }
  return sum;
}

}  // namespace jx::dbg
