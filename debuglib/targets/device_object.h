// The device objects: one object stands for the target the library talks to (a PIC on the
// user's board, or the debugger unit's own firmware). It holds the part's records and a memory
// image (program memory, data EEPROM, configuration, debug executive, hardware stack) built from
// a file or read from the target, and moves the image to and from the target through the
// unit's link commands. TVirtualChip declares the steps the chip families fill in; TFPIC keeps
// the image and runs the programming, verification and read-back flows over those steps.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/hex/jx_hex_file.h"
#include "debuglib/protocol/icd_types.h"
#include "debuglib/protocol/target_factory.h"
#include "debuglib/targets/breakpoints.h"
#include "debuglib/targets/target_environment.h"
#include "devicedb/jx_devrec.h"

namespace jx::dbg {

class IFileLoader;

// One block of an image list.
struct StoredMem {
  int32_t Address = 0;
  Bytes Data;
};
using TBlockList = std::vector<StoredMem>;

inline memdata ToMemData(const StoredMem& block) { return memdata{block.Address, block.Data, 0}; }

// The address a file gives BLOCK: file addresses are unsigned 32-bit numbers (a HEX file
// reaches 0xFFFFFFFF), which the block keeps in its signed field.
inline int64_t FileAddressOf(const memdata& block) { return static_cast<uint32_t>(block.Address); }

// A file name without its folder. The names a host hands in are names of this system, where a
// '\' is a character of a name (NameAsGiven reads them so): only '/' separates.
inline std::string FileNameWithoutFolder(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Memory flags: which memories an operation touches.
inline constexpr uint8_t kMemProgram = 0x01;
inline constexpr uint8_t kMemEEPROM = 0x02;
inline constexpr uint8_t kMemConfig = 0x04;

class TVirtualChip : public TTarget {
 public:
  explicit TVirtualChip(TTargetEnvironment& env) : env_(env) {}
  virtual ~TVirtualChip() = default;
  TVirtualChip(const TVirtualChip&) = delete;
  TVirtualChip& operator=(const TVirtualChip&) = delete;

  // The steps of the programming flows, in the order of the object's operation table.
  virtual bool CanDebugWithConfig() { return false; }
  virtual void DisableDebugFuse() {}
  virtual bool VerifiesAfterWrite() = 0;
  virtual void PrepareConfigWrite() {}
  virtual void BeginProgramWrite() {}
  virtual void BeginBlockWrite() {}
  virtual void EraseBeforeWrite(bool erase_flag) {}
  virtual void AfterBlockWriteStart() {}
  // Sorts one file record into the program, EEPROM or configuration records. LOADER is the
  // HEX reader the record came from, or none.
  virtual bool StoreFileRecord(const memdata& block, const hex::THEXLoader* loader) { return true; }
  virtual void ClearEEPROMImage() {}
  virtual void ClearProgramImage() {}
  virtual void ClearImage() {}
  virtual void BeforeProgramWrite(int address, bool erase_flag) {}
  void BeginProgramRead(int address) override {}
  virtual void BeginProgramBlockWrite(int address) {}
  virtual void WriteProgramBlock(const memdata& block) {}
  virtual void WriteEEPROMBlock(const memdata& block) {}
  // COUNT bytes of program memory at a device address.
  virtual memdata ReadProgramBlock(int address, int count) { return memdata{address, {}, 0}; }
  virtual memdata ReadEEPROMBlock(int address, int count) { return memdata{address, {}, 0}; }
  virtual void EndConfigWrite() {}
  virtual void EndEEPROMWrite() {}
  virtual void EndProgramRead() {}
  virtual void EndEEPROMRead() {}
  virtual void BeforeEEPROMWrite(int address, bool erase_flag) {}
  virtual void BeginEEPROMRead(int address) {}
  // Whether the debugger reaches the part's stack memory (WriteStackBlock, ReadStackBlock).
  virtual bool HasStackMemory() const { return false; }
  virtual void WriteStackBlock(const memdata& block) {}
  virtual memdata ReadStackBlock(int address, int count) { return memdata{address, {}, 0}; }
  // Programming voltage off; also on cancel.
  virtual void EndProgramming() {}
  virtual void AfterLoad() {}
  // Called by the HEX loader for each record before StoreFileRecord.
  virtual void AdjustFileRecord(memdata& block) {}
  // Called by the loaders for each file record before it is stored: raises EICDException when
  // the record lies outside every memory of the part, so such a file is refused whole.
  virtual void CheckFileRecord(const memdata& block) {}

  // What the library's connection layer asks of a target.
  std::string GetPartName() const override { return {}; }
  bool IsDebugCapable() const override { return false; }
  void SetTargetOutput(std::function<void(uint8_t)> callback) override {}

  // Lets LOADER fill this image; ERR empty on success, else the loader's message.
  void LoadFile(IFileLoader* loader, std::string& err);
  TTargetEnvironment& Environment() { return env_; }

  // The file name of the last loaded file, or the label of the operation that built the image;
  // appended to the progress captions.
  std::string ImageName;
  // The image uses the dsPIC packing (three bytes per instruction word).
  bool DsPicLayout = false;

 protected:
  TTargetEnvironment& env_;
};

class TFPIC : public TVirtualChip {
 public:
  explicit TFPIC(TTargetEnvironment& env);
  ~TFPIC() override;

  bool VerifiesAfterWrite() override { return true; }
  void ClearEEPROMImage() override;
  void ClearProgramImage() override;
  void ClearImage() override;
  void AfterLoad() override;

  // The operations TFPIC adds, in the order of the object's operation table.
  // Writes the EEPROM and program blocks and verifies them (not the configuration).
  virtual void ProgramImage(const TDbgProgressCallback& progress, bool cancel_allowed, bool verify_cancel_allowed,
                            int write_from, int write_to, int verify_from, int verify_to, bool erase_flag);
  virtual void MergePendingROMChange() {}
  virtual void SetIcdRecord(const TIcdStyleRecord& style);
  virtual void PreserveCalibrationBits() {}
  virtual void RestoreCalibrationBits() {}
  virtual void MaskConfigBits() {}
  virtual void SelectAlgorithm() {}
  virtual int FileToDeviceAddress(int address) { return address; }
  virtual int DeviceToFileAddress(int address) { return address; }
  // The memories of FileRangeInside.
  static constexpr uint8_t kProgramMemory = 0x01;
  static constexpr uint8_t kIdAndConfiguration = 0x02;
  static constexpr uint8_t kDataEEPROM = 0x04;
  static constexpr uint8_t kEveryMemory = 0x07;
  // True when the file addresses [FIRST, END) lie inside one of the part's memories among
  // MEMORIES (the family knows where its file puts them); any range for an object without a
  // part's memories.
  virtual bool FileRangeInside(int64_t first, int64_t end, uint8_t memories) { return true; }
  // The file bytes that BYTES bytes of an image block cover (a record's, or a device range's).
  virtual int64_t FileBytesOf(int64_t bytes) { return bytes; }
  // Raises EICDException naming the address when BLOCK lies outside every memory of the part.
  void CheckFileRecord(const memdata& block) final;
  // True when BYTES bytes from the device address ADDRESS lie inside one of the part's memories
  // among MEMORIES (a device address has three bytes).
  bool DeviceRangeInside(int64_t address, int64_t bytes, uint8_t memories);
  // True when every program word of those bytes lies inside one of those memories, the range
  // running from one memory on into the next where the two meet (a 14-bit part's last program
  // word and its ID words).
  bool DeviceRangeCovered(int64_t address, int64_t bytes, uint8_t memories);
  // Calls FN(device address, offset, count) for the pieces of BYTES image bytes of program
  // memory from the device address ADDRESS, in order: each of at most MOST bytes (whole words)
  // and inside one of the part's program, ID and configuration memories, so that no command
  // runs from one memory on into the next (the unit reaches each by its own access).
  template <typename Fn>
  void ForEachProgramPiece(int address, int bytes, int most, Fn&& fn) {
    constexpr uint8_t kMemories = kProgramMemory | kIdAndConfiguration;
    const int word = ProgramWordBytes();
    most = std::max(WholeWords(most), word);
    const bool one_memory = DeviceRangeInside(address, bytes, kMemories);
    for (int start = 0; start < bytes;) {
      const int at = DeviceAddressAfter(address, start);
      int end = std::min(start + most, bytes);
      if (!one_memory) {
        end = std::min(start + word, bytes);
        while (end < bytes && end - start < most && DeviceRangeInside(at, std::min(end + word, bytes) - start, kMemories))
          end = std::min(end + word, bytes);
      }
      fn(at, start, end - start);
      start = end;
    }
  }
  // The device address BYTES image bytes of program memory after the device address ADDRESS;
  // BYTES a whole number of program words (ProgramWordBytes).
  int DeviceAddressAfter(int address, int bytes) {
    return FileToDeviceAddress(DeviceToFileAddress(address) + static_cast<int>(FileBytesOf(bytes)));
  }
  // The image bytes of one program word (an instruction of the dsPIC takes three), and the most
  // of MOST bytes that are whole words: a read or write in pieces goes on from a word's start.
  virtual int ProgramWordBytes() const { return 2; }
  int WholeWords(int most) const { return most - most % ProgramWordBytes(); }
  virtual void ReadConfiguration() { ConfigBlock.Data.clear(); }
  // Adds the differences of a read-back to the verification results; KIND 0 EEPROM,
  // 1 program memory, 2 configuration.
  virtual void RecordMismatches(const memdata& expected, const memdata& actual, uint8_t kind) {}
  virtual void MakeBlankImage() {}
  virtual void MakeBlankProgramImage() {}
  virtual void MakeBlankEEPROMImage() {}
  virtual uint16_t Checksum() { return 0; }
  virtual memdata EEPROMBlockToHex(const memdata& block) { return block; }
  // Reads as many bytes as EXPECTED holds at its address; true when they equal EXPECTED's.
  virtual bool ReadBackEEPROMBlock(const memdata& expected, memdata& actual);
  virtual bool ReadBackProgramBlock(const memdata& expected, memdata& actual);
  virtual bool ReadBackConfigBlock(const memdata& expected, memdata& actual, uint16_t mask) { return false; }
  virtual bool ReadBackConfigBlockDsPic(const memdata& expected, memdata& actual) { return false; }
  virtual void AfterConfigWrite() {}

  // Records.
  void SetDeviceRecord(const TDeviceRecord& rec, std::string name_table = {});
  void GetDeviceRecord(TDeviceRecord& rec) const { rec = DeviceRecord; }
  std::string GetPartName() const override;
  uint8_t Family() const { return DeviceRecord.Family(); }
  // The part's programming algorithm (record byte 553).
  uint8_t Algorithm() const { return DeviceRecord.U8(devrec::kProgramming); }
  int ConfigWords() const;

  // Image housekeeping.
  memdata GetConfigImage() const { return ConfigBlock; }
  int EEPROMImageSize() const;
  int ProgramImageSize() const;
  int StackImageSize() const;
  // The bytes of the part's stack memory as the debugger reaches it: the number of return
  // addresses, then three bytes for each level the part's return stack has (a part whose record
  // gives no depth, the dsPIC with its stack in RAM, as many as that number can count); 0
  // without stack memory.
  int StackMemoryBytes() const;
  // Loads an Intel HEX file without the loader registry (the unit's firmware); CHIP_NAME gets
  // the file's part comment. ERR is empty on success.
  void LoadHexFile(const std::string& file_name, std::string& chip_name, std::string& err);
  // Rebuilds the program and EEPROM lists into blocks of at most PACKET_SIZE bytes, joining
  // runs of consecutive addresses; nothing once the addresses are converted.
  void RepackBlocks(int packet_size);
  void ToDeviceAddresses();
  void MergePendingEEPROMChange();
  // Cuts every program and EEPROM block (at device addresses) longer than PACKET_SIZE bytes into
  // pieces of that size, so that each goes out in one link packet: the queued changes merged
  // into a repacked image make blocks of any length.
  void SplitLongBlocks(int packet_size);
  // Drops both queued changes (a download attempt settles them, whatever its end).
  void ClearPendingChanges();
  // Bytes the host asks to patch into the image before the next download; the result is the
  // pending length (0 when the memory is not selected).
  int SetPendingROMChange(int address, int count, const uint8_t* bytes);
  int SetPendingEEPROMChange(int address, int count, const uint8_t* bytes);
  // The device address of data EEPROM byte OFFSET, where every EEPROM path of the part reads,
  // writes and keeps it (the offset itself but on the dsPIC, whose EEPROM ends its data space).
  int EepromDeviceAddress(int offset) { return EEPROMReadAddress(offset); }
  // The memories the burn mode lets the operations touch (kMemProgram, kMemEEPROM, kMemConfig).
  bool HasMemory(uint8_t flag) const { return (MemoryFlags & flag) != 0; }
  // The unit's block size: 64 when it reports no packet size N, else N - 4 rounded down to a
  // multiple of 6.
  int PacketSize();

  // Programming, verification and read-back.
  void Program(const TDbgProgressCallback& progress, bool cancel_allowed, bool verify_cancel_allowed, bool erase_flag);
  void VerifyImage(const TDbgProgressCallback& progress, bool cancel_allowed, int from, int to, bool verify_config,
                   bool select_read_algorithm);
  void Verify(const TDbgProgressCallback& progress, bool cancel_allowed, bool verify_config,
              bool select_read_algorithm);
  void VerifyConfiguration();
  void WriteConfiguration();
  void ReadTarget(const TDbgProgressCallback& progress, bool cancel_allowed, bool include_eeprom);
  bool SaveAsHex(const std::string& file_name);
  int ReadProgram(int address, int count, uint8_t* buffer);
  int ReadDataEEPROM(int address, int count, uint8_t* buffer);
  int WriteSingleProgramBlock(const TDbgProgressCallback& progress, const std::string& caption, const uint8_t* buffer,
                              int count, int address);
  int WriteSingleEEPROMBlock(const TDbgProgressCallback& progress, const std::string& caption, const uint8_t* buffer,
                             int count, int address);
  int WriteStack(int address, int count, const uint8_t* buffer);
  void ReadStack(int address, int count, uint8_t* buffer);
  void SaveCalibrationWord();
  void RestoreCalibrationWord();

  // The erase commands: of the memories the memory flags FLAGS select (all three: the bulk
  // erase), of program memory, of data EEPROM. An erase of program memory takes every software
  // breakpoint with it (ProgramWordsReplaced).
  void EraseMemories(uint8_t flags);
  void EraseProgramMemory();
  void EraseEEPROMMemory();
  // BYTES image bytes of program memory from the device address ADDRESS are written over (or
  // erased): a software breakpoint whose break instruction stands there is gone with it, and the
  // program word it saved describes a memory that no longer holds it, so the breakpoint leaves
  // the list (putting that word back would write the old program into the new one).
  void ProgramWordsReplaced(int address, int bytes);
  // The same for the whole program memory.
  void ProgramMemoryReplaced();

  // The 16-bit wrapping sum of the whole little-endian words of BLOCK, each high byte masked
  // with HIGH_MASK.
  static uint16_t BlockSum(const memdata& block, bool word_mode, uint8_t high_mask);

  TBreakPointList Breakpoints;
  TDeviceRecord DeviceRecord{};
  bool DeviceRecordLoaded = false;
  // The database's fuse-name table, for the names of the record's fuse slots.
  std::string NameTable;
  TIcdStyleRecord IcdStyle{};
  bool IcdStyleLoaded = false;
  uint8_t EraseKind = 0;    // 0 always, 1 limited, 2 none
  uint8_t ProgramMode = 1;  // 0 program only, 1 erase and program
  uint8_t MemoryFlags = kMemProgram | kMemEEPROM | kMemConfig;
  uint16_t CalibrationWord = 0;
  TBlockList EEPROMBlocks;
  TBlockList ProgramBlocks;
  TBlockList PageCopies;
  TBlockList ExecutiveBlocks;
  TBlockList StackBlocks;
  memdata ConfigBlock;
  TBlockList FileConfigRecords;
  bool AddressesConverted = false;
  bool ConfigAddressConverted = false;
  StoredMem PendingROMChange;
  StoredMem PendingEEPROMChange;

 protected:
  TIcdCommands& Cmd() { return env_.Cmd(); }
  // Keeps BLOCK, read from the chip, as the configuration image: it stands at its device address,
  // so no later conversion of the image moves it (whatever the program blocks are at then).
  void KeepChipConfiguration(memdata block) {
    ConfigBlock = std::move(block);
    ConfigBlock.RecordType = 0;
    ConfigAddressConverted = true;
  }
  // The configuration image at its file address, where a loaded file's records merge into it;
  // the image's conversion to device addresses takes it back.
  void ConfigToFileAddress() {
    ConfigBlock.Address = DeviceToFileAddress(ConfigBlock.Address);
    ConfigAddressConverted = false;
  }
  // Calls PROGRESS (when given) with PREFIX + ImageName; true when it answered true or there
  // is none.
  bool CallProgress(const TDbgProgressCallback& progress, int percent, bool cancel_allowed, const std::string& prefix);

  // The steps of MergePendingEEPROMChange on LIST with PENDING. Blocks are found by the
  // address range they cover; ADDRESS_UNIT is the bytes per address step of the list (2 for
  // word-addressed program memory), and pending bytes no block covers become blocks of their
  // own unless APPEND is false.
  void MergePending(TBlockList& list, StoredMem& pending, int address_unit, bool append);
  // ReadTarget reads program memory of this many file bytes (0 without a record or the program
  // bit), asking the unit for ProgramReadCount bytes per piece of file bytes.
  virtual int ProgramBytesToRead();
  virtual int ProgramReadCount(int file_bytes) { return file_bytes; }
  // Where ReadTarget reads data EEPROM byte OFFSET, and where the image keeps it.
  virtual int EEPROMReadAddress(int offset) { return offset; }
  // The form in which a program or configuration block goes to a HEX file.
  virtual memdata ProgramBlockToHex(const memdata& block) { return block; }
  // EndProgramming with its exceptions swallowed, for exits that already raise.
  void EndProgrammingQuietly();

 private:
  void RepackList(TBlockList& list, int packet_size, bool dspic_gap);
  int WriteSingleBlock(TBlockList& list, bool program, const TDbgProgressCallback& progress,
                       const std::string& caption, const uint8_t* buffer, int count, int address);
};

}  // namespace jx::dbg
