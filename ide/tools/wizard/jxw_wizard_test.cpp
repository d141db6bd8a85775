// The project wizard without a window: the live timer and PWM captions against hand-worked
// values, the pin table, the fuse frame, the help-text filters, the generators' texts, the
// files written, and projects for a 12-bit, a 14-bit and a PIC18 part compiled by the staged
// Tavc and run in gpsim.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/process/jx_process.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_restricted.h"
#include "common/testsupport/jx_tools.h"
#include "ide/tools/wizard/jxw_wizard_data.h"
#include "ide/tools/wizard/jxw_wizard_project.h"
#include "ide/tools/wizard/jxw_wizard_text.h"

namespace jx::jxw {
namespace {

namespace fs = std::filesystem;

// The RAM address of a variable in a compiler .sym file ("00E     SEEN"), -1 when absent.
int SymbolAddress(const std::string& sym, const std::string& name) {
  std::istringstream lines(sym);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string address, symbol;
    if (fields >> address >> symbol && symbol == name && address.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos)
      return std::stoi(address, nullptr, 16);
  }
  return -1;
}

WizardFolders StagedFolders() {
  return {std::string(JX_STAGE_DIR) + "/utils/", std::string(JX_STAGE_DIR) + "/dorn/", std::string(JX_STAGE_DIR) + "/dll/"};
}

size_t CountOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A model with the part chosen and the choices applied.
struct Wizard {
  std::vector<std::string> messages;
  WizardModel model{StagedFolders(), [this](const std::string& m) { messages.push_back(m); }};
  explicit Wizard(const std::string& choices) {
    model.Create();
    model.StartRun();
    std::string error;
    EXPECT_TRUE(ApplyChoices(model, choices, &error)) << error;
  }
};

std::string Lf(std::string text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

TEST(WizardText, PeriodsAndDurations) {
  const std::pair<int64_t, const char*> periods[] = {
      {9990, "999 us"}, {9991, ".9 ms"}, {12, "1.2 us"}, {5, ".5 us"}, {999, "99.9 us"}, {20'000'000, "2.0 s"}};
  for (const auto& [tenths, text] : periods) EXPECT_EQ(FormatPeriod(tenths), text) << tenths;
  // 20 MHz: the instruction clock is 5 MHz, one tick .2 us, 256 ticks 51.2 us.
  EXPECT_EQ(FormatDuration(5'000'000, 1), ".2 us");
  EXPECT_EQ(FormatDuration(5'000'000, 256), "51.2 us");
  EXPECT_EQ(FormatDuration(0, 1), "1.0 s");
}

TEST(WizardText, PwmOptionsAtTwentyMegahertz) {
  // 20e6 / (4 * 1 * 1000) - 1 = 4999, limited to 255: 20e6 / (4 * 256) = 19531 Hz.
  EXPECT_EQ(PwmPeriodRegister(20'000'000, 1, 1000), 255);
  EXPECT_EQ(MakePwmOptionText(20'000'000, 255, 1), "19.531 Khz, Duty=0 to 1024");
  EXPECT_EQ(PwmPeriodRegister(20'000'000, 16, 1000), 255);
  EXPECT_EQ(MakePwmOptionText(20'000'000, 255, 16), "1.221 Khz, Duty=0 to 1024");
  // 4 MHz at 1 kHz with prescaler 4: PR = 249 exactly, 1000 Hz.
  EXPECT_EQ(PwmPeriodRegister(4'000'000, 4, 1000), 249);
  EXPECT_EQ(MakePwmOptionText(4'000'000, 249, 4), "1.000 Khz, Duty=0 to 1000");
  EXPECT_EQ(MakePwmOptionText(4'000'000, 255, 16), "244 Hz, Duty=0 to 1024");
}

TEST(WizardModelTest, TimerCaptionsFollowTheClock) {
  Wizard w("device=PIC16F877A\n");
  const WizardModel& m = w.model;
  EXPECT_EQ(m.C("frequency0").number, 5'000'000);
  EXPECT_EQ(m.C("t0_res").items[0], ".2 us");
  EXPECT_EQ(m.C("t0_res").items[8], "51.2 us");
  EXPECT_EQ(m.C("overflow0").text, "51.2 us");
  // Timer 2 at prescaler 16, period 249, postscaler 10: 16 * 250 * .2 us = 800 us, 8 ms.
  Wizard t2("device=PIC16F877A\nt2enabled=1\nt2_res=2\nt2p=249\nt2i=10\n");
  EXPECT_EQ(t2.model.C("t2ptime").text, "800 us");
  EXPECT_EQ(t2.model.C("t2itime").text, "8.0 ms");
  // Timer 1 at 4 MHz: 1 us per tick, 65.5 ms to overflow at 1:1.
  Wizard t1("device=PIC16F877A\nnp_clock=4000000\nt1mode=Internal\n");
  EXPECT_EQ(t1.model.C("t1_res").items[0], "1.0 us");
  EXPECT_EQ(t1.model.C("t1int").text.substr(0, 7), "65.5 ms");
}

TEST(WizardModelTest, PwmOptionChoosesTheTimer2Setting) {
  Wizard w("device=PIC16F877A\nccpx=CCP1\nccp1mode=PWM\npwm_frequency=1000\nccp1pwm=2\n");
  const WizardModel& m = w.model;
  ASSERT_EQ(m.C("ccp1pwm").items.size(), 3u);
  EXPECT_EQ(m.C("ccp1pwm").items[0], "19.531 Khz, Duty=0 to 1024");
  EXPECT_EQ(m.C("t2_res").index, 2);
  EXPECT_EQ(m.C("t2p").number, 255);
  EXPECT_EQ(m.C("t2enabled").index, 1);
  EXPECT_EQ(m.CcpTexts()[0], "   setup_ccp1(CCP_PWM);\r\n");
  EXPECT_EQ(m.C("ccp_label3").text, "Pulse Width Modulator Output on C2");
}

TEST(WizardModelTest, CaptureLabelsAndComparatorSpin) {
  Wizard w("device=PIC16F877A\nccpx=CCP1\nccp1input=4 edges\nccp1edge=Rising\nccp1mode=1\n");
  EXPECT_EQ(w.model.C("ccp_label1").text, "After 4 Rising edges on C2,  the timer 1");
  EXPECT_EQ(w.model.CcpTexts()[0], "   setup_ccp1(CCP_CAPTURE_RE|CCP_CAPTURE_DIV_4);\r\n");
  EXPECT_EQ(w.model.C("t1mode").index, 1);
  w.model.ComparatorDown();
  EXPECT_EQ(w.model.ComparatorMode(), 9);
  // Type 4 ("16F/18F"), mode 9.
  EXPECT_EQ(w.model.C("c1z").text, "C1OUT$$A4");
  w.model.ComparatorUp();
  EXPECT_EQ(w.model.ComparatorMode(), 0);
}

TEST(WizardModelTest, GeneralTextWithFusesOnOneLine) {
  Wizard w("device=PIC16F877A\nFuses_Display=0\n");
  const std::string text = Lf(w.model.GenGeneral(kPhaseHeader));
  EXPECT_NE(text.find("#FUSES NOWDT, "), std::string::npos) << text;
  EXPECT_NE(text.find("#use delay(clock=20000000)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("#device adc=8\n"), std::string::npos) << text;
  // The erased state of the part: no code protection.
  EXPECT_NE(text.find("NOPROTECT"), std::string::npos) << text;
  EXPECT_EQ(text.find("NOWDT, WDT"), std::string::npos) << text;
}

TEST(WizardModelTest, Pic18WatchdogPostscaler) {
  Wizard w("device=PIC18F452\nnowdt=0\nwdt_reset=576 ms\n");
  const std::string text = Lf(w.model.GenGeneral(kPhaseHeader));
  EXPECT_NE(text.find("#FUSES WDT                   \t"), std::string::npos) << text;
  EXPECT_NE(text.find("#FUSES WDT32"), std::string::npos) << text;
  EXPECT_NE(Lf(w.model.GenTimers(kPhaseMain)).find("   setup_wdt(WDT_ON);\n"), std::string::npos);
}

TEST(WizardModelTest, Rs232StreamTextAndPins) {
  Wizard w("device=PIC16F877A\nnp_rs232x=RS232#2\nnp_rs232_stream=DEBUG\nrs232_invert=1\n");
  EXPECT_EQ(w.model.Rs232Texts()[1],
            "#use rs232(baud=9600,parity=N,xmit=PIN_C6,rcv=PIN_C7,bits=9,stream=DEBUG,invert)\r\n");
  // Showing the page chose RS232#1 first, whose stream text was made then.
  EXPECT_EQ(w.model.Rs232Texts()[0].rfind("#use rs232(baud=9600,parity=N,xmit=PIN_C6,rcv=PIN_C7,bits=9)", 0), 0u);
  EXPECT_TRUE(w.model.Rs232Texts()[2].empty());
  EXPECT_NE(w.model.Pins().Find("C6")->identifiers.find("(RS232_XMIT2)"), std::string::npos);
}

TEST(WizardModelTest, SpiAndTimerTexts) {
  Wizard w("device=PIC16F877A\nNP_SPI=1\nSPI_MS=Slave\nspi_se=1\nnowdt=0\nwdt_reset=144 ms\n");
  EXPECT_EQ(w.model.GenSpi(kPhaseMain), "   setup_spi(SPI_SLAVE|SPI_SS_DISABLED|SPI_SAMPLE_AT_END);\r\n");
  EXPECT_NE(w.model.GenTimers(kPhaseMain).find("   setup_timer_0(RTCC_INTERNAL);setup_wdt(WDT_144MS);\r\n"),
            std::string::npos);
  Wizard t3("device=PIC18F452\nt3_mode=Internal\n");
  EXPECT_EQ(t3.model.GenTimers34(kPhaseMain), "   setup_timer_3(T3_INTERNAL);\r\n");
}

TEST(WizardModelTest, InterruptStubsInBothStyles) {
  Wizard w("device=PIC16F877A\nfunctiongenoptions=1\ninterrupt=TIMER1\ninterrupt=RDA\n");
  const std::string before = Lf(w.model.GenInterrupts(kPhaseBeforeMain));
  EXPECT_NE(before.find("#int_TIMER1\nvoid TIMER1_isr() {\n\n}\n"), std::string::npos) << before;
  const std::string body = Lf(w.model.GenInterrupts(kPhaseMain));
  EXPECT_NE(body.find("   enable_interrupts(INT_RDA);\n"), std::string::npos) << body;
  EXPECT_EQ(body.substr(body.size() - 30), "   enable_interrupts(GLOBAL);\n");
}

TEST(WizardPins, UserIdentifiersBecomeDefines) {
  WizardPinTable pins;
  pins.AddPortPins('B', 0x03);
  pins.SetIdentifiers("B0", "LED,STATUS");
  pins.AssignPinFunction("B1", "PWM1", kPinOutput);
  pins.AssignPinFunction("B1", "PWM1", kPinOutput);
  EXPECT_EQ(pins.Find("B1")->identifiers, "PIN_B1,(PWM1)");
  EXPECT_EQ(pins.DefineLines(), "#define LED   PIN_B0\r\n#define STATUS   PIN_B0\r\n");
  pins.ResetClaims();
  EXPECT_EQ(pins.Find("B0")->identifiers, "LED");
  // Claims on pins the part does not have change nothing.
  pins.AssignPinFunction("E0", "PSP_RD", kPinOutput);
  EXPECT_EQ(pins.Find("E0"), nullptr);
  // No free pin left: the message, and the first pin takes the name; none without pins.
  std::vector<std::string> messages;
  pins.SetMessage([&](const std::string& m) { messages.push_back(m); });
  pins.AssignPinFunction("B0", "X", kPinOutput);
  pins.AssignPinFunction("B1", "Y", kPinOutput);
  EXPECT_EQ(pins.AllocateFreePin(kPinAnalog), "B0");
  EXPECT_EQ(messages, std::vector<std::string>{"Can not allocate all pins"});
  WizardPinTable empty;
  EXPECT_EQ(empty.AllocateFreePin(kPinInput), "");
}

TEST(WizardHelp, FiltersKeepAndDropLines) {
  const std::string help =
      "//!ADCS\n#define A // a \\\\18\n#define B // b \\\\!18\n#define C \\\\>13\n#define D \\\\(452,458)\n"
      "#define E \\\\!(452,x)\n//!NEXT\n#define F\n";
  HelpFilterPart pic18{true, 0, 16, 452}, pic16{false, 0, 13, 877};
  std::vector<std::string> a, b;
  GetWizardHelpText(help, pic18, a, "ADCS extra");
  GetWizardHelpText(help, pic16, b, "ADCS");
  EXPECT_EQ(a, (std::vector<std::string>{"#define A // a ", "#define C ", "#define D "}));
  EXPECT_EQ(b, (std::vector<std::string>{"#define B // b ", "#define E "}));
}

TEST(WizardData, DriverTable) {
  const auto drivers = ParseDriverTable("lcd.c|lcd_init();|LCD|1B0LCD_E,1NSLCD_D\nx.c|x();\nnobar\nk.c|k();|\n");
  ASSERT_EQ(drivers.size(), 3u);
  EXPECT_EQ(drivers[0].name, "LCD");
  EXPECT_EQ(drivers[0].requests, "1B0LCD_E,1NSLCD_D,");
  EXPECT_EQ(drivers[1].name, "");
  EXPECT_EQ(drivers[1].call, "x();");
  EXPECT_EQ(drivers[1].requests, ",");
  EXPECT_EQ(drivers[2].name, "");
  EXPECT_EQ(drivers[2].requests, ",");
}

TEST(WizardChoicesFile, ErrorsNameTheLine) {
  const std::pair<std::string, std::string> bad[] = {
      {"device=PIC16F877A\nfoo=1\n", "line 2: unknown key foo"},
      {"device=PIC16F877A\n\nt2p=256\n", "line 3: t2p 256 is out of range 0..255"},
      {"NP_rs232_p=Maybe\n", "line 1: NP_rs232_p has no item Maybe"},
      {"nowdt=yes\n", "line 1: nowdt takes 0 or 1, not yes"},
      {"device=PIC16F877A\ninterrupt=NOPE\n", "line 2: the part has no interrupt NOPE"},
      {"garbage\n", "line 1: \"garbage\" is no name=value line"},
      // A pin label becomes a #define of the header: only a C identifier is taken.
      {"device=PIC18F452\npin.B0=LED\"); system(\"x\n", "line 2: pin B0: the pin label \"LED\"); system(\"x\" is not a C identifier"},
      {"device=PIC18F452\npin.B0=LED,2FAST\n", "line 2: pin B0: the pin label \"2FAST\" is not a C identifier"},
      {"device=PIC18F452\npin.B0=LED\xFF\n", "line 2: pin B0: the pin label \"LED\xFF\" is not a C identifier"},
      {"device=PIC18F452\npin.B0=A B\n", "line 2: pin B0: the pin label \"A B\" is not a C identifier"},
      {"device=PIC18F452\npin.Z9=LED\n", "line 2: the part has no pin Z9"},
      // A control character would hide in a name and in every message.
      {std::string("device=PIC18F452\0\n", 18), "line 1: the line holds the control character 0x00"},
      {"\n# nothing chosen\n\n", "the file holds no choices"},
      {"", "the file holds no choices"},
  };
  for (const auto& [text, message] : bad) {
    WizardModel model(StagedFolders());
    model.Create();
    model.StartRun();
    std::string error;
    EXPECT_FALSE(ApplyChoices(model, text, &error)) << text;
    EXPECT_EQ(error, message);
  }
}

TEST(WizardModelTest, MissingDatabaseAndDriversGiveEmptyLists) {
  WizardModel model({"/nonexistent/", "/nonexistent/", "/nonexistent/"});
  model.Create();
  model.StartRun();
  EXPECT_TRUE(model.Drivers().empty());
  EXPECT_TRUE(model.C("NP_DEVICE").items.empty());
  EXPECT_FALSE(model.HasDevice());
  EXPECT_EQ(model.PreviewText(kPageTimers).empty(), false);
  // Nothing is written without a part.
  const std::string dir = jx::test::MakeTempDir("wizard_nopart");
  WizardWriteRequest request;
  request.c_file = dir + "/x.c";
  std::string error;
  EXPECT_FALSE(WriteWizardProject(model, request, &error));
  EXPECT_FALSE(fs::exists(dir + "/x.c"));
}

TEST(WizardFiles, NamesAndOverwriteQuestion) {
  EXPECT_EQ(HeaderFileOf("/a.cdir/motor.c"), "/a.cdir/motor.h");
  EXPECT_EQ(HeaderFileOf("/a.cdir/motor"), "/a.cdir/motor.h");
  EXPECT_EQ(SourceFileOf("/x.y/motor"), "/x.y/motor.c");
  EXPECT_EQ(DeviceHeaderOf("PIC18F452"), "18F452.h");
  EXPECT_EQ(DeviceHeaderOf("dsPIC30F2010"), "dsPIC30F2010.h");
  const std::string dir = jx::test::MakeTempDir("wizard_files");
  Wizard w("device=PIC18F452\n");
  WizardWriteRequest request;
  request.c_file = dir + "/motor.c";
  request.template_dir = std::string(JX_STAGE_DIR) + "/dorn/";
  std::string error;
  auto out = WriteWizardProject(w.model, request, &error);
  ASSERT_TRUE(out) << error;
  const std::string c = jx::test::ReadText(dir + "/motor.c");
  // The header beside the source is included by its name, so the folder can move.
  EXPECT_EQ(c.rfind("#include \"motor.h\"\r\n", 0), 0u) << c;
  EXPECT_NE(c.find("\r\nvoid main()\r\n{\r\n"), std::string::npos) << c;
  EXPECT_EQ(jx::test::ReadText(dir + "/motor.h").rfind("#include <18F452.h>\r\n", 0), 0u);
  EXPECT_FALSE(out->project_file.empty());
  // A second run keeps the files unless the user agrees.
  int asked = 0;
  request.confirm_overwrite = [&](const std::string&, const std::string&) { return ++asked, false; };
  EXPECT_FALSE(WriteWizardProject(w.model, request, &error));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(jx::test::ReadText(dir + "/motor.c"), c);
}

// Replacing the files on a full disk fails with the reason and leaves the old files whole
// (the source was once replaced by an empty file and the run reported success).
TEST(WizardFiles, AFullDiskKeepsTheOldFiles) {
  const std::string dir = jx::test::MakeTempDir("wizard_full");
  chmod(dir.c_str(), 0777);
  Wizard w("device=PIC18F452\n");
  WizardWriteRequest request;
  request.c_file = dir + "/motor.c";
  request.template_dir = std::string(JX_STAGE_DIR) + "/dorn/";
  request.confirm_overwrite = [](const std::string&, const std::string&) { return true; };
  for (const char* name : {"motor.c", "motor.h", "motor.pjt"}) {
    std::ofstream(dir + "/" + name) << "the user's " << name;
    chmod((dir + "/" + name).c_str(), 0666);
  }
  EXPECT_TRUE(jx::test::RunRestricted(
      [&] {
        std::string error;
        return !WriteWizardProject(w.model, request, &error) && error.find("motor.c") != std::string::npos &&
               error.find("File too large") != std::string::npos;
      },
      64));
  for (const char* name : {"motor.c", "motor.h", "motor.pjt"})
    EXPECT_EQ(jx::test::ReadText(dir + "/" + name), std::string("the user's ") + name);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
}

// `jxwwiz --overwrite` replaces the files its user may write; a file the user may not write is
// refused by its name, as the compiler refuses such an output, and nothing is replaced (the new
// file was renamed over it, whatever its mode).
TEST(WizardFiles, OverwriteRefusesAFileItsUserMayNotWrite) {
  const std::string dir = jx::test::MakeTempDir("wizard_readonly");
  chmod(dir.c_str(), 0777);
  // The program runs from a copy of the install tree it needs beside the files: the user without
  // rights may not reach the build tree (a checkout in a private folder).
  const std::string stage = JX_STAGE_DIR, tree = dir + "/tree";
  fs::create_directories(tree + "/utils");
  fs::create_directories(tree + "/dll");
  fs::copy_file(stage + "/jxwwiz", tree + "/jxwwiz");
  for (const char* name : {"devices.dat", "drivers.dat"})
    fs::copy_file(stage + "/utils/" + name, tree + "/utils/" + name);
  fs::copy(stage + "/dorn", tree + "/dorn", fs::copy_options::recursive);
  std::ofstream(dir + "/choices.txt") << "device=PIC18F452\n";
  for (const char* name : {"motor.c", "motor.h"}) std::ofstream(dir + "/" + name) << "the user's " << name;
  const std::vector<std::string> command{tree + "/jxwwiz", "--overwrite", dir + "/choices.txt", dir + "/motor"};
  struct Case {
    mode_t header_mode;
    int exit_code;
    const char* says;  // '*' stands for the folder
  } cases[] = {
      {0444, 1, "jxwwiz: */motor.h can not be opened for write: Permission denied"},
      {0666, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exit_code);
    chmod((dir + "/motor.c").c_str(), 0666);
    chmod((dir + "/motor.h").c_str(), c.header_mode);
    std::string says = c.says;
    if (const size_t star = says.find('*'); star != std::string::npos) says.replace(star, 1, dir);
    // As a user without rights (root writes whatever it likes).
    EXPECT_TRUE(jx::test::RunRestricted([&] {
      const jx::test::ToolRun run = jx::test::RunTool(command, dir + "/jxwwiz.log");
      std::ofstream(dir + "/run.txt") << run.exit_code << "\n" << run.output;
      return run.exit_code == c.exit_code && run.output.find(says) != std::string::npos;
    })) << jx::test::ReadText(dir + "/run.txt");
    const bool replaced = c.exit_code == 0;
    EXPECT_EQ(jx::test::ReadText(dir + "/motor.c") == "the user's motor.c", !replaced);
    EXPECT_EQ(jx::test::ReadText(dir + "/motor.h") == "the user's motor.h", !replaced);
  }
}

// `jxwwiz` run in DIR (its own folder) for a PIC16F877A project named NAME, as a user types it,
// with ARGS before the choices file and CHOICES after the part's line in it.
jx::test::ToolRun Jxwwiz(const std::string& dir, const std::string& name, const std::vector<std::string>& args = {},
                         const std::string& choices = "") {
  std::ofstream(dir + "/choices.txt") << "device=PIC16F877A\n" << choices;
  std::vector<std::string> command{std::string(JX_STAGE_DIR) + "/jxwwiz"};
  command.insert(command.end(), args.begin(), args.end());
  command.push_back(dir + "/choices.txt");
  command.push_back(name);
  return jx::test::RunTool(command, dir + ".log", dir);
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A '\' is a character of a name here, but the compiler reads one in an #include name as a folder
// separator: `jxwwiz choices 'a\b'` says why it writes no project (it wrote a\b.c and a\b.h that
// did not compile, no project file, and ended with 0 and no word). Where the name reads as a
// folder that exists, it is one; a folder whose own name holds a '\' gets all three files.
TEST(WizardFiles, ANameWithABackslashIsWrittenOrRefusedWithTheReason) {
  const std::string top = jx::test::MakeTempDir("wizard_backslash");
  const struct {
    const char* name;
    const char* folder;  // made before the run
    const char* into;    // where the three files go, or nullptr when the name is refused
  } cases[] = {
      {"a\\b", "", nullptr},
      {"motor\\v2.c", "", nullptr},
      {"sub\\motor", "sub", "sub"},
      {"my\\dir/motor", "my\\dir", "my\\dir"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = top + "/" + std::to_string(++n);
    fs::create_directories(dir);
    if (*c.folder) fs::create_directories(dir + "/" + c.folder);
    const jx::test::ToolRun run = Jxwwiz(dir, c.name);
    std::vector<std::string> files = FilesIn(dir);
    files.erase(std::remove(files.begin(), files.end(), "choices.txt"), files.end());
    if (!c.into) {
      EXPECT_EQ(run.exit_code, 1) << run.output;
      const std::string header = std::string(c.name).substr(0, std::string(c.name).find('.')) + ".h";
      EXPECT_EQ(run.output, "jxwwiz: No project was written: the name " + header +
                                " holds a '\\', which an #include line reads as a folder separator\n");
      EXPECT_TRUE(files.empty());
      continue;
    }
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(files, std::vector<std::string>{c.into});
    EXPECT_EQ(FilesIn(dir + "/" + c.into), (std::vector<std::string>{"motor.c", "motor.h", "motor.pjt"}));
  }
}

// A project name an #include line can not hold (a line break cut the line in two and the .c did
// not compile) is refused by its name, and nothing is written.
TEST(WizardFiles, ANameTheIncludeLineCanNotHoldIsRefused) {
  const std::string top = jx::test::MakeTempDir("wizard_badname");
  const char* names[] = {"two\nlines", "car\rriage", "tab\tbed", "quo\"te", ("del\x7F" "ete")};
  int n = 0;
  for (const char* name : names) {
    SCOPED_TRACE(n);
    const std::string dir = top + "/" + std::to_string(++n);
    fs::create_directories(dir);
    const jx::test::ToolRun run = Jxwwiz(dir, name);
    EXPECT_EQ(run.exit_code, 1) << run.output;
    EXPECT_NE(run.output.find("jxwwiz: No project was written: the name "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(std::string(name)[3] == '"' ? "holds a '\"'" : "holds a line break or another control character"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"choices.txt"});
  }
  // The same name without the character compiles.
  const std::string dir = top + "/good";
  fs::create_directories(dir);
  const jx::test::ToolRun run = Jxwwiz(dir, "twolines");
  ASSERT_EQ(run.exit_code, 0) << run.output;
  const jx::test::ToolRun tavc =
      jx::test::RunTool({std::string(JX_STAGE_DIR) + "/tavc/tavc", "+FM", dir + "/twolines.c"}, top + "/tavc.log", dir);
  EXPECT_TRUE(fs::exists(dir + "/twolines.hex")) << tavc.output;
}

// A pin label the compiler would refuse in the project (the header's "Duplicate #define", a word
// it reads as a keyword, a name the generated code uses for something else) is refused by
// `jxwwiz` at the line that gave it, and nothing is written; the labels around them compile.
TEST(WizardFiles, APinLabelThatWouldBreakTheProjectIsRefusedAtItsLine) {
  const std::string top = jx::test::MakeTempDir("wizard_labels");
  const struct {
    const char* choices;  // after the device line
    const char* says;     // empty: written and compiled, with USES added to main()
    const char* uses = "";
  } cases[] = {
      {"pin.B0=LED\npin.B1=LED\n", "line 3: pin B1: the pin label \"LED\" is a label of pin B0 already"},
      {"pin.B0=led\npin.C0=GREEN\npin.B1=Led\n", "line 4: pin B1: the pin label \"Led\" is a label of pin B0 already"},
      {"pin.B0=LED,STATUS,LED\n", "line 2: pin B0: the pin label \"LED\" is a label of pin B0 already"},
      {"pin.B0=TRUE\n", "line 2: pin B0: the pin label \"TRUE\" is defined by the part's header already"},
      {"pin.B0=INT_RB\n", "line 2: pin B0: the pin label \"INT_RB\" is defined by the part's header already"},
      {"pin.B0=main\n", "line 2: pin B0: the pin label \"main\" is a name the compiler reserves"},
      {"pin.B0=__DEVICE__\n", "line 2: pin B0: the pin label \"__DEVICE__\" is a name the compiler reserves"},
      {"pin.B0=while\n", "line 2: pin B0: the pin label \"while\" is a keyword of the compiler"},
      {"pin.B0=LED,Int8\n", "line 2: pin B0: the pin label \"Int8\" is a keyword of the compiler"},
      // Names of the code the wizard writes: a built-in it calls, a fuse it sets (refused once
      // the choice that writes them is made, after the label).
      {"pin.B0=setup_adc\npin.B1=LED\n", "line 2: pin B0: the pin label \"setup_adc\" is a name the generated code uses for something else"},
      {"pin.B1=XT\nfuse=XT\n", "line 2: pin B1: the pin label \"XT\" is a name the generated code uses for something else"},
      // Words of the fuses' comments and the pins' own default names are no names of the code;
      // a pin's label stands for the pin in a stream's options; a driver's pin name is its code's.
      {"pin.B0=LED,STATUS\npin.B1=timer\npin.C0=PIN_C0\n", "",
       "   while (input(STATUS))\r\n      output_high(LED);\r\n   output_low(timer);\r\n"},
      {"pin.C6=TX\npin.C7=RX\nnp_rs232x=RS232#1\ndriver=Status LED\n", "", "   putc(getc());\r\n"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choices);
    const std::string dir = top + "/" + std::to_string(++n);
    fs::create_directories(dir);
    const jx::test::ToolRun run = Jxwwiz(dir, "pins", {}, c.choices);
    if (*c.says) {
      EXPECT_EQ(run.exit_code, 1) << run.output;
      EXPECT_EQ(run.output, dir + "/choices.txt:" + std::string(c.says).substr(5) + "\n");
      EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"choices.txt"});
      continue;
    }
    ASSERT_EQ(run.exit_code, 0) << run.output;
    // A later use of every name, as the user's code would make.
    std::string source = jx::test::ReadText(dir + "/pins.c");
    source.insert(source.rfind('}'), c.uses);
    std::ofstream(dir + "/pins.c", std::ios::binary) << source;
    const jx::test::ToolRun tavc =
        jx::test::RunTool({std::string(JX_STAGE_DIR) + "/tavc/tavc", "+FM", "+EA", "pins.c"}, dir + "/tavc.log", dir);
    const std::string errors = jx::test::ReadText(dir + "/pins.err");
    EXPECT_TRUE(tavc.ok) << tavc.output << errors;
    EXPECT_EQ(errors.find("Error"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Warning"), std::string::npos) << errors;
  }
}

// A project made again for another part: --overwrite replaces the project file too (it kept the
// old part's Processor without a word) and lists it; without --overwrite the project file of the
// old part stays and the run names it. Also when the project file is named in capitals.
TEST(WizardFiles, OverwriteReplacesTheProjectFileOfAnotherPart) {
  for (const char* pjt : {"m.pjt", "M.PJT"}) {
    SCOPED_TRACE(pjt);
    const std::string dir = jx::test::MakeTempDir("wizard_again");
    std::ofstream(dir + "/old.txt") << "device=PIC16F877A\n";
    std::ofstream(dir + "/new.txt") << "device=PIC18F452\n";
    const std::string wiz = std::string(JX_STAGE_DIR) + "/jxwwiz";
    ASSERT_EQ(jx::test::RunTool({wiz, dir + "/old.txt", dir + "/m"}, dir + "/old.log", dir).exit_code, 0);
    if (std::string(pjt) != "m.pjt") fs::rename(dir + "/m.pjt", dir + "/" + pjt);
    const std::string old_project = jx::test::ReadText(dir + "/" + pjt);
    ASSERT_NE(old_project.find("Processor=0x007A"), std::string::npos) << old_project;
    fs::remove(dir + "/m.c");
    fs::remove(dir + "/m.h");
    const jx::test::ToolRun kept = jx::test::RunTool({wiz, dir + "/new.txt", dir + "/m"}, dir + "/kept.log", dir);
    EXPECT_EQ(kept.exit_code, 0) << kept.output;
    EXPECT_NE(kept.output.find("jxwwiz: " + dir + "/" + pjt + " exists and was kept (--overwrite replaces it)"),
              std::string::npos)
        << kept.output;
    EXPECT_EQ(jx::test::ReadText(dir + "/" + pjt), old_project);
    const jx::test::ToolRun replaced =
        jx::test::RunTool({wiz, "--overwrite", dir + "/new.txt", dir + "/m"}, dir + "/new.log", dir);
    EXPECT_EQ(replaced.exit_code, 0) << replaced.output;
    EXPECT_NE(replaced.output.find(dir + "/" + pjt + "\n"), std::string::npos) << replaced.output;
    const std::string project = jx::test::ReadText(dir + "/" + pjt);
    EXPECT_NE(project.find("Processor=0x002F"), std::string::npos) << project;
    EXPECT_NE(project.find("OptionString=-p +FH"), std::string::npos) << project;
    EXPECT_EQ(FilesIn(dir).size(), 8u) << "m.c, m.h, one project file, the two choices files and three logs";
  }
}

// The choices file named as one of the files the project writes, with the project named as a user
// types it in its folder (`jxwwiz --overwrite m.c m`): refused, nothing written, the choices file
// whole (the source replaced it). A project file that stays (no --overwrite) is written by no one:
// the choices file may be that one.
TEST(WizardFiles, TheChoicesFileIsNoneOfTheFilesTheProjectWrites) {
  const struct {
    const char* choices;
    bool overwrite;
    const char* says;  // "" for a project written
  } cases[] = {
      {"m.c", true, "jxwwiz: cannot write m.c: it is a file this wizard run reads; nothing was written\n"},
      {"m.h", true, "jxwwiz: cannot write m.h: it is a file this wizard run reads; nothing was written\n"},
      {"m.pjt", true, "jxwwiz: cannot write m.pjt: it is a file this wizard run reads; nothing was written\n"},
      {"M.PJT", true, "jxwwiz: cannot write M.PJT: it is a file this wizard run reads; nothing was written\n"},
      {"m.pjt", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.choices) + (c.overwrite ? " --overwrite" : ""));
    const std::string dir = jx::test::MakeTempDir("wizard_choices_named");
    std::ofstream(dir + "/" + c.choices) << "device=PIC16F877A\n";
    std::vector<std::string> command{std::string(JX_STAGE_DIR) + "/jxwwiz"};
    if (c.overwrite) command.push_back("--overwrite");
    command.insert(command.end(), {c.choices, "m"});
    const jx::test::ToolRun run = jx::test::RunTool(command, dir + ".log", dir);
    EXPECT_EQ(jx::test::ReadText(dir + "/" + c.choices), "device=PIC16F877A\n");
    if (*c.says) {
      EXPECT_EQ(run.exit_code, 1) << run.output;
      EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
      EXPECT_EQ(FilesIn(dir), std::vector<std::string>{c.choices});
    } else {
      EXPECT_EQ(run.exit_code, 0) << run.output;
      EXPECT_EQ(jx::test::ReadText(dir + "/m.c").rfind("#include \"m.h\"", 0), 0u) << run.output;
      EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"m.c", "m.h", "m.pjt"}));
    }
  }
}

// Without --overwrite a project file already there stays and the source and header are written,
// whatever stands at its name: a project file, a link to one, or a link that leads nowhere yet (it
// wrote nothing at all for that one, "m.pjt is a link and was kept", exit 1). The run names what
// it kept; the link stays a link and makes no file where it leads.
TEST(WizardFiles, AProjectFileLinkIsKeptAsAProjectFileIs) {
  const std::string top = jx::test::MakeTempDir("wizard_kept_link");
  const std::string project = top + "/other.pjt";
  std::ofstream(project) << "[PROJECT]\nTarget=other.hex\n";
  const struct {
    const char* stands;
    std::string link_to;  // empty: a project file of its own
  } cases[] = {{"a project file", ""}, {"a link to a project file", project}, {"a link that leads nowhere", top + "/gone/m.pjt"}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stands);
    const std::string dir = top + "/" + std::to_string(++n), pjt = dir + "/m.pjt";
    fs::create_directories(dir);
    if (c.link_to.empty()) std::ofstream(pjt) << "[PROJECT]\nTarget=m.hex\n";
    else ASSERT_EQ(symlink(c.link_to.c_str(), pjt.c_str()), 0);
    const std::string before = jx::test::ReadText(c.link_to.empty() ? pjt : c.link_to);
    const jx::test::ToolRun run = Jxwwiz(dir, dir + "/m");
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(jx::test::ReadText(dir + "/m.c").rfind("#include \"m.h\"", 0), 0u) << run.output;
    EXPECT_EQ(jx::test::ReadText(dir + "/m.h").rfind("#include <16F877A.h>", 0), 0u) << run.output;
    const bool leads_nowhere = !c.link_to.empty() && !fs::exists(c.link_to);
    const std::string says =
        c.link_to.empty() ? pjt + " exists and was kept (--overwrite replaces it)"
        : leads_nowhere   ? pjt + " is a link to " + c.link_to + ", which does not exist.  Writing " + pjt + " creates " +
                              c.link_to + ".  It was kept (--overwrite writes it)"
                          : pjt + " is a link to " + c.link_to + ".  Writing " + pjt + " replaces " + c.link_to +
                              ".  It was kept (--overwrite writes it)";
    EXPECT_NE(run.output.find("jxwwiz: " + says + "\n"), std::string::npos) << run.output;
    EXPECT_EQ(fs::is_symlink(pjt), !c.link_to.empty());
    EXPECT_EQ(jx::test::ReadText(c.link_to.empty() ? pjt : c.link_to), before);
    EXPECT_FALSE(fs::exists(top + "/gone"));
  }
}

// A folder others may write, with links of the user's own in it: wz.h leads to a file in the
// user's home, wz.pjt to a file in a folder that is not there. (Another user's links are never
// followed: the save refuses them.)
struct PlantedLinks {
  std::string top, shared, secret, nowhere;
  PlantedLinks() : top(jx::test::MakeTempDir("wizard_links")) {
    shared = top + "/shared";
    secret = top + "/home/secret.h";
    nowhere = top + "/gone/wz.pjt";
    fs::create_directories(shared);
    fs::create_directories(top + "/home");
    std::ofstream(secret) << "the user's own file\n";
    chmod(top.c_str(), 0755);
    chmod(shared.c_str(), 0777);
    EXPECT_EQ(symlink(secret.c_str(), (shared + "/wz.h").c_str()), 0);
    EXPECT_EQ(symlink(nowhere.c_str(), (shared + "/wz.pjt").c_str()), 0);
  }
};

// `jxwwiz` meets the links: without --overwrite it names the file a link leads to and
// writes nothing; with it (the user's word) the files go through the links, and the project
// file that can not be written is named and fails the run (it was dropped without a word).
TEST(WizardFiles, PlantedLinksAreNamedByTheFileTheyLeadTo) {
  PlantedLinks links;
  auto run = [&](const std::vector<std::string>& args) { return Jxwwiz(links.shared, links.shared + "/wz", args); };
  const jx::test::ToolRun kept = run({});
  EXPECT_EQ(kept.exit_code, 1) << kept.output;
  EXPECT_NE(kept.output.find("jxwwiz: " + links.shared + "/wz.h is a link to " + links.secret + ".  Writing " +
                             links.shared + "/wz.h replaces " + links.secret + ". (--overwrite writes it)"),
            std::string::npos)
      << kept.output;
  EXPECT_EQ(jx::test::ReadText(links.secret), "the user's own file\n");
  EXPECT_FALSE(fs::exists(links.shared + "/wz.c"));

  const jx::test::ToolRun through = run({"--overwrite"});
  EXPECT_EQ(through.exit_code, 1) << through.output;
  EXPECT_NE(through.output.find("jxwwiz: The project file " + links.shared + "/wz.pjt can not be written: "),
            std::string::npos)
      << through.output;
  EXPECT_NE(through.output.find("; only " + links.shared + "/wz.c and " + links.shared + "/wz.h were written"),
            std::string::npos)
      << through.output;
  EXPECT_EQ(jx::test::ReadText(links.secret).rfind("#include <16F877A.h>", 0), 0u);
  EXPECT_TRUE(fs::is_symlink(links.shared + "/wz.h"));
}

// A device database of no whole blocks lists no part and says what is wrong with it (the
// command-line wizard ended with an uncaught exception).
TEST(WizardModelTest, ADamagedDatabaseIsNamed) {
  const std::string dir = jx::test::MakeTempDir("wizard_damaged");
  std::ofstream(dir + "/devices.dat", std::ios::binary) << std::string(3000, '\0');
  std::vector<std::string> messages;
  WizardModel model({dir + "/", std::string(JX_STAGE_DIR) + "/dorn/", ""},
                    [&](const std::string& m) { messages.push_back(m); });
  model.Create();
  model.StartRun();
  EXPECT_TRUE(model.C("NP_DEVICE").items.empty());
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front(), dir + "/devices.dat is damaged: its size (3000 bytes) is not a whole number of 1024-byte blocks");
  std::string error;
  EXPECT_FALSE(ApplyChoices(model, "device=PIC18F452\n", &error));
}

TEST(WizardModelTest, DeviceVariantsOfThePages) {
  // A 10-bit ADC: the three resolutions.
  Wizard adc("device=PIC16F877A\n");
  EXPECT_EQ(adc.model.C("adcbits").items,
            (std::vector<std::string>{"Units: 0-255", "Units: 0-1023", "Units: 0-65472"}));
  // The default serial and I2C pins.
  EXPECT_EQ(adc.model.C("np_I2C_sda").items[adc.model.C("np_I2C_sda").index], "C4");
  EXPECT_EQ(adc.model.C("np_I2C_scl").items[adc.model.C("np_I2C_scl").index], "C3");
  // A second SPI only where the part's SSP pins have one.
  EXPECT_TRUE(Wizard("device=PIC18F8722\n").model.HasSecondSpi());
  EXPECT_FALSE(Wizard("device=PIC18F452\n").model.HasSecondSpi());
  // A 24-segment LCD module takes the second mode list.
  Wizard lcd("device=PIC16F917\nNP_LCD=1\nlcd_type2=Half Bias\n");
  EXPECT_NE(lcd.model.GenSpi(kPhaseMain).find("   setup_lcd(LCD_HALF_BIAS);\r\n"), std::string::npos);
  Wizard no_lcd("device=PIC16F917\n");
  EXPECT_NE(no_lcd.model.GenSpi(kPhaseMain).find("   setup_lcd(LCD_DISABLED);"), std::string::npos);
}

TEST(WizardModelTest, ComparatorAndReferenceVoltage) {
  // "16F/18F" comparator at mode 2; reference "9D w/OE,A2" at item 17 with the RA2 output.
  Wizard w("device=PIC16F877A\ncomp_mode=2\nvref=17\nvref_a2=1\nccpx=CCP1\nccp1mode=Off\n");
  const std::string text = w.model.GenComparator(kPhaseMain);
  EXPECT_NE(text.find("   setup_comparator(A0_A3_A1_A2);\r\n"), std::string::npos) << text;
  // A later click on the page keeps the chosen voltage.
  EXPECT_NE(text.find("   setup_vref(VREF_HIGH|0|VREF_A2);\r\n"), std::string::npos) << text;
  EXPECT_EQ(w.model.C("c1x").text, "A0");
  EXPECT_EQ(w.model.C("c2z").text, "C2OUT");
  // Type 13 ("91x") entries lack the last comma: the last label stays empty.
  Wizard t13("device=PIC16F917\ncomp_mode=2\n");
  EXPECT_EQ(t13.model.C("c2y").text, "A2");
  EXPECT_EQ(t13.model.C("c2z").text, "");
}

TEST(WizardFuses, GroupsPreselectionAndKeywords) {
  TDeviceRecord rec{};
  rec.SetU8(devrec::kFamily, 1);
  const std::string names = std::string("PROTECT\0NOPROTECT\0LP\0XT\0HS\0RC\0WDT\0NOWDT\0", 41);
  // name index: PROTECT 1, NOPROTECT 2, LP 3, XT 4, HS 5, RC 6, WDT 7, NOWDT 8.
  ASSERT_TRUE(SetFuseSlot(rec, 1, 0x30, 0x00, 1, 1));
  ASSERT_TRUE(SetFuseSlot(rec, 2, 0x30, 0x30, 2, 1));
  for (int k = 0; k < 4; ++k) ASSERT_TRUE(SetFuseSlot(rec, 3 + k, 0x03, static_cast<uint16_t>(k), static_cast<uint16_t>(3 + k), 1));
  ASSERT_TRUE(SetFuseSlot(rec, 7, 0x04, 0x04, 7, 1));
  ASSERT_TRUE(SetFuseSlot(rec, 8, 0x04, 0x00, 8, 1));
  FuseDescriptions descriptions;
  descriptions.Load("PROTECT Code protected\nHS High speed crystal\n");
  FuseFrame frame;
  frame.Build(rec, names, descriptions);
  ASSERT_EQ(frame.Controls().size(), 2u);  // the watchdog's options are left out
  EXPECT_TRUE(frame.Controls()[0].is_check);
  EXPECT_EQ(frame.Controls()[0].captions, std::vector<std::string>{"Code protected"});
  EXPECT_FALSE(frame.Controls()[1].is_check);
  EXPECT_EQ(frame.Controls()[1].captions, (std::vector<std::string>{"LP", "XT", "High speed crystal", "RC"}));
  frame.SetDeviceFuses(rec, names);
  EXPECT_EQ(frame.Controls()[0].value, 0);
  EXPECT_EQ(frame.Controls()[1].value, 3);
  EXPECT_EQ(frame.SelectionText(true), "NOPROTECT, RC");
  EXPECT_EQ(frame.SelectionText(false), "RC");
  EXPECT_TRUE(frame.SelectFuse("HS"));
  EXPECT_TRUE(frame.SelectFuse("PROTECT"));
  EXPECT_EQ(frame.SelectionText(true), "PROTECT, HS");
  EXPECT_FALSE(frame.SelectFuse("WDT"));
}

TEST(WizardFuses, ExtendedInstructionsTakeTheOppositeKeyword) {
  TDeviceRecord rec{};
  rec.SetU8(devrec::kFamily, 3);
  const std::string names = std::string("XINST\0NOXINST\0DEBUG\0", 20);
  ASSERT_TRUE(SetFuseSlot(rec, 1, 0x40, 0x40, 1, 6));
  ASSERT_TRUE(SetFuseSlot(rec, 2, 0x40, 0x00, 2, 6));
  ASSERT_TRUE(SetFuseSlot(rec, 3, 0x40, 0x20, 3, 6));
  FuseFrame frame;
  frame.Build(rec, names, FuseDescriptions());
  ASSERT_EQ(frame.Controls().size(), 1u);
  EXPECT_EQ(frame.Controls()[0].keywords, (std::vector<std::string>{"NOXINST", "XINST", "DEBUG"}));
  // The erased state is XINST, selected through its swapped keyword.
  frame.SetDeviceFuses(rec, names);
  EXPECT_EQ(frame.Controls()[0].value, 0);
  EXPECT_EQ(frame.SelectionText(true), "NOXINST");
}

// A project written from CHOICES, with USER_CODE and an endless loop added at the end of main()
// as a user would, compiled by the staged Tavc; the folder, empty with ERROR on failure.
std::string BuildProject(const std::string& name, const std::string& choices, std::string& error,
                         const std::string& user_code = "", const std::string& user_globals = "") {
  Wizard w(choices);
  if (!w.model.HasDevice()) {
    error = "no device";
    return {};
  }
  w.model.ShowPage(kPageIoPins);
  const std::string dir = jx::test::MakeTempDir("wizard_" + name);
  WizardWriteRequest request;
  request.c_file = dir + "/" + name + ".c";
  request.template_dir = std::string(JX_STAGE_DIR) + "/dorn/";
  auto out = WriteWizardProject(w.model, request, &error);
  if (!out) return {};
  std::string c = jx::test::ReadText(out->c_file);
  c.insert(c.rfind('}'), user_code + "   for (;;)\r\n      ;\r\n");
  c.insert(c.find("void main"), user_globals);
  std::ofstream(out->c_file, std::ios::binary) << c;
  ProcessOptions options;
  options.working_dir = dir;
  options.stdout_file = dir + "/tavc.txt";
  options.stderr_file = "&1";
  options.time_limit = std::chrono::seconds(120);
  const char* family = w.model.Family() == 3 ? "+FH" : w.model.Family() == 1 ? "+FM" : "+FB";
  // Every error and warning goes into the error file: a wizard project compiles without either.
  ProcessResult run = RunProcess({std::string(JX_STAGE_DIR) + "/tavc/tavc", family, "+EA", name + ".c"}, options);
  const std::string errors = jx::test::ReadText(dir + "/" + name + ".err");
  if (!run.started || run.exit_code != 0 || errors.find("Warning") != std::string::npos) {
    error = run.error + jx::test::ReadText(dir + "/tavc.txt") + errors + "\n--- " + name + ".c:\n" + c +
            "\n--- " + name + ".h:\n" + jx::test::ReadText(out->h_file);
    return {};
  }
  return dir;
}

// Projects made with the defaults, and for a few parts with every interrupt the wizard offers
// (each handler as the wizard writes it), compile without an error or a warning.
TEST(WizardProjects, DefaultsAndEveryInterruptCompileWithoutWarnings) {
  std::string error;
  EXPECT_FALSE(BuildProject("wdefault", "functiongenoptions=0\n", error).empty()) << error;
  for (const char* device : {"PIC12F675", "PIC16F877A", "PIC16F917", "PIC18F452", "PIC18F4550"}) {
    SCOPED_TRACE(device);
    Wizard w(std::string("device=") + device + "\n");
    std::string choices = std::string("device=") + device + "\n";
    for (const std::string& name : w.model.InterruptNames()) choices += "interrupt=" + name + "\n";
    ASSERT_GT(w.model.InterruptNames().size(), 2u);
    const std::string dir = BuildProject("wints", choices, error);
    ASSERT_FALSE(dir.empty()) << error;
    EXPECT_EQ(CountOf(jx::test::ReadText(dir + "/wints.c"), "_isr()"), w.model.InterruptNames().size());
  }
}

// The part chosen when the wizard opens: one that an installed compiler takes (PIC16C74, the
// traditional first choice, is not in the device data). The device data's order, read by
// hand: DSPIC30F2010, PIC10F200, ..., PIC12F675 (the first 14-bit part), ..., PIC18F2550 (the
// first PIC18).
TEST(WizardModelTest, TheFirstPartIsOneAnInstalledCompilerTakes) {
  struct Case {
    std::vector<std::string> libraries;  // in the dll folder
    const char* first;
  };
  const Case cases[] = {
      {{"libjxb.so", "libjxm.so", "libjxh.so"}, "PIC10F200"},
      {{"libjxm.so"}, "PIC12F675"},
      {{"libjxh.so", "libjxdsp.so"}, "DSPIC30F2010"},
      {{"libjxh.so"}, "PIC18F2550"},
      {{}, "DSPIC30F2010"},  // nothing installed: the first part
  };
  for (const Case& c : cases) {
    const std::string dll = jx::test::MakeTempDir("wizard_dll") + "/";
    for (const std::string& library : c.libraries) std::ofstream(dll + library) << "";
    WizardFolders folders = StagedFolders();
    folders.dll = dll;
    WizardModel model(folders);
    model.Create();
    const WizardControl& device = model.C("NP_DEVICE");
    ASSERT_GE(device.index, 0);
    EXPECT_EQ(device.items[device.index], c.first) << c.libraries.size();
  }
  // The staged tree's own compilers.
  WizardModel staged(StagedFolders());
  staged.Create();
  EXPECT_EQ(staged.C("NP_DEVICE").items[staged.C("NP_DEVICE").index], "PIC10F200");
}

struct SfrCheck {
  uint32_t address;
  uint8_t mask;
  uint8_t value;
  const char* what;
};

void RunAndCheck(const std::string& dir, const std::string& name, const char* processor, uint64_t cycles,
                 const std::vector<SfrCheck>& checks) {
  jx::test::GpsimRequest request;
  request.processor = processor;
  request.program = dir + "/" + name + ".hex";
  request.max_cycles = cycles;
  for (const SfrCheck& c : checks) request.ram.push_back(c.address);
  const jx::test::GpsimResult run = jx::test::RunGpsim(request);
  ASSERT_TRUE(run.ok) << run.error;
  for (const SfrCheck& c : checks)
    EXPECT_EQ(run.ram.at(c.address) & c.mask, c.value) << c.what << " at 0x" << std::hex << c.address;
}

TEST(WizardProjects, TwelveBitPartCompilesAndRuns) {
  if (!jx::test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  std::string error;
  // The user's code reads timer 0 twice, 200 us (1000 cycles at 20 MHz) apart: about 125
  // counts at 1:8 when OPTION took the instruction clock; none after reset, when it counts the
  // T0CKI pin. (The first read waits 1 ms: gpsim starts this core's timer late.)
  const std::string dir = BuildProject(
      "w509", "device=PIC12F509\nt0_res=3\ndriver=Status LED\nfuse=NOMCLR\nfuse=INTRC\n", error,
      "   delay_ms(1);\r\n   first = get_timer0();\r\n   delay_us(200);\r\n   second = get_timer0();\r\n",
      "int first, second;\r\n");
  ASSERT_FALSE(dir.empty()) << error;
  EXPECT_NE(jx::test::ReadText(dir + "/w509.h").find("#define LED   PIN_B0"), std::string::npos);
  const std::string sym = jx::test::ReadText(dir + "/w509.sym");
  const int first = SymbolAddress(sym, "FIRST"), second = SymbolAddress(sym, "SECOND");
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  jx::test::GpsimRequest request;
  request.processor = "p12f509";
  request.program = dir + "/w509.hex";
  request.max_cycles = 9000;
  request.ram = {static_cast<uint32_t>(first), static_cast<uint32_t>(second), 0x06};
  const jx::test::GpsimResult run = jx::test::RunGpsim(request);
  ASSERT_TRUE(run.ok) << run.error;
  const int counted = (run.ram.at(second) - run.ram.at(first)) & 0xFF;
  EXPECT_GE(counted, 110);
  EXPECT_LE(counted, 150);
  // The driver lit the LED on the pin the wizard gave it.
  EXPECT_EQ(run.ram.at(0x06) & 1, 1);
}

TEST(WizardProjects, FourteenBitPartCompilesAndRuns) {
  if (!jx::test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  std::string error;
  const std::string dir = BuildProject("w887",
                                       "device=PIC16F887\nfuse=HS\nfuse=NOLVP\nnp_rs232x=RS232#1\nnp_rs232_bit=8\nt0_res=3\n"
                                       "t1mode=Internal\nt1_res=3\nt2enabled=1\nt2_res=2\nt2p=249\nt2i=10\n"
                                       "ccpx=CCP1\nccp1mode=PWM\nNP_SPI=1\ninterrupt=TIMER1\ninterrupt=RDA\n",
                                       error);
  ASSERT_FALSE(dir.empty()) << error;
  // Hand-worked: T1CON = TMR1ON | T1CKPS 11; T2CON = TOUTPS 1001 | TMR2ON | T2CKPS 1x; OPTION
  // PS = 010 with T0CS and PSA clear; 9600 baud at 20 MHz is SPBRG 129 (BRGH) or 31.
  RunAndCheck(dir, "w887", "p16f887", 20000,
              {{0x10, 0x33, 0x31, "T1CON"}, {0x12, 0x7F, 0x4E, "T2CON"}, {0x92, 0xFF, 249, "PR2"},
               {0x81, 0x2F, 0x02, "OPTION_REG"}, {0x98, 0x20, 0x20, "TXSTA TXEN"}, {0x18, 0x80, 0x80, "RCSTA SPEN"},
               {0x17, 0x0C, 0x0C, "CCP1CON PWM"}, {0x14, 0x20, 0x20, "SSPCON SSPEN"}});
}

TEST(WizardProjects, ComparatorModeReachesCmcon) {
  if (!jx::test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  // Mode 3 of the "16F/18F" comparator: two independent comparators with their outputs on RA4
  // and RA5, CM = 011, so those two pins become outputs.
  struct Case {
    const char* choices;
    uint8_t cmcon;
    uint8_t tris_a;
  };
  const Case cases[] = {{"comp_mode=3\n", 0x03, 0x0F}, {"comp_mode=6\n", 0x01, 0x2F}, {"comp_mode=8\n", 0x0E, 0x3F}};
  for (const Case& c : cases) {
    std::string error;
    const std::string dir = BuildProject("wcmp", std::string("device=PIC16F877A\nfuse=HS\nfuse=NOLVP\n") + c.choices, error);
    ASSERT_FALSE(dir.empty()) << error;
    RunAndCheck(dir, "wcmp", "p16f877a", 20000, {{0x9C, 0x0F, c.cmcon, "CMCON"}, {0x85, 0x3F, c.tris_a, "TRISA"}});
  }
}

TEST(WizardProjects, Pic18PartCompilesAndRuns) {
  if (!jx::test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  std::string error;
  const std::string dir = BuildProject("w452",
                                       "device=PIC18F452\nnp_rs232x=RS232#1\nnp_rs232_bit=8\nt0_res=3\n"
                                       "t1mode=Internal\nt1_res=3\nt2enabled=1\nt2_res=2\nt2p=249\nt2i=10\n"
                                       "t3_mode=Internal\nt3_res=1\nccpx=CCP1\nccp1mode=PWM\nNP_I2C=1\n"
                                       "interrupt=TIMER1\n",
                                       error);
  ASSERT_FALSE(dir.empty()) << error;
  // T0CON = TMR0ON | T0PS 010 (16 bits, instruction clock, prescaler assigned).
  RunAndCheck(dir, "w452", "p18f452", 20000,
              {{0xFD5, 0xFF, 0x82, "T0CON"}, {0xFCD, 0x33, 0x31, "T1CON"}, {0xFCA, 0x7F, 0x4E, "T2CON"},
               {0xFCB, 0xFF, 249, "PR2"}, {0xFAC, 0x20, 0x20, "TXSTA TXEN"}, {0xFAB, 0x80, 0x80, "RCSTA SPEN"},
               {0xFBD, 0x0C, 0x0C, "CCP1CON PWM"}});
}

TEST(WizardProjects, NamedPeriodsTripPointsAndReferencePinsExistOnEachPart) {
  if (!jx::test::GpsimAvailable()) JX_MISSING_TOOL() << "no gpsim";
  // The watchdog period, the reference voltage with its pins and the trip point the wizard
  // writes are constants of the part's header also where the registers differ from the classic
  // parts': WDTCON (16F887, 16F917), the three-bit LVD level (16F917), LVD and HLVD (18F452,
  // 18F4520), the RF5 output and source select of the reference (18F8722). gpsim has no 18F8722
  // and its 16F887 watchdog fires at once, so those two are only compiled.
  const std::string choices = "nowdt=0\nwdt_reset=3\nvref=5\nvref_a2=1\nvref_a3=1\nlvd_enabled=1\nlvd_volt=2\n"
                              "hlvd_enabled=1\nhlvd_volt=2\nhlvd_trp=0\n";
  struct Case {
    const char* device;
    const char* processor;  // empty: compile only
    std::vector<SfrCheck> checks;
  };
  // Hand-worked: WDT_144MS is WDTPS 0111 (1:4096 of 31 kHz); LVD_42 is LVDEN with level 6 of the
  // 16F917's table (4.5, 4.2, 4.0 V at 7 to 5) and level 13 of the PIC18 one (15 the LVDIN pin,
  // 14 4.5 V); LVD_TRIGGER_ABOVE is VDIRMAG; reference item 5 is the low range, level 4, with
  // CVREN, CVRR and CVROE.
  const Case cases[] = {
      {"PIC16F887", "", {}},
      {"PIC16F917", "p16f917", {{0x105, 0x1F, 0x0E, "WDTCON"}, {0x109, 0x17, 0x16, "LVDCON"}}},
      {"PIC18F452", "p18f452", {{0xFD2, 0x1F, 0x1D, "LVDCON"}}},
      {"PIC18F4520", "p18f4520", {{0xFD2, 0x9F, 0x9D, "HLVDCON"}, {0xFB5, 0xFF, 0xE4, "CVRCON"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    std::string error;
    const std::string dir = BuildProject("wnames", std::string("device=") + c.device + "\n" + choices, error);
    ASSERT_FALSE(dir.empty()) << error;
    if (*c.processor != '\0') RunAndCheck(dir, "wnames", c.processor, 2000, c.checks);
  }
  // The 18F8722's reference: VREF_F5 is CVROE, VREF_COMP CVRSS.
  std::string error;
  const std::string dir = BuildProject("wf5", "device=PIC18F8722\n" + choices, error);
  ASSERT_FALSE(dir.empty()) << error;
  const std::string h = jx::test::ReadText(std::string(JX_STAGE_DIR) + "/devices/18f8722.h");
  EXPECT_NE(h.find("#define VREF_F5                 0x40\n"), std::string::npos);
  EXPECT_NE(h.find("#define VREF_COMP               0x10\n"), std::string::npos);
  EXPECT_NE(jx::test::ReadText(dir + "/wf5.c").find("setup_vref(VREF_LOW|4|VREF_F5|VREF_COMP);"), std::string::npos);
}

}  // namespace
}  // namespace jx::jxw
