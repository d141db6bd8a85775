// The help pages as staged, against the compiler and the IDE: every built-in function any part
// of the device database gets (with every #USE library) has its page, every message number of the
// error table has its page where the IDE's message help looks, every link of every page leads to
// a page (and a place on it) that exists, and every topic the IDE's Help menu and keyword help
// open is there.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "common/paths/jx_paths.h"
#include "compiler/builtins/registry/jx_device_builtins.h"
#include "compiler/builtins/testing/jx_use_library_fixture.h"
#include "common/errors/jx_error_table.h"
#include "devicedb/jx_devdb.h"
#include "ide/help/jxw_help_source.h"
#include "ide/shell/jxw_help.h"
#include "ide/shell/jxw_keyword_help.h"
#include "ide/shell/jxw_scripted_ui.h"
#include "ide/shell/jxw_test_views.h"

namespace jx::ide {
namespace {

namespace fs = std::filesystem;

std::string HelpFolder() { return std::string(JX_STAGE_DIR) + "/dorn/tavc/"; }

std::set<std::string> StagedPages() {
  std::set<std::string> pages;
  for (const auto& e : fs::recursive_directory_iterator(HelpFolder()))
    if (e.is_regular_file()) pages.insert(fs::relative(e.path(), HelpFolder()).generic_string());
  return pages;
}

// The names the built-in table holds after a part is chosen and the libraries are added.
class RegisteredBuiltins : public builtins::test::UseLibraryTest {
 protected:
  void TestBody() override {}

  std::set<std::string> Names() {
    std::set<std::string> names;
    for (uint16_t i = 0; i < table_.Count(); ++i) names.insert(ToLowerAscii(table_.Entry(i).text));
    return names;
  }

 public:
  // Every part of the staged database with the compiler of its core family.
  std::set<std::string> OfEveryPart(std::vector<std::string>& parts) {
    std::vector<std::pair<std::string, uint8_t>> records;
    DeviceDb db(builtins::test::StagedDevices());
    db.ForEachDevice(
        [&](const TDeviceRecord& r) {
          if (r.IsDeviceName()) records.emplace_back(r.Name(), r.Family());
          return true;
        },
        0xFF);
    std::set<std::string> names;
    for (const auto& [part, family] : records) {
      for (const CoreTraits* traits : {&JxhTraits(), &JxmTraits(), &JxbTraits()}) {
        if (family != traits->build_family) continue;
        Start(part, *traits);
        names.merge(Names());
        parts.push_back(part);
      }
    }
    return names;
  }

