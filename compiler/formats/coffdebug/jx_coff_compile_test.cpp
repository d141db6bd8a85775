// A small PIC18 C program compiled through the compiler's own units, its .cof written by the
// COFF debug writer and checked from outside: gpvo must read it, its code words must be the
// HEX file's, its line numbers must put every address under the source line the list file
// shows it under, and the symbols must sit where the symbol file says. The TAV extension is
// read back with the suite's COFF reader and checked against the list file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/coff/jx_coff.h"
#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/codegen/isa/jx_disasm.h"
#include "compiler/codegen/isa/jx_encode.h"
#include "compiler/driver/jx_compiler.h"
#include "compiler/formats/coffdebug/jx_coff_debug_writer.h"
#include "compiler/formats/coffdebug/jx_coff_from_debug_input.h"
#include "compiler/formats/listing/jx_line_records.h"
#include "compiler/formats/listing/jx_listing.h"
#include "compiler/frontend/alloc/jx_symbol_file.h"
#include "compiler/frontend/source/jx_lexer.h"
#include "compiler/frontend/source/jx_macros.h"

namespace jx {
namespace {

namespace op = codegen::op;
using driver::Compiler;

// What the debug writer reads of the compile, gathered the way the output stage gathers it.
formats::CoffDebugInput GatherCoffInput(Compiler& compiler, const driver::LinkRequest& r) {
  fe::CompileContext& ctx = compiler.Context();
  DeviceModel& model = compiler.Model();
  const codegen::RomImages& images = compiler.Codegen().images;
  // The callbacks stored in this record refer to the compiler's context and ROM images, so it must
  // be used while the compiler is alive. Both callers here do so inside the debug-file hook.
  formats::CoffDebugInput in;
  in.base_name = r.output_base;
  in.core = formats::CoffCore::kPic18;
  in.version_text = r.version;
  in.mplab_device_id = model.GetMplabDeviceId();
  in.c_device_id = model.GetCDeviceId();
  in.device_family = 3;
  in.timestamp = formats::CoffTimeStamp(std::time(nullptr));
  in.rom_words = model.GetRomSize();
  // The encoder is shared with read_word because that callback is run after this function has
  // returned, when a local encoder would be gone.
  auto encoder = std::make_shared<codegen::Pic18Encoder>(model.GetAccessBankSplit());
  in.read_word = [&images, encoder](uint32_t w) {
    codegen::MACHINE_RECORD record;
    images.ReadRomWord(record, w);
    formats::CoffProgramWord word;
    word.instr_id = record.InstrId;
    word.imported_data = (record.Flags & codegen::kFlagRawData) != 0;
    // A word with InstrId 113 is not encoded and keeps the default value of its record.
    // GatherSnapshot tests the same number and leaves -1 in its place, so the two must change
    // together.
    if (record.InstrId != 113) word.value = encoder->EncodeMachineWord(record, w);
    return word;
  };
  for (const codegen::RomByteRun& run : compiler.Codegen().rom_output.Runs().runs())
    in.rom_runs.push_back({run.Address, run.Data});

  // Function ranges as the placement gives them (byte addresses, trailing data trimmed).
  const uint16_t main_f = ctx.procs.FunctionIndex(fe::GetMainNameId(ctx));
  // Takes a byte address, as the ranges below use, and halves it because the images are read by
  // word.
  auto id_at = [&images](uint32_t byte) {
    codegen::MACHINE_RECORD record;
    images.ReadRomWord(record, byte / 2);
    return record.InstrId;
  };
  for (uint16_t f = 1; f <= ctx.procs.Count(); ++f) {
    const ir::PROC_RECORD& p = ctx.procs.Proc(f);
    // Inlined and unplaced functions have no range of their own. A placed one whose entry label
    // has no address is dropped just after.
    if (!p.Placed || p.Class == ir::kClassInline) continue;
    const uint32_t start = images.FunctionRomAddress(p.EntryLabel);
    if (start == codegen::RomImages::kNoAddress) continue;
    formats::CoffFunctionRange range;
    range.Identifier = ctx.ids.FindGlobalIdentifier(p.NameId);
    // 0x4000 says that Owner is filled in, with the global identifier of the function in
    // CalledFrom. GatherSnapshot relies on this bit before it reads Owner.
    if (p.CalledFrom) {
      range.Flags = 0x4000;
      range.Owner = ctx.ids.FindGlobalIdentifier(ctx.procs.Proc(p.CalledFrom).NameId);
    }
    // Added with |= so that the 0x4000 set above survives. The main function is of the root class
    // too but is left unmarked.
    if (p.Class == ir::kClassRoot && f != main_f) range.Flags |= 0x2000;
    range.Start = start * 2;
    // End is the byte address of the last word, not one past it: start word 0x100 with 4 words
    // gives Start 0x200 and End 0x206. The max keeps a length of zero from giving an End below
    // Start.
    range.End = (start + std::max<uint32_t>(p.LengthWords, 1) - 1) * 2;
    while (range.End > range.Start && id_at(range.End) == op::DATA_WORD) range.End -= 2;
    // The trimming order matters: first all trailing data words, then at most one FNOP, then the
    // second half of a two-word instruction, so that End rests on that instruction's first word.
    // Each step stops at Start, which leaves at least one word in the range.
    if (range.End > range.Start && id_at(range.End) == op::FNOP) range.End -= 2;
    if (range.End > range.Start && id_at(range.End) == op::SECOND_WORD) range.End -= 2;
    in.functions.push_back(range);
  }

  // The line-address records of the program as it is listed.
  codegen::Pic18Disassembler disassembler(compiler.IsaDevice());
  formats::ListFileWriter writer(images, model.GetAccessBankSplit(), disassembler);
  formats::ListRequest request;
  // 255 stands for no chosen list format here and falls back to style 0.
  request.style = r.list_format == 255 ? 0 : r.list_format;
  request.rom_start_word = model.GetExternalRomStart();
  request.rom_words = in.rom_words;
  request.scratch_listing = ctx.settings.scratch_name;
  std::string text;
  // The text is thrown away. The listing is formatted for what the writer takes in on the way,
  // which LineRecordStream then turns into records, so this call has to come before Build.
  writer.FormatListFile(request, text);
  in.line_records = formats::LineRecordStream(writer).Build();

  // Finds a label's word address and reports failure when it has none. It is copied into the
  // callback below, while the images are still held by reference.
  auto resolve = [&images](uint16_t label, uint32_t& address) {
    address = images.FunctionRomAddress(label);
    return address != codegen::RomImages::kNoAddress;
  };
  // Shared for the same reason as the encoder: identifier_for_debug uses the view after this
  // function has ended.
  auto view = std::make_shared<fe::DebugView>();
  view->function_address = [&ctx, resolve](uint16_t name_id, uint32_t& address, uint8_t& page) {
    uint16_t length = 0;
    address = ctx.procs.FunctionAddress(name_id, length, resolve);
    // 0xFFFF means that the function has no address. Otherwise the page is the word address
    // divided by the page size, rounded down.
    if (address == 0xFFFF) return false;
    page = static_cast<uint8_t>(address / codegen::RomImages::kPageWords);
    return true;
  };
  view->is_data_word = [&images](uint32_t word) {
    codegen::MACHINE_RECORD record;
    images.ReadRomWord(record, word);
    return record.InstrId == op::DATA_WORD || record.InstrId == op::DATA_LABEL;
  };
  in.identifier_for_debug = [&ctx, view](uint16_t id, formats::CoffIdentifier& out) {
    fe::IDENTIFIER_RECORD record;
    if (id < fe::kFirstUserId || !fe::GetIdentifierForDebug(ctx, ctx.ids, *view, id, record))
      return false;
    // The values are given by position, so their order must follow the fields of CoffIdentifier.
    // GatherSnapshot packs the first seven in the same order.
    out = {record.NameId, record.Scope, record.Parent, record.TypeId, record.Entries,
           record.Location, record.Bits, record.Kind, record.Attributes};
    return true;
  };
  in.name_text = [&ctx](uint16_t name_id) { return ctx.names.NameText(name_id); };
  in.find_global_identifier = [&ctx](uint16_t name_id) { return ctx.ids.FindGlobalIdentifier(name_id); };
  // Ids start at kFirstUserId and Count() is itself a valid last id, hence the <=. Labels without
  // an address are kept and marked kNotPlaced rather than dropped.
  for (uint16_t id = fe::kFirstUserId; id <= ctx.ids.Count(); ++id) {
    const fe::IDENTIFIER_RECORD& record = ctx.ids.Rec(id);
    if (record.Kind != fe::kKindLabel) continue;
    const uint32_t address = images.LabelAbsoluteAddress(record.Location);
    in.labels.push_back({id, ctx.names.NameText(record.NameId),
                         address == codegen::RomImages::kNoAddress ? formats::CoffLabel::kNotPlaced : address});
  }
  // Each define is the name, one space and the value, so a macro with an empty value ends in a
  // space.
  for (const fe::MacroEntry& macro : ctx.macros.entries)
    in.defines.push_back(ctx.names.NameText(macro.name_id) + " " + macro.value);
  for (const fe::SourceFileEntry& file : ctx.reader.files) in.source_files.push_back(file.name);
  fe::GetOptionSignature(ctx, in.option_signature);
  in.pointer_bytes = static_cast<uint8_t>(model.PointerBits() / 8);
  return in;
}

// The snapshot every debug-file writer reads, gathered as the output stage gathers it.
formats::DebugFileInput GatherSnapshot(Compiler& compiler, const driver::LinkRequest& r,
                                       const std::tm& time) {
  fe::CompileContext& ctx = compiler.Context();
  DeviceModel& model = compiler.Model();
  const codegen::RomImages& images = compiler.Codegen().images;
  formats::DebugFileInput in;
  in.core = formats::DebugCore::k16Bit;
  in.version = r.version;
  in.family = r.family_name;
  in.c_device_id = model.GetCDeviceId();
  in.time = time;
  in.rom_words = model.GetRomSize();
  codegen::Pic18Encoder encoder(model.GetAccessBankSplit());
  // The program is made as long as the highest used word of any page, capped at the ROM size.
  // Images with a negative page number take no part. New words start as -1, so gaps between pages
  // stay marked as empty, and the order of the images does not matter.
  for (size_t image = 0; image < images.ImageCount(); ++image) {
    if (images.PageNumber(image) < 0) continue;
    const uint32_t start = static_cast<uint32_t>(images.PageNumber(image)) * codegen::RomImages::kPageWords;
    const uint32_t end = std::min(in.rom_words, start + images.WordsUsed(image));
    if (end > in.program.size()) in.program.resize(end, -1);
  }
  for (uint32_t w = 0; w < in.program.size(); ++w) {
    codegen::MACHINE_RECORD record;
    images.ReadRomWord(record, w);
    if (record.InstrId != 113) in.program[w] = encoder.EncodeMachineWord(record, w);
  }
  in.rom_runs = compiler.Codegen().rom_output.Runs().runs();
  for (const fe::SourceFileEntry& file : ctx.reader.files) in.sources.push_back({file.name, file.function_map});
  for (const fe::MacroEntry& macro : ctx.macros.entries)
    in.defines.push_back(ctx.names.NameText(macro.name_id) + " " + macro.value);
  fe::GetOptionSignature(ctx, in.option_signature);
  // Identifiers, labels, ranges and line records are taken from the direct input and only
  // reshaped, so a difference between the two files points at the snapshot's form or at its
  // conversion back.
  formats::CoffDebugInput direct = GatherCoffInput(compiler, r);
  for (uint16_t id = fe::kFirstUserId; id <= ctx.ids.Count(); ++id) {
    formats::CoffIdentifier record;
    // Stopping at the first refused id, rather than skipping it, keeps the list without gaps:
    // entry k is identifier kFirstUserId + k.
    if (!direct.identifier_for_debug(id, record)) break;
    formats::DebugIdentifier entry;
    // The top bit of NameId is masked off for the text only. The packed record below keeps the
    // full value.
    entry.name = fe::GetScopePrefix(ctx, ctx.ids, record.Scope) +
                 ctx.names.NameText(static_cast<uint16_t>(record.NameId & 0x7FFF));
    entry.kind = record.Kind;
    entry.location = record.Location;
    const uint16_t words[] = {record.NameId, record.Scope, record.Parent, record.TypeId,
                              record.Entries, record.Location, record.Bits};
    // Packs the record into 19 bytes, low byte first: seven 16-bit words in bytes 0 to 13, the
    // kind in byte 14 and the attributes in bytes 15 to 18. A Scope of 0x1234 is the second word,
    // so byte 2 holds 0x34 and byte 3 holds 0x12.
    for (size_t k = 0; k < 7; ++k) {
      entry.record[2 * k] = static_cast<uint8_t>(words[k]);
      entry.record[2 * k + 1] = static_cast<uint8_t>(words[k] >> 8);
    }
    entry.record[14] = record.Kind;
    for (int k = 0; k < 4; ++k) entry.record[15 + k] = static_cast<uint8_t>(record.Attributes >> (8 * k));
    in.identifiers.push_back(std::move(entry));
  }
  for (const formats::CoffLabel& label : direct.labels)
    in.labels.push_back({label.id, label.name, label.word_address});
  // Ranges by name id, as the placement keeps them.
  for (const formats::CoffFunctionRange& f : direct.functions) {
    formats::DebugFunctionRange range;
    range.ident = ctx.ids.Rec(f.Identifier).NameId;
    // The snapshot folds flag and owner into one word, and the owner becomes a name id instead of
    // an identifier. An owner with name id 0x25 gives 0x4025, or 0x6025 when the 0x2000 flag is
    // added on the next line.
    if (f.Flags & 0x4000) range.info = static_cast<uint16_t>(0x4000 + ctx.ids.Rec(f.Owner).NameId);
    range.info |= f.Flags & 0x2000;
    range.start = f.Start;
    range.end = f.End;
    in.function_ranges.push_back(range);
  }
  in.line_records = direct.line_records;
  return in;
}

// ---- gpvo's view.

struct GpvoSection {
  std::string name;
  uint32_t paddr = 0, size = 0, flags = 0;
  // The words follow each other from paddr, so word k lies at byte address paddr + 2 * k.
  std::vector<uint16_t> words;
  std::vector<std::pair<uint32_t, uint32_t>> lines;  // line, address
  // Runs parallel to lines: entry k is the file that line k belongs to.
  std::vector<std::string> line_files;
};
struct GpvoSymbol {
  std::string name, section, sclass;
  uint32_t value = 0;
};
struct GpvoView {
  std::map<std::string, std::string> header;
  std::vector<GpvoSection> sections;
  std::vector<GpvoSymbol> symbols;
};

// Reads the tool's text line by line as a small state machine. A title line switches the state,
// and other lines are matched only against the pattern of the current state, so column headings
// and blank lines drop out. Data and line numbers go to the last section opened, which means a
// "Section Header" has to come before them.
GpvoView ParseGpvo(const std::string& text) {
  GpvoView v;
  enum { kTop, kSection, kData, kLines, kSymbols, kOther } state = kTop;
  const std::regex header(R"(^(COFF version|Processor Type|Number of Sections|Number of Symbols|Characteristics)\s+(.*)$)");
  const std::regex field(R"(^(Name|Physical address|Size of Section|Flags)\s+(\S+)$)");
  // Used with regex_search, not regex_match, because more text may follow the word on the line.
  // The address is matched to recognise the line but is not stored.
  const std::regex data(R"(^([0-9a-f]{6}):  ([0-9a-f]{4}))");
  const std::regex line(R"(^(\d+)\s+(0x[0-9a-f]+|0)\s+(\S+)$)");
  // The groups are name, section, value and storage class; the two columns between value and class
  // are skipped. "0007 ADD .text 0x4 a b C_EXT 0" gives ADD in .text with value 4 and class C_EXT.
  const std::regex symbol(R"(^\d{4} (\S+)\s+(\S+)\s+(\S+)\s+\S+\s+\S+\s+(\S+)\s+\d+\s*$)");
  std::istringstream in(text);
  std::string l;
  std::smatch m;
  while (std::getline(in, l)) {
    if (l == "Section Header") {
      v.sections.emplace_back();
      state = kSection;
    } else if (l == "Data") {
      state = kData;
    } else if (l == "Line Number Table") {
      state = kLines;
    } else if (l == "Symbol Table") {
      state = kSymbols;
    } else if (l == "Relocations Table") {
      state = kOther;
    } else if (state == kTop && std::regex_match(l, m, header)) {
      v.header[m[1]] = m[2];
    } else if (state == kSection && std::regex_match(l, m, field)) {
      GpvoSection& s = v.sections.back();
      if (m[1] == "Name") s.name = m[2];
      // Base 0 lets the prefix decide, so both "0x200" and a plain "0" are read. The data words
      // carry no prefix and are read with base 16 instead.
      if (m[1] == "Physical address") s.paddr = std::stoul(m[2], nullptr, 0);
      if (m[1] == "Size of Section") s.size = std::stoul(m[2], nullptr, 0);
      if (m[1] == "Flags") s.flags = std::stoul(m[2], nullptr, 0);
    } else if (state == kData && std::regex_search(l, m, data)) {
      v.sections.back().words.push_back(static_cast<uint16_t>(std::stoul(m[2], nullptr, 16)));
    } else if (state == kLines && std::regex_match(l, m, line)) {
      v.sections.back().lines.push_back({std::stoul(m[1]), std::stoul(m[2], nullptr, 0)});
      v.sections.back().line_files.push_back(m[3]);
    } else if (state == kSymbols && std::regex_match(l, m, symbol)) {
      v.symbols.push_back({m[1], m[2], m[4], static_cast<uint32_t>(std::stoul(m[3], nullptr, 0))});
    }
  }
  return v;
}

// ---- Intel HEX: byte address -> byte.
std::map<uint32_t, uint8_t> ReadHex(const std::string& path) {
  std::map<uint32_t, uint8_t> bytes;
  std::ifstream in(path);
  std::string line;
  // Upper half of the address, in force for all data records until the next type 4 record. A type
  // 4 record holding 0x0030 makes it 0x300000, and a data record at offset 2 then starts at
  // 0x300002.
  uint32_t upper = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] != ':') continue;
    // Gives byte i of the record, two hex digits each after the colon: byte(0) is characters 1 and
    // 2, byte(3) is characters 7 and 8. Data therefore starts at byte(4).
    auto byte = [&](size_t i) { return static_cast<uint32_t>(std::stoul(line.substr(1 + 2 * i, 2), nullptr, 16)); };
    const uint32_t count = byte(0), address = byte(1) << 8 | byte(2), type = byte(3);
    if (type == 4) upper = (byte(4) << 8 | byte(5)) << 16;
    if (type == 0)
      for (uint32_t k = 0; k < count; ++k) bytes[upper + address + k] = static_cast<uint8_t>(byte(4 + k));
  }
  return bytes;
}

