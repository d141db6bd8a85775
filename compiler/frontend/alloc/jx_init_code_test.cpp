// Initial images, the MOVE records made from them, ROM tables of const arrays, and the pieces of
// "@cinit": the #ZERO_RAM clearing loop (run in gpsim), the heap chain and the order of steps.
#include "compiler/frontend/alloc/jx_init_code.h"

#include <gtest/gtest.h>

#include "common/testsupport/jx_gpsim.h"
#include "common/picfloat/jx_picfloat.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/codegen/ir/jx_prc_test_host.h"
#include "compiler/frontend/alloc/jx_alloc_test_fixture.h"

namespace jx::fe {
namespace {

using namespace jx::ir;
namespace op = jx::codegen::op;

// Flattens an image to one int per byte so that tests can compare whole images: the value for a
// plain byte, -1 for the first byte of an address, -2 for a further one. The tail test has to come
// first, because a tail slot (0, 255, 255) also satisfies IsAddress and would otherwise come out
// as -1.
std::vector<int> Bytes(const InitImage& image) {
  std::vector<int> out;
  for (uint32_t k = 0; k < image.CountInitSlots(); ++k) {
    InitImage::Slot s = image.At(k);
    out.push_back(s.IsAddressTail() ? -2 : s.IsAddress() ? -1 : s.a);
  }
  return out;
}

TEST(InitImage, BitsBytesWordsAndAddresses) {
  struct Case {
    uint32_t bit_offset, value, bits;
    std::vector<int> want;
  };
  // Offsets are bits counted from 8, so offset 16 is byte 1 and the word case gets a 0 slot in
  // front of 0x34, 0x12 (low byte first). In the bit-field case offset 11 is bit 3 of byte 0, and
  // 5 << 3 gives 0x28.
  const Case cases[] = {
      {8, 0x7F, 8, {0x7F}},
      {16, 0x1234, 16, {0, 0x34, 0x12}},
      // All four bytes of a 32-bit value, the upper word included.
      {8, 0x12345678, 32, {0x78, 0x56, 0x34, 0x12}},
      // A bit field merges into its byte and clears only its own bits.
      {8 + 3, 0x5, 3, {0x28}},
  };
  for (const Case& c : cases) {
    InitImage image;
    image.SetInitialBits(c.bit_offset, c.value, c.bits);
    EXPECT_EQ(Bytes(image), c.want) << c.bit_offset << " " << c.value;
  }
  InitImage image;
  image.FillZero(1);
  image.SetInitialBits(8, 0xFF, 8);
  // Writing zero bits must still clear: 0xFF without bits 2 and 3 (mask 0x0C) leaves 0xF3, so the
  // write replaces the field and does not just OR the value in.
  image.SetInitialBits(8 + 2, 0, 2);  // clears bits 2 and 3 only
  EXPECT_EQ(image.At(0).a, 0xF3);
  // A 16-bit address at bit offset 16 takes slots 1 and 2. Slot 1 holds the offset and the
  // identifier split low byte first (0x34, 0x12); slot 2 only marks the second byte of the same
  // address.
  image.SetInitialAddress(16, 2, 0x1234, 16);
  EXPECT_EQ(image.At(1).a, 2);
  EXPECT_EQ(image.At(1).b, 0x34);
  EXPECT_EQ(image.At(1).c, 0x12);
  EXPECT_TRUE(image.At(2).IsAddressTail());
  // A slot beyond the end reads as 0.
  EXPECT_EQ(image.At(9).a, 0);
  EXPECT_FALSE(image.At(9).IsAddress());
}

class InitFixture : public testing::AllocFixture {
 public:
  // The parser keeps references to the context, the identifier table and code_, so whatever the
  // hooks parse lands in the lists the tests read afterwards. The hooks replace the declaration
  // code's two calls: one for a variable with an initializer, one for a static without.
  InitFixture() : parser_(ctx_, ids_, code_) {
    hooks_.initializer = [this](CompileContext&, uint16_t id, uint8_t& status) {
      parser_.ParseVariableInitializer(id, status);
    };
    hooks_.zero_static = [this](CompileContext&, uint16_t id, uint8_t&) { parser_.ZeroStatic(id); };
  }
  uint8_t Run(const std::string& source) {
    // Puts the lists back to their initial records first, so a test sees only what its own source
    // adds. The global list then starts with its marker record, which is why callers skip 1 there
    // and 0 for the local list.
    code_.Reset();
    return Compile("PIC18F452", source);
  }
  // "var+offset=value" per MOVE record of LIST after its first SKIP records.
  std::string Moves(const EXPR_RECORD& list, uint16_t skip) {
    std::string out;
    // Records are numbered from 1, so skip + 1 is the first one read and Count itself is included.
    for (uint16_t k = skip + 1; k <= list.Count; ++k) {
      const CODE_RECORD& r = list[k];
      if (r.Op != kMove) continue;
      // Dest.Value is taken as an identifier number here, so this helper suits lists whose MOVEs
      // go to variables. A MOVE to a fixed address, such as the FSR clear in the start-up list,
      // would be looked up as an identifier.
      std::string dest = ctx_.names.NameText(ids_.Rec(static_cast<uint16_t>(r.Dest.Value)).NameId);
      std::string src = r.Src1.Kind == kOpVarAddress
                            ? "&" + ctx_.names.NameText(ids_.Rec(static_cast<uint16_t>(r.Src1.Value)).NameId) +
                                  "+" + std::to_string(r.Src1.Offset)
                            : std::to_string(r.Src1.Value);
      out += (out.empty() ? "" : " ") + dest + "+" + std::to_string(r.Dest.Offset) + "=" + src;
    }
    return out;
  }
  StartupCode code_;
  InitializerParser parser_;
};

TEST(Initializers, GlobalsBecomeMovesInTheGlobalList) {
  struct Case {
    const char* source;
    std::string moves;
  };
  // Values are split low byte first, one MOVE per byte: 0x1234 gives 52 (0x34) and 18 (0x12), and
  // -2 gives 254, 255, 255, 255. Nested and flat braces fill a two-dimensional array in the same
  // element order, and elements without a value still get a MOVE of 0, since RAM has no defined
  // content at power-up. The pointer case expects a single MOVE whose source is the address of
  // ARR.
  const Case cases[] = {
      {"int a = 5;", "A+0=5"},
      {"long w = 0x1234;", "W+0=52 W+1=18"},
      {"int32 d = 0x12345678;", "D+0=120 D+1=86 D+2=52 D+3=18"},
      // Two values for four elements: the last two bytes are set to 0.
      {"int arr[4] = {1, 2};", "ARR+0=1 ARR+1=2 ARR+2=0 ARR+3=0"},
      {"int m[2][2] = {{1, 2}, {3, 4}};", "M+0=1 M+1=2 M+2=3 M+3=4"},
      {"int m[2][2] = {1, 2, 3};", "M+0=1 M+1=2 M+2=3 M+3=0"},
      {"char s[] = \"hello\";", "S+0=104 S+1=101 S+2=108 S+3=108 S+4=111 S+5=0"},
      {"struct pt { int x; long y; } p = {1, 0x203};", "P+0=1 P+1=3 P+2=2"},
      {"int arr[3]; int *ptr = &arr;", "PTR+0=&ARR+0"},
      {"struct pt { int x; int y; } ps[2] = {{1, 2}, {3}};", "PS+0=1 PS+1=2 PS+2=3 PS+3=0"},
      {"int32 n = -2;", "N+0=254 N+1=255 N+2=255 N+3=255"},
  };
  for (const Case& c : cases) {
    InitFixture f;
    ASSERT_EQ(f.Run(c.source), kNoError) << c.source;
    EXPECT_EQ(f.Moves(f.code_.global_init, 1), c.moves) << c.source;
    // Each MOVE carries the line label of its source line (line 1 has label 2, as the statement
    // code's labels count), so the list file shows it under its declaration.
    for (uint16_t k = 2; k <= f.code_.global_init.Count; ++k)
      EXPECT_EQ(f.code_.global_init[k].Src2.Value, 2u) << c.source;
  }
}

// The five letters and the closing zero give 6 entries, hence 48 bits. The open-array flag has to
// be gone afterwards, as the size is now fixed and later code can treat the variable as an
// ordinary array.
TEST(Initializers, OpenArraySizedFromItsInitializer) {
  InitFixture f;
  ASSERT_EQ(f.Run("char s[] = \"hello\";"), kNoError);
  const IDENTIFIER_RECORD& r = f.ids_.Rec(f.Id("S"));
  EXPECT_EQ(r.Entries, 6);
  EXPECT_EQ(r.Bits, 48);
  EXPECT_TRUE(r.Has(at::kArray));
  EXPECT_FALSE(r.Has(at::kOpenArray));
}

TEST(Initializers, ErrorsGiveTheirStatus) {
  struct Case {
    const char* source;
    uint8_t status;
  };
  // The string case differs from standard C, which lets "abc" fill char[3] without its terminator:
  // here the closing zero needs a fourth element. A surplus value and a missing closing brace
  // share status 68. In the last case b is not declared.
  const Case cases[] = {
      {"char s[3] = \"abc\";", 3},
      {"union u { int a; long b; } v = {1};", 69},
      {"int a[2] = {1, 2, 3};", 68},
      {"int a[2] = {1, 2;", 68},
      {"int a = b;", 21},
  };
  for (const Case& c : cases) {
    InitFixture f;
    EXPECT_EQ(f.Run(c.source), c.status) << c.source;
  }
}

// A static local is set once at start-up, so its MOVE goes to the global list although it is
// declared inside a function; the automatic local goes to the block's own list. Without an
// initializer the static takes the ZeroStatic path, which writes one 0 per byte, two for a long.
TEST(Initializers, StaticLocalsStartOnceAndLocalsAtTheirBlock) {
  InitFixture f;
  ASSERT_EQ(f.Run("void f() { static int s = 7; int l = 9; }"), kNoError);
  EXPECT_EQ(f.Moves(f.code_.global_init, 1), "S+0=7");
  EXPECT_EQ(f.Moves(f.code_.local_init, 0), "L+0=9");
  InitFixture g;
  ASSERT_EQ(g.Run("void f() { static long z; }"), kNoError);
  EXPECT_EQ(g.Moves(g.code_.global_init, 1), "Z+0=0 Z+1=0");
}

TEST(Initializers, ConstArrayBecomesARomTable) {
  InitFixture f;
  ASSERT_EQ(f.Run("const int t[3] = {1, 2, 3};"), kNoError);
  const EXPR_RECORD& table = f.code_.const_table;
  // One marker record plus one record per element byte: 1 + 3 = 4. Element k therefore sits in
  // record k + 2, which is why the loop below expects the value k - 1 in record k.
  ASSERT_EQ(table.Count, 4);
  EXPECT_EQ(table[1].Src2.Value, 0xFF9u);
  for (uint16_t k = 2; k <= 4; ++k) {
    EXPECT_EQ(table[k].Op, kMachCode);
    EXPECT_EQ(table[k].Src2.Value, k - 1u);
  }
  // The const array lives in ROM, so nothing may be added to the RAM start-up code for it.
  EXPECT_EQ(f.Moves(f.code_.global_init, 1), "");
}

TEST(StartupLists, FirstRecordsAndLineRuns) {
  StartupCode code;
  ASSERT_EQ(code.startup.Count, 1);
  EXPECT_EQ(code.startup[1].Op, kMove);
  EXPECT_EQ(code.startup[1].Dest.Value, 0xFE9u);
  EXPECT_EQ(code.global_init[1].Op, kStartupMarker);

  EXPR_RECORD list;
  InitExprRecord(list);
  for (uint32_t line : {3u, 3u, 5u, 0u}) {
    EmitMove(list, NewOpAddr8(1), NewOpConst8(0));
    list.Last().Src2.Value = line;
  }
  auto runs = StartupCode::LineRuns(list, 9);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].first, 3);
  EXPECT_EQ(runs[0].second.Count, 2);
  EXPECT_EQ(runs[1].first, 5);
  EXPECT_EQ(runs[2].first, 9);
}

