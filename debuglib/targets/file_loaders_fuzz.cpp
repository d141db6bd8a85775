// Fuzz target: the first byte chooses a loader and a device object (HEX into a PIC18, HEX into a
// 14-bit part, COFF into either), the rest is the file. The image then goes through the
// repack, the address conversion and a pending patch, none of which needs a link.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "debuglib/targets/family_pic16.h"
#include "debuglib/targets/family_pic18.h"
#include "debuglib/targets/file_loaders.h"

namespace {

bool ToMemFile(int fd, const void* data, size_t size) {
  return ftruncate(fd, 0) == 0 && pwrite(fd, data, size, 0) == static_cast<ssize_t>(size);
}

jx::TDeviceRecord Record(uint8_t family, uint32_t words, uint8_t eeprom16, uint8_t algorithm) {
  jx::TDeviceRecord rec{};
  rec.SetName(family == jx::kFamilyPic18 ? "PIC18FUZZ" : "PIC16FUZZ");
  rec.SetU8(jx::devrec::kFamily, family);
  rec.SetProgramWords(words);
  rec.SetU8(jx::devrec::kDataEe16, eeprom16);
  rec.SetU8(jx::devrec::kProgramming, algorithm);
  rec.SetU16(jx::devrec::kIdLocation, 0x2000);
  return rec;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const int fd = memfd_create("loader_fuzz", 0);
  if (fd < 0 || !ToMemFile(fd, data + 1, size - 1)) return 0;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  jx::dbg::TTargetEnvironment env;
  std::unique_ptr<jx::dbg::TFPIC> chip;
  if (data[0] & 1) {
    chip = std::make_unique<jx::dbg::TFPIC16>(env);
    chip->SetDeviceRecord(Record(jx::kFamily14Bit, 8192, 16, 11));
  } else {
    chip = std::make_unique<jx::dbg::TFPIC18>(env);
    chip->SetDeviceRecord(Record(jx::kFamilyPic18, 16384, 16, 3));
    // The configuration read of the loaded image needs a link; leave it out.
    chip->MemoryFlags = jx::dbg::kMemProgram | jx::dbg::kMemEEPROM;
  }
  chip->DsPicLayout = (data[0] & 4) != 0;
  std::unique_ptr<jx::dbg::IFileLoader> loader;
  if (data[0] & 2) {
    loader = std::make_unique<jx::dbg::TCoffFileLoader>(nullptr, path);
  } else {
    loader = std::make_unique<jx::dbg::THexFileLoader>(path);
  }
  std::string err;
  try {
    chip->LoadFile(loader.get(), err);
  } catch (const jx::dbg::EICDException&) {
    // The 14-bit part reads its configuration after a load, and there is no link here.
  }
  const uint8_t patch[3] = {1, 2, 3};
  chip->SetPendingROMChange(static_cast<int>(size * 7 % 0x4000), 3, patch);
  chip->SetPendingEEPROMChange(static_cast<int>(size % 300), 3, patch);
  chip->RepackBlocks(60);
  chip->ToDeviceAddresses();
  chip->MergePendingROMChange();
  chip->MergePendingEEPROMChange();
  (void)chip->ProgramImageSize();
  (void)chip->Checksum();
  return 0;
}
