// Test support for the #USE libraries' records: the built-in library over the staged device
// data with a function table that keeps the generated routines, #USE directives run through
// the dispatcher, and a routine's records as text with labels and variables renumbered.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>

#include "compiler/builtins/registry/jx_device_builtins.h"
#include "compiler/builtins/services/jx_library_test_fixture.h"
#include "compiler/codegen/ir/jx_prc_test_host.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins::test {

// How the records show an anchor (a record that only carries a label).
inline std::string AnchorText() {
  EXPR_RECORD one;
  ir::InitExprRecord(one);
  ir::EmitInstr(one, 113, ir::kOpNone, 0, 0);
  return Text(one).front();
}

// LINES with labels (L<n>) and variables (v<n>) numbered 1, 2, ... in the order they appear.
inline Lines Renumbered(const Lines& lines) {
  std::map<std::string, std::string> labels, vars;
  Lines out;
  for (const std::string& line : lines) {
    std::string text;
    for (size_t i = 0; i < line.size();) {
      const bool start = i == 0 || !std::isalnum(static_cast<unsigned char>(line[i - 1]));
      if (start && (line[i] == 'L' || line[i] == 'v') && i + 1 < line.size() &&
          std::isdigit(static_cast<unsigned char>(line[i + 1]))) {
        size_t j = i + 1;
        while (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j]))) ++j;
        auto& map = line[i] == 'L' ? labels : vars;
        const std::string key = line.substr(i, j - i);
        if (!map.count(key)) map[key] = line[i] + std::to_string(map.size() + 1);
        text += map[key];
        i = j;
      } else {
        text += line[i++];
      }
    }
    out.push_back(text);
  }
  return out;
}

class UseLibraryTest : public LibraryTest {
 protected:
  // A fresh library with PART selected and its built-ins registered.
  void Start(const std::string& part = "PIC18F452", const CoreTraits& traits = JxhTraits(),
             const std::string& devices = StagedDevices()) {
    Select(part, traits, devices);
    ctx_->procs.Bind(proc_host_, ctx_->labels);
    ctx_->procs.InitFunctionTables();
    RegisterDeviceBuiltins(*lib_, 1);
    startup_.clear();
  }
  // #USE TEXT; "ok" or "error <code>: <detail>".
  std::string Use(const std::string& directive) {
    std::string text = directive;
    try {
      DirectiveUse(*lib_, text, 7);
    } catch (const fe::Ecerror& e) {
      return "error " + std::to_string(e.Code()) + ": " + e.what();
    }
    return "ok";
  }
  // The records of the routine NAME as defined in the function table, renumbered.
  Lines Routine(const std::string& name) {
    const uint16_t id = ctx_->names.LookupName(false, name);
    if (id == 0) return {"no name " + name};
    const uint16_t f = ctx_->procs.FunctionIndex(id);
    if (f == 0) return {"no routine " + name};
    const PROC_RECORD& p = ctx_->procs.Proc(f);
    EXPR_RECORD code;
    ir::InitFunctionCode(code);
    for (uint32_t i = 0; i < p.CodeCount; ++i) {
      ir::NewCodeRecord(code);
      code.Last() = ctx_->procs.Code(p.CodeStart + i);
    }
    return Renumbered(Text(code, !lib_->Core().pic18));
  }
  // The start-up code added so far, one list after the other.
  Lines Startup() {
    Lines all;
    for (const EXPR_RECORD& list : startup_)
      for (const std::string& line : Text(list, !lib_->Core().pic18)) all.push_back(line);
    return all;
  }
  // The first record of a call of routine NAME.
  std::string CallOf(const std::string& name) {
    return "FUNCTION #" + std::to_string(Name(name)) + ":Word";
  }

  ir::test::FakeHost proc_host_;
};

}  // namespace jx::builtins::test
