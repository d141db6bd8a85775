/*
 * Checks LayOutVerification on small literal texts: no input, a list past its row limit, a text
 * that passes through the sections, and one cut off inside a configuration group. Both CRLF and
 * bare LF line ends occur.
 */
#include "common/verification/jx_verification_view.h"

#include <gtest/gtest.h>

namespace jx {
namespace {

TEST(VerificationView, AnEmptyTextShowsNothing) {
  const VerificationView view = LayOutVerification("");
  EXPECT_FALSE(view.ProgramVisible() || view.DataVisible() || view.ConfigurationVisible());
  EXPECT_EQ(view.ActiveTab(), VerificationTab::kConfiguration);
}

// Addresses run from 1000 to 1249. Indices 0 to 198 hold the first 199 lines, so the last real
// address is 1000 + 198 = 1198, and index 199 is the marker.
TEST(VerificationView, TwoHundredFiftyProgramLinesShow199RowsAndTheMarker) {
  std::string text;
  for (int i = 0; i < 250; ++i) text += std::to_string(1000 + i) + "\tFF\t00\t\r\n";
  const VerificationView view = LayOutVerification(text);
  ASSERT_EQ(view.program.size(), 200u);
  EXPECT_EQ(view.program[198].address, "1198");
  EXPECT_EQ(view.program[199].address, "****");
  EXPECT_EQ(view.program[199].expected, "****");
  EXPECT_EQ(view.program[199].note, "Additional verification errors not shown");
  EXPECT_FALSE(view.DataVisible());
  EXPECT_FALSE(view.ConfigurationVisible());
  EXPECT_EQ(view.ActiveTab(), VerificationTab::kProgram);
}

TEST(VerificationView, SectionsAndFuseGroups) {
  // The leading empty line ends the program section before it has a row, so the first two results
  // land in the data list.
  const VerificationView view = LayOutVerification(
      "\r\n0010\tFF\t01\t\r\n0011\r\n\r\n"
      "300000\t22\t21\t\r\n300001\t0F\t0E\t\r\nHS\tOSCSEN\tPUT\r\nHS\tNOOSCSEN\tPUT\tBOR\r\n");
  EXPECT_FALSE(view.ProgramVisible());
  ASSERT_EQ(view.data.size(), 2u);
  EXPECT_EQ(view.data[0].actual, "FF");
  // A missing field reads as empty.
  EXPECT_EQ(view.data[1].address, "0011");
  EXPECT_EQ(view.data[1].actual, "");
  EXPECT_EQ(view.ActiveTab(), VerificationTab::kData);
  EXPECT_EQ(view.actual_hex, "22 0F ");
  EXPECT_EQ(view.expected_hex, "21 0E ");
  ASSERT_EQ(view.fuses.size(), 4u);
  EXPECT_FALSE(view.fuses[0].Differs());
  EXPECT_TRUE(view.fuses[1].Differs());
  EXPECT_EQ(view.fuses[3].actual, "");
  EXPECT_EQ(view.fuses[3].expected, "BOR");
  EXPECT_TRUE(view.fuses[3].Differs());
}

TEST(VerificationView, AShortConfigurationGroupReadsItsMissingLinesAsEmpty) {
  const VerificationView view = LayOutVerification("\n\n300000\t22\t21\n");
  // The first word gives "22" and a space, the missing second word gives nothing and a space:
  // hence two spaces at the end.
  EXPECT_EQ(view.actual_hex, "22  ");
  EXPECT_TRUE(view.fuses.empty());
  EXPECT_NE(VerificationAsText(view).find("Actual Data (Hex) 22"), std::string::npos);
}

}  // namespace
}  // namespace jx
