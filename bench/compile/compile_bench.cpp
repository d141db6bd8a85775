// Compile speed against program size. Generates C programs of about 2,000, 10,000 and 50,000
// lines for PIC18F452, compiles each through the staged libjxh.so (dlopen + COMPILE, as the IDE
// and Tavc do) and prints the best time of a few runs and the source lines per second.
//
//   jx_compile_bench [--stage DIR] [--runs N] [--lines A,B,...] [--keep DIR]
//
// Targets: at least 50,000 lines per second on one core, and the largest program no more than
// 5.5 times the time of the one five times smaller.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/api/jx_compile_api.h"

namespace {

namespace fs = std::filesystem;

// One block of the generated program: a constant, a function that loops, branches and switches
// over one of 32 globals, and (for some blocks) a call from main(). Every block holds the same number of lines,
// so the program grows linearly with the block count.
constexpr int kLinesPerBlock = 20;

void WriteBlock(std::ostream& out, int k) {
  const int slot = k % 32;
  out << "#define SEED" << k << " " << (k % 200) << "\n"
      << "/* block " << k << ": a loop, a branch and a switch */\n"
      << "void f" << k << "(void) {\n"
      << "   u8 i, n;\n"
      << "   n = g[" << slot << "] + SEED" << k << ";\n"
      << "   for (i = 0; i < 4; i++)\n"
      << "      n += i ^ " << (k % 97) << ";\n"
      << "   if (n > 40)\n"
      << "      n -= 3;\n"
      << "   else\n"
      << "      n |= 0x10;\n"
      << "   switch (n & 3) {\n"
      << "      case 0: n++; break;\n"
      << "      case 1: n = n << 1; break;\n"
      << "      default: n--; break;\n"
      << "   }\n"
      << "   g[" << slot << "] = n;\n"
      << "}\n"
      << "\n"
      << "\n";
}

// A program of about LINES lines; main() calls every CALL_EVERY-th block so the placed code
// stays within the part's program memory while the rest is still parsed and checked.
std::string Generate(int lines, int call_every) {
  std::ostringstream out;
  out << "#device PIC18F452\n"
      << "#fuses HS,NOWDT,NOLVP\n"
      << "typedef unsigned int8 u8;\n"
      << "u8 g[32];\n";
  // The header and main() take about 10 lines plus one call per CALL_EVERY blocks.
  int blocks = std::max(1, (lines - 10) * call_every / (kLinesPerBlock * call_every + 1));
  for (int k = 0; k < blocks; ++k) WriteBlock(out, k);
  out << "void main() {\n";
  for (int k = 0; k < blocks; k += call_every) out << "   f" << k << "();\n";
  out << "   while (1)\n"
      << "      ;\n"
      << "}\n";
  return out.str();
}

int CountLines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

struct Library {
  void* handle = nullptr;
  JxCompileFn compile = nullptr;
};

struct Run {
  bool ok = false;
  double seconds = 0;
  std::string error;
};

void IgnoreProgress(uint8_t, const char*, int32_t) {}

Run CompileOnce(const Library& lib, const std::string& stage, const std::string& source) {
  char text[JX_COMPILE_TEXT_CAPACITY] = {};
  char file[JX_COMPILE_TEXT_CAPACITY] = {};
  uint16_t line = 0, start = 0, end = 0, processor = 0, status = 0;
  std::string install = stage + "/";
  auto t0 = std::chrono::steady_clock::now();
  lib.compile(source.c_str(), install.c_str(), "", "", "", 0, 0, 0, 1, 9, JX_OPT_NO_PROJECT, "HEX", "LST",
              text, file, &line, &start, &end, &processor, IgnoreProgress, &status);
  auto t1 = std::chrono::steady_clock::now();
  Run run;
  run.seconds = std::chrono::duration<double>(t1 - t0).count();
  run.ok = status == JX_STATUS_NO_ERROR;
  if (!run.ok) run.error = "status " + std::to_string(status) + " line " + std::to_string(line) + ": " + text;
  return run;
}

std::vector<int> ParseList(const char* text) {
  std::vector<int> values;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) values.push_back(std::atoi(item.c_str()));
  return values;
}

}  // namespace

int main(int argc, char** argv) {
  std::string stage = JX_STAGE_DIR;
  std::string keep;
  int runs = 3;
  int call_every = 8;
  std::vector<int> sizes = {2000, 10000, 50000};
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--stage" && i + 1 < argc) stage = argv[++i];
    else if (arg == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--lines" && i + 1 < argc) sizes = ParseList(argv[++i]);
    else if (arg == "--call-every" && i + 1 < argc) call_every = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--keep" && i + 1 < argc) keep = argv[++i];
    else {
      std::fprintf(stderr, "usage: %s [--stage DIR] [--runs N] [--lines A,B,...] [--call-every N] [--keep DIR]\n", argv[0]);
      return 2;
    }
  }

  Library lib;
  std::string path = stage + "/dll/libjxh.so";
  lib.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib.handle) {
    std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), dlerror());
    return 1;
  }
  lib.compile = reinterpret_cast<JxCompileFn>(dlsym(lib.handle, "COMPILE"));
  if (!lib.compile) {
    std::fprintf(stderr, "%s has no COMPILE export\n", path.c_str());
    return 1;
  }

  std::string dir = keep;
  if (dir.empty()) {
    char pattern[] = "/tmp/jx_compile_bench.XXXXXX";
    if (!mkdtemp(pattern)) {
      std::perror("mkdtemp");
      return 1;
    }
    dir = pattern;
  } else {
    fs::create_directories(dir);
  }

  std::printf("%10s %10s %12s %14s\n", "lines", "blocks", "seconds", "lines/s");
  std::fflush(stdout);
  std::vector<double> times;
  std::vector<int> counts;
  bool failed = false;
  for (int size : sizes) {
    std::string program = Generate(size, call_every);
    int lines = CountLines(program);
    std::string source = dir + "/bench" + std::to_string(size) + ".c";
    std::ofstream(source, std::ios::binary) << program;
    double best = 0;
    for (int r = 0; r < runs; ++r) {
      Run run = CompileOnce(lib, stage, source);
      if (!run.ok) {
        std::fprintf(stderr, "%d-line program: %s\n", lines, run.error.c_str());
        failed = true;
        break;
      }
      best = r == 0 ? run.seconds : std::min(best, run.seconds);
    }
    if (failed) break;
    times.push_back(best);
    counts.push_back(lines);
    std::printf("%10d %10d %12.4f %14.0f\n", lines, (lines - 10) * call_every / (kLinesPerBlock * call_every + 1), best, lines / best);
    std::fflush(stdout);
  }
  if (times.size() >= 2) {
    for (size_t i = 1; i < times.size(); ++i)
      std::printf("time ratio %d/%d lines: %.2f\n", sizes[i], sizes[i - 1], times[i] / times[i - 1]);
  }
  if (!failed && sizes == std::vector<int>{2000, 10000, 50000} && times.size() == 3) {
    double rate = counts[2] / times[2];
    double ratio = times[2] / times[1];
    std::printf("50,000-line rate %s 50,000 lines/s; 50k/10k time ratio %s 5.5\n",
                rate >= 50000 ? "meets" : "misses", ratio <= 5.5 ? "meets" : "misses");
  }
  if (keep.empty()) fs::remove_all(dir);
  return failed ? 1 : 0;
}
