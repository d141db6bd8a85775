// Fuzz target: arbitrary bytes as an imported object module, through the whole import: loading
// with the chip check and the record checks, the declared symbols and initial values, the RAM
// placement of absolute and relocatable data, the code placement with its relocations and the
// words written. The first byte chooses the core of the program (PIC18, 14-bit, 12-bit); the
// rest is the file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/formats/coffimport/jx_coff_import.h"

namespace {

using namespace jx::formats;

class FuzzHost : public ImportHost {
 public:
  explicit FuzzHost(uint8_t core) {
    static const PartFacts kParts[] = {
        {kFamilyPic18, 16384, 1, 0x80}, {kFamily14Bit, 8192, 4, 0}, {kFamily12Bit, 1024, 4, 0}};
    facts_ = kParts[core % 3];
  }
  void Report(uint8_t, const std::vector<std::string>&, const std::string&) override {}
  void ReportInternal(const std::string&) override {}
  uint32_t ProcessorId() override { return 0x452; }
  std::string DeviceName() override { return "PART"; }
  PartFacts DeviceFacts() override { return facts_; }
  uint32_t DataMemoryEnd() override { return facts_.family == kFamilyPic18 ? 0x600 : 0x1F0; }
  bool HasCommonRam() override { return facts_.family == kFamily14Bit; }
  uint32_t DeclareFunction(const std::string&) override { return ++ids_; }
  uint32_t DeclareVariable(const std::string&) override { return ++ids_; }
  bool IsReferenced(uint32_t) override { return true; }
  uint32_t DeclareSectionData(const std::string&, uint32_t) override { return ++ids_; }
  void AddInitByte(uint32_t, uint32_t, uint8_t) override {}
  bool GetSegmentFree(uint32_t index, uint32_t& start, uint32_t& free) override {
    if (index < 1 || index > 3) return false;
    start = 0x100 * index;
    free = 0x80;
    return true;
  }
  bool ReserveProgramRange(uint32_t start, uint32_t end) override { return start <= end && end < 0x4000; }
  void PutRomDataWord(uint32_t, uint32_t, uint16_t) override { ++words_; }
  void AddPageLabel(uint32_t, uint32_t) override {}

 private:
  PartFacts facts_;
  uint32_t ids_ = 16;
  uint64_t words_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The reader takes a file name: an in-memory file keeps the disk out of the loop.
  static const int fd = memfd_create("coff_import_fuzz", 0);
  if (fd < 0) return 0;
  const ssize_t body = static_cast<ssize_t>(size - 1);
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data + 1, size - 1, 0) != body) return 0;
  FuzzHost host(data[0]);
  CoffLinker linker(host, nullptr);
  if (!linker.ImportCoffModule("/proc/self/fd/" + std::to_string(fd))) return 0;
  const bool pic18 = host.DeviceFacts().family == kFamilyPic18;
  std::vector<uint8_t> map(pic18 ? 4096 : 1024, 0);
  for (uint32_t a = 0; a < 0x20; ++a) map[a] = 0xFF;
  const uint32_t end = static_cast<uint32_t>(map.size() - 1);
  auto located = [](uint32_t, uint32_t) {};
  if (linker.AllocateImportedRam(map, end, located) && linker.BindImportedSymbols(map, end, located) &&
      linker.PlaceImportedCode())
    linker.WriteImportedCode();
  (void)linker.ImportedModuleCoff(0);
  linker.FreeCoffImport();
  return 0;
}
