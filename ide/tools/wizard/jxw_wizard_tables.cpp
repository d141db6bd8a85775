/*
 * Holds the fixed texts behind the wizard's comparator, LCD and header-file choices. The
 * comparator data sits in two maps with the same type keys, one for wiring diagrams and one for
 * mode names. Both are indexed by the mode, 0 to 9, so entry N of a type's diagrams belongs to
 * entry N of its names. Each table is a function-local static, built on the first call and handed
 * out by const reference, so callers share one copy that lives until the program ends. Some types
 * are copied or derived from others while a map is built, which makes the order of those
 * assignments matter.
 */
#include "ide/tools/wizard/jxw_wizard_tables.h"

#include <map>

namespace jx::jxw {

namespace {

// Takes the entries by value and rewrites that copy, so the list a new type is derived from keeps
// its own pin names.
std::vector<std::string> Replace(std::vector<std::string> entries, const std::vector<std::pair<std::string, std::string>>& swaps) {
  for (std::string& entry : entries) {
    std::string out;
    // Field by field, so D1 -> F6 is not applied again to a replaced text.
    size_t start = 0;
    // An entry ending in a comma leaves start at its size, so the loop stops without producing an
    // extra empty field.
    while (start < entry.size()) {
      size_t end = entry.find(',', start);
      if (end == std::string::npos) end = entry.size();
      std::string field = entry.substr(start, end - start);
      // The swaps run in order on the same field, each changing at most its first match, so no
      // replacement may contain the search text of a later pair. In "C1OUT&&E1" only E1 matches,
      // which gives "C1OUT&&F2".
      for (const auto& [from, to] : swaps) {
        for (size_t at = field.find(from); at != std::string::npos; at = field.find(from, at + to.size())) {
          field.replace(at, from.size(), to);
          break;
        }
      }
      out += field;
      // Puts back only commas that were there, so an entry keeps its number of fields and its
      // ending with or without a comma.
      if (end < entry.size()) out += ',';
      start = end + 1;
    }
    entry = out;
  }
  return entries;
}

// Each entry has six fields, three per comparator, and a "&&" in an output field adds the pin that
// also carries the output. For type 4, mode 3 reads "A0,A3,C1OUT&&A4,A1,A2,C2OUT&&A5,": the
// outputs appear on A4 and A5.
const std::map<int, std::vector<std::string>>& Diagrams() {
  static const std::map<int, std::vector<std::string>> table = [] {
    std::map<int, std::vector<std::string>> t;
    t[1] = {"A0,A3,0,A1,A2,0,",          "Gnd,Gnd,0,Gnd,Gnd,0,",      "A0,A3,C1OUT,A1,A2,C2OUT,",
            "A0,Vref,C1OUT,A1,Vref,C2OUT,", "A3,Vref,C1OUT,A2,Vref,C2OUT,", "A0,A2,C1OUT,A1,A2,C2OUT,",
            "A0,A2,C1OUT&&A3,A1,A2,C2OUT&&A4,", "Gnd,Gnd,0,A1,A2,C2OUT,", "A0,A2,C1OUT,A1,A2,C2OUT,",
            "A3,A2,C1OUT,A1,A2,C2OUT,"};
    t[9] = t[1];
    t[2] = {"A1,A0,0,C1,C0,0,",       "Gnd,Gnd,0,Gnd,Gnd,0,",         "A1,A0,C1OUT,C1,C0,C2OUT,",
            "A1,Vref,C1OUT,C1,Vref,C2OUT,", "A1,C0,C1OUT&&A2,C1,C0,C2OUT&&C4,", "Gnd,Gnd,0,C1,C0,C2OUT,",
            "A1,A0,0,C1,C0,0,",       "Gnd,Gnd,0,Gnd,Gnd,0,",         "A1,A0,C1OUT,C1,C0,C2OUT,",
            "A1,Vref,C1OUT,C1,Vref,C2OUT,"};
    // Starts as a copy of type 1, so t[1] must be filled first. Only the output names change:
    // "A0,A3,C1OUT,A1,A2,C2OUT," becomes "A0,A3,C1Vout,A1,A2,C2Vout,".
    t[3] = t[1];
    for (std::string& e : t[3]) {
      for (const auto& [from, to] : {std::pair<std::string, std::string>{"C1OUT", "C1Vout"}, {"C2OUT", "C2Vout"}})
        for (size_t at = e.find(from); at != std::string::npos; at = e.find(from, at + to.size())) e.replace(at, from.size(), to);
    }
    t[4] = {"A0,A3,0,A1,A2,0,",        "Gnd,Gnd,0,Gnd,Gnd,0,",          "A0,A3,C1OUT,A1,A2,C2OUT,",
            "A0,A3,C1OUT&&A4,A1,A2,C2OUT&&A5,", "A0,A3,C1OUT,A1,A3,C2OUT,", "A0,A3,C1OUT&&A4,A1,A3,C2OUT&&A5,",
            "A0,A3,C1OUT&&A4,Gnd,Gnd,0,", "A0,Vref,C1OUT,A1,Vref,C2OUT,", "A3,Vref,C1OUT,A2,Vref,C2OUT,",
            "A0,A3,C1OUT$$A4,A1,A3,C2OUT&&A5,"};
    // With a single comparator the second half is filled with NA, so the entry still has six
    // fields.
    t[6] = {"A1,A0,0,NA,NA,NA,",        "Gnd,Gnd,0,NA,NA,NA,",        "A1,A0,COUT,NA,NA,NA,",
            "A1,Vref,COUT,NA,NA,NA,",   "A1,Vref,COUT&&A2,NA,NA,NA,", "A1,Vref,COUT&&A2,NA,NA,NA,",
            "A1,A0,COUT&&A2,NA,NA,NA,", "A1,Vref,COUT,NA,NA,NA,",     "A1,Vref,COUT,NA,NA,NA,",
            "A1,Vref,COUT&&A2,NA,NA,NA,"};
    t[7] = {"D1,D0,0,D3,D2,0,",        "Gnd,Gnd,0,Gnd,Gnd,0,",          "D1,D0,C1OUT,D3,D2,C2OUT,",
            "D1,D0,C1OUT&&E1,D3,D2,C2OUT&&E2,", "D1,D0,C1OUT,D3,D0,C2OUT,", "D1,D0,C1OUT&&E1,D3,D0,C2OUT&&E2,",
            "D1,D0,C1OUT&&E1,Gnd,Gnd,0,", "D1,Vref,C1OUT,D3,Vref,C2OUT,", "D0,Vref,C1OUT,D2,Vref,C2OUT,",
            "D1,D0,C1OUT&&E1,D3,D0,C2OUT&&E2,"};
    // Needs t[7] to be complete. Mode 3 becomes "F6,F5,C1OUT&&F2,F4,F3,C2OUT&&F1,", and a change
    // to a type 7 diagram carries over to type 8.
    t[8] = Replace(t[7], {{"D1", "F6"}, {"D0", "F5"}, {"D3", "F4"}, {"D2", "F3"}, {"E1", "F2"}, {"E2", "F1"}});
    t[10] = {"A1,A0,0,NA,NA,NA,",         "Gnd,Gnd,0,NA,NA,NA,",         "A1,A0,COUT,NA,NA,NA,",
             "Vref,A0,COUT,NA,NA,NA,",    "Vref,A1,COUT,NA,NA,NA,",      "A1,A0,COUT&&A2,NA,NA,NA,",
             "Vref,A0,COUT&&A2,NA,NA,NA,", "Vref,A1,COUT&&A2,NA,NA,NA,", "A1,A0,COUT&&A2,NA,NA,NA,",
             "Vref,A0,COUT&&A2,NA,NA,NA,"};
    t[11] = {"A1,A0,0,NA,NA,NA,",        "Gnd,Gnd,0,NA,NA,NA,",         "A1,A0,COUT,NA,NA,NA,",
             "A1,A0,COUT&&A2,NA,NA,NA,", "A0,Vref,COUT&&A2,NA,NA,NA,",  "A0,Vref,COUT,NA,NA,NA,",
             "A1,Vref,COUT&&A2,NA,NA,NA,", "A1,Vref,COUT&&A2,NA,NA,NA,", "A1,A0,COUT&&A2,NA,NA,NA,",
             "A0,Vref,COUT&&A2,NA,NA,NA,"};
    t[12] = {"A1,A0,0,C1,C0,0,",         "Gnd,Gnd,0,Gnd,Gnd,0,",       "A1,A0,C1OUT,C1,C0,C2OUT,",
             "A1,C0,C1OUT,C1,C0,C2OUT,", "Gnd,Gnd,0,C1,C0,C2OUT,",     "A1,C0,C1OUT&&C4,C1,C0,C2OUT,",
             "A1,Vref,C1OUT,C1,Vref,C2OUT,", "A0,Vref,C1OUT,C0,Vref,C2OUT,", "A0,C0,C1OUT,C1,C0,C2OUT,",
             "A1,A0,0,NA,NA,NA,"};
    // These entries end without a comma, and the test expects the last output label to stay empty
    // for them; adding the comma could change what the page shows.
    t[13] = {"A0,A3,0,A1,A2,0",          "Gnd,Gnd,0,Gnd,Gnd,0",        "A0,A3,C1OUT,A1,A2,C2OUT",
             "A0,Vref,C1OUT,A1,Vref,C2OUT", "A3,Vref,C1OUT,A2,Vref,C2OUT", "A0,A2,C1OUT,A1,A2,C2OUT",
             "A0,A2,C1OUT&&A4,A1,A2,C2OUT&&A5", "Gnd,Gnd,0,A1,A2,C2OUT&&A5", "Gnd,Gnd,0,A1,06,C2OUT&&A5",
             "A3,A2,C1OUT,A1,A2,C2OUT"};
    return t;
  }();
  return table;
}

// The chosen name becomes the argument of setup_comparator() in the generated source: type 4 at
// mode 2 gives A0_A3_A1_A2. Names repeat within a type (modes 0 and 1 share one), so a mode can't
// be found back from its name.
const std::map<int, std::vector<std::string>>& ModeNames() {
  static const std::map<int, std::vector<std::string>> table = [] {
    std::map<int, std::vector<std::string>> t;
    t[1] = {"NC_NC_NC_NC", "NC_NC_NC_NC", "A0_A3_A1_A2", "A0_VR_A1_VR", "A3_VR_A2_VR",
            "A0_A2_A1_A2", "A0_A2_A1_A2_OUT_ON_A3_A4", "NC_NC_A1_A2", "A0_A2_A1_A2", "A3_A2_A1_A2"};
    t[3] = t[1];
    t[9] = t[1];
    t[2] = {"NC_NC", "NC_NC", "A0_A1", "A1_VR", "A1_VR_OUT_ON_A2", "NC_NC", "NC_NC", "NC_NC", "A0_A1", "A1_VR"};
    t[4] = {"NC_NC_NC_NC", "NC_NC_NC_NC", "A0_A3_A1_A2", "A0_A3_A1_A2_OUT_ON_A4_A5", "A0_A3_A1_A3",
            "A0_A3_A1_A3_OUT_ON_A4_A5", "A0_A3_NC_NC_OUT_ON_A4", "A0_VR_A1_VR", "A3_VR_A2_VR",
            "A0_A3_A1_A3_OUT_ON_A4_A5"};
    t[6] = {"NC_NC", "NC_NC", "A0_A1", "A1_VR", "A1_VR_OUT_ON_A2", "A1_VR_OUT_ON_A2", "A0_A1_OUT_ON_A2",
            "A1_VR", "A1_VR", "A1_VR_OUT_ON_A2"};
    t[7] = {"NC_NC_NC_NC", "NC_NC_NC_NC", "D1_D0_D3_D2", "D1_D0_D3_D2_OUT_ON_E1_E2", "D1_D0_D3_D0",
            "D1_D0_D3_D0_OUT_ON_E1_E2", "D1_D0_NC_NC_OUT_ON_E1", "D1_VR_D3_VR", "D0_VR_D2_VR",
            "D1_D0_D3_D0_OUT_ON_E1_E2"};
    // Written out rather than derived from type 7 as the diagrams are, so a change to the type 7
    // names has to be repeated here.
    t[8] = {"NC_NC_NC_NC", "NC_NC_NC_NC", "F6_F5_F4_F3", "F6_F5_F4_F3_OUT_ON_F2_F1", "F6_F5_F4_F5",
            "F6_F5_F4_F5_OUT_ON_F2_F1", "F6_F5_NC_NC_OUT_ON_F2", "F6_VR_F4_VR", "F5_VR_F3_VR",
            "F6_F5_F4_F5_OUT_ON_F2_F1"};
    t[10] = {"NC_NC", "NC_NC", "A1_A0", "VR_A0", "VR_A1", "A1_A0_OUT_ON_A2", "VR_A0_OUT_ON_A2",
             "VR_A1_OUT_ON_A2", "A1_A0_OUT_ON_A2", "VR_A0_OUT_ON_A2"};
    t[11] = {"NC_NC", "NC_NC", "A1_A0", "A1_A0_OUT_ON_A2", "A0_VR_OUT_ON_A2", "A0_VR", "A1_VR_OUT_ON_A2",
             "A1_VR", "A1_A0_OUT_ON_A2", "A0_VR_OUT_ON_A2"};
    t[12] = {"NC_NC_NC_NC", "NC_NC_NC_NC", "A1_A0_C1_C0", "A1_C0_C1_C0", "NC_NC_C1_C0",
             "A1_C0_C1_C0_OUT_ON_C4", "A1_VR_C1_VR", "A0_VR_C0_VR", "A1_C0_C1_C0", "NC_NC"};
    t[13] = {"NC_NC_NC_NC", "NC_NC_NC_NC", "A0_A3_A1_A2", "A0_VR_A1_VR", "A3_VR_A2_VR", "A0_A2_A1_A2",
             "A0_A2_A1_A2_OUT_ON_A4_A5", "NC_NC_C1_C0_OUT_ON_A5", "NC_NC_A1_06_OUT_ON_A5", "A3_A2_A1_A2"};
    return t;
  }();
  return table;
}

// Uses find because the table is const and an unknown type must not add an entry. The empty vector
// is static so that the returned reference stays valid.
const std::vector<std::string>& Lookup(const std::map<int, std::vector<std::string>>& table, int type) {
  static const std::vector<std::string> none;
  auto it = table.find(type);
  return it == table.end() ? none : it->second;
}

}  // namespace

// A type without an entry, such as 5, gives an empty list, so check for that before indexing by
// mode.
const std::vector<std::string>& ComparatorDiagrams(int type) { return Lookup(Diagrams(), type); }
const std::vector<std::string>& ComparatorModeNames(int type) { return Lookup(ModeNames(), type); }

const std::vector<std::string>& LcdSegmentCaptions() {
  static const std::vector<std::string> captions{"SEGO_4",   "SEG5_8",   "SEG9_11",  "SEG12_15",    "SEG16_19",
                                                 "SEG20_26", "SEG27_28", "SEG29_31", "ALL_LCD_PINS"};
  return captions;
}

// Has nine entries in the same order as the captions; an entry added, removed or moved in one list
// needs the same change in the other.
const std::vector<std::string>& LcdSegmentKeywords() {
  static const std::vector<std::string> keywords{"SEG0_4",   "SEG5_8",   "SEG9_11",  "SEG12_15",    "SEG16_19",
                                                 "SEG20_26", "SEG27_28", "SEG29_31", "ALL_LCD_PINS"};
  return keywords;
}

// The order is not strictly alphabetical (stdio.h comes before stddef.h), and sorting the list
// would change the order in which the headers are written.
const std::vector<std::string>& HeaderFileNames() {
  static const std::vector<std::string> names{"assert.h", "ctype.h",  "errno.h",  "float.h",  "limits.h",
                                              "locale.h", "math.h",   "s7600.h",  "setjmp.h", "stdio.h",
                                              "stddef.h", "stdlib.h", "stdlibm.h", "string.h"};
  return names;
}

}  // namespace jx::jxw
