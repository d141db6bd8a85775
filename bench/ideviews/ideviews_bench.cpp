// The file compare and the image disassembler against the sizes they meet.
//
// Compare: list files of 20,000, 40,000 and 80,000 lines of the suite's own layout, each pair
// differing in a handful of lines (changed, inserted and deleted), compared with the ROM and RAM
// addresses ignored, as the IDE does for list files, and the difference engine alone on the
// lines' ids. The time must grow with the size times the number of differences: four times the
// lines take about four times as long (a quadratic engine would take sixteen times as long).
// Target: the 20,000-line pair in under 100 ms, and the 80,000-line pair in under 8 times its
// time.
//
// Disassembler: a HEX image filling the whole program memory of the largest part of the device
// database (the PIC18F8722, 64K words) is read and listed. Target: under 1 second.
//
// The targets are for a Release build (build/release); the Debug build with the sanitizers runs
// the compare about 15 times slower and misses the 100 ms, which says nothing about the engine.
//
//   jx_ideviews_bench [--runs N] [--keep DIR]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>
#include <string>
#include <vector>

#include "common/hex/jx_hex_record.h"
#include "ide/tools/compare/jxw_fastfc.h"
#include "ide/tools/compare/jxw_filecompare.h"
#include "ide/tools/imagedasm/jxw_dasm.h"