// The clearing loop as gpasm source.
std::string LoopSource(const EXPR_RECORD& list) {
  std::string s;
  for (uint16_t k = 1; k <= list.Count; ++k) {
    const CODE_RECORD& r = list[k];
    // The label is written before the record's own instruction, so a goto to it runs that
    // instruction again on each pass.
    if (r.Label) s += "L" + std::to_string(r.Label) + ":\n";
    // A MOVE becomes two instructions that go through W, so any value the loop held in W is lost
    // at this point.
    if (r.Op == kMove) {
      s += "  movlw " + std::to_string(r.Src1.Value) + "\n  movwf " + std::to_string(r.Dest.Value) +
           ", a\n";
      continue;
    }
    // In a machine-code record Src1 holds the instruction, Src2.Value its operand and Src2.Offset
    // the bit number. File operands are written with access-bank addressing, so they must be
    // special function registers or RAM below 0x80. An instruction without a case here turns into
    // an assembler comment, so a new one in the loop needs its own case.
    const uint32_t v = r.Src2.Value;
    switch (r.Src1.Value) {
      case op::MOVLW: s += "  movlw " + std::to_string(v) + "\n"; break;
      case op::MOVWF: s += "  movwf " + std::to_string(v) + ", a\n"; break;
      case op::CLRF: s += "  clrf " + std::to_string(v) + ", a\n"; break;
      case op::INCF_F: s += "  incf " + std::to_string(v) + ", f, a\n"; break;
      case op::DECFSZ_F: s += "  decfsz " + std::to_string(v) + ", f, a\n"; break;
      case op::BTFSC: s += "  btfsc " + std::to_string(v) + ", " + std::to_string(r.Src2.Offset) + ", a\n"; break;
      case op::CLRWDT: s += "  clrwdt\n"; break;
      case kInstrGotoLabel: s += "  goto L" + std::to_string(v) + "\n"; break;
      default: s += "; ?\n";
    }
  }
  return s;
}

