// The directive unit: #DEVICE against the staged device database, the option directives and
// the pseudo-tokens, each with its accepted forms and its errors by number.
#include "compiler/frontend/directives/jx_directive_unit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "compiler/frontend/directives/jx_directive_test_fixture.h"

namespace jx::fe {
namespace {

using testing::DirectiveFixture;

// Runs short source texts through the directive unit in a DirectiveFixture and compares the error
// numbers, the tokens and the state left behind. Table tests hand their rows to RunCases, which
// builds a new fixture for each row, so nothing carries over between rows. The remaining tests
// hold a fixture themselves, to search message texts, to run several sources in turn or to declare
// a variable between set-up and reading. A row with an empty number list must give no error
// number, and its check then looks at the model, fuses, interrupts or ROM output.
struct Case {
  const char* source;
  // Compared as text with DirectiveFixture::Numbers, so rows build it with Codes({...}); an empty
  // string asks for a run without numbers.
  std::string numbers;
  // May be empty: rows without a state to look at pass nullptr, and RunCases tests it before the
  // call.
  std::function<void(DirectiveFixture&)> check;
  // Second argument of Run. The default lets rows leave it out; the debugger option row passes "
  // ICD=1".
  const char* extra_device_text = "";
};

// Failures here do not stop the table: EXPECT goes on to the next row, and an ASSERT inside a
// check leaves just that lambda.
void RunCases(const std::vector<Case>& cases, const CoreTraits& traits = JxhTraits()) {
  for (const Case& c : cases) {
    // Names the row's source in each failure, including those raised inside its check, where the
    // line alone would not tell which run it was.
    SCOPED_TRACE(c.source);
    DirectiveFixture f(traits);
    std::string err = f.Run(c.source, c.extra_device_text);
    EXPECT_EQ(DirectiveFixture::Numbers(err), c.numbers) << err;
    // Runs even when the numbers differ, so one failing row can show both the wrong number and the
    // wrong state.
    if (c.check) c.check(f);
  }
}

// Finds a macro's value by scanning the define texts, which it expects as the value, a blank and
// the name. "123 __DEVICE__" has 14 characters and the name 10, so the first 14 - 10 - 1 = 3 are
// returned: "123".
std::string Macro(DirectiveFixture& f, const char* name) {
  uint16_t id = f.ctx_.names.LookupName(false, name);
  std::string text;
  // Define texts are numbered from 1, and the last one is MacroCount itself.
  for (uint32_t k = 1; k <= MacroCount(f.ctx_); ++k) {
    GetDefineText(f.ctx_, k, text);
    // The blank in the suffix keeps a longer name with the same ending from matching.
    if (text.size() > std::strlen(name) && text.ends_with(std::string(" ") + name))
      return text.substr(0, text.size() - std::strlen(name) - 1);
  }
  (void)id;
  // No decimal number reads "?", so a missing macro fails the caller's comparison.
  return "?";
}

TEST(DeviceDirective, SelectionAndRefusals) {
  using F = DirectiveFixture;
  // With the default JXH traits a name not in the database gives 146 and 19, while PIC16F877A
  // gives 19 alone. Options before a device is chosen give 113. A second device line with another
  // name gives 18 and leaves the first one selected, but a line of options alone still applies to
  // the selected part.
  RunCases({
      {"#device PIC18F452\n", "",
       [](F& f) {
         EXPECT_EQ(f.model_.GetDeviceName(), "PIC18F452");
         // The counts are exact: a repeated registration or ROM segment set-up for the one line
         // fails just as a missing one does.
         EXPECT_EQ(f.builtin_registrations, 1);
         EXPECT_EQ(f.rom_segment_inits, 1);
         EXPECT_EQ(f.unit_.BuildControl().BuildKind, 0);
       }},
      // Lower case is found; PRAGMA acts like the directive itself.
      {"#pragma device pic18f452\n", "",
       [](F& f) { EXPECT_EQ(f.model_.GetDeviceName(), "PIC18F452"); }},
      // The name may stand on the following line.
      {"#device\n  PIC18F452\nint x;\n", "",
       [](F& f) {
         EXPECT_EQ(f.model_.GetDeviceName(), "PIC18F452");
         // Shows that reading goes on right after the device name taken from the second line, with
         // nothing of the declaration lost.
         EXPECT_EQ(testing::Join(f.tokens), "INT id:X ;");
       }},
      {"#device NOPE\n", F::Codes({146, 19}), nullptr},
      // Records that are not devices are never selected.
      {"#device @ICDA\n", F::Codes({146, 19}), nullptr},
      {"#device @#5\n", F::Codes({146, 19}), nullptr},
      {"#device PIC16F877A\n", F::Codes({19}), nullptr},
      {"#device *=16\n", F::Codes({113}), nullptr},
      {"#device *=16 PIC18F452\n", F::Codes({113}), nullptr},
      {"#device PIC18F452\n#device PIC18F4520\n", F::Codes({18}),
       [](F& f) { EXPECT_EQ(f.model_.GetDeviceName(), "PIC18F452"); }},
      {"#device PIC18F452\n#device HIGH_INTS=1\n", "",
       [](F& f) { EXPECT_TRUE(f.model_.HighInts()); }},
      {"#device PIC18F452 SPEED=9\n", F::Codes({91}), nullptr},
      // #USE locks the device: a later line is refused, options included.
      {"#device PIC18F452\n#use delay(clock=4000000)\n#device HIGH_INTS=TRUE\n",
       F::Codes({88, 18}), [](F& f) { EXPECT_FALSE(f.model_.HighInts()); }},
      // Values are read after macro expansion: a header's TRUE is 0x01, which is 1.
      {"#device PIC18F452\n#define TRUE 0x01\n#device ICD=TRUE\n", "",
       [](F& f) { EXPECT_TRUE(f.model_.IsIcdMode()); }},
      {"#device PIC18F452\n#define TRUE 0x01\n#device icd=true\n", "",
       [](F& f) { EXPECT_TRUE(f.model_.IsIcdMode()); }},
      {"#device PIC18F452\n#define YES 1\n#device HIGH_INTS=YES *=0x10\n", "",
       [](F& f) { EXPECT_TRUE(f.model_.HighInts()); }},
      {"#device PIC18F452\n#define TRUE 0x01\n#device EMULATOR=TRUE\n", "",
       [](F& f) { EXPECT_TRUE(f.model_.IsEmulatorMode()); }},
      // The debugger option of the compile: the first line only behaves as if it said ICD=1.
      {"#device PIC18F452\n#device *=16\n", "",
       [](F& f) { EXPECT_TRUE(f.model_.IsIcdMode()); }, " ICD=1"},
  });
}

TEST(DeviceDirective, FamilyHintAndDatabasePath) {
  DirectiveFixture f;
  std::string err = f.Run("#device PIC16F877A\n");
  // The blanks inside the text are part of the match, so a change in the message layout fails here
  // too.
  EXPECT_NE(err.find("Unknown device type    -- Try JXM"), std::string::npos) << err;
  err = f.Run("#device NOPE\n");
  // The path must stand in quotes and be that of the staged database, which ties the report to the
  // file in use.
  EXPECT_NE(err.find("More info:   Device database: \"" + testing::kStagedDevices + "\""),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("Unknown device type  \"NOPE\""), std::string::npos) << err;
}

// Needs JxmTraits, since the default traits are those of another family. Getting 148 and no other
// number shows that *=8 after the refused ICD was still accepted.
TEST(DeviceDirective, IcdOnAPartWithoutDebuggerStyle) {
  // The other words of the line still apply.
  RunCases({{"#device PIC16F84A ICD=TRUE *=8\n", DirectiveFixture::Codes({148}),
             [](DirectiveFixture& f) { EXPECT_FALSE(f.model_.IsIcdMode()); }}},
           JxmTraits());
}

TEST(DeviceDirective, DeviceMacroAndFuseReset) {
  DirectiveFixture f;
  f.Run("#device PIC18F452\n#fuses HS,NOWDT\n");
  // The macro holds the device id in decimal, as std::to_string writes it.
  EXPECT_EQ(Macro(f, "__DEVICE__"), std::to_string(f.model_.GetCDeviceId()));
  EXPECT_TRUE(f.fuses_.FusesGiven);
  // The same fixture selects the device again without error 18, so a new Run does not inherit the
  // lock or the selection of the one before.
  std::string err = f.Run("#device PIC18F452\n#fuses HS,NOSUCH\n");
  // One number for two fuses: HS is accepted, and the error belongs to NOSUCH, which the message
  // must name.
  EXPECT_EQ(DirectiveFixture::Numbers(err), DirectiveFixture::Codes({97})) << err;
  EXPECT_NE(err.find("NOSUCH"), std::string::npos) << err;
}

TEST(OptionDirectives, FormsAndErrors) {
  using F = DirectiveFixture;
  // Rows pair an accepted form with its refusals. "$A" is read as hexadecimal, giving level 10,
  // and a refused level leaves opt_level at 0. The #error rows give 150, 147 or 105 according to
  // the word after the slash, and #ignore_warnings all silences the warning form.
  RunCases({
      {"#opt 5\n", "", [](F& f) { EXPECT_EQ(f.opt_level, 5); }},
      {"#opt $A\n", "", [](F& f) { EXPECT_EQ(f.opt_level, 10); }},
      {"#opt fast\n", F::Codes({4}), [](F& f) { EXPECT_EQ(f.opt_level, 0); }},
      {"#opt\n", F::Codes({4}), nullptr},
      {"#zero_ram int x;\n", "",
       [](F& f) {
         // The directive takes just its own word, so the declaration on the same line must still
         // reach the parser.
         EXPECT_TRUE(f.ctx_.settings.zero_ram);
         EXPECT_EQ(testing::Join(f.tokens), "INT id:X ;");
       }},
      {"#type int=16, long=32\nint x;\n", "",
       [](F& f) {
         // The sizes change which type code the plain words int and long stand for; the token for
         // the declaration itself is unaffected by this check.
         EXPECT_EQ(f.ctx_.tok.int_code, tk::kKwInt16);
         EXPECT_EQ(f.ctx_.tok.long_code, tk::kInt32Type);
       }},
      {"#type int=12\n", F::Codes({21}), [](F& f) { EXPECT_EQ(f.ctx_.tok.int_code, tk::kInt8Type); }},
      {"#type byte=8\n", F::Codes({28}), nullptr},
      {"#type int\n", F::Codes({38}), nullptr},
      // After the first faulty item nothing changes, and only the last status is reported.
      {"#type int=12 long=32 short\n", F::Codes({38}),
       [](F& f) { EXPECT_EQ(f.ctx_.tok.long_code, tk::kInt16Type); }},
      {"#type &!=*int\n", "", [](F& f) { EXPECT_FALSE(f.unit_.AddressOfIsBytePointer()); }},
      {"#type default=nosuch\n", F::Codes({28}), nullptr},
      {"#ignore_warnings 203,205\n", "",
       [](F& f) {
         // The index is the warning number less 200: 203 sets entry 3 and 205 sets entry 5, while
         // 204, between them, must stay reported.
         EXPECT_TRUE(f.ctx_.diag.suppressed[3]);
         EXPECT_TRUE(f.ctx_.diag.suppressed[5]);
         EXPECT_FALSE(f.ctx_.diag.suppressed[4]);
       }},
      {"#ignore_warnings all\n#ignore_warnings none\n", "",
       [](F& f) { EXPECT_FALSE(f.ctx_.diag.suppressed[24]); }},
      {"#ignore_warnings all\n#error/warning dropped\n", "", nullptr},
      {"#ignore_warnings 150\n", F::Codes({90}), nullptr},
      {"#ignore_warnings 2x3\n", F::Codes({21}), nullptr},
      {"#error/warning careful\n", F::Codes({150}), nullptr},
      {"#error/information note\n", F::Codes({147}), nullptr},
      {"#error stop\n", F::Codes({105}), nullptr},
      {"#list\n#nolist\n", "", [](F& f) { EXPECT_EQ(f.ctx_.reader.list_flag, 'N'); }},
      {"#nolist\n#list\n", "", [](F& f) { EXPECT_EQ(f.ctx_.reader.list_flag, ' '); }},
      {"#hexcomment \\head line\n#hexcomment\\tail\n", "",
       [](F& f) {
         // The blank after the directive word is kept in the first line; the second has none
         // because the backslash follows the word directly.
         EXPECT_EQ(f.rom_.HexCommentLines, (std::vector<std::string>{" \\head line", "\\tail"}));
       }},
      {"#use rs232(baud=9600)\n", F::Codes({88}), nullptr},
      {"#task(rate=1ms)\n", F::Codes({87}), nullptr},
      // Without "(" the task options are still read, and their error is the one reported.
      {"#task rate\n", F::Codes({87}), nullptr},
      {"#nosuch\n", F::Codes({4}), nullptr},
      {"#elif 1\n", F::Codes({4}), nullptr},
  });
}

TEST(OptionDirectives, MessagesCarryTheirDetail) {
  // One fixture serves several runs here; err is overwritten each time, so each search sees the
  // messages of the latest run.
  DirectiveFixture f;
  std::string err = f.Run("#ignore_warnings 150\n");
  EXPECT_NE(err.find("150 is not 200..299"), std::string::npos) << err;
  err = f.Run("#use rs232(baud=9600)\n");
  // The library word is reported in upper case although the source has it in lower case.
  EXPECT_NE(err.find("\"RS232\""), std::string::npos) << err;
  err = f.Run("#task(rate=1ms)\n");
  EXPECT_NE(err.find("\"#USE RTOS must appear before #TASK\""), std::string::npos) << err;
  // A blank between ERROR and the slash: an ordinary error whose message is the text as read.
  err = f.Run("#error /warning x\n");
  EXPECT_EQ(DirectiveFixture::Numbers(err), DirectiveFixture::Codes({105})) << err;
  EXPECT_NE(err.find(":  /warning x"), std::string::npos) << err;
}

TEST(OptionDirectives, CaseKeepsEarlierNamesOnlyInLowerCase) {
  DirectiveFixture f;
  // The spelling Alpha stands on both sides of #CASE, so the same letters must give ALPHA before
  // it and Alpha after it, with alpha as a further name.
  f.Run("int Alpha;\n#case\nint Alpha; int alpha;\n");
  // Before #CASE the name was kept upper-cased; #CASE turned it to lower case.
  EXPECT_EQ(testing::Join(f.tokens), "INT id:ALPHA ; INT id:Alpha ; INT id:alpha ;");
  EXPECT_TRUE(f.ctx_.names.CaseSensitive());
}

TEST(PseudoTokens, WordsBecomeParserTokens) {
  struct Tok {
    const char* source;
    uint8_t code;
    uint32_t value;
  };
  const Tok cases[] = {
      {"#bank1", dtok::kBank1, 0},       {"#inline", dtok::kInline, 0},
      {"#separate", dtok::kSeparate, 0}, {"#bit", dtok::kBit, 0},
      {"#byte", dtok::kByte, 0},         {"#locate", dtok::kLocate, 0},
      {"#rom", dtok::kRom, 0},           {"#fill_rom", dtok::kFillRom, 0},
      {"#reserve", dtok::kReserve, 0},   {"#org", dtok::kOrg, 0},
      {"#int_global", dtok::kIntHandler, 255},
      {"#int_default", dtok::kIntHandler, 254},
      {"#cdebug9", dtok::kCdebug, 8},    {"#cdebug2", dtok::kCdebug, 2},
      {"#cdebug", dtok::kCdebug, 0xFF},  {"#asm", dtok::kAsm, 0},
  };
  for (const Tok& c : cases) {
    // A fixture per word keeps the token list and the context of one word out of the next.
    DirectiveFixture f;
    // The x puts ordinary text after the word, and the pseudo-token must still come first.
    std::string err = f.Run(std::string(c.source) + " x\n");
    EXPECT_EQ(DirectiveFixture::Numbers(err), "") << c.source << err;
    // Must be an ASSERT, because the next check indexes the first token.
    ASSERT_FALSE(f.tokens.empty()) << c.source;
    EXPECT_EQ(f.tokens[0], "tok:" + std::to_string(c.code)) << c.source;
  }
  // The value goes with the token.
  DirectiveFixture f;
  f.Run("#cdebug9\n");
  // Clears the code left by the first run, so the kIntHandler found below can come only from the
  // second source.
  f.ctx_.tok.code = 0;
  std::string path = f.tree_.Write("v.c", "#int_default\n");
  // Set-up alone leaves the first token as the look-ahead, so code and value can be read from the
  // context before anything takes them.
  testing::Setup(f.ctx_, path);
  EXPECT_EQ(f.ctx_.tok.code, dtok::kIntHandler);
  EXPECT_EQ(f.ctx_.tok.value, 254u);
}

TEST(Interrupts, NamedHandlersAndOptions) {
  using F = DirectiveFixture;
  // Looks the name up among the interrupts of the selected device, so it is meaningful only after
  // the run has read the #device line.
  auto slot_of = [](F& f, const char* name) {
    return f.interrupts_.FindInterruptByName(name, f.model_.GetDeviceInterruptSet());
  };
  // The flags read back are 1 for FAST, 2 for NOCLEAR and 0 when the option is refused. FAST needs
  // HIGH_INTS=1, without which it gives 132. In #PRIORITY the first name listed takes order 1.
  RunCases({
      {"#device PIC18F452\n#int_timer0 noclear\nvoid isr() {}\n", "",
       [&](F& f) {
         int slot = slot_of(f, "TIMER0");
         // Stops the check before a slot that was not found is used to fetch flags.
         ASSERT_NE(slot, interrupts::kNotFound);
         EXPECT_EQ(f.interrupts_.GetInterruptFlags(slot), 2);
         EXPECT_EQ(f.tokens[0], "tok:93");
       }},
      {"#device PIC18F452\n#int_timer0 fast\n", F::Codes({132}), nullptr},
      {"#device PIC18F452 HIGH_INTS=1\n#int_timer0 FAST\n", "",
       [&](F& f) { EXPECT_EQ(f.interrupts_.GetInterruptFlags(slot_of(f, "TIMER0")), 1); }},
      {"#device PIC18F452\n#int_nosuch\n", F::Codes({4}), nullptr},
      {"#device PIC18F452\n#int_timer0 slow\n", F::Codes({4}),
       [&](F& f) { EXPECT_EQ(f.interrupts_.GetInterruptFlags(slot_of(f, "TIMER0")), 0); }},
      {"#device PIC18F452\n#priority timer1,timer0\n", "",
       [&](F& f) { EXPECT_EQ(f.interrupts_.GetInterruptPriorityOrder(1), slot_of(f, "TIMER1")); }},
      {"#device PIC18F452\n#priority nosuch\n", F::Codes({4}), nullptr},
  });
}

TEST(SerializeDirective, LinesAndRefusals) {
  using F = DirectiveFixture;
  // The two numbers after BURNTIME are the first and last address in three hexadecimal digits:
  // dataee=0x10 with string=8 ends at 0x10 + 8 - 1 = 0x17, and binary=2 ends at 0x11. Without a
  // length one byte is taken, hence 005,005. Refused forms must leave no comment line behind.
  RunCases({
      // A file's name keeps its letters: on a file system where case matters "S.LOG" is
      // another file.
      {"#serialize(dataee=0x10,string=8,next=\"a1\",prompt=\"Serial?\",log=\"Logs/s.log\")\n", "",
       [](F& f) {
         ASSERT_EQ(f.rom_.HexCommentLines.size(), 1u);
         // The literal is split after \x1F because B is a hexadecimal digit and would otherwise be
         // read as part of the escape. NEXT and PROMPT are turned to upper case; LOG is not.
         EXPECT_EQ(f.rom_.HexCommentLines[0],
                   "\x1F" "BURNTIME 010,017 STRING EEPROM NEXT=\"A1\" PROMPT=\"SERIAL?\" LOG=\"Logs/s.log\" ");
       }},
      {"#serialize(dataee=0x10,binary=2,listfile=\"List Dir/Values.txt\",log=\"burn/Mixed.log\")\n", "",
       [](F& f) {
         // at() throws on an empty list, so a lost line shows up as a failure and not as a read
         // past the end.
         EXPECT_EQ(f.rom_.HexCommentLines.at(0), "\x1F" "BURNTIME 010,011 BINARY EEPROM "
                                                 "LISTFILE=\"List Dir/Values.txt\" LOG=\"burn/Mixed.log\" ");
       }},
      {"#serialize(dataee=5)\n", "",
       [](F& f) { EXPECT_EQ(f.rom_.HexCommentLines.at(0), "\x1F" "BURNTIME 005,005 BINARY EEPROM "); }},
      {"#serialize(file=\"a.txt\")\n", F::Codes({86}), nullptr},
      {"#serialize(dataee=1, next=\"2\")\n", F::Codes({86}), nullptr},
      {"#serialize(dataee=1,next=\"2\",file=\"f\")\n", F::Codes({86}), nullptr},
      {"#serialize(id=x,dataee=1)\n", F::Codes({86}), nullptr},
      {"#serialize(dataee=zz)\n", F::Codes({43}), [](F& f) { EXPECT_TRUE(f.rom_.HexCommentLines.empty()); }},
      {"#serialize dataee=1\n", F::Codes({40}), nullptr},
      {"#serialize(dataee=1", F::Codes({49}), nullptr},
      // A line break inside a quoted value would end the comment line in the HEX file.
      {"#serialize(dataee=1,prompt=\"two\nlines\")\n", F::Codes({86}),
       [](F& f) { EXPECT_TRUE(f.rom_.HexCommentLines.empty()); }},
      {"#serialize(id=nosuch,next=\"1\")\n", F::Codes({9}), nullptr},
  });
}

// Does by hand what Run does in one go, because the variable must exist before #SERIALIZE is read.
// The leading "int x;" gives set-up a first token that stops it ahead of the directive.
TEST(SerializeDirective, IdFormNamesTheVariableAndKeepsIt) {
  DirectiveFixture f;
  uint8_t status = kNoError;
  std::string path =
      f.tree_.Write("s.c", "int x;\n#serialize(id=serialno,file=\"Next/Value.txt\",prompt=\"Go\",log=\"b.Log\")\n");
  testing::Setup(f.ctx_, path);
  // Interned in upper case, the form that names take while #CASE is not in force.
  uint16_t name = f.ctx_.names.InternName("SERIALNO");
  uint16_t id = f.ids_.DeclareIdentifier(name, kKindVar, ty::kWord, 0, status, 16, 0);
  // Reading the remaining tokens is what carries the reader through the #SERIALIZE line.
  f.tokens = testing::Tokens(f.ctx_);
  ASSERT_EQ(f.rom_.HexCommentLines.size(), 1u);
  // This form starts with \x1E and the identifier's number in place of an address range, and FILE=
  // comes out as NEXTFILE.
  EXPECT_EQ(f.rom_.HexCommentLines[0],
            "\x1E" + std::to_string(id) + " NEXTFILE=\"Next/Value.txt\" PROMPT=\"GO\" LOG=\"b.Log\" ");
  // The directive marks the variable itself, beyond writing the line.
  EXPECT_TRUE(f.ids_.Rec(id).Has(at::kVol));
}

// Compares the full error text of a source file with a stored one, so any change in wording, order
// or position of a message needs the golden file brought up to date.
TEST(DirectiveErrors, ErrFileMatchesGolden) {
  DirectiveFixture f;
  std::string source =
      testing::ReadAll(jx::test::SourcePath("compiler/frontend/directives/testdata/directive_errors.c"));
  std::string err = f.Run(source);
  EXPECT_TRUE(jx::test::MatchesGolden(
      err, jx::test::SourcePath("compiler/frontend/directives/testdata/directive_errors.err")));
}

TEST(DeviceDirective, DebuggerModeAppliesTheForcedFuses) {
  DirectiveFixture f;
  std::string err = f.Run("#device PIC18F452\n", " ICD=1");
  EXPECT_EQ(DirectiveFixture::Numbers(err), "") << err;
  // Stops here if the mode is off, since the list of forced fuses would then say nothing about
  // this run.
  ASSERT_TRUE(f.model_.IsIcdMode());
  std::string forced = f.model_.GetIcdForcedFuses();
  // An empty list would let the loop below pass without checking a single fuse.
  ASSERT_FALSE(forced.empty());
  // Every fuse the debugger needs is selected, whatever the line said.
  for (size_t p = 1; p < forced.size();) {
    // The walk starts at index 1, past the leading character. In ",A,BC" it takes "A" from 1 up to
    // the comma at 2, then "BC" from 3 to the end, where no comma is found and the loop stops.
    size_t comma = forced.find(',', p);
    std::string fuse = forced.substr(p, comma == std::string::npos ? std::string::npos : comma - p);
    EXPECT_EQ(f.fuses_.FuseIsSet(fuse, f.isa_), 2) << fuse;
    if (comma == std::string::npos) break;
    p = comma + 1;
  }
}

}  // namespace
}  // namespace jx::fe
