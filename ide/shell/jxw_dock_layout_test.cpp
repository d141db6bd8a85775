// The docking rules without a toolkit: the drop side by fifths, host numbers and captions, the
// panels' opening size, and the layout keys with their encodings.
#include <gtest/gtest.h>

#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"
#include "ide/shell/jxw_dock_layout.h"

namespace jx::ide {
namespace {

// In the 100 by 100 area a fifth is 20, so the left band is x 0 to 19 and the right band starts at
// 80. The x bands win over the y bands: (0,0) is left and (99,99) is right, though both also lie
// in the top or bottom fifth. Top and bottom are reached only from x 20 to 79. Coordinates run
// from 0, so -1 and 100 are outside and give no side and an empty preview.
TEST(DockLayout, TheDropSideFollowsTheFifthsOfTheArea) {
  struct Case {
    int x, y;
    DockSide side;
    DockRect preview;
  };
  const Case cases[] = {
      {19, 50, DockSide::kLeft, {0, 0, 50, 100}},     {20, 10, DockSide::kTop, {0, 0, 100, 50}},
      {80, 50, DockSide::kRight, {50, 0, 100, 100}},  {50, 80, DockSide::kBottom, {0, 50, 100, 100}},
      {50, 50, DockSide::kCentre, {20, 20, 80, 80}},  {0, 0, DockSide::kLeft, {0, 0, 50, 100}},
      {79, 19, DockSide::kTop, {0, 0, 100, 50}},      {99, 99, DockSide::kRight, {50, 0, 100, 100}},
      {100, 50, DockSide::kNone, {}},                 {-1, 50, DockSide::kNone, {}},
  };
  for (const Case& c : cases) {
    DockDrop d = DockSideAt(100, 100, c.x, c.y);
    EXPECT_EQ(d.side, c.side) << c.x << "," << c.y;
    EXPECT_EQ(d.preview, c.preview) << c.x << "," << c.y;
  }
  // 4 * (W div 5), not (4 * W) div 5: in a 104-wide area x = 80 is already the right fifth.
  EXPECT_EQ(DockSideAt(104, 100, 80, 50).side, DockSide::kRight);
  // Multiplying first would give 416 div 5 = 83, and x = 80 would still count as centre. Dividing
  // first gives 4 * 20 = 80, so 79 is the last centre column.
  EXPECT_EQ(DockSideAt(104, 100, 79, 50).side, DockSide::kCentre);
}

// Reserving 7 makes the next number 8. Reserving 3 afterwards must not move the counter back, or a
// number already given out would come up again.
TEST(DockLayout, HostNumbersOnlyGrow) {
  HostCounter c;
  EXPECT_EQ(c.Next(), 2);  // the first host of a run
  c.Reserve(7);
  EXPECT_EQ(c.Next(), 8);
  c.Reserve(3);
  EXPECT_EQ(c.Next(), 9);
}

TEST(DockLayout, HostCaptionsJoinTheVisibleWindows) {
  // Only the addresses of these variables matter: they tell the clients apart, and their values
  // play no part.
  int ram = 0, rom = 0, log = 0;
  std::vector<DockClientCaption> clients = {{"RAM", true, &ram}, {"ROM", true, &rom}, {"Log", false, &log}};
  EXPECT_EQ(JoinHostCaption(clients), "RAM, ROM");
  // The second argument leaves out one client by its pointer, and the separator goes with it. The
  // hidden "Log" is missing from both captions.
  EXPECT_EQ(JoinHostCaption(clients, &ram), "ROM");
  EXPECT_EQ(JoinHostCaption({}), "");
}

// A recorded size of 0 means none is recorded, and the panel gets a quarter of the area: of the
// width for the left and right panels, of the height for the bottom one. A recorded size is taken
// as it is.
TEST(DockLayout, APanelOpensWithItsRecordedSizeOrAQuarter) {
  EXPECT_EQ(PanelOpenSize(DockPanel::kLeft, 0, 1000, 800), 250);
  // 1002 / 4 is 250.5; the fraction is dropped.
  EXPECT_EQ(PanelOpenSize(DockPanel::kRight, 0, 1002, 800), 250);
  EXPECT_EQ(PanelOpenSize(DockPanel::kBottom, 0, 1000, 800), 200);
  EXPECT_EQ(PanelOpenSize(DockPanel::kBottom, 123, 1000, 800), 123);
  EXPECT_EQ(PanelOfTag(1), DockPanel::kBottom);
  // A tag that belongs to no panel gives an empty optional, on either side of the valid range.
  EXPECT_FALSE(PanelOfTag(3));
  EXPECT_FALSE(PanelOfTag(-1));
}

TEST(DockLayout, CaptionStripsBlendRoundedToNearest) {
  EXPECT_EQ(CaptionStripColour(0x000000, 0xFFFFFF, 1, 2), 0x808080u);  // 127.5 rounds up
  EXPECT_EQ(CaptionStripColour(0x102030, 0x102030, 5, 9), 0x102030u);
  // Each channel is blended by itself. One third of the way, red falls from 255 to 170 (AA) and
  // blue rises from 0 to 85 (55).
  EXPECT_EQ(CaptionStripColour(0xFF0000, 0x0000FF, 1, 3), 0xAA0055u);
  EXPECT_EQ(CaptionStripColour(0x123456, 0xABCDEF, 0, 10), 0x123456u);
  EXPECT_EQ(CaptionStripColour(0x123456, 0xABCDEF, 10, 10), 0xABCDEFu);
}

// The keys of each kind of place, in their order; checked by hand against the layout the IDE
// documents.
TEST(DockLayout, FormRecordsWriteTheirKeysInOrder) {
  std::string path = test::MakeTempDir("docklayout") + "/jxw.ini";
  IniFile ini(path);
  // A floating record writes neither a host tag nor the host's own rectangle, only its window's
  // size, place and visibility.
  FormDockRecord floating;
  floating.docked = false;
  floating.host = "0";
  floating.left = 10;
  floating.top = 20;
  floating.width = 300;
  floating.height = 150;
  floating.visible = true;
  ASSERT_TRUE(SaveFormDockRecord(ini, "OutputForm", floating));
  // The host's numbers 1 to 4 and the window's 5 to 8 all differ, so two swapped keys would show
  // in the expected text. Docked is left unset and is written as 1, its default.
  FormDockRecord tab;
  tab.host = "TPageControl";
  tab.host_tag = 3;
  tab.tab_host_tag = 1;
  tab.host_left = 1;
  tab.host_top = 2;
  tab.host_width = 3;
  tab.host_height = 4;
  tab.host_visible = true;
  tab.left = 5;
  tab.top = 6;
  tab.width = 7;
  tab.height = 8;
  tab.visible = false;
  ASSERT_TRUE(SaveFormDockRecord(ini, "RAM", tab));
  // Size and place stay unset here, so the expected text also pins their default of 200.
  // Orientation is written for this record and not for the other two.
  FormDockRecord panel;
  panel.host = "TPanel";
  panel.host_tag = 2;
  panel.orientation = 2;
  ASSERT_TRUE(SaveFormDockRecord(ini, "fjxwdebug", panel));
  // The whole file is compared byte by byte, which fixes the order of the keys as well as their
  // values.
  EXPECT_EQ(*ReadFileBytes(path),
            "[OutputForm]\nDocked=0\nDock Host=0\nHeight=150\nWidth=300\nTop=20\nLeft=10\nVisible=1\n"
            "[RAM]\nDocked=1\nDock Host=TPageControl\nDock Host Tag=3\nDock Tab Host Tag=1\nDock Host Height=4\n"
            "Dock Host Width=3\nDock Host Top=2\nDock Host Left=1\nDock Host Visible=1\nHeight=8\nWidth=7\nTop=6\n"
            "Left=5\nVisible=0\n"
            "[fjxwdebug]\nDocked=1\nDock Host=TPanel\nDock Host Tag=2\nHeight=200\nWidth=200\nTop=200\nLeft=200\n"
            "Visible=1\nOrientation=2\n");

  // A new IniFile reads the path again, so the values come from the disk and not from the object
  // that wrote them.
  std::optional<FormDockRecord> back = LoadFormDockRecord(IniFile(path), "RAM");
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->docked);
  EXPECT_EQ(back->host, "TPageControl");
  EXPECT_EQ(back->host_tag, 3);
  EXPECT_EQ(back->tab_host_tag, 1);
  EXPECT_EQ(back->host_height, 4);
  EXPECT_TRUE(back->host_visible);
  EXPECT_EQ(back->left, 5);
  EXPECT_FALSE(back->visible);
  std::optional<FormDockRecord> out = LoadFormDockRecord(IniFile(path), "OutputForm");
  ASSERT_TRUE(out);
  EXPECT_FALSE(out->docked);
  EXPECT_EQ(out->width, 300);
  EXPECT_FALSE(LoadFormDockRecord(IniFile(path), "Watches"));
}

TEST(DockLayout, MissingOrDamagedValuesReadAsTheirDefaults) {
  std::string path = test::MakeTempDir("docklayout") + "/jxw.ini";
  // A number must be decimal to its end and fit: "12abc" does not read as 12, and 99999999999 is
  // too large for an int, so both fall back to 200. Each key falls back alone, which is why
  // Visible=0 still counts beside the damaged ones.
  ASSERT_TRUE(WriteFileAtomic(path, "[OutputForm]\nDocked=maybe\nTop=12abc\nLeft=99999999999\nDock Host=TPanel\n"
                                    "Dock Host Tag=x\nVisible=0\n"));
  std::optional<FormDockRecord> r = LoadFormDockRecord(IniFile(path), "OutputForm");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->docked);
  EXPECT_EQ(r->top, 200);
  EXPECT_EQ(r->left, 200);
  EXPECT_EQ(r->width, 200);
  EXPECT_EQ(r->host_tag, 1);
  EXPECT_FALSE(r->visible);
  EXPECT_EQ(r->tab_host_tag, -1);
  EXPECT_FALSE(r->host_visible);
}