TEST(ZeroRam, ClearingLoopClearsExactlyItsRun) {
  if (!jx::test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim not installed";
  ASSERT_EQ(ir::NewOpAddr8(0).Kind, kOpAddr);
  struct Run {
    uint32_t start, end;
  };
  // 256 bytes (a multiple of 256), 512, a run across a bank boundary, and one of 1 byte.
  const Run runs[] = {{0x100, 0x1FF}, {0x100, 0x2FF}, {0x0F0, 0x10F}, {0x300, 0x300}};
  for (const Run& run : runs) {
    SCOPED_TRACE(run.start);
    StartupCode code;
    // At 20 MHz the clock is not below the 4 MHz limit, so the loop is built without a watchdog
    // restart.
    CinitInputs in(InterruptPrioritySetup{}, 20000000);
    // The loop's counter is kept at address 0, below the 0x80 where filling and checking begin, so
    // counting cannot disturb a byte under test.
    in.scratch_address = 0x00;
    EXPR_RECORD loop;
    InitExprRecord(loop);
    code.AppendClearingLoop(loop, run.start, run.end, in, 1);
    std::string source = "  processor 18f452\n  radix dec\n  org 0\n";
    // Fill 0x080..0x3FF with 0x55 first, so every byte the loop touches shows.
    source += "  lfsr 0, 0x80\nfill_ram:\n  movlw 0x55\n  movwf 0xFEE, a\n  movlw 4\n"
              "  cpfseq 0xFEA, a\n  bra fill_ram\n";
    source += LoopSource(loop) + "done:\n  bra done\n  end\n";
    std::string dir = jx::test::MakeTempDir("zeroram");
    std::string error;
    std::string hex = jx::test::AssembleWithGpasm("18f452", source, dir, &error);
    ASSERT_FALSE(hex.empty()) << error << source;
    jx::test::GpsimRequest request;
    request.processor = "p18f452";
    // Swaps the ".hex" ending for ".cod", the file that carries the symbols with which the
    // simulator finds the "done" label.
    request.program = hex.substr(0, hex.size() - 4) + ".cod";
    request.stop_label = "done";
    request.max_cycles = 20'000'000;
    for (uint32_t a = 0x80; a < 0x400; ++a) request.ram.push_back(a);
    jx::test::GpsimResult result = jx::test::RunGpsim(request);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_TRUE(result.reached_stop);
    // Checks the bytes outside the run as well as those inside it, so clearing one byte too many
    // at either end fails just like clearing one too few.
    for (uint32_t a = 0x80; a < 0x400; ++a) {
      const bool inside = a >= run.start && a <= run.end;
      ASSERT_EQ(result.ram[a], inside ? 0 : 0x55) << std::hex << a;
    }
  }
}

TEST(HeapChain, BlocksAndHeaders) {
  std::vector<uint8_t> usage(64, 0xFF);
  for (uint32_t a = 10; a < 20; ++a) usage[a] = 0;   // 10 bytes: a block
  for (uint32_t a = 30; a < 37; ++a) usage[a] = 0;   // 7 bytes: too small
  // This run reaches the end of the map, so no used byte follows to close it; it must still be
  // reported, with size 64 - 40 = 24.
  for (uint32_t a = 40; a < 64; ++a) usage[a] = 0;   // 24 bytes
  auto blocks = StartupCode::HeapBlocks(usage);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0], (std::pair<uint32_t, uint32_t>{10, 10}));
  EXPECT_EQ(blocks[1], (std::pair<uint32_t, uint32_t>{40, 24}));

  StartupCode code;
  CinitInputs in(InterruptPrioritySetup{}, 0);
  in.usage_map = usage;
  in.dynamic_head = 17;
  EXPR_RECORD out;
  InitExprRecord(out);
  code.AppendHeapChain(out, in);
  // Head, then MOVLW/MOVWF pairs: size - 4 (low, high) and the next block (low, high).
  EXPECT_EQ(out[1].Op, kMove);
  EXPECT_EQ(out[1].Src1.Value, 10u);
  std::vector<std::pair<uint32_t, uint32_t>> writes;
  // Record 1 sets the head and the last record is no write, so the pairs run from 2 to Count - 1.
  // Each MOVLW at k supplies the value, the MOVWF at k + 1 the address.
  for (uint16_t k = 2; k + 1 <= out.Count - 1; k += 2) writes.emplace_back(out[k + 1].Src2.Value, out[k].Src2.Value);
  // The first block stores 10 - 4 = 6 usable bytes and 40 as the next block; the second stores 24
  // - 4 = 20 and 0, which ends the chain.
  EXPECT_EQ(writes, (std::vector<std::pair<uint32_t, uint32_t>>{
                        {10, 6}, {11, 0}, {12, 40}, {13, 0}, {40, 20}, {41, 0}, {42, 0}, {43, 0}}));
  EXPECT_EQ(out.Last().Op, kCGen);
}

