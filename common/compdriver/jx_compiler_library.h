// The loaded compiler library: one at a time, kept loaded between compiles and replaced only when
// another compiler is asked for.
#pragma once

#include <functional>
#include <string>

#include "common/compdriver/jx_compile_api.h"

namespace jx {

class CompilerLibrary {
 public:
  // DLL_DIR: the folder of the compiler libraries (ends with '/'). SHOW_ERROR: how a load failure
  // is shown to the user.
  CompilerLibrary(std::string dll_dir, std::function<void(const std::string&)> show_error);
  ~CompilerLibrary();
  CompilerLibrary(const CompilerLibrary&) = delete;
  CompilerLibrary& operator=(const CompilerLibrary&) = delete;

  // The library file of a compiler name: dll folder + "lib" + name in lower case + ".so".
  std::string LibraryPath(const std::string& name) const;

  // Makes NAME's library the loaded one (nothing happens when it already is). On failure shows
  // "Can not open <file>" and leaves no library loaded.
  void LoadCompilerDll(const std::string& name);
  // The version text of NAME's compiler ("DLL Error" when it cannot be loaded); loads it.
  std::string GetCompilerVersion(const std::string& name);

  bool Loaded() const { return handle_ != nullptr; }
  const std::string& Name() const { return name_; }
  JxCompileFn Compile() const { return compile_; }

 private:
  void Free();

  std::string dll_dir_;
  std::function<void(const std::string&)> show_error_;
  void* handle_ = nullptr;
  std::string name_;
  JxCompileFn compile_ = nullptr;
  JxGetVersion32Fn get_version_ = nullptr;
  JxGetLinesFn get_lines_ = nullptr;
};

}  // namespace jx
