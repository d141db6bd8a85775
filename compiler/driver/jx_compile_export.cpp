// The three exports of a compiler library. Built once per core with JX_CORE_BUILD naming the
// core (0 the 16-bit core, 1 the 14-bit core, 2 the 12-bit core); nothing else differs between
// libjxh.so, libjxm.so and libjxb.so. No exception leaves an export.
#include <cstring>
#include <exception>
#include <string>

#include "common/compdriver/jx_compile_api.h"
#include "compiler/driver/jx_compiler.h"

#ifndef JX_CORE_BUILD
#error "JX_CORE_BUILD must name the core of this library"
#endif

namespace {

// The one compiler of this loaded library.
jx::driver::Compiler& LibraryCompiler() {
  // Constructed on the first call, inside the try block of whichever export makes it, so a
  // throwing constructor is caught there and tried again on the next call. The object then lives
  // on between calls, which lets GET_LINES ask the same compiler that COMPILE ran.
  static jx::driver::Compiler compiler(jx::TraitsOf(static_cast<jx::CoreBuild>(JX_CORE_BUILD)));
  return compiler;
}

// Building a std::string from a null pointer is undefined, so a null argument becomes an empty
// string.
std::string Text(const char* s) { return s ? std::string(s) : std::string(); }

// Copies TEXT into a caller's buffer of JX_COMPILE_TEXT_CAPACITY bytes: at most 255 characters
// and the terminating zero.
void CopyOut(char* buffer, const std::string& text) {
  if (!buffer) return;
  // A 400-character text gives n = 255 and the zero lands in buffer[255]; a 5-character text
  // writes 6 bytes and leaves the rest of the buffer as it was.
  size_t n = text.size() < JX_COMPILE_TEXT_CAPACITY - 1 ? text.size() : JX_COMPILE_TEXT_CAPACITY - 1;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
}

void Put(uint16_t* out, uint16_t value) {
  if (out) *out = value;
}

}  // namespace

extern "C" {

JX_COMPILE_EXPORT void COMPILE(const char* source_file, const char* install_dir,
                               const char* include_dirs, const char* second_include_dirs,
                               const char* defines, uint16_t debug_format, uint16_t hex_format,
                               uint16_t list_format, uint16_t error_style, uint16_t opt_level,
                               uint16_t option_bits, const char* hex_ext, const char* list_ext,
                               char* error_text, char* error_file, uint16_t* error_line,
                               uint16_t* error_start_column, uint16_t* error_end_column,
                               uint16_t* processor_id, TCompileProgressCallback progress,
                               uint16_t* status) {
  // Declared outside the try so that the copying at the end serves both a finished compile and a
  // caught exception.
  jx::driver::CompileResults results;
  try {
    jx::driver::CompileArguments args;
    args.source_file = Text(source_file);
    args.install_dir = Text(install_dir);
    args.include_dirs = Text(include_dirs);
    args.second_include_dirs = Text(second_include_dirs);
    args.defines = Text(defines);
    args.debug_format = debug_format;
    args.hex_format = hex_format;
    args.list_format = list_format;
    args.error_style = error_style;
    args.opt_level = opt_level;
    args.option_bits = option_bits;
    args.hex_ext = Text(hex_ext);
    args.list_ext = Text(list_ext);
    // The end column is an input as well as an output: it is read here and overwritten at the end,
    // so a caller must set the marker again before each call.
    args.progress_marker = error_end_column && *error_end_column == JX_PROGRESS_MARKER;
    // Wrapping a null callback would give a function that looks callable and crashes when called.
    if (progress) {
      args.progress = [progress](uint8_t kind, const char* text, int32_t code) {
        progress(kind, text, code);
      };
    }
    LibraryCompiler().Compile(args, results);
  } catch (...) {
    // Starts from fresh results, since the exception may have left some fields filled in.
    results = jx::driver::CompileResults{};
    results.status = jx::driver::kInternalError;
    results.error_text = "Internal Error - Contact TAV";
    results.error_file = "???";
  }
  CopyOut(error_text, results.error_text);
  CopyOut(error_file, results.error_file);
  Put(error_line, results.error_line);
  Put(error_start_column, results.error_start_column);
  Put(error_end_column, results.error_end_column);
  Put(processor_id, results.processor_id);
  Put(status, results.status);
}

JX_COMPILE_EXPORT void GET_VERSION32(char* buffer) {
  if (!buffer) return;
  static_assert(sizeof("3.230") <= JX_COMPILE_VERSION_CAPACITY);
  // The added 1 copies the terminating zero: "3.230" takes six bytes.
  std::memcpy(buffer, jx::driver::kVersionText, std::strlen(jx::driver::kVersionText) + 1);
}

JX_COMPILE_EXPORT uint16_t GET_LINES(void) {
  try {
    return LibraryCompiler().GetLines();
  } catch (...) {
    // A caller can't tell this 0 from a compile that read no lines.
    return 0;
  }
}

}  // extern "C"