TEST(Cinit, StepsInOrder) {
  StartupCode code;
  code.global_init.Items[1].Op = kStartupMarker;
  EmitMove(code.global_init, NewOpAddr8(0x40), NewOpConst8(1));
  // A bit address is the byte address times 8 plus the bit: the first entry sets bit 2 of 0xFF1
  // (high priority), the second clears bit 1 of 0xFA2.
  CinitInputs in({true, {{0xFF1 * 8 + 2, true}, {0xFA2 * 8 + 1, false}}}, 0);
  in.external_memory_start = 0x120000;
  in.any_interrupt_handler = true;
  in.interrupt_area = 0x10;
  in.zero_ram = true;
  in.device_ram_map.assign(4096, 0xFF);
  for (uint32_t a = 0x20; a < 0x30; ++a) in.device_ram_map[a] = 0;
  in.line = 12;
  uint16_t next_label = 100;
  EXPR_RECORD out = code.BuildCinitCode(in, [&] { return next_label++; });
  ASSERT_GE(out.Count, 10);
  // 0xFF8 is TBLPTRU, the top byte of the table pointer, so it takes bits 16 to 23 of the external
  // start address: 0x120000 gives 0x12.
  EXPECT_EQ(out[1].Dest.Value, 0xFF8u);
  EXPECT_EQ(out[1].Src1.Value, 0x12u);
  EXPECT_EQ(out[2].Src1.Value, op::BSF);
  EXPECT_EQ(out[3].Src1.Value, op::BCF);
  EXPECT_EQ(out[4].Src1.Value, op::BSF);  // RCON.IPEN
  EXPECT_EQ(out[4].Src2.Value, 0xFD0u);
  EXPECT_EQ(out[5].Src1.Value, op::BSF);  // byte 8 of the interrupt area
  EXPECT_EQ(out[5].Src2.Value, 0x18u);
  EXPECT_EQ(out[6].Src1.Value, op::MOVLW);  // the clearing loop of 0x20..0x2F
  EXPECT_EQ(out[6].Src2.Value, 16u);
  // The start-up list, then the global list with its marker taking the stage's line and the
  // #ZERO_RAM flag, then the closing marker.
  uint16_t marker = 0;
  for (uint16_t k = 1; k <= out.Count; ++k)
    if (out[k].Op == kStartupMarker && marker == 0) marker = k;
  ASSERT_NE(marker, 0);
  // The record just before the first marker is the start-up list's FSR0 clear, which shows that
  // the library set-up runs before the global initializers on this core.
  EXPECT_EQ(out[marker - 1].Dest.Value, 0xFE9u);
  EXPECT_EQ(out[marker].Line, 12);
  EXPECT_EQ(out[marker].Dest.Value, 1u);
  EXPECT_EQ(out[marker + 1].Dest.Value, 0x40u);
  EXPECT_EQ(out.Last().Op, kStartupMarker);
  EXPECT_EQ(out.Last().Dest.Value, 254u);
}

