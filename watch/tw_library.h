// The watch library's state and the work behind its thirteen exports: which kind of debug file
// is loaded, the COD tables or the COFF program, the debugger values, and the shared symbol
// table, spellings, memory source and output sink. One object serves the whole process.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "watch/tavwatch.h"
#include "watch/tw_cod_tables.h"
#include "watch/tw_coff_program.h"
#include "watch/tw_context.h"
#include "watch/tw_eval.h"

namespace jx::watch {

class WatchLibrary {
 public:
  enum class Kind { kCod, kCoff };

  WatchLibrary() : evaluator_(ctx_) {}

  uint16_t LoadCod(uint16_t version, const char* file_name);
  uint16_t LoadCoff(const char* file_name);
  uint16_t GetFileName(uint16_t file_index, char* buffer);
  uint16_t GetSymbolList(uint16_t file_index, uint16_t line, uint8_t flags, char* out, uint16_t out_size);
  uint16_t Evaluate(uint16_t file_index, uint16_t line, const char* expression, char* out, uint16_t out_size,
                    uint32_t flags);
  uint16_t AddDefine(const char* name, const char* value, char* out);
  uint16_t InterpretStack(uint32_t pc, uint8_t count, const uint32_t* return_addresses, char* out,
                          uint16_t out_size);
  uint16_t FindFunction(uint32_t address, uint32_t* end_address, char* name, char* return_expression);
  uint16_t FindLine(uint8_t mode, uint16_t* file_index, uint16_t* line, uint16_t* list_line, uint32_t* address,
                    uint8_t* has_code);
  uint16_t DebuggerIo(uint32_t* value1, uint32_t* value2) const;
  uint16_t GetFunctionAddress(const char* name, uint32_t* address);

  // Memory source of the next evaluation or stack text.
  void SetRamImage(uint8_t* image, uint16_t size) { ctx_.memory.SetImage(image, size); }
  void SetRamReader(TWatchReadMemory reader, void* object) { ctx_.memory.SetReader(reader, object); }

  // For tests below the exports.
  WatchContext& Context() { return ctx_; }
  const CodTables& Cod() const { return cod_; }
  bool CodLoaded() const { return cod_loaded_; }
  bool CoffHeld() const { return coff_ != nullptr; }

 private:
  bool AnythingLoaded() const { return cod_loaded_ || coff_ != nullptr; }
  void SelectScope(uint16_t file_index, uint16_t line);

  WatchContext ctx_;
  Evaluator evaluator_;
  Kind kind_ = Kind::kCod;
  bool cod_loaded_ = false;
  CodTables cod_;
  std::unique_ptr<CoffProgram> coff_;
  uint32_t debugger_value1_ = 0;
  uint32_t debugger_value2_ = 0;
};

}  // namespace jx::watch
