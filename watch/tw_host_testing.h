// Test support: a host of libtavwatch.so as the IDE binds it, by dlopen and dlsym from the
// staged install tree.
#pragma once

#include <dlfcn.h>
#include <type_traits>

#include <string>

#include "watch/tavwatch.h"

namespace jx::watch::testing {

// Function pointers typed from the declarations in tavwatch.h, so a changed signature there
// reaches the callers at compile time. decltype does not evaluate the names, so the program need
// not link against the library. The handle stays open, as nothing here closes it.
struct WatchApi {
  void* handle = nullptr;
  decltype(&::TAVWATCH_LOAD_COD) load_cod = nullptr;
  decltype(&::TAVWATCH_LOAD_COFF) load_coff = nullptr;
  decltype(&::TAVWATCH_GET_FILENAME) get_filename = nullptr;
  decltype(&::TAVWATCH_GET_SYMBOL_LIST) get_symbol_list = nullptr;
  decltype(&::TAVWATCH_EVALUATE) evaluate = nullptr;
  decltype(&::TAVWATCH_EVALUATE2) evaluate2 = nullptr;
  decltype(&::TAVWATCH_ADD_DEFINE) add_define = nullptr;
  decltype(&::TAVWATCH_INTERPRET_STACK) interpret_stack = nullptr;
  decltype(&::TAVWATCH_INTERPRET_STACK2) interpret_stack2 = nullptr;
  decltype(&::TAVWATCH_FIND_FUNCTION) find_function = nullptr;
  decltype(&::TAVWATCH_FIND_LINE) find_line = nullptr;
  decltype(&::TAVWATCH_DEBUGGER_IO) debugger_io = nullptr;
  decltype(&::TAVWATCH_GET_FUNCTION_ADDR) get_function_addr = nullptr;

  // Loads the library file PATH and binds every export; false (with ERROR) when any is missing.
  bool Bind(const std::string& path, std::string& error) {
    // RTLD_NOW makes an unresolved symbol fail here and not at a later call; RTLD_LOCAL keeps the
    // library's names from serving other libraries.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      error = dlerror();
      return false;
    }
    bool ok = true;
    auto bind = [&](auto& slot, const char* name) {
      // The cast takes its type from the slot, so one lambda serves every signature.
      slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(handle, name));
      if (!slot) {
        // Goes on after a missing name so that the error lists them all. Text is appended, so
        // ERROR should be empty on entry.
        error += std::string(name) + " is not exported; ";
        ok = false;
      }
    };
    bind(load_cod, "TAVWATCH_LOAD_COD");
    bind(load_coff, "TAVWATCH_LOAD_COFF");
    bind(get_filename, "TAVWATCH_GET_FILENAME");
    bind(get_symbol_list, "TAVWATCH_GET_SYMBOL_LIST");
    bind(evaluate, "TAVWATCH_EVALUATE");
    bind(evaluate2, "TAVWATCH_EVALUATE2");
    bind(add_define, "TAVWATCH_ADD_DEFINE");
    bind(interpret_stack, "TAVWATCH_INTERPRET_STACK");
    bind(interpret_stack2, "TAVWATCH_INTERPRET_STACK2");
    bind(find_function, "TAVWATCH_FIND_FUNCTION");
    bind(find_line, "TAVWATCH_FIND_LINE");
    bind(debugger_io, "TAVWATCH_DEBUGGER_IO");
    bind(get_function_addr, "TAVWATCH_GET_FUNCTION_ADDR");
    return ok;
  }
};

// JX_STAGE_DIR comes from the build and must expand to a string.
inline std::string StagedWatchLibrary() { return std::string(JX_STAGE_DIR) + "/watch/libtavwatch.so"; }

}  // namespace jx::watch::testing