// ---- The list file: for every listed address, the source text it is listed under; and each
// list line's text by number.
struct ListView {
  std::map<uint32_t, std::string> source_of_address;
  std::vector<std::string> lines;  // lines[k] is list line k + 1
};

// Both sides of each source comparison go through this, so indentation and a carriage return at
// the line's end do not count. Tabs are kept.
std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) s.pop_back();
  size_t b = s.find_first_not_of(' ');
  // A blank string has no first character to start from, and substr would throw if it were given
  // npos.
  return b == std::string::npos ? std::string() : s.substr(b);
}

// Carries the latest source line forward onto the code lines below it. Code listed before any
// source line gets an empty text, and the tests use that to recognise the reset vector.
ListView ReadList(const std::string& path) {
  ListView v;
  std::ifstream in(path);
  std::string line, current;
  const std::regex code(R"(^([0-9A-F]{4,6}):\s)");
  std::smatch m;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    v.lines.push_back(line);
    // A source line starts with exactly these 20 dots, and its text begins at character 20.
    if (line.rfind("....................", 0) == 0) {
      current = Trim(line.substr(20));
    } else if (std::regex_search(line, m, code)) {
      // If an address is listed more than once, the last listing counts.
      v.source_of_address[std::stoul(m[1], nullptr, 16)] = current;
    }
  }
  return v;
}

