// The help generator: turns the help sources of the tree into the IDE's help pages.
//
//   jxw_helpgen <source folder> <output folder>
//
// The source folder holds src/builtins.txt, src/directives.txt, src/messages.txt,
// src/keywords.txt and the topic pages pages/<Topic>.html with pages/style.css. The output
// folder is emptied and filled with the pages. Every fault is listed and the exit status is 1.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/paths/jx_paths.h"
#include "ide/help/jxw_help_site.h"

namespace fs = std::filesystem;
using namespace jx::ide::help;

namespace {

std::string Read(const fs::path& file, std::vector<std::string>& errors) {
  std::optional<std::string> text = jx::ReadFileBytes(file);
  if (!text) errors.push_back("cannot read " + file.string());
  return text.value_or("");
}

std::vector<Entry> Entries(const fs::path& file, std::vector<std::string>& errors) {
  std::vector<std::string> faults;
  std::vector<Entry> entries = ReadEntries(Read(file, errors), faults);
  for (const std::string& f : faults) errors.push_back(file.filename().string() + " " + f);
  return entries;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: jxw_helpgen <source folder> <output folder>\n");
    return 2;
  }
  fs::path source = argv[1], output = argv[2];
  std::vector<std::string> errors;
  SiteSources s;
  s.builtins = Entries(source / "src/builtins.txt", errors);
  s.directives = Entries(source / "src/directives.txt", errors);
  s.messages = Entries(source / "src/messages.txt", errors);
  for (const std::string& line : jx::SplitLines(Read(source / "src/keywords.txt", errors))) {
    if (line.empty() || line[0] == '#') continue;
    size_t blank = line.find(' ');
    if (blank == std::string::npos) {
      errors.push_back("keywords.txt: no target in: " + line);
      continue;
    }
    s.keywords.emplace_back(line.substr(0, blank), line.substr(line.find_first_not_of(' ', blank)));
  }
  std::error_code ec;
  for (fs::directory_iterator it(source / "pages", ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".html") s.topics[it->path().stem().string()] = Read(it->path(), errors);
  }
  if (ec) errors.push_back("cannot list " + (source / "pages").string() + ": " + ec.message());
  s.style = Read(source / "pages/style.css", errors);

  std::map<std::string, std::string> pages = BuildSite(s, errors);
  if (!errors.empty()) {
    for (const std::string& e : errors) std::fprintf(stderr, "jxw_helpgen: %s\n", e.c_str());
    return 1;
  }
  fs::remove_all(output, ec);
  for (const auto& [name, text] : pages) {
    fs::path file = output / name;
    fs::create_directories(file.parent_path(), ec);
    // A build output: written plainly (the whole folder is made again on a failure).
    std::ofstream out(file, std::ios::binary);
    out << text;
    if (!out.flush()) {
      std::fprintf(stderr, "jxw_helpgen: cannot write %s\n", file.c_str());
      return 1;
    }
  }
  std::printf("jxw_helpgen: %zu pages in %s\n", pages.size(), output.c_str());
  return 0;
}
