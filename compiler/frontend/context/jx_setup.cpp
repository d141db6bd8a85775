/*
 * Prepares a compile context up to the point where the first token can be read, and closes the
 * sources afterwards. LocateDeviceDatabase runs first, because CompileSetup builds the include
 * path from the command-line folders stored there. CompileSetup then resets the context, works out
 * the paths, opens the main source, defines the macros and creates the scratch and error files.
 * One status byte steers it: a source that can't be opened skips the macros and the scratch file
 * but still gets an error file, while a failed scratch file stops before the error file.
 */
#include "compiler/frontend/context/jx_setup.h"

#include <algorithm>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"

namespace jx::fe {

namespace fs = std::filesystem;

namespace {

// The double quotes are part of both results, so the macros expand to string tokens. 5 January
// 2026 at 07:08:09 gives "05-Jan-26" and "07:08:09".
void FormatDateTime(std::time_t now, std::string& date, std::string& time) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  // tm_year counts from 1900, so 126 % 100 prints 26 for the year 2026.
  std::snprintf(buf, sizeof buf, "\"%02d-%s-%02d\"", tm.tm_mday, kMonths[tm.tm_mon % 12],
                tm.tm_year % 100);
  date = buf;
  std::snprintf(buf, sizeof buf, "\"%02d:%02d:%02d\"", tm.tm_hour, tm.tm_min, tm.tm_sec);
  time = buf;
}

// The main source: the exact name, else the name found without regard to letter case.
std::string ResolveMainFile(const std::string& path) {
  std::error_code ec;
  if (fs::exists(path, ec)) return path;
  fs::path p(path);
  if (auto hit = FindCaseInsensitive(p.parent_path(), p.filename().string())) return hit->string();
  // With no match the name goes back unchanged, so the failed open is reported under the name that
  // was asked for.
  return path;
}

}  // namespace

void LocateDeviceDatabase(CompileContext& ctx, const std::string& install_dir,
                          const std::string& include_dirs, const std::string& second_include_dirs) {
  std::string dir = ToSlash(install_dir);
  // The second list counts only when the first is empty; the two are not joined.
  ctx.locations.command_line_include_dirs = include_dirs.empty() ? second_include_dirs : include_dirs;
  size_t cut = dir.find_last_of('/');
  // "/x/run.exe" becomes "/x/". A name without a separator leaves the folder empty, which makes
  // the database path relative to the current folder.
  dir = cut == std::string::npos ? std::string() : dir.substr(0, cut + 1);
  ctx.locations.program_directory = dir;
  std::error_code ec;
  std::string utils = dir + "utils/devices.dat";
  // The copy in utils wins when it exists. The other path is stored without a check that the file
  // is there.
  ctx.locations.devices_file = fs::exists(utils, ec) ? utils : dir + "devices.dat";
}

std::vector<std::pair<std::string, std::string>> ParseDefinesText(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> items;
  size_t start = 0;
  // The test includes text.size() so that an empty text still makes one harmless pass; after the
  // last item start is size + 1 and the loop ends.
  while (start <= text.size()) {
    size_t end = text.find('\t', start);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(start, end - start);
    start = end + 1;
    size_t eq = item.find('=');
    if (eq == std::string::npos) continue;
    // Names are cut to 40 characters, and an item that starts with '=' is dropped further down for
    // its empty name.
    std::string name = item.substr(0, std::min<size_t>(eq, 40));
    size_t v = eq + 1;
    if (v < item.size() && item[v] == '"') ++v;
    // A second '=' ends the value, so A=1=2 gives A with the value 1.
    size_t vend = item.find('=', v);
    std::string value = item.substr(v, vend == std::string::npos ? std::string::npos : vend - v);
    // One quote is taken off each end separately, so NAME="abc" yields abc without quotes.
    if (!value.empty() && value.back() == '"') value.pop_back();
    if (!name.empty()) items.emplace_back(std::move(name), std::move(value));
  }
  return items;
}

std::string ReadProjectIncludeDirs(const std::string& pjt_path) {
  auto bytes = ReadNamedFile(pjt_path, bounds::kSettings);
  if (!bytes) return "";
  std::vector<std::string> lines = SplitLines(*bytes);
  for (size_t k = 0; k + 1 < lines.size(); ++k) {
    if (lines[k].find("Directories") == std::string::npos) continue;
    const std::string& next = lines[k + 1];
    // The first line that contains "Directories" decides the result, and just the line after it is
    // looked at. The eight characters dropped are the length of "Include=".
    if (!next.empty() && next[0] == 'I') return next.size() > 8 ? ToSlash(next.substr(8)) : "";
    return "";
  }
  return "";
}

