// Compile speed against program size. Generates C programs of about 2,000, 10,000 and 50,000
// lines for PIC18F452, compiles each through the staged libjxh.so (dlopen + COMPILE, as the IDE
// and Tavc do) and prints, per size, the best processor time and the best elapsed time of a few
// runs and the source lines per second. The runs take the sizes in turn, so a change in the
// machine's load touches every size alike.
//
//   jx_compile_bench [--stage DIR] [--runs N] [--lines A,B,...] [--call-every N] [--opt LEVEL]
//                    [--keep DIR]
//
// Targets: at least 50,000 lines per second on one core, and the 50,000-line program no more
// than 5.5 times the time of the 10,000-line one. Both are judged on processor time (the
// compile runs on one thread); elapsed time adds the file system's flushes and the machine's
// other work, and is shown beside it.
#include <dlfcn.h>
#include <time.h>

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

#include "common/compdriver/jx_compile_api.h"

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
  double seconds = 0;      // elapsed
  double cpu_seconds = 0;  // processor time of this process
  std::string error;
};

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void IgnoreProgress(uint8_t, const char*, int32_t) {}

Run CompileOnce(const Library& lib, const std::string& stage, const std::string& source,
               uint16_t opt_level) {
  char text[JX_COMPILE_TEXT_CAPACITY] = {};
  char file[JX_COMPILE_TEXT_CAPACITY] = {};
  uint16_t line = 0, start = 0, end = 0, processor = 0, status = 0;
  std::string install = stage + "/";
  const double c0 = CpuSeconds();
  auto t0 = std::chrono::steady_clock::now();
  lib.compile(source.c_str(), install.c_str(), "", "", "", 0, 0, 0, 1, opt_level, JX_OPT_NO_PROJECT, "HEX", "LST",
              text, file, &line, &start, &end, &processor, IgnoreProgress, &status);
  auto t1 = std::chrono::steady_clock::now();
  const double c1 = CpuSeconds();
  Run run;
  run.seconds = std::chrono::duration<double>(t1 - t0).count();
  run.cpu_seconds = c1 - c0;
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
  int runs = 5;
  int call_every = 8;
  int opt_level = 9;
  std::vector<int> sizes = {2000, 10000, 50000};
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--stage" && i + 1 < argc) stage = argv[++i];
    else if (arg == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--lines" && i + 1 < argc) sizes = ParseList(argv[++i]);
    else if (arg == "--call-every" && i + 1 < argc) call_every = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--keep" && i + 1 < argc) keep = argv[++i];
    else if (arg == "--opt" && i + 1 < argc) opt_level = std::clamp(std::atoi(argv[++i]), 0, 16);
    else {
      std::fprintf(stderr,
                   "usage: %s [--stage DIR] [--runs N] [--lines A,B,...] [--call-every N] "
                   "[--opt LEVEL] [--keep DIR]\n",
                   argv[0]);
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

  struct Size {
    int requested = 0;
    int lines = 0;
    int blocks = 0;
    std::string source;
    double best_cpu = 0;
    double best_wall = 0;
  };
  std::vector<Size> table;
  for (int requested : sizes) {
    Size size;
    size.requested = requested;
    const std::string program = Generate(requested, call_every);
    size.lines = CountLines(program);
    size.blocks = (size.lines - 10) * call_every / (kLinesPerBlock * call_every + 1);
    size.source = dir + "/bench" + std::to_string(requested) + ".c";
    std::ofstream(size.source, std::ios::binary) << program;
    table.push_back(size);
  }

  bool failed = false;
  for (int r = 0; r < runs && !failed; ++r) {
    for (Size& size : table) {
      Run run = CompileOnce(lib, stage, size.source, static_cast<uint16_t>(opt_level));
      if (!run.ok) {
        std::fprintf(stderr, "%d-line program: %s\n", size.lines, run.error.c_str());
        failed = true;
        break;
      }
      size.best_cpu = r == 0 ? run.cpu_seconds : std::min(size.best_cpu, run.cpu_seconds);
      size.best_wall = r == 0 ? run.seconds : std::min(size.best_wall, run.seconds);
    }
  }
  if (failed) {
    if (keep.empty()) fs::remove_all(dir);
    return 1;
  }

  std::printf("optimizer level %d, main() calls 1 function in %d, best of %d runs\n", opt_level,
              call_every, runs);
  std::printf("%10s %8s %12s %14s %12s %14s\n", "lines", "blocks", "cpu s", "lines/s cpu",
              "elapsed s", "lines/s");
  for (const Size& size : table) {
    std::printf("%10d %8d %12.4f %14.0f %12.4f %14.0f\n", size.lines, size.blocks, size.best_cpu,
                size.lines / size.best_cpu, size.best_wall, size.lines / size.best_wall);
  }
  for (size_t i = 1; i < table.size(); ++i) {
    std::printf("time ratio %d/%d lines: %.2f cpu, %.2f elapsed (size ratio %.2f)\n",
                table[i].requested, table[i - 1].requested,
                table[i].best_cpu / table[i - 1].best_cpu,
                table[i].best_wall / table[i - 1].best_wall,
                static_cast<double>(table[i].lines) / table[i - 1].lines);
  }
  const Size* ten = nullptr;
  const Size* fifty = nullptr;
  for (const Size& size : table) {
    if (size.requested == 10000) ten = &size;
    if (size.requested == 50000) fifty = &size;
  }
  if (fifty) {
    const double rate = fifty->lines / fifty->best_cpu;
    std::printf("50,000-line rate: %.0f lines/s on one core, %s the 50,000 target (%.1f times it)\n",
                rate, rate >= 50000 ? "meets" : "misses", rate / 50000);
  }
  if (ten && fifty) {
    const double ratio = fifty->best_cpu / ten->best_cpu;
    std::printf("50k/10k time ratio: %.2f, %s the 5.5 limit (strictly linear: %.2f)\n", ratio,
                ratio <= 5.5 ? "meets" : "misses",
                static_cast<double>(fifty->lines) / ten->lines);
  }
  if (keep.empty()) fs::remove_all(dir);
  return 0;
}
