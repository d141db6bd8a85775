/*
 * Loads a compiler's shared library by name and keeps its handle and entry points together: either
 * all are set or none is. GetCompilerVersion goes through LoadCompilerDll, so asking for a version
 * can replace the loaded library.
 */
#include "common/compdriver/jx_compiler_library.h"

#include <dlfcn.h>
#include <utility>

#include "common/paths/jx_paths.h"

namespace jx {

CompilerLibrary::CompilerLibrary(std::string dll_dir, std::function<void(const std::string&)> show_error)
    : dll_dir_(WithTrailingSlash(dll_dir)), show_error_(std::move(show_error)) {}

CompilerLibrary::~CompilerLibrary() { Free(); }

std::string CompilerLibrary::LibraryPath(const std::string& name) const {
  return dll_dir_ + "lib" + ToLowerAscii(name) + ".so";
}

// Unloading makes the entry points invalid, so a pointer obtained from Compile() must not be used
// after another library is loaded.
void CompilerLibrary::Free() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
  name_.clear();
  compile_ = nullptr;
  get_version_ = nullptr;
  get_lines_ = nullptr;
}

void CompilerLibrary::LoadCompilerDll(const std::string& name) {
  if (handle_ && name == name_) return;
  Free();
  std::string path = LibraryPath(name);
  // A name is a library name, never a path: refuse separators so it cannot reach elsewhere.
  bool plain = !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
  // RTLD_NOW makes unresolved functions fail here rather than in mid-compile; RTLD_LOCAL keeps the
  // library's symbols from serving ones loaded later.
  void* handle = plain ? dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (handle) {
    auto compile = reinterpret_cast<JxCompileFn>(dlsym(handle, "COMPILE"));
    auto version = reinterpret_cast<JxGetVersion32Fn>(dlsym(handle, "GET_VERSION32"));
    auto lines = reinterpret_cast<JxGetLinesFn>(dlsym(handle, "GET_LINES"));
    if (compile && version && lines) {
      handle_ = handle;
      name_ = name;
      compile_ = compile;
      get_version_ = version;
      get_lines_ = lines;
      return;
    }
    dlclose(handle);
  }
  if (show_error_) show_error_("Can not open " + path);
}

std::string CompilerLibrary::GetCompilerVersion(const std::string& name) {
  LoadCompilerDll(name);
  if (!handle_) return "DLL Error";
  char buffer[JX_COMPILE_VERSION_CAPACITY + 1] = {};
  get_version_(buffer);
  // The extra byte guarantees a terminator.
  buffer[JX_COMPILE_VERSION_CAPACITY] = 0;
  return buffer;
}

}  // namespace jx
