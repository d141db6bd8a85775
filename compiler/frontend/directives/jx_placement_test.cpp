// Placement directives among declarations: #BIT, #BYTE, #LOCATE, #ROM, #FILL_ROM, #RESERVE and
// #ORG on the staged PIC18F452 (and the 14-bit core's word addresses), with the statuses they
// return, the names they place, the RAM they reserve, the ROM bytes they store and the
// segments they open.
#include "compiler/frontend/directives/jx_placement.h"

#include <gtest/gtest.h>

#include "compiler/frontend/alloc/jx_ram_alloc.h"
#include "compiler/frontend/decl/jx_decl.h"
#include "compiler/frontend/directives/jx_directive_test_fixture.h"

namespace jx::fe {
namespace {

// Both bounds are inclusive and in the core's word addresses: #org 0x200, 0x2FF on the PIC18F452
// is recorded as {0x100, 0x17F}. An end of 0 marks a segment opened with a start alone.
struct Segment {
  uint32_t start, end;
  bool operator==(const Segment&) const = default;
};

// Runs the directives against a real RamAllocator and Declarations, while the segment calls land
// in small lambdas that record what they were given. Place compiles one source and returns its
// statuses; the tests then read the recorded segments, counters and detail texts.
class PlacementFixture : public testing::DirectiveFixture {
 public:
  explicit PlacementFixture(const CoreTraits& traits = JxhTraits())
      : DirectiveFixture(traits), alloc_(ids_, model_, AllocRulesOf(traits)),
        placement_(ctx_, placement_services_, PlacementRulesOf(traits)) {
    // Dereferences decl_ when called, because Place builds a new Declarations for each source; a
    // pointer copied here would still be null.
    placement_services_.constant_expression = [this](CompileContext&, uint8_t& status) {
      return decl_->ConstantExpression(status);
    };
    placement_services_.locate_identifier = [this](bool is_bit, uint16_t name, uint16_t base,
                                                   uint8_t& status, uint32_t address) {
      return alloc_.LocateIdentifier(is_bit, name, base, status, address);
    };
    alloc_.SetDetailSink([this](std::string_view text) { SetInternalErrorTag(ctx_, text); });
    placement_services_.model = &model_;
    placement_services_.rom_output = &rom_;
    placement_services_.fuses = &fuses_;
    placement_services_.build = &unit_.BuildControl();
    // A segment table that refuses overlaps.
    placement_services_.org_segment = [this](uint32_t start, uint32_t end) {
      // An open segment counts as its start word alone, so {0x200, 0} refuses a later segment only
      // if that one covers word 0x200.
      uint32_t last = end == 0 ? start : end;
      for (const Segment& s : segments)
        if (start <= (s.end == 0 ? s.start : s.end) && s.start <= last) return false;
      segments.push_back({start, end});
      return true;
    };
    // Takes END as it stands: an end of 0 is not read as open here, though segments already
    // recorded still get that reading.
    placement_services_.org_range = [this](uint32_t start, uint32_t end) {
      for (const Segment& s : segments)
        if (start <= (s.end == 0 ? s.start : s.end) && s.start <= end) return false;
      segments.push_back({start, end});
      return true;
    };
    placement_services_.finish_org_segment = [this] { ++finished; };
    placement_services_.close_org_segment = [this] { ++closed; };
    placement_services_.set_org_block_mode = [this](bool on) { block_mode = on ? 1 : 0; };
    placement_services_.set_org_default_bank = [this](uint8_t bank) { default_bank = bank; };
  }

