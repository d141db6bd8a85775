// The data-sheet finder on a fixture folder and the staged device data: the project's part
// preselected, the other PDFs listed, the folder stored only when changed, and the file each
// View opens (or the "Not Found: " question while it is missing).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "common/ini/jx_ini.h"
#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "ide/shell/jxw_scripted_ui.h"
#include "ide/tools/datasheet/jxw_pdf.h"

namespace jx::jxw {
namespace {

namespace fs = std::filesystem;

class DataSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = jx::test::MakeTempDir("datasheet");
    sheets_ = dir_ + "/Data Sheets/";
    fs::create_directories(sheets_ + "folder.pdf");
    for (const char* f : {"39564C.pdf", "30487.pdf", "errata.PDF", "app note.pdf", "notes.txt"})
      std::ofstream(sheets_ + f) << "%PDF-1.4\n";
    places_ = {dir_ + "/jxw.ini", dir_ + "/", std::string(JX_STAGE_DIR) + "/utils/devices.dat", false};
  }
  std::string Project(const std::string& processor) {
    const std::string file = dir_ + "/blink.pjt";
    std::ofstream(file) << "[PROJECT]\nProcessor=" << processor << "\n";
    return file;
  }
  std::string dir_, sheets_;
  DataSheetPlaces places_;
};

TEST_F(DataSheetTest, PreselectsTheProjectsPartAndListsTheOtherPdfs) {
  DataSheetFinder f(places_);
  f.Start(Project(std::to_string(0x452F)));
  ASSERT_GE(f.device, 0);
  EXPECT_EQ(f.devices[static_cast<size_t>(f.device)], "PIC18F452");
  EXPECT_EQ(f.path, sheets_) << "the default folder is the base folder's Data Sheets";
  EXPECT_EQ(f.others, (std::vector<std::string>{"app note", "errata"})) << "digit names and other files are left out";
  EXPECT_EQ(f.other, 0);
  EXPECT_EQ(f.note, "");
  EXPECT_EQ(std::find(f.devices.begin(), f.devices.end(), "SX28AC"), f.devices.end());

  // Without a project file the default processor id is looked for; no part has it.
  DataSheetFinder none(places_);
  none.Start(dir_ + "/missing.pjt");
  EXPECT_EQ(none.device, -1);
  places_.offer_sx = true;
  DataSheetFinder sx(places_);
  sx.Start("");
  EXPECT_NE(std::find(sx.devices.begin(), sx.devices.end(), "SX28AC"), sx.devices.end());
}

TEST_F(DataSheetTest, FolderEditsRefreshTheListAndAreStoredOnView) {
  DataSheetFinder f(places_);
  f.Start("");
  const std::string other = dir_ + "/other";
  fs::create_directories(other);
  f.path = other;
  f.FillOtherPdfList();
  EXPECT_EQ(f.path, other + "/");
  EXPECT_TRUE(f.others.empty());
  EXPECT_EQ(f.other, -1);
  EXPECT_EQ(f.note, "The folder " + other + "/ holds no PDF files");
  f.path = dir_ + "/nowhere";
  f.FillOtherPdfList();
  EXPECT_EQ(f.note, "The folder " + dir_ + "/nowhere/ does not exist");

  // View with the folder unchanged writes nothing; a changed folder is stored.
  f.path = sheets_;
  ASSERT_TRUE(f.SaveFolder());
  EXPECT_FALSE(fs::exists(dir_ + "/jxw.ini"));
  f.path = other + "/";
  ASSERT_TRUE(f.SaveFolder());
  EXPECT_EQ(IniFile(dir_ + "/jxw.ini").ReadString("datasheets", "directory", ""), other + "/");
  DataSheetFinder again(places_);
  again.Start("");
  EXPECT_EQ(again.path, other + "/");
}

TEST_F(DataSheetTest, ViewOpensTheSheetOrAsksWhileItIsMissing) {
  ide::ScriptedUi ui;
  std::vector<std::string> opened;
  auto open = [&](const std::string& file) { return opened.push_back(file), true; };
  const std::string project = Project(std::to_string(0x452F));
  ShowDataSheet(ui, places_, project, [](DataSheetFinder&) { return kViewDeviceSheet; }, open);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], sheets_ + "39564C.pdf") << "the record's name is matched in any letter case";
  EXPECT_TRUE(ui.asked.empty());

  ShowDataSheet(ui, places_, project,
                [](DataSheetFinder& f) {
                  f.other = 1;
                  return kViewOtherPdf;
                },
                open);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1], sheets_ + "errata.PDF");

  // The PIC16F877A's sheet is not there: the warning offers Cancel and Retry; Retry looks again
  // (and asks again while the file is missing), Cancel gives up.
  ui.box_answers = {ide::BoxAnswer::kRetry, ide::BoxAnswer::kCancel};
  ShowDataSheet(ui, places_, Project(std::to_string(0x877A)), [](DataSheetFinder&) { return kViewDeviceSheet; }, open);
  EXPECT_EQ(opened.size(), 2u);
  ASSERT_EQ(ui.asked.size(), 2u);
  EXPECT_EQ(ui.asked[0].text, "Not Found: " + sheets_ + "39582b.pdf");
  EXPECT_EQ(ui.asked[0].style, ide::BoxStyle::kRetryCancel);
  EXPECT_EQ(ui.asked[1].style, ide::BoxStyle::kRetryCancel);
  // A sheet that appears while the warning shows is opened after Retry.
  struct Appearing final : ide::ScriptedUi {
    std::string file;
    ide::BoxAnswer Ask(const ide::MessageRequest& request) override {
      std::ofstream(file) << "%PDF\n";
      return ide::ScriptedUi::Ask(request);
    }
  } appearing;
  appearing.file = sheets_ + "39582b.pdf";
  appearing.box_answers = {ide::BoxAnswer::kRetry};
  ShowDataSheet(appearing, places_, Project(std::to_string(0x877A)), [](DataSheetFinder&) { return kViewDeviceSheet; },
                open);
  ASSERT_EQ(appearing.asked.size(), 1u);
  ASSERT_EQ(opened.size(), 3u);
  EXPECT_EQ(opened[2], sheets_ + "39582b.pdf");
  std::filesystem::remove(sheets_ + "39582b.pdf");
  ShowDataSheet(ui, places_, project, [](DataSheetFinder&) { return 2; }, open);
  EXPECT_EQ(opened.size(), 3u) << "another result opens nothing";
}

}  // namespace
}  // namespace jx::jxw
