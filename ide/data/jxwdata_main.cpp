// Writes the IDE's description files from the suite's own data, so they always hold exactly the
// keywords the device database and the interrupt lists know:
//   jxwdata fuses <devices.dat> <fuse descriptions> <fuses.txt>
//   jxwdata ints <interrupt descriptions> <ints.txt>
// Each output line is a keyword, one blank and its description. A keyword without a
// description is an error (exit status 1), so the data and the descriptions never part.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "common/interrupts/jx_interrupts.h"
#include "common/paths/jx_paths.h"
#include "devicedb/jx_devdb.h"
#include "ide/shell/jxw_device_info.h"

namespace {

int Write(const std::vector<std::string>& keywords, const std::string& descriptions_file, const std::string& out) {
  jx::ide::DescriptionTable descriptions;
  if (!descriptions.Load(descriptions_file)) {
    std::fprintf(stderr, "jxwdata: cannot read %s\n", descriptions_file.c_str());
    return 1;
  }
  std::string text;
  std::vector<std::string> missing;
  for (const std::string& k : keywords) {
    std::string d = descriptions.Find(k);
    if (d.empty()) missing.push_back(k);
    text += k + " " + d + "\n";
  }
  if (!missing.empty()) {
    for (const std::string& k : missing) std::fprintf(stderr, "jxwdata: %s has no description in %s\n", k.c_str(), descriptions_file.c_str());
    return 1;
  }
  std::string error;
  if (!jx::WriteFileAtomic(out, text, &error)) {
    std::fprintf(stderr, "jxwdata: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::vector<std::string> keywords;
  std::set<std::string> seen;
  auto add = [&](const std::string& k) {
    if (!k.empty() && seen.insert(k).second) keywords.push_back(k);
  };
  if (args.size() == 4 && args[0] == "fuses") {
    std::string table;
    jx::ide::ReadDeviceNameTable(args[1], table);
    if (table.empty()) {
      std::fprintf(stderr, "jxwdata: %s holds no fuse names\n", args[1].c_str());
      return 1;
    }
    for (int i = 1;; ++i) {
      std::string name = jx::NameTableEntry(table, i);
      if (name.empty()) break;
      add(name);
    }
    return Write(keywords, args[2], args[3]);
  }
  if (args.size() == 3 && args[0] == "ints") {
    for (char letter : {'H', 'M', 'U', 'S'}) {
      if (const jx::interrupts::FamilyList* list = jx::interrupts::FindFamilyList(letter))
        for (const jx::interrupts::InterruptSource& s : list->sources) add(s.name);
    }
    return Write(keywords, args[1], args[2]);
  }
  std::fprintf(stderr, "usage: jxwdata fuses <devices.dat> <descriptions> <fuses.txt>\n"
                       "       jxwdata ints <descriptions> <ints.txt>\n");
  return 2;
}
