/*
 * Locates the CMake build tree that holds the running program and hands out its source, binary and
 * stage folders. The first accessor call does the search and later calls reuse its result; a
 * failed search aborts the program.
 */
#include "common/testsupport/jx_build_dirs.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace jx_build_dirs {

namespace {

namespace fs = std::filesystem;

struct BuildDirs {
  std::string source;
  std::string binary;
  std::string stage;
};

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "build folders: %s\n", why.c_str());
  std::abort();
}

BuildDirs Find() {
  std::error_code ec;
  fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) Fail("cannot read /proc/self/exe: " + ec.message());
  // For /b/x/prog with /b/CMakeCache.txt, this tries /b/x, then /b, and gives /b/stage without
  // checking that it exists.
  for (fs::path dir = program.parent_path(); !dir.empty(); dir = dir.parent_path()) {
    const fs::path cache = dir / "CMakeCache.txt";
    if (fs::is_regular_file(cache, ec)) {
      BuildDirs dirs;
      dirs.binary = dir.string();
      dirs.stage = (dir / "stage").string();
      std::ifstream in(cache);
      const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
      for (std::string line; std::getline(in, line);) {
        if (line.compare(0, key.size(), key) == 0) dirs.source = line.substr(key.size());
      }
      if (dirs.source.empty()) Fail(cache.string() + " names no source folder");
      return dirs;
    }
    // The root is its own parent, so the loop would never end without this.
    if (dir == dir.root_path()) break;
  }
  Fail("no CMakeCache.txt above " + program.string());
}

const BuildDirs& Dirs() {
  // Lives until program exit, which keeps the returned c_str() pointers valid.
  static const BuildDirs dirs = Find();
  return dirs;
}

}  // namespace

const char* SourceDir() { return Dirs().source.c_str(); }
const char* BinaryDir() { return Dirs().binary.c_str(); }
const char* StageDir() { return Dirs().stage.c_str(); }

}  // namespace jx_build_dirs
