// Fixed tables of the project wizard: the comparator wiring diagrams and mode names of each
// comparator type, the second-SPI pin entries, the LCD segment boxes and the header files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace jx::jxw {

inline constexpr std::string_view kSspPinsTable =
    "None|C3,C4,C5,A5|B4,B1,B2,B5|B2,B4,B5,B1|C6,C7,C4,A5|C6/D0,C7/D1|C3,C4,C5,F7|B1,B0,C7,A5|"
    "C5/D3,C4/D2,C7/D1,C6,SSP_RC/SSP_RD|C3/D6,C4/D5,C5/D4,F7/D7|B6,B4,C7,C6|";

// Ten diagram entries ("in+,in-,out,in+,in-,out,") of comparator type TYPE; empty for a type
// without a diagram.
const std::vector<std::string>& ComparatorDiagrams(int type);
// Ten mode names of comparator type TYPE; empty for a type without names.
const std::vector<std::string>& ComparatorModeNames(int type);

const std::vector<std::string>& LcdSegmentCaptions();
const std::vector<std::string>& LcdSegmentKeywords();
// The header files offered on the Header Files page, in the order they are written.
const std::vector<std::string>& HeaderFileNames();

}  // namespace jx::jxw
