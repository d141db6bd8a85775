/*
 * Runs one compile from request to outcome: it loads the compiler library, copies the request's
 * texts into fixed-size buffers, calls COMPILE and turns the results into a status model and a
 * CompileOutcome. During the call, reports reach CompileProgress through a trampoline and a
 * thread-local pointer, and they update the same model and output list that RunCompiler finishes
 * afterwards. File stamps taken before the call let it tell what was really written. The hold
 * flags then decide how long the window stays up, and a compiler that cannot be loaded takes the
 * shorter NotInstalled path.
 */
#include "common/compdriver/jx_compile_driver.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/compdriver/jx_compile_api.h"
#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"

namespace jx {

namespace {

// COMPILE's callback carries no context: the running driver is found here. Only one compile
// runs at a time on a thread.
thread_local CompileDriver* active_driver = nullptr;

// A report that arrives while no driver is inside COMPILE on this thread is dropped.
void ProgressTrampoline(uint8_t kind, const char* text, int32_t code) {
  if (active_driver) active_driver->CompileProgress(kind, text, code);
}

// Writes by length and adds the line end itself, as the lines it gets come from SplitLines.
void EchoToStdErr(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
}

// Copies TEXT into a zero-terminated buffer of CAPACITY bytes; false when it does not fit.
bool Fill(std::vector<char>& buffer, size_t capacity, const std::string& text) {
  // Zeroing the whole buffer first supplies the terminator, so a text may fill at most CAPACITY -
  // 1 bytes: with 256, a text of 255 fits and one of 256 is refused. After a refusal the buffer
  // holds an empty string.
  buffer.assign(capacity, 0);
  if (text.size() >= capacity) return false;
  std::memcpy(buffer.data(), text.data(), text.size());
  return true;
}

// Null gives an empty string, and so does a text of blanks alone. Tabs are kept.
std::string LeftTrim(const char* text) {
  std::string s = text ? text : "";
  size_t first = s.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : s.substr(first);
}

// The file PATH names and its contents' stamp (device, inode, size and modification time; "none"
// when there is none): an output the compile put in place is a new file (or, a device, one
// written again), one it put back after a failure is the old one again, though the renames
// changed its status time.
std::string FileIdentity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "none";
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

}  // namespace

// The library and the window are held by reference and must outlive the driver. An empty ECHO_LINE
// is replaced here, so later calls need no check.
CompileDriver::CompileDriver(CompilerLibrary& library, CompileWindow& window,
                             std::function<void(const std::string&)> echo_line)
    : library_(library), window_(window), echo_line_(echo_line ? std::move(echo_line) : EchoToStdErr) {}

// "/w/main" gives "/w/main.c" for both "c" and ".c", and stays as it is for an empty extension.
std::string CompileDriver::SourcePath(const std::string& project_path, const std::string& ext) {
  if (ext.empty() || ext.front() == '.') return project_path + ext;
  return project_path + "." + ext;
}

CompileOutcome CompileDriver::RunCompiler(const CompileRequest& request) {
  if (busy_) {
    // A compile may not start while one runs (for example from a progress report).
    CompileOutcome refused;
    // The refusal comes before the resets below, so the running compile keeps its model, output
    // list and line count.
    refused.installed = library_.Loaded();
    refused.error_text = "A compile is already running";
    return refused;
  }
  // A local copy, because a hold that has been served clears the timed bit to keep the last step
  // from holding the window again.
  uint16_t hold = request.hold_flags;
  // Kept as members because a progress report carries just a code: CompileProgress needs them to
  // name the hex and list files.
  hex_ext_ = request.hex_ext;
  list_ext_ = request.list_ext;
  line_counter_ = 0;
  output_files_.clear();
  const std::string& ext = request.source_ext;
  model_.line1 = "Project:  " + request.project_path +
                 ((ext.size() > 1 && ext.front() == '.') ? ext : "." + ext);
  model_.line7.clear();
  model_.usage_visible = false;
  model_.error_visible = false;
  Refresh();

  library_.LoadCompilerDll(request.compiler);
  if (!library_.Loaded()) return NotInstalled(request, hold);

  model_.caption = "TAV " + request.compiler + " C Compiler, Version " + library_.GetCompilerVersion(request.compiler);
  window_.Show();
  model_.animating = true;
  Refresh();

  std::string source = SourcePath(request.project_path, request.source_ext);
  std::string error_path = request.project_path + ".err";
  // COMPILE gets pointers into these buffers, so they must stay alive and unresized until it
  // returns.
  std::vector<char> source_buf, install_buf, include_buf, second_buf, defines_buf, hex_buf, list_buf;
  struct Field {
    std::vector<char>& buffer;
    size_t capacity;
    const std::string& text;
    const char* what;
  };
  // The second include path is passed to COMPILE as an empty string.
  const std::string empty;
  Field fields[] = {
      {source_buf, JX_COMPILE_TEXT_CAPACITY, source, "The source path"},
      {install_buf, JX_COMPILE_TEXT_CAPACITY, request.install_dir, "The install folder"},
      {include_buf, JX_COMPILE_TEXT_CAPACITY, request.include_dirs, "The include path"},
      {second_buf, JX_COMPILE_TEXT_CAPACITY, empty, "The second include path"},
      {defines_buf, 1024, request.defines, "The defines text"},
      {hex_buf, JX_COMPILE_TEXT_CAPACITY, request.hex_ext, "The hex file extension"},
      {list_buf, JX_COMPILE_TEXT_CAPACITY, request.list_ext, "The list file extension"},
  };
  CompileOutcome outcome;
  outcome.installed = true;
  for (Field& f : fields) {
    if (!Fill(f.buffer, f.capacity, f.text)) {
      // Cutting a path would compile or write the wrong file: refuse instead.
      outcome.error_text = std::string(f.what) + " is longer than " + std::to_string(f.capacity - 1) + " characters";
      outcome.error_file = "???";
      model_.animating = false;
      model_.error_visible = true;
      model_.error1 = outcome.error_file;
      model_.error2 = outcome.error_text;
      window_.Hide();
      Refresh();
      return outcome;
    }
  }

  // The error file is listed only when this compile wrote it: one it could not write (a
  // folder of that name, say) is reported by the compiler instead.
  const std::string error_file_before = FileStamp(error_path);
  // So are the other outputs after a failed compile: one that failed puts none of them in place.
  announced_.clear();
  output_stamps_.clear();
  // The keys must be spelled as CompileProgress announces them, in upper case, or the lookup after
  // a failure misses. For project /w/main and hex extension "hex", the key is HEX and the path
  // /w/main.hex.
  for (const std::string& ext : {hex_ext_, list_ext_, std::string("sym"), std::string("tre"), std::string("sta"),
                                 std::string("$$$"), std::string("pjt"), std::string("map"), std::string("cod"),
                                 std::string("cof")}) {
    const std::string path = request.project_path + "." + ToLowerAscii(ext);
    output_stamps_[ToUpperAscii(ext)] = {path, FileIdentity(path)};
  }
  char error_text[JX_COMPILE_TEXT_CAPACITY] = {};
  char error_file[JX_COMPILE_TEXT_CAPACITY] = {};
  // The marker goes in holding JX_PROGRESS_MARKER, and the same variable is read back afterwards
  // as the error's end column.
  uint16_t line = 0, start_column = 0, marker = JX_PROGRESS_MARKER, processor = 0;
  uint16_t status = outcome.status;
  window_.PumpMessages();

  // Set just around the call: a progress report pumps the host's messages, and a handler run from
  // there may ask for another compile, which must be refused.
  busy_ = true;
  // The previous pointer is put back afterwards, so a driver started from within another driver's
  // compile on this thread does not cut off the outer one's reports.
  CompileDriver* outer = active_driver;
  active_driver = this;
  library_.Compile()(source_buf.data(), install_buf.data(), include_buf.data(), second_buf.data(),
                     defines_buf.data(), request.debug_format, request.hex_format, request.list_format,
                     request.error_format, request.opt_level, request.option_bits, hex_buf.data(),
                     list_buf.data(), error_text, error_file, &line, &start_column, &marker, &processor,
                     ProgressTrampoline, &status);
  active_driver = outer;
  busy_ = false;
  // Both texts are read as C strings below, so the last byte is forced to zero in case the library
  // filled a buffer to its end.
  error_text[JX_COMPILE_TEXT_CAPACITY - 1] = 0;
  error_file[JX_COMPILE_TEXT_CAPACITY - 1] = 0;

  if (model_.line2.empty()) model_.line2 = kCompilationComplete;
  model_.animating = false;
  std::error_code ec;
  const bool error_file_written =
      std::filesystem::is_regular_file(error_path, ec) && FileStamp(error_path) != error_file_before;
  // After a failure the list is rebuilt from the announced names, keeping those whose file differs
  // from its stamp. If HEX was announced but main.hex is still the old file, HEX is dropped. A
  // name without a stamp stays listed.
  if (status != JX_STATUS_NO_ERROR) {
    output_files_.clear();
    for (const std::string& what : announced_) {
      auto found = output_stamps_.find(what);
      if (found == output_stamps_.end() || FileIdentity(found->second.first) != found->second.second)
        output_files_ += "  " + what;
    }
  }
  output_files_ = "Output files:" + std::string(error_file_written ? " ERR" : "") + output_files_;
  model_.line3 = output_files_;
  std::string first_error_file = error_file;
  window_.Hide();
  Refresh();
  window_.SavePosition();

  // The returned error file, not the status, decides between the error and the clean branch.
  if (!first_error_file.empty()) {
    model_.usage_visible = false;
    model_.error_visible = true;
    model_.error1 = first_error_file + ",  Line " + std::to_string(line);
    model_.error2 = error_text;
    Refresh();
    // Waiting for the user replaces the timed hold: with 0x03E0 the window is shown once without a
    // limit, and clearing the timed bit skips the three seconds at the end.
    if (hold & kHoldOnError) {
      window_.ShowModal(0);
      hold &= static_cast<uint16_t>(~kHoldTimed);
    }
  } else {
    model_.error_visible = false;
    Refresh();
    window_.PumpMessages();
    // A key press returns true and shows the window again; closing it any other way ends the loop.
    // With the timed bit set as well, this is skipped and the timed hold below applies.
    if ((hold & kHoldOnClean) && !(hold & kHoldTimed)) {
      while (window_.ShowModal(0)) {
      }
      hold &= static_cast<uint16_t>(~kHoldTimed);
    }
  }

  outcome.error_text = error_text;
  outcome.error_file = first_error_file;
  outcome.error_line = line;
  outcome.error_start_column = start_column;
  outcome.error_end_column = marker;
  outcome.processor_id = processor;
  outcome.status = status;

  if (request.option_bits & JX_OPT_ECHO_ERRORS) {
    std::string why;
    if (std::optional<std::string> text = ReadNamedFile(error_path, bounds::kCompilerReport, &why))
      for (const std::string& l : SplitLines(*text)) echo_line_(l);
    else
      echo_line_("The error file " + error_path + " cannot be read: " + why);
  }
  // The seconds are in the high byte: 0x0520 holds for 5, after an error too. A low byte of
  // exactly 0xA0 (timed and hold on clean, without hold on error) skips the hold after an error.
  if ((hold & kHoldTimed) && !((hold & 0xFF) == 0xA0 && !first_error_file.empty())) {
    window_.ShowModal(hold >> 8);
  }
  return outcome;
}

// Leaves the reason in the project's .err file, where a caller looks for compile errors. The timed
// hold comes first, with the window still shown, and the hold on error follows as a modal show:
// 0x0260 waits 2 seconds, hides, then shows until dismissed.
CompileOutcome CompileDriver::NotInstalled(const CompileRequest& request, uint16_t hold) {
  window_.Show();
  std::string line = "Error: The selected compiler: \"" + request.compiler + "\" is not installed on this PC\r\n";
  std::string error;
  CompileOutcome outcome;
  if (!WriteFileAtomic(request.project_path + ".err", line, &error)) outcome.error_text = error;
  if (hold & kHoldTimed) window_.WaitSeconds(hold >> 8);
  window_.Hide();
  if (hold & kHoldOnError) window_.ShowModal(0);
  window_.SavePosition();
  return outcome;
}

void CompileDriver::CompileProgress(uint8_t kind, const char* text, int32_t code) {
  // Just the low byte selects the action. From 151 up it is a line count offset by 150, so 213
  // adds 63 lines and one report can add at most 105.
  const int c = code & 0xFF;
  auto activity = [&] {
    model_.line3 = LeftTrim(text);
    window_.PumpMessages();
  };
  // The name goes both into the display text and into announced_, from which RunCompiler rebuilds
  // that text when the compile fails.
  auto add = [&](const std::string& what) {
    output_files_ += "  " + what;
    announced_.push_back(what);
    activity();
  };
  if (c >= 151) {
    line_counter_ += c - 150;
    model_.line2 = "Lines: " + std::to_string(line_counter_);
    window_.PumpMessages();
  } else {
    switch (c) {
      case 20: model_.line2 = text ? text : ""; break;
      case 21: model_.line7 = text ? text : ""; break;
      case 80: add(ToUpperAscii(hex_ext_)); break;
      case 90: add("SYM"); break;
      case 91: add("TRE"); break;
      case 92: add("STA"); break;
      case 93: add(ToUpperAscii(list_ext_)); break;
      case 95: add("$$$"); break;
      case 96: add("PJT"); break;
      case 97: add("MAP"); break;
      case 98: add("COD"); break;
      case 99: add("COF"); break;
      // For 101 and 102 KIND carries the percentage itself. The usage panel is switched on by 102,
      // so the ROM figure should arrive before it to appear together with the RAM one.
      case 101: model_.rom_percent = kind; break;
      case 102:
        model_.ram_percent = kind;
        model_.usage_visible = true;
        break;
      default:
        if ((c >= 70 && c <= 79) || (c >= 81 && c <= 89) || c == 94) activity();
        break;
    }
  }
  if (kind != 0) model_.line3 = text ? text : "";
  Refresh();
}

}  // namespace jx
