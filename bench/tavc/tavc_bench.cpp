// The fixed cost of one compile as a user sees it: runs the staged Tavc as a whole process on a
// 20-line program again and again and reports the median processor time (user plus system, of
// the process and everything it waited for) per run. When SDCC is on the PATH and has its pic16
// port, each round also compiles the same program with `sdcc -mpic16`, so both are measured under
// the same load of the machine.
//
//   jx_tavc_bench [--stage DIR] [--runs N] [--sdcc PROGRAM | --no-sdcc] [--keep DIR]
//
// Target: at most 10 ms of processor time per Tavc process (median of 20 runs). Processor time,
// not elapsed time, is judged: elapsed time also holds the file system's flushes and waits
// behind the machine's other work, and is shown beside it.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double kTargetMs = 10.0;

// The program body both compilers take; each gets its own two header lines, so both files hold
// 20 lines.
constexpr const char* kBody =
    "typedef unsigned char u8;\n"
    "u8 g[8];\n"
    "u8 total;\n"
    "\n"
    "void step(u8 k) {\n"
    "   u8 i;\n"
    "   for (i = 0; i < 4; i++)\n"
    "      g[i] += k ^ i;\n"
    "   if (g[0] > 40)\n"
    "      g[0] -= 3;\n"
    "}\n"
    "\n"
    "void main() {\n"
    "   step(3);\n"
    "   step(5);\n"
    "   total = g[0] + g[1];\n"
    "   while (1) ;\n"
    "}\n";

constexpr const char* kTavcHeader = "#device PIC18F452\n#fuses HS,NOWDT,NOLVP\n";
constexpr const char* kSdccHeader = "/* the part is given on the command line: -p18f452 */\n\n";

struct Sample {
  bool ok = false;
  int exit_code = -1;
  double cpu_ms = 0;   // user + system time of the process and its waited-for children
  double wall_ms = 0;
  long minor_faults = 0;
};

// Runs ARGV in DIR with its output thrown away and measures it.
Sample RunMeasured(const std::vector<std::string>& argv, const std::string& dir) {
  Sample sample;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::fflush(nullptr);  // nothing buffered here may be written again by the child
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) return sample;
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return sample;
  }
  auto t1 = std::chrono::steady_clock::now();
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) * 1e-3; };
  sample.cpu_ms = ms(usage.ru_utime) + ms(usage.ru_stime);
  sample.wall_ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
  sample.minor_faults = usage.ru_minflt;
  sample.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  sample.ok = sample.exit_code == 0;
  return sample;
}

template <typename T>
T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  if (n == 0) return T{};
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Compiler {
  std::string name;
  std::vector<std::string> argv;
  std::string dir;
  std::vector<Sample> samples;
};

bool OnPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string all = path;
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    std::string dir = all.substr(start, end - start);
    if (dir.empty()) dir = ".";
    if (access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

void Report(const Compiler& c) {
  std::vector<double> cpu, wall;
  std::vector<long> faults;
  for (const Sample& s : c.samples) {
    cpu.push_back(s.cpu_ms);
    wall.push_back(s.wall_ms);
    faults.push_back(s.minor_faults);
  }
  std::printf("%-14s %8.2f %8.2f %8.2f %10.2f %8ld\n", c.name.c_str(), Median(cpu),
              *std::min_element(cpu.begin(), cpu.end()), *std::max_element(cpu.begin(), cpu.end()),
              Median(wall), Median(faults));
}

}  // namespace

int main(int argc, char** argv) {
  std::string stage = JX_STAGE_DIR;
  std::string keep;
  std::string sdcc = "sdcc";
  int runs = 20;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--stage" && i + 1 < argc) stage = argv[++i];
    else if (arg == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--sdcc" && i + 1 < argc) sdcc = argv[++i];
    else if (arg == "--no-sdcc") sdcc.clear();
    else if (arg == "--keep" && i + 1 < argc) keep = argv[++i];
    else {
      std::fprintf(stderr, "usage: %s [--stage DIR] [--runs N] [--sdcc PROGRAM | --no-sdcc] [--keep DIR]\n", argv[0]);
      return 2;
    }
  }
  const std::string tavc = fs::absolute(stage + "/tavc/tavc").string();
  if (access(tavc.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "no Tavc program at %s\n", tavc.c_str());
    return 1;
  }

  std::string dir = keep;
  if (dir.empty()) {
    char pattern[] = "/tmp/jx_tavc_bench.XXXXXX";
    if (!mkdtemp(pattern)) {
      std::perror("mkdtemp");
      return 1;
    }
    dir = pattern;
  }
  std::error_code ec;
  fs::create_directories(dir + "/tavc", ec);
  fs::create_directories(dir + "/sdcc", ec);
  std::ofstream(dir + "/tavc/small.c", std::ios::binary) << kTavcHeader << kBody;
  std::ofstream(dir + "/sdcc/small.c", std::ios::binary) << kSdccHeader << kBody;

  std::vector<Compiler> compilers;
  compilers.push_back({"tavc", {tavc, "+FH", "small.c"}, dir + "/tavc", {}});
  if (!sdcc.empty()) {
    Compiler peer{"sdcc -mpic16", {sdcc, "-mpic16", "-p18f452", "small.c"}, dir + "/sdcc", {}};
    if (!OnPath(sdcc)) {
      std::printf("%s is not on the PATH: Tavc runs alone\n", sdcc.c_str());
    } else if (Sample probe = RunMeasured(peer.argv, peer.dir); !probe.ok) {
      std::printf("%s -mpic16 fails here (exit %d; built without the pic16 port?): Tavc runs alone\n",
                  sdcc.c_str(), probe.exit_code);
    } else {
      compilers.push_back(peer);
    }
  }

  // One warm-up run each (the file cache, the output files' first creation), then the rounds.
  bool failed = false;
  for (Compiler& c : compilers) {
    Sample warm = RunMeasured(c.argv, c.dir);
    if (!warm.ok) {
      std::fprintf(stderr, "%s failed on the program (exit %d); kept in %s\n", c.name.c_str(), warm.exit_code,
                   c.dir.c_str());
      failed = true;
    }
  }
  for (int r = 0; r < runs && !failed; ++r) {
    for (Compiler& c : compilers) {
      Sample s = RunMeasured(c.argv, c.dir);
      if (!s.ok) {
        std::fprintf(stderr, "%s failed in run %d (exit %d)\n", c.name.c_str(), r + 1, s.exit_code);
        failed = true;
        break;
      }
      c.samples.push_back(s);
    }
  }
  if (failed) return 1;

  std::printf("20-line program, %d runs per compiler, processor time in ms (user + system)\n", runs);
  std::printf("%-14s %8s %8s %8s %10s %8s\n", "compiler", "median", "min", "max", "elapsed", "faults");
  for (const Compiler& c : compilers) Report(c);
  std::vector<double> tavc_cpu;
  for (const Sample& s : compilers[0].samples) tavc_cpu.push_back(s.cpu_ms);
  const double median = Median(tavc_cpu);
  std::printf("tavc: %.2f ms of processor time per compile, %s the %.0f ms target\n", median,
              median <= kTargetMs ? "meets" : "misses", kTargetMs);
  if (keep.empty()) fs::remove_all(dir, ec);
  return 0;
}
