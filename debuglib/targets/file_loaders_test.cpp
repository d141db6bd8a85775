// The program-file loaders: the registry by extension, the HEX loader's record flow and its
// refusal of cut, overlapping and malformed files, the COFF loader on gpasm objects, and the
// COFF code dump.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "debuglib/targets/device_object.h"
#include "debuglib/targets/file_loaders.h"
#include "devicedb/coff/jx_coff_devices.h"

namespace jx::dbg {
namespace {

// Records what a loader does to it.
class RecordingChip : public TVirtualChip {
 public:
  using TVirtualChip::TVirtualChip;
  bool VerifiesAfterWrite() override { return true; }
  // Drops the records as a real image would, and counts the calls so that a test can tell whether
  // the loader got as far as clearing.
  void ClearImage() override {
    ++clears;
    records.clear();
  }
  // The block stays unchanged, so the tests see addresses as the loader computed them.
  void AdjustFileRecord(memdata& block) override { ++adjusts; }
  // Stands in for the part's memory limits: an address at or above refuse_from throws, as a real
  // chip may. The default lets every address through.
  void CheckFileRecord(const memdata& block) override {
    if (block.Address >= refuse_from) throw EICDException("outside");
  }
  bool StoreFileRecord(const memdata& block, const hex::THEXLoader*) override {
    // Copies the block, since the loader's own goes away after the call.
    records.push_back(block);
    return true;
  }
  void AfterLoad() override { ++after_loads; }

