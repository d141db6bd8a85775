// The top-level loop over the source and the compiler's own diagnostic directive #CDEBUG with
// its log file <output base>.clog.
#include <cstdio>

#include "compiler/driver/jx_compiler.h"
#include "compiler/frontend/source/jx_diagnostics.h"
#include "compiler/frontend/source/jx_lexer.h"
#include "compiler/frontend/source/jx_macros.h"

namespace jx::driver {

using fe::kNoError;
namespace tk = fe::tk;

namespace {

bool IsDeclarationToken(uint8_t code) {
  return (code >= 2 && code <= 24) || code == tk::kIdentifier || code == 91 || code == 92 ||
         code == 93;
}

}  // namespace

void Compiler::CompileTranslationUnit() {
  uint8_t status = kNoError;
  bool end = false;
  do {
    uint8_t code = fe::PeekTokenKind(ctx_);
    uint8_t taken;
    uint32_t value;
    if (code == tk::kError || code == tk::kNothing) {
      fe::GetToken(ctx_, taken, value, status);
    } else if (IsDeclarationToken(code)) {
      status = units_.external_declaration(ctx_);
    } else if (code == 25) {
      status = units_.typemod_declaration(ctx_);
    } else if (code == 26) {
      status = units_.typedef_declaration(ctx_);
    } else if (code == tk::kCdebug) {
      fe::GetToken(ctx_, taken, value, status);
      CompilerDebugDirective(value);
    } else if (code >= 98 && code <= 104) {
      status = units_.placement_directive(ctx_, code);
    } else if (code == tk::kEndOfFile) {
      end = true;
    } else {
      fe::FlagError(ctx_, status, 35);
    }
    if (status != kNoError) {
      status = fe::ReportError(ctx_, status, fe::kAtErrorPosition);
      // A warning never ends the compile here: the rest of the source would go unread and the
      // compile would still look clean.
      if (fe::IsWarningCode(status)) status = kNoError;
      if (fe::PeekTokenKind(ctx_) != tk::kEndOfFile) {
        uint8_t skip_status;
        fe::GetToken(ctx_, taken, value, skip_status);
      }
    }
  } while (!end && status == kNoError);
}

bool Compiler::OpenDebugLog() {
  if (call_.log.out.IsOpen()) return true;
  call_.log.name = call_.source_base + ".clog";
  call_.log.file.str("");
  // The log is an output of the compile: it may replace no file the compile reads and no other
  // output.
  if (ctx_.outputs.ClaimOutputFile(call_.log.name, "Debug log")) {
    fe::SetErrorDetail(ctx_, call_.log.name);
    fe::ReportError(ctx_, 114, fe::kAtErrorPosition);
    return false;
  }
  return call_.log.out.Open(call_.log.name);
}

void Compiler::DumpTokens(std::ostream& out) {
  while (fe::PeekTokenKind(ctx_) != tk::kEndOfFile && fe::PeekTokenKind(ctx_) != tk::kError) {
    uint8_t code, status;
    uint32_t value;
    fe::GetToken(ctx_, code, value, status);
    std::string name;
    fe::TokenName(code, name);
    out << name << "   " << value;
    if (code == tk::kString) {
      std::string text;
      fe::GetTokenText(ctx_, text);
      out << "    String: L" << text.size() << "  ";
      for (unsigned char c : text) {
        char cell[8];
        std::snprintf(cell, sizeof cell, "%4u", static_cast<unsigned>(c));
        out << cell;
      }
    }
    out << "\r\n";
  }
}

void Compiler::CompilerDebugDirective(uint32_t mode) {
  std::ostream discard(nullptr);
  std::ostream& log = call_.log.logging ? static_cast<std::ostream&>(call_.log.file) : discard;
  switch (mode) {
    case 0:
      call_.log.logging = OpenDebugLog();
      break;
    case 1: DumpTokens(log); break;
    case 2: units_.dump_identifier_table(ctx_, log); break;
    case 3: units_.dump_expression(ctx_, log, false); break;
    case 4: units_.dump_expression(ctx_, log, true); break;
    case 6: call_.log.define_dump = true; break;
    // 5 asks for a code-generator directive record that the back end drops again, so it
    // changes nothing; 7 and 8 (a 9 is read as 8) do nothing.
    default: break;
  }
}

void Compiler::WriteDefineDump() {
  if (!call_.log.define_dump) return;
  bool fresh = !call_.log.logging;
  if (fresh) {
    CloseLogFile();
    if (!OpenDebugLog()) return;
  }
  std::string text;
  fe::DumpMacroTable(ctx_, text);
  call_.log.file << text;
  if (fresh) CloseLogFile();
}

void Compiler::CloseLogFile() {
  if (call_.log.Close(ctx_.outputs)) return;
  fe::SetErrorDetail(ctx_, call_.log.name);
  fe::ReportError(ctx_, 114, fe::kAtErrorPosition);
}

void Compiler::CloseDebugLog() {
  if (!call_.log.logging) return;
  units_.dump_identifier_table(ctx_, call_.log.file);
  CloseLogFile();
  call_.log.logging = false;
}

}  // namespace jx::driver