TEST(Cinit, FunctionInTheTableWithTheLinesOfItsRuns) {
  CompileContext ctx;
  ir::test::FakeHost host;
  ctx.labels.ResetLabelCounter();
  ctx.procs.Bind(host, ctx.labels);
  ctx.procs.InitFunctionTables();
  StartupCode code;
  EmitMove(code.global_init, NewOpAddr8(0x40), NewOpConst8(3));
  code.global_init.Last().Src2.Value = 7;
  EmitMove(code.global_init, NewOpAddr8(0x41), NewOpConst8(4));
  code.global_init.Last().Src2.Value = 8;
  CinitInputs in(InterruptPrioritySetup{}, 0);
  in.line = 30;
  BuildCinitFunction(ctx, code, in);
  EXPECT_EQ(ctx.diag.error_count, 0);
  const uint16_t name = ctx.names.LookupName(false, "@cinit");
  const uint16_t index = ctx.procs.FunctionIndex(name);
  // Index 0 means the function was not found, and an open function of 0 means "@cinit" was closed
  // again after its last record.
  ASSERT_NE(index, 0);
  EXPECT_EQ(ctx.procs.OpenFunction(), 0);
  // Every record of both lists is in the function's code, each MOVE with its own line.
  const ir::PROC_RECORD& f = ctx.procs.Proc(index);
  std::vector<std::pair<uint32_t, uint16_t>> moves;
  for (uint32_t k = f.CodeStart; k < f.CodeStart + f.CodeCount; ++k) {
    const CODE_RECORD& r = ctx.procs.Code(k);
    if (r.Op == kMove && (r.Dest.Value == 0x40 || r.Dest.Value == 0x41))
      moves.emplace_back(r.Dest.Value, r.Line);
  }
  EXPECT_EQ(moves, (std::vector<std::pair<uint32_t, uint16_t>>{{0x40, 7}, {0x41, 8}}));
}

