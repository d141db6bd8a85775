// A test host for the compiler libraries: loads a library from the staged tree with dlopen, as
// the IDE and Tavc do, and runs one COMPILE with its results, progress transcript and text
// buffers checked for overrun.
#pragma once

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "common/compdriver/jx_compile_api.h"
#include "common/paths/jx_paths.h"
#include "common/testsupport/jx_golden.h"

namespace jx::host_testing {

namespace fs = std::filesystem;

// Loads a compiler library, runs its COMPILE entry on a source file and gathers everything it
// returns in an Outcome that tests can compare. The CompileLibrary fixture opens the library and
// makes a temporary folder, Write puts sources there, and Compile runs one of them with the
// settings of a Request. Progress reports arrive through a plain function pointer with no user
// data, so they reach the test through the globals g_transcript and g_on_progress; compiles must
// therefore not run on several threads at once.
inline const std::string kStage = JX_STAGE_DIR;

// Owns the dlopen handle. The three function pointers point into the loaded library and are valid
// only while this object lives.
struct Library {
  explicit Library(const std::string& name) {
    path = kStage + "/dll/lib" + name + ".so";
    // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a compile, and
    // RTLD_LOCAL keeps the library's symbols from resolving those of libraries loaded later.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    compile = reinterpret_cast<JxCompileFn>(dlsym(handle, "COMPILE"));
    version = reinterpret_cast<JxGetVersion32Fn>(dlsym(handle, "GET_VERSION32"));
    lines = reinterpret_cast<JxGetLinesFn>(dlsym(handle, "GET_LINES"));
  }
  ~Library() {
    if (handle) dlclose(handle);
  }
  // A missing entry point leaves its pointer null, so a library that opens but lacks one of the
  // three is also refused.
  bool Ok() const { return handle && compile && version && lines; }
  std::string path;
  void* handle = nullptr;
  JxCompileFn compile = nullptr;
  JxGetVersion32Fn version = nullptr;
  JxGetLinesFn lines = nullptr;
};

// The transcript of the running compile's progress reports: "code kind text" per report.
inline std::vector<std::string>* g_transcript = nullptr;
// Called from the progress callback when set (the re-entry test).
inline std::function<void(int32_t)>* g_on_progress = nullptr;

inline void RecordProgress(uint8_t kind, const char* text, int32_t code) {
  if (g_transcript)
    g_transcript->push_back(std::to_string(code) + " " + std::to_string(kind) + " " +
                            (text ? text : "<null>"));
  // The hook runs after the report is recorded and may start another compile, whose reports go
  // into a transcript of its own.
  if (g_on_progress) (*g_on_progress)(code);
}

struct Request {
  uint16_t error_style = 1;
  uint16_t option_bits = JX_OPT_NO_PROJECT;
  uint16_t hex_format = 0;
  uint16_t list_format = 255;
  uint16_t debug_format = 0;
  bool marker = true;
  std::string defines;
};

struct Outcome {
  uint16_t status = 0, line = 0, start = 0, end = 0, processor = 0;
  std::string text, file;
  std::vector<std::string> progress;
  bool overrun = false;
};

inline constexpr size_t kGuard = 64;

inline Outcome Compile(const Library& lib, const std::string& source, const Request& req = {}) {
  Outcome out;
  char text[JX_COMPILE_TEXT_CAPACITY + kGuard];
  char file[JX_COMPILE_TEXT_CAPACITY + kGuard];
  // The known fill byte lets the guard area behind each buffer show whether the library wrote past
  // the capacity.
  std::memset(text, 0x5A, sizeof text);
  std::memset(file, 0x5A, sizeof file);
  // This variable is both input and output: it carries the marker or 0 into the call and the end
  // position out of it.
  uint16_t end = req.marker ? JX_PROGRESS_MARKER : 0;
  std::vector<std::string> transcript;
  // The previous transcript is kept and put back after the call, so a compile started from a
  // progress hook does not cut off the reports of the outer one.
  std::vector<std::string>* outer = g_transcript;
  g_transcript = &transcript;
  lib.compile(source.c_str(), (kStage + "/").c_str(), "", "", req.defines.c_str(), req.debug_format,
              req.hex_format, req.list_format, req.error_style, 9, req.option_bits, "HEX", "LST",
              text, file, &out.line, &out.start, &end, &out.processor, RecordProgress, &out.status);
  g_transcript = outer;
  out.end = end;
  // Only the kGuard bytes past the capacity are checked. One index serves both buffers because
  // they have the same size.
  for (size_t k = JX_COMPILE_TEXT_CAPACITY; k < sizeof text; ++k)
    out.overrun |= text[k] != 0x5A || file[k] != 0x5A;
  // strnlen bounds the read, so text that fills the buffer without a terminator does not run into
  // the guard area.
  out.text = std::string(text, strnlen(text, JX_COMPILE_TEXT_CAPACITY));
  out.file = std::string(file, strnlen(file, JX_COMPILE_TEXT_CAPACITY));
  out.progress = transcript;
  return out;
}

// The seconds the compile's last report shows.
inline uint32_t Seconds(const Outcome& o) {
  std::smatch m;
  // The match refers into this string, so it must be a named object that outlives the search. With
  // no reports, or no time in the last one, the result is 0.
  std::string last = o.progress.empty() ? "" : o.progress.back();
  return std::regex_search(last, m, std::regex("Time: ([0-9]+)")) ? std::stoul(m[1]) : 0;
}

// An absent file reads as "<missing>", so a comparison fails visibly instead of throwing.
inline std::string Read(const std::string& path) { return ReadFileBytes(path).value_or("<missing>"); }

// The transcript with times and the temporary folder made fixed.
inline std::string Normalised(const std::vector<std::string>& lines, const std::string& dir) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  // Each search starts again from the beginning, so dir must not be empty or a part of "<dir>";
  // the loop would then never end.
  for (size_t p; (p = all.find(dir)) != std::string::npos;) all.replace(p, dir.size(), "<dir>");
  return std::regex_replace(all, std::regex("Time: [0-9]+"), "Time: T");
}

class CompileLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed assertion leaves SetUp at once, and the test body is then not run.
    ASSERT_TRUE(jxh_.Ok()) << dlerror();
    dir_ = test::MakeTempDir("driver");
  }
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = dir_ + "/" + name;
    // The name may contain folders: "inc/a.h" creates inc below the temporary folder first.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  Library jxh_{"jxh"};
  std::string dir_;
};

}  // namespace jx::host_testing