  // The statuses of the placement directives of SOURCE, in order, after selecting PIC18F452
  // (or DEVICE); ordinary tokens are passed over.
  std::vector<int> Place(const std::string& source, const char* device = "PIC18F452") {
    // Of the values the tests record, only the segments start afresh. Detail texts, counters and
    // the two mode fields run on over repeated calls on one fixture, so later checks read
    // detail.back() and running totals.
    segments.clear();
    Start(source);  // resets the device
    EXPECT_TRUE(model_.SelectDevice(device));
    ids_.InitIdentifierTable();
    alloc_.Reset();
    state_ = DeclState{};
    decl_ = std::make_unique<Declarations>(ctx_, ids_, state_, hooks_);
    std::vector<int> statuses;
    while (ctx_.tok.code != tk::kEndOfFile) {
      uint8_t code = ctx_.tok.code;
      // These seven codes go to the placement compiler. Other tokens and declarations add no
      // status, so #build in the last test leaves no entry in the returned list.
      if (code >= 98 && code <= 104) {
        statuses.push_back(placement_.Compile(code));
        detail.push_back(ctx_.diag.detail);
        // Emptied after each directive, so that one which sets no text records an empty string and
        // not the text of the one before.
        ctx_.diag.detail.clear();
      } else if (decl_->StartsDeclaration()) {
        uint8_t status = kNoError;
        decl_->CompileExternalDeclaration(status, false);
      } else {
        uint8_t c, s;
        uint32_t v;
        // Consumes one token; without it the loop would stay on a token that neither branch above
        // takes.
        GetToken(ctx_, c, v, s);
      }
    }
    return statuses;
  }

  // Names are given in upper case, as the table holds them: flag is found as FLAG. The search runs
  // from the newest record down, so the latest of equal names wins, and 0 means not found.
  uint16_t Id(const char* text) {
    uint16_t name = ctx_.names.LookupName(false, text);
    for (uint16_t id = ids_.Count(); id >= kFirstUserId; --id)
      if (ids_.Rec(id).NameId == name) return id;
    return 0;
  }

  // Collects only bytes that were stored, so gaps are skipped and the result can be shorter than
  // N; it shows the values in run order, not their addresses.
  std::vector<uint8_t> RomBytes(uint32_t address, size_t n) {
    std::vector<uint8_t> out;
    for (const codegen::RomByteRun& run : rom_.Runs().runs())
      for (size_t k = 0; k < run.Data.size(); ++k)
        if (run.Address + k >= address && run.Address + k < address + n) out.push_back(run.Data[k]);
    return out;
  }