TEST(LibraryVariables, InternalVariablesByteArraysAndTheHeapHead) {
  InitFixture f;
  ASSERT_EQ(f.Run("int x;"), kNoError);
  const uint16_t name = f.ctx_.names.InternName("@TIMER_COUNT");
  const uint16_t var = DeclareInternalVariable(f.ids_, f.code_, name, 0x2A, ty::kWord);
  ASSERT_NE(var, 0);
  EXPECT_TRUE(f.ids_.Rec(var).Has(at::kStatic));
  EXPECT_EQ(f.ids_.Rec(var).Scope, 0);
  // Only the internal variable shows up: 0x2A is 42 in the low byte and the second byte of the
  // word is 0. The plain global x has no initializer and so adds no MOVE.
  EXPECT_EQ(f.Moves(f.code_.global_init, 1), "@TIMER_COUNT+0=42 @TIMER_COUNT+1=0");

  // A count of 300 is cut to the limit of 255 elements, not rejected and not wrapped to 300 - 256
  // = 44.
  const uint16_t buffer = DeclareByteArray(f.ctx_, f.ids_, "RS232_BUFFER", 300);
  EXPECT_EQ(f.ids_.Rec(buffer).Entries, 255);
  EXPECT_EQ(f.ids_.GetIdentifierSizeBits(buffer), 255u * 8);

  EXPECT_FALSE(f.ids_.dynamic_memory);
  const uint16_t head = DeclareDynamicMemoryHead(f.ctx_, f.ids_, f.code_);
  EXPECT_EQ(f.ids_.Rec(head).Bits, 16);
  EXPECT_TRUE(f.ids_.dynamic_memory);
  // All three are globals the allocator places.
  uint8_t status = kNoError;
  f.alloc_.AllocateGlobalVariables(0, 0, status);
  EXPECT_EQ(status, kNoError);
  EXPECT_NE(f.ids_.Rec(buffer).Location, 0xFFFF);
  EXPECT_NE(f.ids_.Rec(head).Location, 0xFFFF);

  // The width of the head follows the rules held by the StartupCode passed in, not the device the
  // source was compiled for: this one is built for the 12-bit core and gives 8 bits, although g
  // compiles for a PIC18.
  StartupCode small(StartupRulesOf(JxbTraits()));
  InitFixture g;
  g.Run("int y;");
  EXPECT_EQ(g.ids_.Rec(DeclareDynamicMemoryHead(g.ctx_, g.ids_, small)).Bits, 8);
}