TEST(DockLayout, PanelDataIsUpperCaseHexAndBadTextLoadsNothing) {
  EXPECT_EQ(DockStreamToHex({0x00, 0xAB, 0x7F, 0x10}), "00AB7F10");
  EXPECT_EQ(HexToDockStream("00ab7F1"), (std::vector<uint8_t>{0x00, 0xAB, 0x7F}));  // odd digit ignored
  // One bad digit discards everything, including the good byte 00 before it.
  EXPECT_TRUE(HexToDockStream("00G1").empty());
  EXPECT_TRUE(HexToDockStream("").empty());

  std::string path = test::MakeTempDir("docklayout") + "/jxw.ini";
  IniFile ini(path);
  PanelRecord r;
  r.width = 250;
  r.height = 600;
  r.data.assign(3000, 0x5A);  // longer than any fixed read buffer
  ASSERT_TRUE(SavePanelRecord(ini, "Dock Sites", "Left", r));
  PanelRecord back = LoadPanelRecord(IniFile(path), "Dock Sites", "Left");
  EXPECT_EQ(back.width, 250);
  EXPECT_EQ(back.height, 600);
  EXPECT_EQ(back.data, r.data);
  // Damaged data costs only the data: the height stored beside it still loads, and the width,
  // which has no key, reads as 200.
  ASSERT_TRUE(ini.WriteString("Dock Sites", "Bottom Data", "12Z4"));
  ASSERT_TRUE(ini.WriteString("Dock Sites", "Bottom Height", "140"));
  PanelRecord bottom = LoadPanelRecord(IniFile(path), "Dock Sites", "Bottom");
  EXPECT_TRUE(bottom.data.empty());
  EXPECT_EQ(bottom.height, 140);
  EXPECT_EQ(bottom.width, 200);
}

}  // namespace
}  // namespace jx::ide