  std::vector<memdata> records;
  int clears = 0, adjusts = 0, after_loads = 0;
  int64_t refuse_from = INT64_MAX;
};

std::string Write(const std::string& folder, const std::string& name, const std::string& text) {
  const std::string path = folder + "/" + name;
  // Binary mode keeps the line ends exactly as the test wrote them, both \r\n and \n.
  std::ofstream out(path, std::ios::binary);
  out << text;
  return path;
}

TEST(FileLoaderRegistry, ChoosesByExtensionInAnyCase) {
  auto registry = TGetFileLoader::WithStandardLoaders(nullptr);
  auto hex = registry->LoaderForFile("/a/b/prog.HeX");
  ASSERT_TRUE(hex);
  EXPECT_TRUE(dynamic_cast<THexFileLoader*>(hex.get()));
  // The names mix letter cases, and one has a dot in its folder, which must not be taken for the
  // extension.
  for (const char* name : {"x.o", "dir.v2/x.OUT", "x.cof", "x.COF"}) {
    auto coff = registry->LoaderForFile(name);
    ASSERT_TRUE(coff) << name;
    EXPECT_TRUE(dynamic_cast<TCoffFileLoader*>(coff.get())) << name;
  }
  // In turn: an extension no loader reads, a name without a dot, a dot only in the folder, a last
  // extension that is not .hex, and an empty name.
  for (const char* name : {"x.cod", "hex", "dir.hex/file", "x.hex.bak", ""}) EXPECT_FALSE(registry->LoaderForFile(name)) << name;
  // One loader serves every request for its extension and names the last file.
  auto second = registry->LoaderForFile("other.hex");
  // The earlier pointer sees the new name as well, because both point to the one registered
  // loader.
  EXPECT_EQ(second.get(), hex.get());
  EXPECT_EQ(hex->GetFileName(), "other.hex");
  // A clone is a separate object that starts with the same file name, so later requests to the
  // registry do not change it.
  auto clone = hex->Clone();
  EXPECT_NE(clone.get(), hex.get());
  EXPECT_EQ(clone->GetFileName(), "other.hex");
}

TEST(HexFileLoader, HandsEveryRecordOnAndRunsAfterLoad) {
  const std::string folder = jx::test::MakeTempDir("hexload");
  // The two records of type 04 set the upper half of the address: 0x0030 puts the byte that
  // follows at 0x300000. They are not handed to the chip, which therefore sees two records. The
  // comment line after the end record is never reached.
  const std::string file = Write(folder, "p.hex",
                                 ":020000040000FA\r\n:0400000001020304F2\r\n:020000040030CA\r\n:01000000FF00\r\n"
                                 ":00000001FF\r\n;PIC18F452\r\n");
  TTargetEnvironment env;
  RecordingChip chip(env);
  THexFileLoader loader(file);
  std::string err;
  chip.LoadFile(&loader, err);
  EXPECT_EQ(err, "");
  ASSERT_EQ(chip.records.size(), 2u);
  EXPECT_EQ(chip.records[0].Data, (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(chip.records[1].Address, 0x300000);
  EXPECT_EQ(chip.adjusts, 2);
  EXPECT_EQ(chip.after_loads, 1);
  EXPECT_EQ(chip.ImageName, "p.hex");

  // A file with nothing but an end record is valid: it loads without error and leaves an empty
  // image.
  const std::string empty = Write(folder, "e.hex", ":00000001FF\n");
  THexFileLoader empty_loader(empty);
  // A leftover record from before, so that an empty list afterwards proves the clearing.
  chip.records.push_back({});
  chip.LoadFile(&empty_loader, err);
  EXPECT_EQ(err, "");
  EXPECT_TRUE(chip.records.empty()) << "the image is cleared first";
  EXPECT_EQ(chip.after_loads, 2);
}

TEST(HexFileLoader, RefusesBadFilesNamingTheLine) {
  const std::string folder = jx::test::MakeTempDir("hexbad");
  // Each refusal names the line it found wrong.
  struct Case {
    const char* what;
    std::string text;
    std::string err;
  };
  // Each text breaks one rule. The right checksum of the first record is F2, so F3 fails; in the
  // overlap case the first record covers addresses 0 to 3 and the second begins at 2; the last
  // case starts at 0x1000, the limit set below.
  const Case cases[] = {
      {"a wrong checksum", ":0400000001020304F3\n:00000001FF\n", "Bad file format or checksum: bad checksum in line 1"},
      {"a record cut short", ":0400000001020304F2\n:04000400010203\n",
       "Bad file format or checksum: Bad record in line 2: record length does not match its byte count"},
      {"no end record", ":0400000001020304F2\n",
       "Bad file format or checksum: the file ends before its end record (line 1)"},
      {"not a hex digit", ";comment\n:04000000010203G4F2\n:00000001FF\n",
       "Bad file format or checksum: Bad record in line 2: record holds a character that is not a hexadecimal digit"},
      {"a record over another", ":0400000001020304F2\n:020002000506F1\n:00000001FF\n",
       "Bad file format or checksum: record overlaps an earlier one at 0x0002 (line 2)"},
      {"a record outside the part", ":0400000001020304F2\n:02100000AABB89\n:00000001FF\n",
       "Bad file format or checksum: outside (line 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TTargetEnvironment env;
    RecordingChip chip(env);
    // Only the last case has a record this high; the others fail before the limit matters.
    chip.refuse_from = 0x1000;
    THexFileLoader loader(Write(folder, "bad.hex", c.text));
    std::string err;
    chip.LoadFile(&loader, err);
    EXPECT_EQ(err, c.err);
    // A refused file must not reach AfterLoad, where a real part reads its configuration from the
    // chip.
    EXPECT_EQ(chip.after_loads, 0);
  }
  TTargetEnvironment env;
  RecordingChip chip(env);
  // The file is never opened, so the loader returns before it clears anything.
  THexFileLoader missing(folder + "/none.hex");
  std::string err;
  chip.LoadFile(&missing, err);
  EXPECT_EQ(err, "Could not open file: " + folder + "/none.hex: No such file or directory");
  EXPECT_EQ(chip.clears, 0) << "the image stays as it was";
  // Without a loader, the chip's LoadFile itself supplies the message.
  chip.LoadFile(nullptr, err);
  EXPECT_EQ(err, "Internal error in TVirtualChip.LoadFile");
}

// The library loads 8 Bit HEX only. A 16 Bit HEX file (its data records count words), as gpasm
// writes it with "-a inhx16" and as the compiler writes it for "16 Bit HEX", is refused by both
// of the library's HEX readers (the loader of the downloads and verifications, and the image
// reader of the other link's downloads and the firmware updates) with the form it is in and
// the form it needs, not as a damaged file; a damaged 8 Bit HEX file is still named damaged.
TEST(HexFileLoader, ASixteenBitHexFileIsRefusedAsSuch) {
  const std::string folder = jx::test::MakeTempDir("hex16");
  // Written by hand so that the test has a word-form file even without gpasm. Its count of 02
  // stands for two words, and four data bytes follow: EF 04 F0 00.
  std::vector<std::string> word_files = {
      Write(folder, "hand.hex", ":02000000EF04F0001B\r\n:00000001FF\r\n;PIC18F452\r\n")};
  // With the assembler present, a file from a real tool goes through the same checks; without it
  // the test still runs on the first file.
  if (jx::test::ToolOnPath("gpasm")) {
    const std::string source = Write(folder, "w.asm", "  processor 16f877a\n  org 0\n  movlw 0x12\n  goto 0\n  end\n");
    const jx::test::ToolRun run = jx::test::RunTool(
        {"gpasm", "-a", "inhx16", "-p", "p16f877a", "-o", folder + "/gpasm16.hex", source}, folder + "/gpasm.log");
    ASSERT_TRUE(run.ok) << run.output;
    word_files.push_back(folder + "/gpasm16.hex");
  }
  for (const std::string& file : word_files) {
    SCOPED_TRACE(file);
    const std::string says =
        "The debugger loads 8 Bit HEX files only (records counting bytes); this file is 16 Bit HEX (records counting "
        "words): " +
        file;
    // The refusal is checked on its own first, then through each of the two readers, which must
    // all give the same text.
    EXPECT_EQ(WordFormRefusal(file), says);
    TTargetEnvironment env;
    RecordingChip chip(env);
    THexFileLoader loader(file);
    std::string err;
    chip.LoadFile(&loader, err);
    EXPECT_EQ(err, says);
    EXPECT_EQ(chip.after_loads, 0);
    // The second reader, which does not go through THexFileLoader.
    TFPIC image(env);
    std::string chip_name;
    image.LoadHexFile(file, chip_name, err);
    EXPECT_EQ(err, says);
  }
  // Files of the byte form, whole or damaged, are no 16 Bit HEX.
  const std::string bytes = Write(folder, "bytes.hex", ":0400000001020304F2\n:00000001FF\n");
  // The second record announces four data bytes but carries three and no checksum. That is damage,
  // not the word form, so the refusal stays empty.
  const std::string cut = Write(folder, "cut.hex", ":0400000001020304F2\n:04000400010203\n");
  EXPECT_EQ(WordFormRefusal(bytes), "");
  EXPECT_EQ(WordFormRefusal(cut), "");
  TTargetEnvironment env;
  TFPIC image(env);
  std::string chip_name, err;
  image.LoadHexFile(cut, chip_name, err);
  // This reader gives the bare reason, without the prefix the loader puts before it.
  EXPECT_EQ(err, "Bad record in line 2: record length does not match its byte count");
}

// A '\' is a character of a file name here: the image is named by the whole name after the
// last '/' (the progress line showed "slash.hex" for "back\slash.hex").
TEST(HexFileLoader, TheImageIsNamedByTheWholeFileName) {
  const std::string folder = jx::test::MakeTempDir("hexname");
  const std::string file = Write(folder, "back\\slash.hex", ":0400000001020304F2\n:00000001FF\n");
  TTargetEnvironment env;
  RecordingChip chip(env);
  THexFileLoader loader(file);
  std::string err;
  chip.LoadFile(&loader, err);
  EXPECT_EQ(err, "");
  // The C++ literal's two backslashes are one character in the name.
  EXPECT_EQ(chip.ImageName, "back\\slash.hex");
  TFPIC image(env);
  std::string chip_name;
  image.LoadHexFile(file, chip_name, err);
  EXPECT_EQ(err, "");
  EXPECT_EQ(image.ImageName, "back\\slash.hex");
  EXPECT_EQ(FileNameWithoutFolder("/x/back\\slash.hex"), "back\\slash.hex");
  EXPECT_EQ(FileNameWithoutFolder("/x/y/z.hex"), "z.hex");
}

// A gpasm object in the COFF version the suite reads.
std::string AssembleObject(const std::string& processor, const std::string& source, const std::string& folder) {
  const std::string asm_file = Write(folder, "obj.asm", source);
  // The object always gets the same name in the folder, so a second call with that folder
  // overwrites the first object; load the first before assembling the next.
  const jx::test::ToolRun run =
      jx::test::RunTool({"gpasm", "-c", "-C", "-p", processor, "-o", folder + "/obj.o", asm_file}, folder + "/gpasm.log");
  // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns void.
  // The path is returned even when the assembler failed.
  EXPECT_TRUE(run.ok) << run.output;
  return folder + "/obj.o";
}

TEST(CoffFileLoader, CodeSectionsOfAFourteenBitObjectLandAtByteAddresses) {
  if (!jx::test::ToolOnPath("gpasm")) JX_MISSING_TOOL() << "gputils missing";
  const std::string folder = jx::test::MakeTempDir("coffload");
  // One code section at word address 4 and one data section, which the loader must pass over.
  const std::string object = AssembleObject(
      "16f877a", "  list p=16f877a\nprog code 4\n  goto $\n  retlw 5\nvars udata 0x20\nx res 1\n  end\n", folder);
  coff::DeviceDbCoffSource devices(std::string(JX_STAGE_DIR) + "/utils/devices.dat");
  TTargetEnvironment env;
  RecordingChip chip(env);
  TCoffFileLoader loader(&devices, object);
  std::string err;
  chip.LoadFile(&loader, err);
  EXPECT_EQ(err, "");
  ASSERT_EQ(chip.records.size(), 1u) << "the data section is not program memory";
  // Word address 4 counted in bytes.
  EXPECT_EQ(chip.records[0].Address, 8);
  // Low byte first: the goto is 0x2800, its address field still 0 in the unlinked object, and
  // retlw 5 is 0x3405.
  EXPECT_EQ(chip.records[0].Data, (Bytes{0x00, 0x28, 0x05, 0x34}));
  EXPECT_EQ(chip.after_loads, 1);
  EXPECT_EQ(chip.ImageName, "obj.o");

  const std::string object18 = AssembleObject("18f452", "  list p=18f452\nprog code 4\n  nop\n  end\n", folder);
  RecordingChip chip18(env);
  TCoffFileLoader loader18(&devices, object18);
  chip18.LoadFile(&loader18, err);
  EXPECT_EQ(err, "");
  ASSERT_EQ(chip18.records.size(), 1u);
  // PIC18 code addresses already count bytes, so 4 is not doubled.
  EXPECT_EQ(chip18.records[0].Address, 4);
}

TEST(CoffFileLoader, RefusesCutAndForeignFiles) {
  if (!jx::test::ToolOnPath("gpasm")) JX_MISSING_TOOL() << "gputils missing";
  const std::string folder = jx::test::MakeTempDir("coffbad");
  const std::string object = AssembleObject("16f877a", "  list p=16f877a\nprog code 4\n  retlw 5\n  end\n", folder);
  const std::string bytes = jx::test::ReadText(object);
  const std::string cut = Write(folder, "cut.o", bytes.substr(0, bytes.size() / 2));
  const std::string hex = Write(folder, "hex.o", ":00000001FF\n");
  // Half an object, HEX text under an object's extension, and a file that does not exist. All
  // three fail before the image is cleared, so AfterLoad does not run.
  for (const std::string& file : {cut, hex, folder + "/none.o"}) {
    TTargetEnvironment env;
    RecordingChip chip(env);
    TCoffFileLoader loader(nullptr, file);
    std::string err;
    chip.LoadFile(&loader, err);
    EXPECT_EQ(err, "Error loading the COF file: " + file);
    EXPECT_EQ(chip.after_loads, 0) << file;
  }
  // A section outside the part: the chip refuses it after clearing.
  TTargetEnvironment env;
  RecordingChip chip(env);
  // Every section is refused at this limit, wherever it lies, so the result does not depend on
  // whether addresses count words or bytes.
  chip.refuse_from = 0;
  TCoffFileLoader loader(nullptr, object);
  std::string err;
  chip.LoadFile(&loader, err);
  EXPECT_EQ(err, "Error loading the COF file: " + object);
  // The check runs before the store, so the refused section left nothing behind.
  EXPECT_TRUE(chip.records.empty());
}

TEST(CoffCodeDump, FourteenBitWordsWithTheirInstructions) {
  if (!jx::test::ToolOnPath("gpasm")) JX_MISSING_TOOL() << "gputils missing";
  const std::string folder = jx::test::MakeTempDir("coffdump");
  const std::string object =
      AssembleObject("16f877a", "  list p=16f877a\nprog code 4\n  retlw 5\n  clrw\n  end\n", folder);
  coff::DeviceDbCoffSource devices(std::string(JX_STAGE_DIR) + "/utils/devices.dat");
  TCoff2 coff(&devices);
  coff.LoadFromFile(object);
  ASSERT_TRUE(coff.IsLoaded());
  std::ostringstream out;
  const coff::tSectionInfo& section = *coff.Section(0);
  // Called directly with the section's own address, size and bytes, so the output holds the code
  // listing alone.
  coff.DumpExtra(out, section.Header.s_paddr, section.Header.s_size, section.Data.data());
  std::istringstream lines(out.str());
  std::string heading, first, second;
  std::getline(lines, heading);
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_EQ(heading, "vadr[padr]:  mem    opcode");
  // Only the start is compared, up to the first letters of the mnemonic, so the spacing of the
  // operand does not matter.
  EXPECT_EQ(first.substr(0, 22), "0000[0004]:  3405   RE") << first;
  // The second word lies 2 bytes into the section but at word address 5, one past the first.
  EXPECT_EQ(second.substr(0, 19), "0002[0005]:  0103  ") << second;

  // PIC18: a two-word instruction shows both words on one line.
  const std::string object18 =
      AssembleObject("18f452", "  list p=18f452\nprog code 0x100\n  goto 0x1234\n  nop\n  end\n", folder);
  TCoff2 coff18(&devices);
  coff18.LoadFromFile(object18);
  ASSERT_TRUE(coff18.IsLoaded());
  std::ostringstream out18;
  const coff::tSectionInfo& code = *coff18.Section(0);
  coff18.DumpExtra(out18, code.Header.s_paddr, code.Header.s_size, code.Data.data());
  std::istringstream lines18(out18.str());
  std::getline(lines18, heading);
  std::getline(lines18, first);
  std::getline(lines18, second);
  EXPECT_EQ(heading, "vadr[padr]:  mem         opcode");
  // Address 0x1234 is word 0x091A: its low byte 1A sits in the first word and the 09 in the
  // second. The full target can be shown only once both words are decoded, which the next check
  // confirms.
  EXPECT_EQ(first.substr(0, 24), "0000[0100]:  EF1A F009  ") << first;
  EXPECT_NE(first.find("1234"), std::string::npos) << first;
  // The nop starts at offset 4, after both words of the goto, and blanks fill the place of a
  // second word.
  EXPECT_EQ(second.rfind("0004[0104]:  0000       NOP", 0), 0u) << second;
}

}  // namespace
}  // namespace jx::dbg