TEST(Initializers, FloatKeepsAllFourBytes) {
  InitFixture f;
  ASSERT_EQ(f.Run("float x = 1.1; float y = -3;"), kNoError);
  auto bytes = [](uint32_t v) {
    std::string s;
    for (int k = 0; k < 4; ++k) s += std::to_string((v >> (8 * k)) & 0xFF) + (k < 3 ? "," : "");
    return s;
  };
  std::string moves = f.Moves(f.code_.global_init, 1);
  // The expected bytes come from the same conversion to the PIC float format that the library
  // offers, low byte first. Should the initializer path pass through an integer or drop the upper
  // word, the lists would differ.
  std::string want_x = bytes(RealToPicFloat(1.1)), want_y = bytes(RealToPicFloat(-3.0));
  std::string got_x, got_y;
  for (uint16_t k = 2; k <= f.code_.global_init.Count; ++k) {
    const CODE_RECORD& r = f.code_.global_init[k];
    // Bytes are sorted to x or y by the identifier in Dest and joined in list order, so the order
    // of the MOVEs is tested too.
    std::string& got = r.Dest.Value == f.Id("X") ? got_x : got_y;
    got += (got.empty() ? "" : ",") + std::to_string(r.Src1.Value);
  }
  EXPECT_EQ(got_x, want_x) << moves;
  EXPECT_EQ(got_y, want_y) << moves;
  // The upper bytes of a float are not all zero.
  EXPECT_NE(RealToPicFloat(1.1) >> 16, 0u);
}

TEST(Cinit, OtherCoresUseCoreNeutralRecordsAndTheirOwnClearing) {
  StartupCode code(StartupRulesOf(JxmTraits()));
  // 14-bit core: FSR cleared, then W = 31 and STATUS AND W.
  ASSERT_EQ(code.startup.Count, 3);
  EXPECT_EQ(code.startup[1].Dest.Value, 4u);
  // 31 is 0x1F, so the AND clears the top three bits of STATUS, the ones that select the direct
  // and indirect bank, and leaves the flags below them.
  EXPECT_EQ(code.startup[3].Op, kBitAnd);
  CinitInputs in(InterruptPrioritySetup{}, 0);
  in.dynamic_memory = true;
  in.usage_map.assign(64, 0xFF);
  for (uint32_t a = 0x20; a < 0x30; ++a) in.usage_map[a] = 0;
  in.any_interrupt_handler = true;
  in.interrupt_area = 0x70;
  // No label source is needed here because zero_ram is still off, so no clearing loop is built.
  // Without clearing, the prologue of this core holds no machine-code record at all.
  EXPR_RECORD out = code.BuildCinitPrologue(in, nullptr);
  for (uint16_t k = 1; k <= out.Count; ++k) EXPECT_NE(out[k].Op, kMachCode) << k;
  // The 3-byte header of the one block: size - 3, then the next block (none).
  std::vector<std::pair<uint32_t, uint32_t>> writes;
  for (uint16_t k = 1; k <= out.Count; ++k)
    if (out[k].Op == kMove && out[k].Dest.Kind == kOpAddr)
      writes.emplace_back(out[k].Dest.Value, out[k].Src1.Value);
  // The free run 0x20..0x2F has 16 bytes, less the 3-byte header gives 13. The filter on the
  // address kind leaves out the MOVE to the head variable.
  EXPECT_EQ(writes, (std::vector<std::pair<uint32_t, uint32_t>>{{0x20, 13}, {0x21, 0}, {0x22, 0}}));

  CompileContext ctx;
  ir::test::FakeHost host;
  ctx.procs.Bind(host, ctx.labels);
  ctx.procs.InitFunctionTables();
  ctx.diag.error_style = 0;
  in.zero_ram = true;
  // With every byte marked as not usable, clearing is switched on but finds no run; building
  // "@cinit" must still finish without an error.
  in.device_ram_map.assign(1024, 0xFF);
  BuildCinitFunction(ctx, code, in);
  EXPECT_EQ(ctx.diag.error_count, 0);
}