// The tests look for this program's names and compare its lines by number and text, so an edit
// here has to be matched there: the variable and function lists, LIMIT, POINT, and the "goto
// stop;" that the label is expected to lead to.
const char kProgram[] =
    "#device PIC18F452\n"
    "#define LIMIT 3\n"
    "struct point { int x; int y; };\n"
    "struct point origin;\n"
    "int counter;\n"
    "long total;\n"
    "int add(int a, int b) {\n"
    "  return a + b;\n"
    "}\n"
    "void main() {\n"
    "  int i;\n"
    "  for (i = 0; i < LIMIT; i++)\n"
    "    counter = add(counter, i);\n"
    "  origin.x = counter;\n"
    "  total = 1000;\n"
    "stop:\n"
    "  goto stop;\n"
    "}\n";

// Gives each test a fresh folder with kProgram in it, and a Compile that runs the whole compiler
// with its debug-file hook replaced. The tests then read the files left beside the source, named
// after its base name.
class CoffCompile : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::ToolOnPath("gpvo")) JX_MISSING_TOOL() << "gpvo is not installed";
    dir_ = test::MakeTempDir("coffcompile");
    source_ = dir_ + "/prog.c";
    std::ofstream(source_, std::ios::binary) << kProgram;
  }

  // Compiles the program with the COFF writer in place of the debug-file stage.
  void Compile(const std::string& source,
               const std::function<void(Compiler&, const driver::LinkRequest&)>& also = {}) {
    Compiler compiler(TraitsOf(CoreBuild::kJxh));
    bool written = false;
    // Set after the compiler is built, so it takes the place of the hook already there. It
    // captures locals by reference, which holds because the hook runs inside compiler.Compile
    // below.
    compiler.Units().write_debug_file = [&](fe::CompileContext& ctx, const driver::LinkRequest& r) {
      if (r.debug_format != 4) return;
      // Runs before the file is written and while the compile's tables still exist, so a test must
      // copy out whatever it wants to keep.
      if (also) also(compiler, r);
      const formats::CoffWriteResult result = formats::WriteCoffFile(GatherCoffInput(compiler, r), ctx.outputs);
      EXPECT_EQ(result.status, 169) << result.detail;
      written = result.status == 169;
    };
    driver::CompileArguments args;
    args.source_file = source;
    args.install_dir = std::string(JX_STAGE_DIR) + "/";
    // Must stay 4: the hook above returns early for any other format, and the check on written
    // would then fail.
    args.debug_format = 4;
    args.list_format = 0;
    args.error_style = 1;
    args.option_bits = driver::kOptNoProject;
    driver::CompileResults results;
    compiler.Compile(args, results);
    // The status comes first, so a failed compile shows its own message and line instead of just a
    // missing file.
    ASSERT_EQ(results.status, 169) << results.error_text << " line " << results.error_line;
    ASSERT_TRUE(written);
  }

  std::string dir_, source_;
};