uint8_t CompileSetup(CompileContext& ctx, const SetupRequest& request) {
  ctx.ResetForCompile();
  SetupSettings& s = ctx.settings;
  ReaderState& r = ctx.reader;
  ctx.diag.error_style = request.error_style;
  s.extra_device_text = request.extra_device_text;

  std::error_code ec;
  // The base is the host's name as the compiler read it (NameAsGiven): a '\' in it is part of a name.
  const std::string& base = request.base;
  // An empty base stays empty, which the open below turns into status 13.
  s.source_base = base.empty() ? base : fs::absolute(base, ec).lexically_normal().string();
  s.extension = request.extension;

  s.project_include_dirs = ReadProjectIncludeDirs(s.source_base + ".pjt");
  s.include_path = s.project_include_dirs;
  // Project folders come before the command-line ones, and the ';' is added only if there is
  // something to separate.
  if (!s.include_path.empty() && s.include_path.back() != ';') s.include_path += ';';
  s.include_path += ToSlash(ctx.locations.command_line_include_dirs);

  fs::path base_path(s.source_base);
  // Joining with an empty name leaves a separator at the end of the folder.
  s.main_source_folder = base_path.has_parent_path() ? (base_path.parent_path() / "").string() : std::string();
  if (s.main_source_folder.empty()) s.main_source_folder = (fs::current_path(ec) / "").string();
  s.source_file_name = base_path.filename().string();

  std::string main_name = ResolveMainFile(s.source_base + "." + s.extension);
  r.files.push_back(SourceFileEntry{main_name, 0, 0, 0xFFFF, {}});
  r.current = ' ';
  uint8_t status = kNoError;
  if (s.source_base.empty() || !PushSourceFile(ctx, main_name, 0, false)) {
    r.failed_file = "D" + main_name;
    // The file and the system's reason.
    if (!s.source_base.empty()) SetErrorDetail(ctx, main_name + ": " + r.failed_reason);
    status = 13;
  }

  if (status == kNoError) {
    r.line = 1;
    r.running_line = 1;
    const BuildTraits& b = ctx.host.build;
    std::string date, time;
    FormatDateTime(ctx.host.wall_clock ? ctx.host.wall_clock() : std::time(nullptr), date, time);
    // The order of these definitions fixes the name numbers, from 1 for the family macro to 7 for
    // GETENV, so a new one in between would shift the rest.
    DefineMacro(ctx, "__" + b.family_name + "__", "\"" + b.version + "\"");
    ctx.macros.device_id = DefineMacro(ctx, "__DEVICE__", "");
    DefineMacro(ctx, "__DATE__", date);
    DefineMacro(ctx, "__TIME__", time);
    ctx.macros.file_id = DefineMacro(ctx, "__FILE__", "");
    ctx.macros.line_id = DefineSpecialMacro(ctx, "__LINE__");
    ctx.macros.getenv_id = DefineSpecialMacro(ctx, "GETENV");
    if (ctx.host.reset_device) ctx.host.reset_device();
    for (auto& [name, value] : ParseDefinesText(request.defines)) {
      DefineMacro(ctx, name, value);
      s.predefined_symbols.push_back("#define " + name + " " + value);
    }
    // Taken after the command-line defines, so their names count as set-up names, and before the
    // source adds its own.
    s.setup_name_count = ctx.names.Count();
    // What an earlier compile of this source left when it was killed goes first.
    OutputFileList::RemoveLeftTemporaries(s.source_base, request.output_extensions);
    std::string scratch = s.source_base + ".$$$";
    // RegisterOutputFile returns true on failure, so the file is opened only once its name has
    // been registered.
    if (ctx.outputs.RegisterOutputFile(scratch, "Diagnostics") ||
        !r.scratch_file.Open(scratch, nullptr, ReplacingFile::Writer::kByName)) {
      SetErrorDetail(ctx, scratch);
      status = 114;
    } else {
      // The stream writes to the path that the scratch file object hands out, which is also the
      // name GetTempFileName returns.
      s.scratch_name = r.scratch_file.WritePath();
      r.scratch.open(s.scratch_name, std::ios::binary | std::ios::trunc);
      ctx.tok.code = tk::kNothing;
    }
  }

  if (status != 114) {
    // An error file that cannot be written is reported with its name; the compile writes
    // nothing anywhere else in its place.
    std::string err = s.source_base + ".err";
    if (!ctx.outputs.RegisterOutputFile(err, "Errors") && ctx.diag.err_file.Open(err)) {
      ctx.diag.err_file_name = err;
    } else {
      // The name may have been registered before the open failed, so it is taken out of the output
      // list again.
      ctx.outputs.RemoveOutputFiles("Errors");
      // An earlier status 13 is kept, since the missing source is the error to report.
      if (status == kNoError) {
        SetErrorDetail(ctx, err);
        status = 114;
      }
    }
  }
  return status;
}

void CloseSources(CompileContext& ctx) {
  ReaderState& r = ctx.reader;
  // The trailer has to be flushed while the scratch stream is still open.
  FlushScratchTrailer(ctx);
  if (r.scratch.is_open()) r.scratch.close();
  r.stack.clear();
}

void GetProgramDirectory(const CompileContext& ctx, std::string& s) {
  s = ctx.locations.program_directory;
}
void GetTempFileName(const CompileContext& ctx, std::string& s) { s = ctx.settings.scratch_name; }
bool IsZeroRamRequested(const CompileContext& ctx) { return ctx.settings.zero_ram; }

}  // namespace jx::fe
