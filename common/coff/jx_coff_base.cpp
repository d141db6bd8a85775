/*
 * Reads the two leading headers of a COFF file and ties its processor id to a device record, and
 * also works out where the device database lies. LoadFromFile stores the name and calls the
 * virtual ReadHeaders, which opens a CoffFile and hands it to ReadBaseHeaders. FindDeviceRecord
 * must come after that, since it looks up the proc_type just read. Format errors leave through
 * Fail as TCoffError, a file that cannot be opened as CoffOpenError, and Loaded turns true only
 * when nothing was thrown.
 */
#include "common/coff/jx_coff_base.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <sys/types.h>

namespace jx::coff {

namespace {

// Only TEXT is upper-cased, so SUFFIX must already be in capitals: "ide/" matches "IDE/", but a
// lower-case suffix would match nothing.
bool EndsWithNoCase(const std::string& text, const char* suffix) {
  const size_t n = std::strlen(suffix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = text[text.size() - n + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != suffix[i]) return false;
  }
  return true;
}

}  // namespace

std::string HexWordText(uint32_t value) {
  char buf[16];
  // The precision is a minimum: 0x12345 prints all five digits. Even eight digits, the prefix and
  // the terminator need 11 of the 16 bytes.
  std::snprintf(buf, sizeof buf, "0x%.4x", value);
  return buf;
}

std::string HexLongText(uint32_t value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%.8x", value);
  return buf;
}

std::string DeviceRecordName(const CoffDeviceRecord& record) {
  // The clamp keeps a bad length byte from pulling in bytes after the 15-character field: 200 is
  // read as 15, so bytes 513 to 527 are the limit.
  const size_t length = record[512] > 15 ? 15 : record[512];
  return std::string(reinterpret_cast<const char*>(record.data() + 513), length);
}

std::string InstallBaseFolder(const std::string& program_path) {
  std::string folder = program_path;
  for (char& c : folder)
    if (c == '\\') c = '/';
  const size_t slash = folder.rfind('/');
  // A path without any slash gives an empty folder, and the database name is then relative to the
  // working directory.
  folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
  if (EndsWithNoCase(folder, "IDE/")) folder.resize(folder.size() - 4);
  if (EndsWithNoCase(folder, "DEBUGGERS/")) folder.resize(folder.size() - 10);
  return folder;
}

std::string DeviceDatabaseFileName(const std::string& program_path) {
  const std::string base = InstallBaseFolder(program_path);
  std::error_code ec;
  // The error_code overload does not throw; a folder that cannot be examined counts as absent.
  if (std::filesystem::is_directory(base + "utils", ec)) return base + "utils/devices.dat";
  return base + "devices.dat";
}

CoffFile::CoffFile(const std::string& name) {
  std::string why;
  if (!file_.Open(name, bounds::kCoff, &why)) throw CoffOpenError(file_.Error(), "Coff file '" + name + "': " + why);
  size_ = file_.Size();
}

bool CoffFile::ReadAt(uint64_t offset, void* dest, size_t size) {
  // Checking the range first means that the sum of offset and size below cannot wrap.
  if (!Holds(offset, size)) return false;
  size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(file_.Descriptor(), static_cast<char*>(dest) + done, size - done,
                                static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    // A result of 0 here means the file shrank after it was opened; without this exit the loop
    // would never end.
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  // Moved only after a complete read, so a failed one leaves Position() as it was.
  position_ = offset + size;
  return true;
}

TCoffBase::TCoffBase(const CoffDeviceSource* devices) : devices_(devices) {}

TCoffBase::~TCoffBase() { Loaded = false; }

int TCoffBase::LoadFromFile(const std::string& file_name) {
  FileName = file_name;
  // Cleared before reading, so an exception during a reload does not leave the object marked
  // loaded from its earlier file.
  Loaded = false;
  const int result = ReadHeaders();
  FindDeviceRecord();
  Loaded = true;
  return result;
}

void TCoffBase::Fail(const std::string& what) const { throw TCoffError(ErrorPrefix() + what); }

void TCoffBase::ReadBaseHeaders(CoffFile& file) {
  uint8_t fh[kFileHeaderSize];
  if (!file.ReadAt(0, fh, sizeof fh)) Fail(" couldn't read file header.");
  FileHeader.f_magic = GetU16(fh + 0);
  FileHeader.f_nscns = GetU16(fh + 2);
  FileHeader.f_timdat = GetU32(fh + 4);
  FileHeader.f_symptr = GetU32(fh + 8);
  FileHeader.f_nsyms = GetU32(fh + 12);
  FileHeader.f_opthdr = GetU16(fh + 16);
  FileHeader.f_flags = GetU16(fh + 18);
  if (FileHeader.f_magic != kCoffMagic) Fail(" does not appear to be a valid COFF file.");
  // Reset because a header size other than 16 is skipped without an error; proc_type is then 0 and
  // not the value of an earlier load.
  OptionalHeader = CoffOptionalHeader{};
  if (FileHeader.f_opthdr == kOptionalHeaderSize) {
    uint8_t oh[kOptionalHeaderSize];
    if (!file.ReadAt(kFileHeaderSize, oh, sizeof oh)) Fail(" could not read optional file header.");
    OptionalHeader.magic = GetU16(oh + 0);
    OptionalHeader.vstamp = GetU16(oh + 2);
    OptionalHeader.proc_type = GetU32(oh + 4);
    OptionalHeader.rom_width_bits = GetU32(oh + 8);
    OptionalHeader.ram_width_bits = GetU32(oh + 12);
  }
  FileSize = file.Size() > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(file.Size());
}

int TCoffBase::ReadHeaders() {
  CoffFile file(FileName);
  ReadBaseHeaders(file);
  return static_cast<int>(file.Position());
}

void TCoffBase::FindDeviceRecord() {
  DeviceFound = false;
  DeviceRecord.fill(0);
  if (devices_) DeviceFound = devices_->FindByProcessorId(OptionalHeader.proc_type, DeviceRecord);
  // Wiped again in case the source wrote into the record before it returned false.
  if (!DeviceFound) DeviceRecord.fill(0);
}

void TCoffBase::SetProcType(uint16_t proc_type) {
  // The 16-bit argument also clears the upper half of the stored 32-bit id.
  OptionalHeader.proc_type = proc_type;
  FindDeviceRecord();
}

void TCoffBase::DumpHeaders(std::ostream& out) const {
  const auto& f = FileHeader;
  const auto& o = OptionalHeader;
  out << "CoffFile (" << FileName << "):\n\n";
  out << "File Header:\n"
      << "f_magic=" << f.f_magic << "\n"
      << "f_nscns=" << f.f_nscns << "\n"
      << "f_timdat=" << f.f_timdat << "\n"
      << "f_symptr=" << HexLongText(f.f_symptr) << "\n"
      << "f_nsyms=" << f.f_nsyms << "\n"
      << "f_opthdr=" << f.f_opthdr << "\n"
      << "f_flags=" << HexWordText(f.f_flags) << "\n\n";
  out << "Optional Header:\n"
      << "magic=" << o.magic << "\n"
      << "vstamp=" << o.vstamp << "\n"
      << "proc_type=" << HexLongText(o.proc_type)
      << (DeviceFound ? " [" + DeviceRecordName(DeviceRecord) + "]" : std::string(" [Unknown Device]"))
      << "\n"
      << "rom_width_bits=" << o.rom_width_bits << "\n"
      << "ram_width_bits=" << o.ram_width_bits << "\n\n";
}

void TCoffBase::Dump(std::ostream& out) {
  if (Loaded) DumpHeaders(out);
}

void TCoffBase::DumpExtra(std::ostream&, uint32_t, uint32_t, const uint8_t*) {}

}  // namespace jx::coff