TEST_F(CoffCompile, GpvoReadsTheFileAndAgreesWithTheHexListAndSymbolFiles) {
  Compile(source_);
  const std::string cof = dir_ + "/prog.cof";
  test::ToolRun run = test::RunTool({"gpvo", cof}, dir_ + "/gpvo.txt");
  ASSERT_TRUE(run.ok) << run.output;
  const GpvoView gpvo = ParseGpvo(run.output);
  EXPECT_EQ(gpvo.header.at("COFF version").substr(0, 6), "0x1234");
  EXPECT_NE(gpvo.header.at("Processor Type").find("18f452"), std::string::npos)
      << gpvo.header.at("Processor Type");

  // Every code word of the .cof is the HEX file's word at that address, and every program word
  // of the HEX file is in a code section.
  const std::map<uint32_t, uint8_t> hex = ReadHex(dir_ + "/prog.hex");
  ASSERT_FALSE(hex.empty());
  std::map<uint32_t, uint8_t> cof_bytes;
  ASSERT_GE(gpvo.sections.size(), 2u);
  EXPECT_EQ(gpvo.sections[0].name, ".udata");
  for (const GpvoSection& s : gpvo.sections) {
    // 0x20 is COFF's flag for executable code. Sections without it, such as .udata, hold no
    // program words to compare.
    if (!(s.flags & 0x20)) continue;
    if (s.name.rfind(".text", 0) == 0) {
      // Two bytes per word. This also shows that ParseGpvo took in every data line, since a missed
      // one would make the count too small.
      ASSERT_EQ(s.words.size() * 2, s.size) << s.name;
    }
    for (size_t k = 0; k < s.words.size(); ++k) {
      // Program words are stored low byte first, as in the HEX file: 0xEF12 at address 0 gives
      // 0x12 at 0 and 0xEF at 1.
      cof_bytes[s.paddr + 2 * k] = static_cast<uint8_t>(s.words[k]);
      cof_bytes[s.paddr + 2 * k + 1] = static_cast<uint8_t>(s.words[k] >> 8);
    }
  }
  for (const auto& [address, byte] : hex) {
    if (address >= 0x200000) continue;  // ID and configuration bytes: checked below
    // Tested before the [] on the next line, which would insert a zero byte for a missing address
    // and so disturb the loop after this one.
    ASSERT_TRUE(cof_bytes.count(address)) << std::hex << address;
    EXPECT_EQ(cof_bytes[address], byte) << std::hex << address;
  }
  // The opposite direction: the .cof may hold no program byte that the HEX file lacks.
  for (const auto& [address, byte] : cof_bytes)
    if (address < 0x200000) {
      EXPECT_TRUE(hex.count(address)) << std::hex << address;
    }

  // Configuration bytes come as ROM data sections.
  coff::TCoff coff;
  // Read with the suite's own reader from here on, because the ROM data sections and the extension
  // are checked through it.
  coff.LoadFromFile(cof);
  for (int i = 0; i < coff.SectionCount(); ++i) {
    const coff::tSectionInfo& s = *coff.Section(i);
    if (coff.SymbolName(s.Header.s_name).rfind(".romdata", 0) != 0) continue;
    for (size_t k = 0; k < s.Data.size(); ++k)
      if (hex.count(s.Header.s_paddr + k)) {
        EXPECT_EQ(hex.at(s.Header.s_paddr + k), s.Data[k]);
      }
  }

  // Line numbers: each address lies under the source line the list file shows it under.
  std::vector<std::string> source_lines = {""};
  {
    // The list starts with an empty entry, so a line number from the file is used as the index
    // without subtracting 1.
    std::istringstream in(kProgram);
    std::string l;
    while (std::getline(in, l)) source_lines.push_back(Trim(l));
  }
  const ListView list = ReadList(dir_ + "/prog.lst");
  // Counted so that the loops cannot pass by finding nothing to compare.
  size_t checked = 0, before_source = 0;
  for (const GpvoSection& s : gpvo.sections) {
    for (size_t k = 0; k < s.lines.size(); ++k) {
      const auto [line, address] = s.lines[k];
      EXPECT_EQ(s.line_files[k], source_);
      // Stops the test before source_lines is indexed with a line the program does not have.
      ASSERT_LT(line, source_lines.size());
      ASSERT_TRUE(list.source_of_address.count(address)) << std::hex << address;
      // The reset vector is listed above the first source line.
      if (list.source_of_address.at(address).empty()) {
        ++before_source;
        continue;
      }
      EXPECT_EQ(list.source_of_address.at(address), source_lines[line])
          << "line " << line << " address " << std::hex << address;
      ++checked;
    }
  }
  EXPECT_GT(checked, 10u);
  EXPECT_LE(before_source, 1u);

  // Symbols: functions at the addresses of the symbol file, variables in .udata.
  const std::string sym = test::ReadText(dir_ + "/prog.sym");
  // Looks for a whole line made of an address, an optional range end and the name: "005-006 TOTAL"
  // gives 5. The line end in the pattern keeps a longer name from matching. A missing name gives
  // -1, which no unsigned 32-bit value equals once both are 64 bits wide.
  auto sym_address = [&sym](const std::string& name) {
    std::smatch m;
    const std::regex line("(?:^|\\n)([0-9A-F]+)(?:-[0-9A-F]+)?\\s+" + name + "\\r?\\n");
    return std::regex_search(sym, m, line) ? static_cast<int64_t>(std::stoul(m[1], nullptr, 16)) : -1;
  };
  std::map<std::string, GpvoSymbol> by_name;
  // emplace keeps the first symbol of each name and ignores later ones.
  for (const GpvoSymbol& s : gpvo.symbols) by_name.emplace(s.name, s);
  for (const char* variable : {"COUNTER", "TOTAL", "ORIGIN", "MAIN.I"}) {
    // The symbol file writes a local with its function, the .cof without. "MAIN.I" becomes "I",
    // and for a name with no dot npos + 1 wraps to 0, so the whole name is kept.
    const std::string name = std::string(variable).substr(std::string(variable).find('.') + 1);
    SCOPED_TRACE(variable);
    ASSERT_TRUE(by_name.count(name));
    EXPECT_EQ(by_name[name].section, ".udata");
    EXPECT_EQ(by_name[name].value, sym_address(variable));
  }
  for (const char* function : {"MAIN", "ADD"}) {
    SCOPED_TRACE(function);
    ASSERT_TRUE(by_name.count(function));
    EXPECT_EQ(by_name[function].sclass, "C_EXT");
    EXPECT_EQ(by_name[function].section.rfind(".text", 0), 0u);
    EXPECT_TRUE(list.source_of_address.count(by_name[function].value));
  }
  EXPECT_TRUE(by_name.count("POINT"));
  // The label: a program address the list file shows.
  ASSERT_TRUE(by_name.count("STOP"));
  EXPECT_EQ(by_name["STOP"].sclass, "C_LABEL");
  EXPECT_EQ(by_name["STOP"].section.rfind(".text", 0), 0u);
  ASSERT_TRUE(list.source_of_address.count(by_name["STOP"].value)) << std::hex << by_name["STOP"].value;
  // The label makes no code of its own, so its address is listed under the statement that follows
  // it.
  EXPECT_EQ(list.source_of_address.at(by_name["STOP"].value), "goto stop;");
  EXPECT_TRUE(by_name.count("LIMIT"));

  // The extension: every list-line record of a code line names the address the list file
  // shows on that line; function records name the function symbols.
  ASSERT_TRUE(coff.HasExt());
  const coff::TCoffExt& ext = *coff.Ext;
  EXPECT_EQ(ext.ListFileName, dir_ + "/prog.lst");
  ASSERT_FALSE(ext.ListLines.empty());
  const std::regex code(R"(^([0-9A-F]{4,6}):\s)");
  size_t code_lines = 0;
  for (const coff::coff_lstlineno& l : ext.ListLines) {
    ASSERT_GE(l.l_lstlnno, 1u);
    ASSERT_LE(l.l_lstlnno, list.lines.size());
    std::smatch m;
    const std::string& text = list.lines[l.l_lstlnno - 1];
    // Records may also point at list lines that show no address. Those are passed over, and
    // code_lines makes sure enough real ones were compared.
    if (!std::regex_search(text, m, code)) continue;
    EXPECT_EQ(std::stoul(m[1], nullptr, 16), l.l_paddr) << text;
    ++code_lines;
  }
  EXPECT_GT(code_lines, 10u);
  std::vector<std::string> functions;
  // A function record holds only an index into the symbol table, so its name is fetched through
  // that symbol.
  for (const coff::coff_fninfo& f : ext.Functions)
    functions.push_back(coff.SymbolName(coff.Symbol(static_cast<int>(f.f_symndx))->n_name()));
  EXPECT_NE(std::find(functions.begin(), functions.end(), "MAIN"), functions.end());
  EXPECT_NE(std::find(functions.begin(), functions.end(), "ADD"), functions.end());
}