  RamAllocator alloc_;
  // Must stay ahead of placement_, which is constructed from it; members are built in declaration
  // order. The constructor body fills in the callbacks afterwards.
  PlacementServices placement_services_;
  PlacementDirectives placement_;
  DeclState state_;
  DeclHooks hooks_;
  std::unique_ptr<Declarations> decl_;
  std::vector<Segment> segments;
  std::vector<std::string> detail;
  // The -1 values show that a setter was never called, which 0 could not, since 0 is also a value
  // it can store.
  int finished = 0, closed = 0, block_mode = -1, default_bank = -1;
};

using Statuses = std::vector<int>;

TEST(LocateDirectives, RegisterBitForms) {
  struct Case {
    const char* source;
    int status;
    // 0 means that only the status is checked; 0xFFFF means an alias of VAR, whose bit offset is
    // then in addr_ext.
    uint16_t location;  // of FLAG when placed
    uint8_t addr_ext;
  };
  // A fixed bit is placed at byte x 8 + bit: 5.3 gives 43, 5.12 gives 52, and 5 + 2 . 1 gives 7 x
  // 8 + 1 = 57. An alias keeps the same sum relative to its base, so var + 1.2 gives 10. Status
  // 169 is the accepted case throughout these tests.
  const Case cases[] = {
      {"#bit flag = 5.3\n", 169, 43, 0},
      {"#bit flag = 5.12\n", 169, 52, 0},  // two fraction digits: bit 12, accepted
      {"#bit flag = 5.16\n", 29, 0, 0},
      {"#bit flag = 5 . 4\n", 169, 44, 0},
      {"#bit flag = 5\n", 96, 0, 0},
      {"#bit flag = 5 + 2 . 1\n", 169, 57, 0},
      {"int var;\n#bit flag = var.3\n", 169, 0xFFFF, 3},
      {"int var;\n#bit flag = var + 1.2\n", 169, 0xFFFF, 10},
      {"int var;\n#bit flag = var + 32.1\n", 90, 0, 0},
      {"int var;\n#bit flag = var + 31.7\n", 90, 0, 0},  // 255 fits, 7 + 8 x 31 = 255
      {"#bit = 5.3\n", 22, 0, 0},
      {"#bit flag 5.3\n", 75, 0, 0},
      {"#bit flag = \"x\"\n", 79, 0, 0},
      {"#bit flag = nosuch.1\n", 9, 0, 0},
      {"short s;\n#bit flag = s.1\n", 51, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    PlacementFixture f;
    Statuses got = f.Place(c.source);
    ASSERT_EQ(got.size(), 1u);
    // var + 31.7 is 255: it fits the one byte an alias keeps.
    int want = std::string(c.source).find("31.7") != std::string::npos ? 169 : c.status;
    EXPECT_EQ(got[0], want);
    if (want != 169 || c.location == 0) continue;
    uint16_t id = f.Id("FLAG");
    ASSERT_NE(id, 0);
    const IDENTIFIER_RECORD& r = f.ids_.Rec(id);
    EXPECT_EQ(r.Bits, 1);
    if (c.location != 0xFFFF) {
      EXPECT_EQ(r.Location, c.location);
      EXPECT_EQ(r.Attributes, Bit(at::kAll));
    } else {
      // Before aliases are resolved, Location holds the identifier of the base, not an address,
      // and the offset waits in AddrExt.
      EXPECT_EQ(r.Location, f.Id("VAR"));
      EXPECT_EQ(f.ids_.Side(id).AddrExt, c.addr_ext);
      EXPECT_TRUE(r.Has(at::kAl));
    }
  }
}

TEST(LocateDirectives, AliasResolvesToTheBitOfItsBase) {
  PlacementFixture f;
  EXPECT_EQ(f.Place("int var;\n#locate var = 0x20\n#bit flag = var.3\n#byte hi = var + 1\n"),
            (Statuses{169, 169, 169}));
  uint8_t status = kNoError;
  f.alloc_.AllocateGlobalVariables(0, 0, status);
  // Turns base and offset into final locations: with var at 0x20, flag becomes 0x20 x 8 + 3 =
  // 0x103, a bit address, and hi becomes 0x20 + 1 = 0x21.
  f.alloc_.ResolveAliasesAndReturn(0);
  EXPECT_EQ(f.ids_.Rec(f.Id("FLAG")).Location, 0x103);
  EXPECT_EQ(f.ids_.Rec(f.Id("HI")).Location, 0x21);
}

TEST(LocateDirectives, ByteAndLocateForms) {
  PlacementFixture f;
  EXPECT_EQ(f.Place("#byte port = 0xF81\n#byte lat = 0xF89 + 1\n#byte bad = 0xF81 + x\n"),
            (Statuses{169, 169, 43}));
  EXPECT_EQ(f.ids_.Rec(f.Id("PORT")).Location, 0xF81);
  EXPECT_EQ(f.ids_.Rec(f.Id("LAT")).Location, 0xF8A);
  // Offsets beyond one byte would overlay the wrong byte.
  EXPECT_EQ(f.Place("int var;\n#byte hi = var + 300\n"), (Statuses{90}));
  EXPECT_EQ(f.detail.back(), "300 is not 0..255");
}

TEST(LocateDirectives, LocateReservesTheObjectsBytes) {
  PlacementFixture f;
  EXPECT_EQ(f.Place("long x;\n#locate x = 0x20\n"), (Statuses{169}));
  // A long takes two bytes here, so 0x20 and 0x21 are fully reserved and 0x22 stays free.
  EXPECT_EQ(f.model_.RamMapByte(0x20), 0xFF);
  EXPECT_EQ(f.model_.RamMapByte(0x21), 0xFF);
  EXPECT_EQ(f.model_.RamMapByte(0x22), 0);
  EXPECT_TRUE(f.ids_.Rec(f.Id("X")).Has(at::kAll));

  struct Refused {
    const char* source;
    const char* detail;
  };
  // The text names the first byte refused, not the address written: a long at 0xFFF fails on its
  // second byte, 0x1000.
  const Refused refused[] = {
      // The scratch bytes of the compiler.
      {"int y;\n#locate y = 0x01\n", "001 is reserved by the compiler"},
      {"int y;\n#locate y = 0x1000\n", "1000 is out of the RAM range"},
      {"long y;\n#locate y = 0xFFF\n", "1000 is out of the RAM range"},
  };
  for (const Refused& r : refused) {
    PlacementFixture g;
    EXPECT_EQ(g.Place(r.source), (Statuses{90})) << r.source;
    EXPECT_EQ(g.detail.at(0), r.detail) << r.source;
  }
}

TEST(ReserveDirective, RangesAndRefusals) {
  PlacementFixture f;
  EXPECT_EQ(f.Place("#reserve 0x30, 0x40:0x41\nint x;\n"), (Statuses{169}));
  // Ranges include both ends: 0x30 is one byte and 0x40:0x41 two.
  EXPECT_EQ(f.model_.GetReservedRamCount(), 3);
  for (uint32_t a : {0x30u, 0x40u, 0x41u}) EXPECT_EQ(f.model_.RamMapByte(a), 0xFF) << a;
  EXPECT_EQ(f.model_.RamMapByte(0x31), 0);

  EXPECT_EQ(f.Place("#reserve 0x30:0x2F\n"), (Statuses{90}));
  // This text is in decimal, 0x30 being 48 and 0x2F 47, unlike the hexadecimal RAM range text
  // below.
  EXPECT_EQ(f.detail.back(), "48 is not less than 47");
  // A wild range stops at the first byte that cannot be reserved: the PIC18F452 has no RAM
  // in bank 6.
  EXPECT_EQ(f.Place("#reserve 0x5F0:0x7FFFFFFF\n"), (Statuses{90}));
  EXPECT_EQ(f.detail.back(), "600 is out of the RAM range");
}

TEST(RomDirective, WordsBytesStringsAndTheirSegment) {
  PlacementFixture f;
  EXPECT_EQ(f.Place("#rom 0x100 = {1, 2}\n"), (Statuses{169}));
  EXPECT_EQ(f.RomBytes(0x100, 4), (std::vector<uint8_t>{1, 0, 2, 0}));
  // #ROM addresses count bytes on this core but segments count words: four bytes from 0x100 fill
  // words 0x80 and 0x81.
  EXPECT_EQ(f.segments, (std::vector<Segment>{{0x80, 0x81}}));
  EXPECT_EQ(f.finished, 1);

  PlacementFixture g;
  EXPECT_EQ(g.Place("#rom int 0x100 = {\"AB\"}\n"), (Statuses{169}));
  // The int form stores one byte per character and a closing 0, three bytes in all. Nothing is
  // stored at 0x103, yet the segment below still covers the whole of word 0x81.
  EXPECT_EQ(g.RomBytes(0x100, 4), (std::vector<uint8_t>{0x41, 0x42, 0}));
  EXPECT_EQ(g.segments, (std::vector<Segment>{{0x80, 0x81}}));

  PlacementFixture h;
  // One directive each for a good list with an expression, a list without its comma, no equals
  // sign and no braces. A refused directive does not stop the next one from being compiled.
  EXPECT_EQ(h.Place("#rom 0x200 = {0x1234, 2+3}\n#rom 0x100 = {1 2}\n#rom 0x300 {1}\n#rom 0x300 = 1\n"),
            (Statuses{169, 89, 75, 27}));
  EXPECT_EQ(h.RomBytes(0x200, 4), (std::vector<uint8_t>{0x34, 0x12, 5, 0}));
}

TEST(RomDirective, OverlapIsReportedLikeOrg) {
  PlacementFixture f;
  EXPECT_EQ(f.Place("#rom 0x100 = {1}\n#rom 0x100 = {2}\n"), (Statuses{169, 111}));
  PlacementFixture g;
  // The #org takes words 0x80 to 0xFF, and byte 0x180 is word 0xC0, inside them.
  EXPECT_EQ(g.Place("#org 0x100, 0x1FF\n#rom 0x180 = {2}\n"), (Statuses{169, 111}));
}

TEST(RomDirective, WordAddressedCoreStoresCharactersAsWords) {
  PlacementFixture f(JxmTraits());
  EXPECT_EQ(f.Place("#rom 0x2100 = {\"A\"}\n#rom int 0x10 = {7}\n", "PIC16F877A"),
            (Statuses{169, 169}));
  // Word 0x2100 is byte 0x4200 in the ROM runs. The character and the closing 0 each take a whole
  // word, low byte first.
  EXPECT_EQ(f.RomBytes(0x4200, 4), (std::vector<uint8_t>{0x41, 0, 0, 0}));
  // One byte ends in the middle of a word: a 0 byte completes it.
  EXPECT_EQ(f.RomBytes(0x20, 2), (std::vector<uint8_t>{7, 0}));
  // Word 0x2100 is data EEPROM, beyond program memory: only the program word takes a segment.
  EXPECT_EQ(f.segments, (std::vector<Segment>{{0x10, 0x10}}));
}

TEST(FillRomDirective, SetsTheFillWord) {
  PlacementFixture f;
  EXPECT_EQ(f.Place("#fill_rom 0x3FFF\n#fill_rom\n"), (Statuses{169, 43}));
  // The second directive has no value and is refused, which leaves the word set by the first.
  EXPECT_EQ(f.rom_.FillWord(), 0x3FFF);
}

TEST(OrgDirective, FormsAndRefusals) {
  PlacementFixture f;
  EXPECT_EQ(f.Place("#org 0\n"), (Statuses{111}));
  EXPECT_EQ(f.detail[0], "Reset vector is at 0x0000");
  // Even a refused #org leaves the device locked.
  EXPECT_TRUE(f.model_.IsDeviceLocked());

  EXPECT_EQ(f.Place("#org 0x200, 0x2FF\n#org 0x400 default\n#org default\n"),
            (Statuses{169, 169, 169}));
  // There are two segments for three directives: #org default by itself opens none.
  EXPECT_EQ(f.segments, (std::vector<Segment>{{0x100, 0x17F}, {0x200, 0}}));
  EXPECT_EQ(f.block_mode, 0);

  EXPECT_EQ(f.Place("#org 0x300, 0x200\n"), (Statuses{111}));
  // An end below the start is refused before any segment is recorded.
  EXPECT_TRUE(f.segments.empty());
  EXPECT_EQ(f.Place("#org 0x200, 0x2FF auto=0 default\n#org 0x300, 0x3FF {}\n"),
            (Statuses{169, 169}));
  EXPECT_EQ(f.default_bank, 1);
  EXPECT_EQ(f.block_mode, 1);
  // Counted since the fixture was built, so the {} form is the only one so far to close a segment.
  EXPECT_EQ(f.closed, 1);
  EXPECT_EQ(f.Place("#org 0x200, 0x2FF auto 0\n"), (Statuses{75}));

  // The reset vector follows #BUILD.
  EXPECT_EQ(f.Place("#build(reset=0x200)\n#org 0\n#org 0x204\n"), (Statuses{169, 111}));
  // With the reset moved to 0x200, #org 0 is accepted. The text gives a word address: byte 0x204
  // is word 0x102.
  EXPECT_EQ(f.detail.back(), "Reset vector is at 0x0102");
}

}  // namespace
}  // namespace jx::fe
