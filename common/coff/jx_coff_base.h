// The first part of every COFF file that every reader needs: the file header, the optional
// header and, through the optional header's processor id, the device-database record of the
// part the file was built for. TCoff (jx_coff.h) builds the full reader on it.
//
// The device database is reached only through a CoffDeviceSource the caller passes in, so this
// unit neither links the database nor changes any process-wide database path.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "common/paths/jx_reading_file.h"

namespace jx::coff {

// Every COFF read failure; carries only its message.
class TCoffError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A COFF file that cannot be read at all: the system's error number (code()) and a message
// naming the file and the reason (what()).
class CoffOpenError : public std::system_error {
 public:
  CoffOpenError(int error, std::string message)
      : std::system_error(error, std::generic_category()), message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// "0x" and 4 (8) lower-case hexadecimal digits.
std::string HexWordText(uint32_t value);
std::string HexLongText(uint32_t value);

// The 2048 bytes of a device-database record, as the database stores them.
using CoffDeviceRecord = std::array<uint8_t, 2048>;

// Part name of a device record (string of up to 15 characters, length byte at 512).
std::string DeviceRecordName(const CoffDeviceRecord& record);
// Core family of a device record (byte 530): 0 12-bit, 1 14-bit, 3 PIC18, 6 dsPIC.
inline uint8_t DeviceRecordFamily(const CoffDeviceRecord& record) { return record[530]; }

// Looks parts up by their COFF processor id ("MPLAB ID", record word 824).
class CoffDeviceSource {
 public:
  virtual ~CoffDeviceSource() = default;
  // True with the record of the first part of the families 0, 1, 3 and 6, in database order,
  // whose processor id equals PROC_TYPE.
  virtual bool FindByProcessorId(uint32_t proc_type, CoffDeviceRecord& record) const = 0;
};

// The install base of the program at PROGRAM_PATH for the COFF readers: its folder, less a
// trailing "IDE/" and then less a trailing "DEBUGGERS/" (letter case ignored; '\' and '/'
// alike). Ends with '/'.
std::string InstallBaseFolder(const std::string& program_path);
// The device database for that base: base + "utils/devices.dat" when base + "utils" is a
// folder, else base + "devices.dat".
std::string DeviceDatabaseFileName(const std::string& program_path);

struct CoffFileHeader {
  uint16_t f_magic = 0;
  uint16_t f_nscns = 0;
  uint32_t f_timdat = 0;
  uint32_t f_symptr = 0;
  uint32_t f_nsyms = 0;
  uint16_t f_opthdr = 0;
  uint16_t f_flags = 0;
};

struct CoffOptionalHeader {
  uint16_t magic = 0;
  uint16_t vstamp = 0;
  uint32_t proc_type = 0;
  uint32_t rom_width_bits = 0;
  uint32_t ram_width_bits = 0;
};

constexpr uint16_t kCoffMagic = 0x1234;
constexpr uint32_t kFileHeaderSize = 20;
constexpr uint32_t kOptionalHeaderSize = 16;

// A read-only COFF file: every read names its offset and is checked against the file size
// before anything is allocated for it.
class CoffFile {
 public:
  // Opens NAME, a regular file of at most a COFF file's bound (jx_reading_file.h); one that
  // cannot be read raises CoffOpenError. Nothing past the size it had then is read.
  explicit CoffFile(const std::string& name);
  CoffFile(const CoffFile&) = delete;
  CoffFile& operator=(const CoffFile&) = delete;

  uint64_t Size() const { return size_; }
  // True when SIZE bytes at OFFSET lie inside the file.
  bool Holds(uint64_t offset, uint64_t size) const {
    return offset <= size_ && size <= size_ - offset;
  }
  // Reads SIZE bytes at OFFSET into DEST; false (and nothing read) when they are not all there.
  bool ReadAt(uint64_t offset, void* dest, size_t size);
  // The position after the last successful read.
  uint64_t Position() const { return position_; }

 private:
  ReadingFile file_;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
};

class TCoffBase {
 public:
  // DEVICES may be null: no part is then ever found.
  explicit TCoffBase(const CoffDeviceSource* devices = nullptr);
  virtual ~TCoffBase();
  TCoffBase(const TCoffBase&) = delete;
  TCoffBase& operator=(const TCoffBase&) = delete;

  // Stores FILE_NAME, reads the file through ReadHeaders, looks up the part of proc_type and
  // marks the object loaded. Returns ReadHeaders' result; what it raises leaves Loaded false.
  virtual int LoadFromFile(const std::string& file_name);
  // The text dump; nothing unless loaded.
  virtual void Dump(std::ostream& out);
  // Reads the two headers; returns the file position after them (20 or 36).
  virtual int ReadHeaders();
  // Called by the full dump for every code section; empty here, a descendant may print the
  // section's code.
  virtual void DumpExtra(std::ostream& out, uint32_t address, uint32_t size, const uint8_t* data);

  bool IsLoaded() const { return Loaded; }
  // Replaces proc_type and looks the part up again.
  void SetProcType(uint16_t proc_type);
  // The text "Coff file '<name>'" that starts every read error.
  std::string ErrorPrefix() const { return "Coff file '" + FileName + "'"; }

  std::string FileName;
  uint32_t FileSize = 0;  // set by ReadHeaders
  bool Loaded = false;
  CoffFileHeader FileHeader;
  CoffOptionalHeader OptionalHeader;
  CoffDeviceRecord DeviceRecord{};
  bool DeviceFound = false;

 protected:
  // Reads the file header and, when f_opthdr is 16, the optional header from FILE.
  void ReadBaseHeaders(CoffFile& file);
  void DumpHeaders(std::ostream& out) const;
  [[noreturn]] void Fail(const std::string& what) const;

 private:
  void FindDeviceRecord();

  const CoffDeviceSource* devices_;
};

// Loaded, and false for no object.
inline bool IsLoaded(const TCoffBase* coff) { return coff != nullptr && coff->IsLoaded(); }

// Little-endian field access on stored bytes.
inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace jx::coff