// The file written from the snapshot that the debug-file dispatcher holds is the file written
// from the compile's own tables.
TEST_F(CoffCompile, TheSnapshotGivesTheSameFileAsTheCompile) {
  std::vector<uint8_t> from_compile, from_snapshot;
  // Both images are built inside the hook, from the same compile, and land in the vectors outside
  // because the compiler is gone when Compile returns.
  Compile(source_, [&](Compiler& compiler, const driver::LinkRequest& r) {
    // A fixed time replaces the clock that GatherCoffInput reads. With the same time in both
    // inputs, the stamp cannot cause a difference.
    std::tm time{};
    time.tm_year = 126;
    time.tm_mon = 11;
    time.tm_mday = 14;
    time.tm_hour = 9;
    formats::CoffDebugInput direct = GatherCoffInput(compiler, r);
    direct.timestamp = formats::CoffTimeStampOfLocal(time);
    from_compile = formats::BuildCoffImage(direct);
    const formats::DebugFileInput snapshot = GatherSnapshot(compiler, r, time);
    from_snapshot = formats::BuildCoffImage(
        formats::CoffInputFromDebugFile(snapshot, r.output_base, compiler.Model().GetMplabDeviceId()));
  });
  // Two empty vectors would compare equal, so this makes sure that the hook really built
  // something.
  ASSERT_FALSE(from_compile.empty());
  EXPECT_EQ(from_compile.size(), from_snapshot.size());
  // Compared as a bool so that a failure does not print both images. The size check above it gives
  // the first hint.
  EXPECT_TRUE(from_compile == from_snapshot);
}