// The instructions of a 14-bit #ZERO_RAM list, as (id, operand) of its Mach Code records and
// (0xFF, destination) of its pointer moves.
std::vector<std::pair<int, uint32_t>> WordCoreSteps(const EXPR_RECORD& list) {
  std::vector<std::pair<int, uint32_t>> steps;
  for (uint16_t k = 1; k <= list.Count; ++k) {
    // Only the low byte of the instruction number is kept. The value 0xFF stands for a MOVE, so it
    // must stay distinct from the numbers of the instructions compared below.
    if (list[k].Op == kMachCode) steps.emplace_back(list[k].Src1.Value & 0xFF, list[k].Src2.Value);
    else if (list[k].Op == kMove) steps.emplace_back(0xFF, list[k].Dest.Value);
  }
  return steps;
}

TEST(ZeroRam, WordCoresLoopOverLongRunsAndClearShortOnesByteByByte) {
  StartupCode code(StartupRulesOf(JxmTraits()));
  CinitInputs in(InterruptPrioritySetup{}, 20000000);
  in.scratch_address = 0x77;
  constexpr int kMovlw = 43, kMovwf = 20, kClrf = 4, kIncf = 12, kDecfsz = 10, kBcf = 32, kAndwf = 2;
  constexpr int kPointer = 0xFF, kGoto = 102;
  // 12 bytes: the counted loop through FSR.
  EXPR_RECORD loop;
  InitExprRecord(loop);
  code.AppendWordCoreClearing(loop, 0x40, 0x4B, in, 7);
  // Twelve bytes are over the limit of 9, so W = 12 goes to the counter at 0x77 and FSR (4) is
  // pointed at the run. Each pass clears through INDF (0), steps FSR and counts down; DECFSZ skips
  // the jump to label 7 when the counter reaches 0.
  EXPECT_EQ(WordCoreSteps(loop), (std::vector<std::pair<int, uint32_t>>{
                                     {kMovlw, 12}, {kMovwf, 0x77}, {kPointer, 4}, {kClrf, 0},
                                     {kIncf, 4}, {kDecfsz, 0x77}, {kGoto, 7}}));
  // 4 bytes: four CLRF.
  EXPR_RECORD four;
  InitExprRecord(four);
  code.AppendWordCoreClearing(four, 0x40, 0x43, in, 7);
  EXPECT_EQ(WordCoreSteps(four), (std::vector<std::pair<int, uint32_t>>{
                                     {kClrf, 0x40}, {kClrf, 0x41}, {kClrf, 0x42}, {kClrf, 0x43}}));
  // Above 0xFF the indirect bank bit is cleared after the loop.
  EXPR_RECORD upper;
  InitExprRecord(upper);
  code.AppendWordCoreClearing(upper, 0x110, 0x16F, in, 7);
  ASSERT_GE(upper.Count, 1);
  // Bit 7 of STATUS (3) selects the upper banks for indirect access. Left set, it would send later
  // accesses through FSR to the wrong half of RAM, so the clear has to be the last step.
  EXPECT_EQ(WordCoreSteps(upper).back(), (std::pair<int, uint32_t>{kBcf, 3}));
  // A run holding the counter is cleared up to it and on after it; bank 0 is selected first
  // and 0x20 cleared last.
  in.zero_ram = true;
  in.device_ram_map.assign(1024, 0xFF);
  // The run 0x74..0x79 contains the counter at 0x77, which splits it into 3 and 2 bytes. Both are
  // short enough for single CLRFs, so the label that the lambda returns is never used and its
  // fixed value does no harm.
  for (uint32_t a = 0x74; a < 0x7A; ++a) in.device_ram_map[a] = 0;
  EXPR_RECORD out = code.BuildCinitPrologue(in, [] { return uint16_t{9}; });
  EXPECT_EQ(WordCoreSteps(out), (std::vector<std::pair<int, uint32_t>>{
                                    {kMovlw, 0x1F}, {kAndwf, 3}, {kClrf, 0x74}, {kClrf, 0x75},
                                    {kClrf, 0x76}, {kClrf, 0x78}, {kClrf, 0x79}, {kClrf, 0x20}}));
}

}  // namespace
}  // namespace jx::fe
