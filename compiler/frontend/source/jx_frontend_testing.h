// Test helpers for the front-end units: a folder of source files, a compile set-up on one of
// them, and the token stream rendered as text.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/testsupport/jx_golden.h"
#include "compiler/frontend/context/jx_setup.h"
#include "common/picfloat/jx_picfloat.h"

namespace jx::fe::testing {

class SourceTree {
 public:
  explicit SourceTree(const std::string& tag) : dir_(jx::test::MakeTempDir(tag)) {}
  const std::string& Dir() const { return dir_; }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::string path = Path(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

 private:
  std::string dir_;
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Compile set-up on PATH ("folder/name.c").
inline uint8_t Setup(CompileContext& ctx, const std::string& path, uint16_t style = 0xC002,
                     const std::string& defines = "", const std::string& include_dirs = "") {
  std::string base = path, ext = "C";
  size_t dot = path.find_last_of('.');
  if (dot != std::string::npos && dot + 4 >= path.size()) {
    base = path.substr(0, dot);
    ext = path.substr(dot + 1);
  }
  LocateDeviceDatabase(ctx, base, include_dirs, "");
  SetupRequest request;
  request.base = base;
  request.extension = ext;
  request.defines = defines;
  request.error_style = style;
  uint8_t status = CompileSetup(ctx, request);
  if (status == kNoError) NextTokenFromSource(ctx);
  return status;
}

// One token as text: code, then its value as the parser would see it.
inline std::string RenderToken(const CompileContext& ctx, uint8_t code, uint32_t value) {
  switch (code) {
    case tk::kIdentifier: return "id:" + ctx.names.NameText(static_cast<uint16_t>(value));
    case tk::kNumber: return "num:" + std::to_string(value);
    case tk::kFloat: return "float:" + std::to_string(PicFloatToReal(value));
    case tk::kString: return "str:" + ctx.tok.text;
    default: {
      std::string name;
      TokenName(code, name);
      return name == "? Unknown token" ? "tok:" + std::to_string(code) : name;
    }
  }
}

// Takes every token up to the end of the source (at most LIMIT).
inline std::vector<std::string> Tokens(CompileContext& ctx, size_t limit = 100000) {
  std::vector<std::string> out;
  while (out.size() < limit) {
    uint8_t code, status;
    uint32_t value;
    GetToken(ctx, code, value, status);
    if (code == tk::kEndOfFile) break;
    if (code == tk::kNothing) continue;
    // A string's text is complete once the token after it has been scanned.
    out.push_back(RenderToken(ctx, code, value));
  }
  return out;
}

inline std::string Join(const std::vector<std::string>& items) {
  std::string s;
  for (const std::string& item : items) s += (s.empty() ? "" : " ") + item;
  return s;
}

// Ends the compile's files and returns the .err text with the folder replaced by "<dir>".
inline std::string FinishErr(CompileContext& ctx, const std::string& dir, bool erase_scratch = true) {
  CloseSources(ctx);
  std::string summary;
  WriteErrorSummary(ctx, erase_scratch, summary);
  ctx.outputs.ReplaceOutputs();  // as the compile's end puts its files in place
  std::string text = ReadAll(ctx.diag.err_file_name);
  for (size_t p; (p = text.find(dir)) != std::string::npos;) text.replace(p, dir.size(), "<dir>");
  return text;
}

}  // namespace jx::fe::testing