// Source lines of a file, from 1.
std::vector<std::string> SourceLines(const std::string& text) {
  std::vector<std::string> lines = {""};
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) lines.push_back(Trim(l));
  return lines;
}

// The header holds a function with code, not just a declaration, so that line numbers arise from a
// second file.
const char kHeader[] =
    "int twice_result;\n"
    "int twice(int v) {\n"
    "  twice_result = v + v;\n"
    "  return twice_result;\n"
    "}\n";

// Each part feeds a check below: the two short variables the bit tags, the timer routine the
// interrupt kind, the const array the table in program memory, and the include the change of file.
const char kMain[] =
    "#device PIC18F452\n"
    "#include \"twice.h\"\n"
    "short ready;\n"
    "short done;\n"
    "int ticks;\n"
    "const int squares[4] = {0, 1, 4, 9};\n"
    "#int_timer0\n"
    "void tick(void) {\n"
    "  ticks++;\n"
    "}\n"
    "void main() {\n"
    "  ready = 1;\n"
    "  done = ready;\n"
    "  twice(3);\n"
    "  ticks = squares[ticks & 3];\n"
    "  while (1) ;\n"
    "}\n";

TEST_F(CoffCompile, IncludedFilesAndBitVariables) {
  const std::string main = dir_ + "/inc.c";
  std::ofstream(main, std::ios::binary) << kMain;
  // Has to be in place before Compile, which reads it through the #include in inc.c.
  std::ofstream(dir_ + "/twice.h", std::ios::binary) << kHeader;
  Compile(main);
  const std::string cof = dir_ + "/inc.cof";
  test::ToolRun run = test::RunTool({"gpvo", cof}, dir_ + "/gpvo.txt");
  ASSERT_TRUE(run.ok) << run.output;
  const GpvoView gpvo = ParseGpvo(run.output);

  // Each line number names its own file and sits under that file's line in the list file.
  const std::map<std::string, std::vector<std::string>> files = {
      {main, SourceLines(kMain)}, {dir_ + "/twice.h", SourceLines(kHeader)}};
  const ListView list = ReadList(dir_ + "/inc.lst");
  std::map<std::string, size_t> per_file;
  for (const GpvoSection& s : gpvo.sections) {
    for (size_t k = 0; k < s.lines.size(); ++k) {
      const auto [line, address] = s.lines[k];
      // Fails on an unknown file name before files.at would throw for it.
      ASSERT_TRUE(files.count(s.line_files[k])) << s.line_files[k];
      const std::vector<std::string>& text = files.at(s.line_files[k]);
      ASSERT_LT(line, text.size());
      ASSERT_TRUE(list.source_of_address.count(address)) << std::hex << address;
      if (list.source_of_address.at(address).empty()) continue;  // the reset vector
      EXPECT_EQ(list.source_of_address.at(address), text[line])
          << s.line_files[k] << " line " << line << " address " << std::hex << address;
      ++per_file[s.line_files[k]];
    }
  }
  // Each file needs lines of its own; a writer that put all of them under the main file would fail
  // here.
  EXPECT_GE(per_file[main], 3u);
  EXPECT_GE(per_file[dir_ + "/twice.h"], 2u);

  // The function of the header, and the two bit variables as members of a bit tag.
  coff::TCoff coff;
  coff.LoadFromFile(cof);
  std::map<std::string, int> index;
  // Auxiliary entries take up slots in the same table, so they are left out by kind while the
  // index still counts them. The first entry of a name is kept.
  for (int i = 0; i < coff.SymbolCount(); ++i)
    if (coff.Symbol(i)->AuxKind == coff::kAuxNone) index.emplace(coff.SymbolName(coff.Symbol(i)->n_name()), i);
  ASSERT_TRUE(index.count("TWICE"));
  const std::string sym = test::ReadText(dir_ + "/inc.sym");
  for (const char* bit : {"READY", "DONE"}) {
    SCOPED_TRACE(bit);
    ASSERT_TRUE(index.count(bit));
    const coff::tSymbolEntry& s = *coff.Symbol(index[bit]);
    // 8 is COFF's structure type: a bit variable is described as a member of a one-bit tag, which
    // its single auxiliary entry names.
    EXPECT_EQ(s.n_type(), 8);
    ASSERT_EQ(s.n_numaux(), 1);
    // The symbol file gives the bit as "byte.bit".
    std::smatch m;
    // With "012.3 READY" in the symbol file, the symbol's value must be 0x12 and its tag ".tbit3".
    ASSERT_TRUE(std::regex_search(sym, m, std::regex("([0-9A-F]+)\\.(\\d)\\s+" + std::string(bit))));
    EXPECT_EQ(s.n_value(), std::stoul(m[1], nullptr, 16));
    // The auxiliary entry directly follows its symbol, and its first 32 bits are the table index
    // of the tag.
    const uint32_t tag = coff.Symbol(index[bit] + 1)->U32(0);
    EXPECT_EQ(coff.SymbolName(coff.Symbol(static_cast<int>(tag))->n_name()), ".tbit" + std::string(m[2]));
  }
  // The interrupt routine's record is of the interrupt kind; the constant table sits in
  // program memory, at a word the code sections hold.
  ASSERT_TRUE(coff.HasExt());
  ASSERT_TRUE(index.count("TICK"));
  bool isr = false;
  for (const coff::coff_fninfo& f : coff.Ext->Functions)
    if (static_cast<int>(f.f_symndx) == index["TICK"]) isr = f.f_type == 3;
  EXPECT_TRUE(isr);
  ASSERT_TRUE(index.count("SQUARES"));
  const coff::tSymbolEntry& table = *coff.Symbol(index["SQUARES"]);
  // Section numbers count from 1, and zero or a negative number means no real section. Hence this
  // check before the 1 is taken off to get the reader's index.
  ASSERT_GT(table.n_scnum(), 0);
  const coff::tSectionInfo& in_section = *coff.Section(table.n_scnum() - 1);
  // The value contains the 0x20 by which the first test picks its code sections.
  EXPECT_EQ(in_section.Header.s_flags, 0x1020u);
  EXPECT_GE(table.n_value(), in_section.Header.s_paddr);
  // The section's end is exclusive, so a table starting exactly there would lie outside it.
  EXPECT_LT(table.n_value(), in_section.Header.s_paddr + in_section.Header.s_size);
  // Both files appear as ".file" entries, the header opened from the main source.
  std::vector<std::string> opened;
  for (int i = 0; i < coff.SymbolCount(); ++i)
    if (coff.Symbol(i)->AuxKind == coff::kAuxFile) opened.push_back(coff.GetString(coff.Symbol(i)->U32(0)));
  // The main file appears twice because the writer has to go back to it when the header ends;
  // without the third entry, the code after the include would count as the header's.
  EXPECT_EQ(opened, (std::vector<std::string>{main, dir_ + "/twice.h", main}));
}

}  // namespace
}  // namespace jx