  // The #USE libraries on a part that has a UART, an SSP unit and timers.
  std::set<std::string> OfTheLibraries() {
    constexpr uint32_t kC = 0xF82 * 8;
    Start("PIC18F452");
    EXPECT_EQ(Use("DELAY(CLOCK=20000000)"), "ok");
    EXPECT_EQ(Use("RS232(BAUD=9600,XMIT=" + std::to_string(kC + 6) + ",RCV=" + std::to_string(kC + 7) + ")"), "ok");
    EXPECT_EQ(Use("I2C(MASTER,SCL=" + std::to_string(kC + 3) + ",SDA=" + std::to_string(kC + 4) + ")"), "ok");
    EXPECT_EQ(Use("RTOS(TIMER=0)"), "ok");
    return Names();
  }
};

TEST(HelpPages, EveryBuiltInFunctionOfEveryPartHasAPage) {
  std::set<std::string> pages = StagedPages();
  RegisteredBuiltins registered;
  std::vector<std::string> parts;
  std::set<std::string> names = registered.OfEveryPart(parts);
  names.merge(registered.OfTheLibraries());
  // The database's parts of all three cores were looked at, and their functions are many.
  EXPECT_GE(parts.size(), 15u);
  EXPECT_GT(names.size(), 150u);
  for (const char* sample : {"output_high", "output_j", "setup_timer_3", "set_pwm5_duty", "delay_ms", "putchar",
                             "set_uart_speed", "i2c_write", "rtos_run", "spi_read2", "lcd_symbol"})
    EXPECT_TRUE(names.count(sample)) << sample;
  for (const std::string& name : names) EXPECT_TRUE(pages.count(name + ".html")) << "no help page for " << name;
}

TEST(HelpPages, EveryMessageNumberHasThePageTheIdeOpens) {
  std::set<std::string> pages = StagedPages();
  int numbers = 0;
  for (const fe::ErrorTableEntry& row : fe::ErrorTable()) {
    if (row.number == 0) continue;
    ++numbers;
    auto [page, list] = HelpService::MessagePage(row.number + 1000);
    EXPECT_TRUE(pages.count(page)) << "no help page for message " << row.number;
    EXPECT_TRUE(pages.count(list));
    // The page carries the message's own text.
    std::string text = ReadFileBytes(HelpFolder() + page).value_or("");
    std::string first(row.text.substr(0, row.text.find('%')));
    while (!first.empty() && first.back() == ' ') first.pop_back();
    EXPECT_NE(text.find(help::Escape(first)), std::string::npos) << page;
  }
  EXPECT_GT(numbers, 150);
}

TEST(HelpPages, EveryLinkLeadsToAPageAndAPlaceThatExist) {
  std::set<std::string> pages = StagedPages();
  ASSERT_GT(pages.size(), 400u);
  const std::regex link(R"((?:href|src)="([^"]*)\"|url=([^"]*)\")");
  const std::regex anchor(R"(id="([^"]*)\")");
  std::map<std::string, std::set<std::string>> ids;
  for (const std::string& page : pages) {
    std::string text = ReadFileBytes(HelpFolder() + page).value_or("");
    for (std::sregex_iterator it(text.begin(), text.end(), anchor), end; it != end; ++it) ids[page].insert((*it)[1]);
  }
  int links = 0;
  for (const std::string& page : pages) {
    if (!page.ends_with(".html")) continue;
    std::string text = ReadFileBytes(HelpFolder() + page).value_or("");
    // The pages are plain ASCII: the IDE's text is 8-bit and the pages say so.
    for (char c : text) ASSERT_LT(static_cast<unsigned char>(c), 128u) << page;
    EXPECT_NE(text.find("<title>"), std::string::npos) << page;
    for (std::sregex_iterator it(text.begin(), text.end(), link), end; it != end; ++it) {
      std::string target = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
      ++links;
      ASSERT_EQ(target.find(':'), std::string::npos) << page << " links outside the help: " << target;
      std::string fragment;
      if (size_t hash = target.find('#'); hash != std::string::npos) {
        fragment = target.substr(hash + 1);
        target = target.substr(0, hash);
      }
      std::string resolved =
          (fs::path(page).parent_path() / target).lexically_normal().generic_string();
      EXPECT_TRUE(pages.count(resolved)) << page << " links to " << target;
      if (!fragment.empty()) {
        EXPECT_TRUE(ids[resolved].count(fragment)) << page << " links to " << target << "#" << fragment;
      }
    }
  }
  EXPECT_GT(links, 2000);
}

TEST(HelpPages, TheIdeOpensEveryTopicItNames) {
  ScriptedUi ui;
  fakes::RecordingOpener opener;
  HelpService help(std::string(JX_STAGE_DIR) + "/dorn/", ui, opener);
  help.ShowHelpContents();
  help.ShowHelpIndex();
  std::vector<std::string> expected = {HelpFolder() + "contents.html", HelpFolder() + "index.html"};
  for (const char* topic : {"Editor", "PreProcessor", "BuiltInFunctions", "DataDefinition", "Operators", "Statements",
                            "Invoking_the_Command_Line_Compiler"}) {
    help.ShowHelpTopic(topic);
    expected.push_back(HelpFolder() + topic + ".html");
  }
  // Keyword help: the word at the caret finds its page.
  struct Word {
    const char* line;
    int column;
    const char* page;
  } words[] = {
      {"   output_high(PIN_B0);", 6, "output_high.html"},
      {"   OUTPUT_LOW(PIN_B0);", 6, "output_low.html"},
      {"#use delay(clock=20000000)", 2, "_use_delay.html"},
      {"#use rs232(baud=9600)", 3, "_use_rs232.html"},
      {"#int_timer0", 3, "_int_timer0.html"},
      {"#INT_RDA", 3, "_int_rda.html"},
      {"#device PIC18F452", 3, "_device.html"},
      {"#fuses HS,NOWDT", 3, "_fuses.html"},
      {"   while (TRUE) {", 6, "while.html"},
      {"int16 count;", 2, "int16.html"},
      {"   count = 0;", 6, "index.html"},
  };
  for (const Word& w : words) {
    help.ShowHelpTopic(KeywordTopic(IdentifierAtColumn(w.line, w.column)));
    expected.push_back(HelpFolder() + w.page);
  }
  EXPECT_EQ(opener.opened, expected);
  for (const auto& a : ui.asked) ADD_FAILURE() << a.text;
}

}  // namespace
}  // namespace jx::ide