namespace {

namespace fs = std::filesystem;

// A list file of LINES lines in the suite's own layout: C lines followed by their instructions.
std::string ListFile(int lines, uint32_t shift, const std::vector<int>& changed, const std::vector<int>& dropped,
                     const std::vector<int>& added) {
  std::string out = "TAV PIC C Compiler list file  prog.c\n";
  static const char* kForms[] = {"MOVLW  %02X", "MOVWF  %02X", "ADDWF  %02X,W", "BTFSC  %02X.3", "MOVF   %02X,W",
                                 "GOTO   %04X", "CALL   %04X", "DECFSZ %02X,F"};
  char text[96];
  for (int n = 1; n < lines; ++n) {
    if (std::find(dropped.begin(), dropped.end(), n) != dropped.end()) continue;
    if (std::find(added.begin(), added.end(), n) != added.end()) out += "....................  extra = extra + 1;\n";
    const uint32_t address = (static_cast<uint32_t>(n) * 2 + shift) & 0xFFFF;
    if (n % 5 == 0) {
      std::snprintf(text, sizeof text, "....................  value%d = value%d + %d;", n % 97, n % 89, n % 7);
    } else {
      char body[32];
      const int form = n % 8;
      std::snprintf(body, sizeof body, kForms[form], form >= 5 ? address + 0x40 : (n * 7 + shift) & 0x7F);
      std::snprintf(text, sizeof text, "%04X:  %s", address, body);
    }
    out += text;
    if (std::find(changed.begin(), changed.end(), n) != changed.end()) out += " ; changed";
    out += "\n";
  }
  return out;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The best time of RUNS runs after one run that warms the caches up.
template <typename Fn>
double Best(int runs, Fn fn) {
  fn();
  double best = 1e9;
  for (int r = 0; r < runs; ++r) {
    auto start = std::chrono::steady_clock::now();
    fn();
    best = std::min(best, Seconds(std::chrono::steady_clock::now() - start));
  }
  return best;
}

// DIFFERENCES differing lines spread over the file: changed, dropped and added in turn.
void Spread(int lines, int differences, std::vector<int>& changed, std::vector<int>& dropped, std::vector<int>& added) {
  for (int k = 0; k < differences; ++k) {
    int at = 3 + (lines - 6) * (k + 1) / (differences + 1);
    (k % 3 == 0 ? changed : k % 3 == 1 ? dropped : added).push_back(at);
  }
}

double CompareTime(const std::string& dir, int lines, int differences, int runs) {
  std::vector<int> changed, dropped, added;
  Spread(lines, differences, changed, dropped, added);
  const std::string a = dir + "/a.lst", b = dir + "/b.lst";
  std::ofstream(a) << ListFile(lines, 0, {}, {}, {});
  std::ofstream(b) << ListFile(lines, 0x100, changed, dropped, added);
  bool ok = true;
  double t = Best(runs, [&] {
    ok = ok && jx::jxw::CompareListFiles(a, b, dir + "/compare.$$$", true, true, true, false, true,
                                         [](const std::string& e) { std::fprintf(stderr, "%s\n", e.c_str()); });
  });
  if (!ok) std::exit(1);
  return t;
}

// The engine alone: LINES ids against a copy with DIFFERENCES changed ids.
double EngineTime(int lines, int differences, int runs) {
  std::vector<int32_t> a(static_cast<size_t>(lines));
  for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<int32_t>(i % 5000);
  std::vector<int32_t> b = a;
  for (int k = 0; k < differences; ++k) b[static_cast<size_t>(lines) * static_cast<size_t>(k + 1) / static_cast<size_t>(differences + 1)] = -1 - k;
  return Best(runs, [&] {
    jx::jxw::CIntArrayDiff diff(a, b);
    if (diff.GetEditScript().Items.empty()) std::exit(1);
  });
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::string keep;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--keep" && i + 1 < argc) keep = argv[++i];
    else {
      std::fprintf(stderr, "usage: jx_ideviews_bench [--runs N] [--keep DIR]\n");
      return 2;
    }
  }
  const std::string dir = keep.empty() ? (fs::temp_directory_path() / ("jx-ideviews-bench-" + std::to_string(getpid()))).string() : keep;
  fs::create_directories(dir);

  std::printf("File compare, list files, ROM and RAM addresses ignored (best of %d runs)\n", runs);
  std::printf("%10s %12s %12s\n", "lines", "differences", "seconds");
  double base = 0, largest = 0;
  for (int lines : {20000, 40000, 80000}) {
    double t = CompareTime(dir, lines, 6, runs);
    if (lines == 20000) base = t;
    if (lines == 80000) largest = t;
    std::printf("%10d %12d %12.4f\n", lines, 6, t);
  }
  for (int differences : {12, 24, 48}) std::printf("%10d %12d %12.4f\n", 20000, differences, CompareTime(dir, 20000, differences, runs));
  const bool compare_ok = base < 0.1 && largest < 8 * base;
  std::printf("20,000 lines: %.1f ms (target < 100 ms); 80,000 / 20,000 lines: %.2f (linear 4, quadratic 16, target < 8): %s\n",
              base * 1000, largest / base, compare_ok ? "met" : "NOT MET");
  std::printf("\nDifference engine alone (best of %d runs)\n%10s %12s %12s\n", runs, "lines", "differences", "seconds");
  for (int lines : {20000, 40000, 80000}) std::printf("%10d %12d %12.5f\n", lines, 6, EngineTime(lines, 6, runs));
  for (int differences : {12, 24, 48}) std::printf("%10d %12d %12.5f\n", 20000, differences, EngineTime(20000, differences, runs));

  // The PIC18F8722's 64K words of program memory, every word filled.
  std::mt19937 random(7);
  std::string hex = ":020000040000FA\n";
  for (uint32_t address = 0; address < 0x20000; address += 16) {
    if (address && (address & 0xFFFF) == 0) {
      const std::vector<uint8_t> upper = {0, static_cast<uint8_t>(address >> 16)};
      hex += jx::hex::FormatRecord(jx::hex::kExtendedLinearAddress, 0, upper) + "\n";
    }
    std::vector<uint8_t> data(16);
    for (uint8_t& b : data) b = static_cast<uint8_t>(random());
    hex += jx::hex::FormatRecord(jx::hex::kData, static_cast<uint16_t>(address), data) + "\n";
  }
  hex += ":00000001FF\n";
  const std::string image = dir + "/pic18f8722.hex";
  std::ofstream(image) << hex;
  size_t lines = 0;
  double t = Best(runs, [&] {
    std::string listing = jx::jxw::DisassemblePic18(jx::jxw::LoadPic18Image(image));
    lines = static_cast<size_t>(std::count(listing.begin(), listing.end(), '\n'));
  });
  std::printf("\nImage disassembler, PIC18F8722 whole program memory: %zu lines in %.3f s (target < 1 s): %s\n", lines, t,
              t < 1.0 ? "met" : "NOT MET");
  if (keep.empty()) fs::remove_all(dir);
  return compare_ok && t < 1.0 ? 0 : 1;
}
