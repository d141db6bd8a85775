// Times the declaration compiler on generated programs of growing size and prints the time per
// identifier. Every function reuses the same parameter and local names, every struct the same
// member names, so a lookup that scanned the table (or every entry of a name) would make the
// time per identifier grow with the program; the indexed table keeps it flat.
//
//   jx_ids_bench [largest function count]   (default 3200; the count doubles from 200)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/frontend/context/jx_setup.h"
#include "compiler/frontend/decl/jx_decl.h"
#include "compiler/frontend/ids/jx_ids_context.h"

namespace {

std::string Program(int functions) {
  std::string s;
  for (int f = 0; f < functions; ++f) {
    std::string n = std::to_string(f);
    if (f % 4 == 0) {
      s += "typedef struct { int count; long total; int flags:3; } rec" + n + ";\n";
      s += "rec" + n + " table" + n + "[4];\n";
    }
    s += "long fn" + n + "(int a, long b, char *text) {\n";
    s += "  int i; long total;\n  { int i; char tmp; }\n}\n";
  }
  return s;
}

struct Result {
  uint16_t identifiers = 0;
  double seconds = 0;
  uint8_t status = 0;
};

Result CompileOnce(const std::string& dir, int functions) {
  std::ofstream(dir + "/bench.c", std::ios::binary | std::ios::trunc) << Program(functions);
  jx::fe::CompileContext ctx;
  jx::fe::LocateDeviceDatabase(ctx, dir + "/", dir, "");
  jx::fe::SetupRequest request;
  request.base = dir + "/bench";
  request.extension.assign(1, 'c');  // (a literal trips g++ 12's false -Wrestrict here)
  request.error_style = 0xC002;
  Result r;
  if (jx::fe::CompileSetup(ctx, request) != jx::fe::kNoError) return r;
  jx::fe::NextTokenFromSource(ctx);
  jx::ir::LabelCounter labels;
  jx::fe::ContextIdsHost host(ctx, labels);
  jx::fe::IdsTable ids(&host);
  ids.InitIdentifierTable();
  jx::fe::DeclState state;
  jx::fe::DeclHooks hooks;
  jx::fe::Declarations decl(ctx, ids, state, hooks);
  auto start = std::chrono::steady_clock::now();
  r.status = jx::fe::kNoError;
  decl.CompileDeclarationsToEnd(r.status);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.identifiers = ids.Count();
  jx::fe::CloseSources(ctx);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  int largest = argc > 1 ? std::atoi(argv[1]) : 3200;
  if (largest < 200 || largest > 3400) {
    std::fprintf(stderr, "function count from 200 to 3400 (identifier ids stop at 32767)\n");
    return 2;
  }
  char pattern[] = "/tmp/jx-ids-bench-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (!made) return 2;
  std::string dir = made;
  std::printf("%10s %12s %12s %16s\n", "functions", "identifiers", "ms", "ns/identifier");
  std::vector<double> per;
  for (int n = 200; n <= largest; n *= 2) {
    Result best;
    for (int round = 0; round < 3; ++round) {
      Result r = CompileOnce(dir, n);
      if (r.status != jx::fe::kNoError) {
        std::fprintf(stderr, "compile failed with status %d\n", r.status);
        return 1;
      }
      if (round == 0 || r.seconds < best.seconds) best = r;
    }
    double ns = best.seconds * 1e9 / best.identifiers;
    per.push_back(ns);
    std::printf("%10d %12u %12.2f %16.0f\n", n, best.identifiers, best.seconds * 1e3, ns);
  }
  std::filesystem::remove_all(dir);
  if (per.size() >= 2)
    std::printf("time per identifier, largest / smallest program: %.2f (1.0 = linear)\n",
                per.back() / per.front());
  return 0;
}
