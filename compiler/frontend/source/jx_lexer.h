// The lexer: turns the reader's characters into tokens. The parser sees one look-ahead token:
// GetToken hands it out and scans the next one.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/frontend/source/jx_source_types.h"

namespace jx::fe {

struct CompileContext;

struct TokenState {
  uint8_t code = tk::kNothing;  // the look-ahead token
  uint32_t value = 0;
  std::string text;  // of the last string literal
  uint8_t number_size = 0;  // 8, 16, 32; 0 after a floating-point number
  // The last integer number with all its bits (the token's value keeps the low 32), and how
  // many integer numbers so far did not fit in 32 bits: a directive that takes an address
  // refuses one that wrapped.
  uint64_t number_full = 0;
  uint32_t wide_numbers = 0;
  // The fraction digits of the last floating-point number: their count and their value as a
  // whole number (at most UINT64_MAX), the bit of a register.bit location.
  uint32_t fraction_digits = 0;
  uint64_t fraction_value = 0;
  uint8_t last_returned = tk::kNothing;
  SourcePosition scanning;      // the token being scanned
  SourcePosition error;         // the token last taken (or the look-ahead after FlagError)
  SourcePosition before_error;  // the token before the error position
  // Type mapping: the token codes the words INT, LONG and SHORT give.
  uint8_t int_code = tk::kInt8Type;
  uint8_t long_code = tk::kInt16Type;
  uint8_t short_code = tk::kInt1Type;
  bool string_continues = false;  // the look-ahead string was appended to the last one
};

void NextTokenFromSource(CompileContext& ctx);
void GetToken(CompileContext& ctx, uint8_t& code, uint32_t& value, uint8_t& status);
uint8_t PeekTokenKind(const CompileContext& ctx);
uint32_t PeekTokenValue(const CompileContext& ctx);
void GetTokenText(const CompileContext& ctx, std::string& text);
uint8_t GetNumberSize(const CompileContext& ctx);
uint32_t GetFractionDigits(const CompileContext& ctx);

// Marks the start of a token at the current character.
void MarkTokenStart(CompileContext& ctx);
// Closes the length of the token being scanned.
void CloseTokenLength(CompileContext& ctx);

// Reads an identifier's characters starting with the current one (letters, digits, '_'); at
// most 64 are kept, the rest taken and dropped.
std::string ReadWord(CompileContext& ctx);
bool IsWordStart(int c);
// The token code of a keyword after the type mapping, or 0.
uint8_t KeywordCode(const CompileContext& ctx, const std::string& word);
bool IsWordChar(int c);

uint16_t GetMainNameId(CompileContext& ctx);
void NameText(const CompileContext& ctx, uint16_t id, std::string& s);
// Running line of the error position and of the token before it, plus 1.
uint32_t GetCurrentLine(const CompileContext& ctx);
uint32_t GetPreviousTokenLine(const CompileContext& ctx);
void GetSourceTotals(const CompileContext& ctx, uint32_t& files, uint32_t& lines,
                     uint32_t& statements);
// An empty name for an index beyond the list.
void GetSourceFileEntry(const CompileContext& ctx, uint32_t index, std::string& name,
                        uint32_t& lines, std::string& function_map, uint32_t& statements);
// Five bytes: #CASE, pointer width in bits, the SHORT, INT and LONG token codes.
void GetOptionSignature(const CompileContext& ctx, std::string& s);
void MarkPredefinedNames(CompileContext& ctx);
// The debug name of a token code.
void TokenName(uint8_t code, std::string& s);

}  // namespace jx::fe
