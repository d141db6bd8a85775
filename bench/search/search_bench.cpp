// Times Find in Files on a generated tree of 5,000 C files of 200 lines each (about a million
// lines, 30 MB) in 50 folders. The search runs on its own thread, as in the IDE; this program's
// main thread plays the interface: every 40 ms it takes the hits found so far and builds their
// listed lines, as the Output pane does. It prints the lines searched per second, when the
// first hit arrived and the longest time the interface thread spent on one batch (what a user
// would feel as a pause; about 100 ms is noticed).
//
//   jx_search_bench [folder]   (default: a fresh folder under the system's temporary folder,
//                               removed afterwards; a given folder is filled once and kept)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "ide/search/jxs_file_search.h"
#include "ide/search/jxs_find_results.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFolders = 50;
constexpr int kFilesPerFolder = 100;
constexpr int kLinesPerFile = 200;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// One file: ordinary source lines; every 7th file uses the searched name on a few lines.
std::string MakeFile(int index) {
  std::string s;
  s.reserve(kLinesPerFile * 32);
  for (int l = 0; l < kLinesPerFile; ++l) {
    switch (l % 8) {
      case 0: s += "/* unit " + std::to_string(index) + " line " + std::to_string(l) + " */\n"; break;
      case 1: s += "int count" + std::to_string(l) + "(int a, long b) {\n"; break;
      case 2: s += "   char* text = \"value\"; // note\n"; break;
      case 3: s += "   while (a > 0) { b += a--; }\n"; break;
      case 4: s += index % 7 == 0 && l % 40 == 4 ? "   output_high(PIN_B0);\n" : "   output_low(PIN_B1);\n"; break;
      case 5: s += "   delay_ms(10);\n"; break;
      case 6: s += "   return (int)b;\n"; break;
      default: s += "}\n"; break;
    }
  }
  return s;
}

int64_t MakeTree(const fs::path& root) {
  int64_t lines = 0;
  for (int f = 0; f < kFolders; ++f) {
    fs::path folder = root / ("unit" + std::to_string(f));
    fs::create_directories(folder);
    for (int i = 0; i < kFilesPerFolder; ++i) {
      int index = f * kFilesPerFolder + i;
      fs::path file = folder / ("file" + std::to_string(index) + ".c");
      if (!fs::exists(file)) std::ofstream(file, std::ios::binary) << MakeFile(index);
      lines += kLinesPerFile;
    }
  }
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  bool keep = argc > 1;
  fs::path root = keep ? fs::path(argv[1]) : fs::temp_directory_path() / ("jx_search_bench_" + std::to_string(::getpid()));
  int64_t lines = MakeTree(root);

  for (bool match_case : {false, true}) {
    jx::ide::SearchSession session(match_case ? "output_high" : "OUTPUT_HIGH", match_case,
                                   {jx::ide::SearchRoot{root.string(), true, true}}, {});
    jx::ide::FindResults results;
    auto start = Clock::now();
    session.Start();
    Clock::duration first_hit{}, longest_batch{};
    bool done = false;
    while (!done) {
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      auto batch_start = Clock::now();
      done = session.Done();
      for (jx::ide::SearchEvent& e : session.Take()) {
        if (results.HitCount() == 0) first_hit = Clock::now() - start;
        const jx::ide::FileHit& h = e.hit;
        int end = h.column + 11;
        results.AddHit(jx::ide::FormatHitLine(h.file, h.line, h.column, end, h.text), h.file, h.line, h.column, end);
      }
      longest_batch = std::max(longest_batch, Clock::now() - batch_start);
    }
    auto total = Clock::now() - start;
    jx::ide::FileSearchStats stats = session.Stats();
    double seconds = std::chrono::duration<double>(total).count();
    std::printf("%s\n", match_case ? "match case:" : "ignore case:");
    std::printf("  files %lld, lines %lld, %.1f MB, hits %d\n", static_cast<long long>(stats.files),
                static_cast<long long>(lines), static_cast<double>(stats.bytes) / 1e6, results.HitCount());
    std::printf("  search time:              %8.1f ms\n", Ms(total));
    std::printf("  lines per second:         %8.0f\n", static_cast<double>(lines) / seconds);
    std::printf("  first hit listed after:   %8.1f ms\n", Ms(first_hit));
    std::printf("  longest interface batch:  %8.2f ms\n", Ms(longest_batch));
  }
  if (!keep) fs::remove_all(root);
  return 0;
}
