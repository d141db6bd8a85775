/*
 * Answers queries about a loaded debug file by passing each one to the COD tables or the COFF
 * program, as kind_ says. A load call must come first, and the latest one sets kind_ even if it
 * fails. Both sides share ctx_: its symbol scope, its spellings and its output sink. A call that
 * returns formatted text first points the sink at the caller's buffer, then lets the tables or the
 * evaluator write into it. Calls tied to a source line set the scope before that, since it
 * persists from call to call.
 */
#include "watch/tw_library.h"

#include <algorithm>
#include <cstring>

#include "watch/tw_cod_loader.h"

namespace jx::watch {

namespace {

constexpr size_t kNameSize = TAVWATCH_NAME_SIZE;
constexpr size_t kReturnExpressionSize = TAVWATCH_RETURN_EXPRESSION_SIZE;
constexpr unsigned kListWrap = 80;

// TEXT into a buffer of SIZE bytes, cut to fit, always terminated.
void CopyOut(char* buffer, size_t size, const std::string& text) {
  // SIZE 0 has to leave here, because size - 1 below would wrap to a huge count.
  if (!buffer || size == 0) return;
  // One byte is kept for the terminator: with SIZE 4, "ABCDEF" is stored as "ABC".
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
}

}  // namespace

uint16_t WatchLibrary::LoadCod(uint16_t version, const char* file_name) {
  kind_ = Kind::kCod;
  cod_loaded_ = false;
  debugger_value1_ = debugger_value2_ = 0;
  const CodLoadResult r = LoadCodFile(version, file_name ? file_name : "", ctx_, cod_);
  // Whether the tables can be queried is taken from r.loaded, not from the result code, which goes
  // to the caller unchanged.
  cod_loaded_ = r.loaded;
  debugger_value1_ = r.value1;
  debugger_value2_ = r.value2;
  return r.result;
}

uint16_t WatchLibrary::LoadCoff(const char* file_name) {
  kind_ = Kind::kCoff;
  coff_.reset();
  // The file is read into a new program that becomes coff_ only on TAVWATCH_OK. After a failed
  // load coff_ stays null and the partly read program is freed on return.
  auto program = std::make_unique<CoffProgram>();
  const uint16_t result = program->Load(file_name ? file_name : "", ctx_);
  if (result == TAVWATCH_OK) coff_ = std::move(program);
  return result;
}

void WatchLibrary::SelectScope(uint16_t file_index, uint16_t line) {
  uint16_t scope = 0;
  if (kind_ == Kind::kCoff) {
    // coff_ can be null even though AnythingLoaded() let the caller through, because COD tables
    // from an earlier load count there too. The scope is then 0.
    if (coff_) scope = coff_->ScopeForLine(file_index, line, ctx_.spellings);
  } else {
    scope = cod_.ScopeForLine(file_index, line);
  }
  ctx_.symbols.SetScope(scope);
}

uint16_t WatchLibrary::GetFileName(uint16_t file_index, char* buffer) {
  if (kind_ == Kind::kCoff) {
    if (!coff_) return TAVWATCH_NOTHING_LOADED;
    if (file_index >= coff_->FileCount()) {
      CopyOut(buffer, kNameSize, "");
      return TAVWATCH_NOT_FOUND;
    }
    CopyOut(buffer, kNameSize, coff_->FileName(file_index));
    return TAVWATCH_OK;
  }
  if (!cod_loaded_) return TAVWATCH_NOTHING_LOADED;
  if (file_index > cod_.source_count) {
    CopyOut(buffer, kNameSize, "");
    return TAVWATCH_NOT_FOUND;
  }
  // An accepted index without an entry in file_names gives an empty name and still TAVWATCH_OK.
  CopyOut(buffer, kNameSize, file_index < cod_.file_names.size() ? cod_.file_names[file_index] : "");
  return TAVWATCH_OK;
}

uint16_t WatchLibrary::GetSymbolList(uint16_t file_index, uint16_t line, uint8_t flags, char* out,
                                     uint16_t out_size) {
  if (!AnythingLoaded()) return TAVWATCH_NOTHING_LOADED;
  // The line picks the scope only when bit value 2 is set and 4 is clear. With 4 or 6 the locals
  // are listed under scope 0, and FILE_INDEX and LINE are not used.
  if ((flags & 6) == 2) {
    SelectScope(file_index, line);
  } else {
    ctx_.symbols.SetScope(0);
  }
  ctx_.sink.SetOutput(out, out_size, true, kListWrap);
  if (flags & TAVWATCH_LIST_GLOBALS) ctx_.symbols.ListGlobals(ctx_.sink);
  if (flags & 6) ctx_.symbols.ListLocals(ctx_.sink);
  if (flags & TAVWATCH_LIST_DEFINES) ctx_.spellings.ListDefines(ctx_.sink);
  return ctx_.sink.Overflowed() ? TAVWATCH_TEXT_CUT : TAVWATCH_OK;
}

uint16_t WatchLibrary::Evaluate(uint16_t file_index, uint16_t line, const char* expression, char* out,
                                uint16_t out_size, uint32_t flags) {
  if (!AnythingLoaded()) return TAVWATCH_NOTHING_LOADED;
  // EvaluateWatch receives nothing but the expression, so the scope and the sink must both be set
  // before it runs.
  SelectScope(file_index, line);
  // The low byte of FLAGS is the wrap column, used only when TAVWATCH_EVAL_WRAP is set; 0 turns
  // wrapping off.
  const unsigned wrap = (flags & TAVWATCH_EVAL_WRAP) ? (flags & 0xFF) : 0;
  ctx_.sink.SetOutput(out, out_size, (flags & TAVWATCH_EVAL_LINE_BREAKS) != 0, wrap);
  evaluator_.EvaluateWatch(expression ? expression : "");
  return TAVWATCH_OK;
}

uint16_t WatchLibrary::AddDefine(const char* name, const char* value, char* out) {
  if (!AnythingLoaded()) return TAVWATCH_NOTHING_LOADED;
  std::string text = name ? name : "";
  const size_t paren = text.find('(');
  // DefineMacro takes one string, so name and value are joined by a space, and a parameter list is
  // split from its name: "MAX(a,b)" with value "a" becomes "MAX (a,b) a". Only the first
  // parenthesis of the name is looked at.
  if (paren != std::string::npos) text.insert(paren, 1, ' ');
  text += " ";
  text += value ? value : "";
  ctx_.spellings.DefineMacro(text);
  if (out) out[0] = 0;
  return TAVWATCH_OK;
}

uint16_t WatchLibrary::InterpretStack(uint32_t pc, uint8_t count, const uint32_t* return_addresses, char* out,
                                      uint16_t out_size) {
  // Without an address array only the frame of PC is written.
  if (!return_addresses) count = 0;
  if (kind_ == Kind::kCoff) {
    if (!coff_) return TAVWATCH_NOTHING_LOADED;
    if (!coff_->HasExtension()) return TAVWATCH_NO_EXTENSION;
    ctx_.sink.SetOutput(out, out_size, true, 0);
    coff_->WriteStackFrame(pc, ctx_, evaluator_);
    // The addresses are walked from the last entry to the first: with COUNT 3 the frames are PC,
    // then entries 2, 1 and 0. The signed k lets COUNT 0 start at -1 and skip the loop.
    for (int k = count - 1; k >= 0; --k) coff_->WriteStackFrame(return_addresses[k], ctx_, evaluator_);
  } else {
    if (!cod_loaded_) return TAVWATCH_NOTHING_LOADED;
    ctx_.sink.SetOutput(out, out_size, true, 0);
    cod_.WriteStackFrame(pc, ctx_, evaluator_);
    for (int k = count - 1; k >= 0; --k) cod_.WriteStackFrame(return_addresses[k], ctx_, evaluator_);
  }
  return ctx_.sink.Overflowed() ? TAVWATCH_TEXT_CUT : TAVWATCH_OK;
}

uint16_t WatchLibrary::FindFunction(uint32_t address, uint32_t* end_address, char* name,
                                    char* return_expression) {
  uint32_t end = 0;
  std::string function_name, expression;
  if (kind_ == Kind::kCoff) {
    if (!coff_) return TAVWATCH_NOTHING_LOADED;
    const int f = coff_->FindFunction(address);
    if (f >= 0) {
      function_name = coff_->FunctionName(f);
      end = coff_->FunctionEnd(f);
    }
  } else {
    if (!cod_loaded_) return TAVWATCH_NOTHING_LOADED;
    cod_.FindFunctionAt(address, ctx_.symbols, end, function_name, expression);
  }
  // A null RETURN_EXPRESSION gets capacity 0, so a non-empty expression then reports
  // TAVWATCH_TEXT_CUT. The COFF branch leaves the expression empty. A name cut by CopyOut does not
  // affect the result.
  ctx_.sink.SetOutput(return_expression, return_expression ? kReturnExpressionSize : 0, false,
                      kReturnExpressionSize);
  if (!expression.empty()) ctx_.sink.AppendText(expression);
  if (end_address) *end_address = end;
  CopyOut(name, kNameSize, function_name);
  return ctx_.sink.Overflowed() ? TAVWATCH_TEXT_CUT : TAVWATCH_OK;
}

uint16_t WatchLibrary::FindLine(uint8_t mode, uint16_t* file_index, uint16_t* line, uint16_t* list_line,
                                uint32_t* address, uint8_t* has_code) {
  const bool all = file_index && line && list_line && address && has_code;
  if (kind_ == Kind::kCoff) {
    if (!coff_) return TAVWATCH_NOTHING_LOADED;
    // The two kinds answer a bad mode differently: TAVWATCH_NOT_FOUND here,
    // TAVWATCH_NOTHING_LOADED for COD. Both test the pointers before the query below reads through
    // them.
    if (!all || mode < 1 || mode > 3) return TAVWATCH_NOT_FOUND;
  } else {
    if (!cod_loaded_ || mode < 1 || mode > 3) return TAVWATCH_NOTHING_LOADED;
    if (!all) return TAVWATCH_NOT_FOUND;
  }
  LineQuery q{*file_index, *line, *list_line, *address, *has_code != 0};
  const int result = kind_ == Kind::kCoff ? coff_->FindLine(mode, q) : cod_.FindLine(mode, q);
  // A COFF query that fails leaves the caller's five values untouched, while a COD query writes
  // them back whatever its result.
  if (kind_ == Kind::kCoff && result != TAVWATCH_OK) return static_cast<uint16_t>(result);
  *file_index = q.file;
  *line = q.line;
  *list_line = q.list_line;
  *address = q.address;
  *has_code = q.has_code ? 1 : 0;
  return static_cast<uint16_t>(result);
}

uint16_t WatchLibrary::DebuggerIo(uint32_t* value1, uint32_t* value2) const {
  if (value1) *value1 = debugger_value1_;
  if (value2) *value2 = debugger_value2_;
  return TAVWATCH_OK;
}

uint16_t WatchLibrary::GetFunctionAddress(const char* name, uint32_t* address) {
  const std::string_view wanted = name ? name : "";
  uint32_t found = 0;
  if (kind_ == Kind::kCoff) {
    if (!coff_) return TAVWATCH_NOTHING_LOADED;
    if (!coff_->FindFunctionAddress(wanted, ctx_.spellings, found)) return TAVWATCH_NOT_FOUND;
    if (address) *address = found;
    return TAVWATCH_OK;
  }
  if (!cod_loaded_) return TAVWATCH_NOTHING_LOADED;
  // For COD a name that is not found still returns TAVWATCH_OK and leaves *ADDRESS as it was; the
  // COFF branch returns TAVWATCH_NOT_FOUND.
  if (cod_.FindFunctionAddress(ctx_.symbols, wanted, found) && address) *address = found;
  return TAVWATCH_OK;
}

}  // namespace jx::watch
