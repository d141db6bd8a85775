/*
 * Builds the two descriptions that let float routines written in 16-bit-core ids be emitted for
 * either core. Core16 maps each id to itself, while Core14 translates through an explicit list of
 * pairs. Both return a fresh value and share no state.
 */
#include "compiler/builtins/float/jx_float_core.h"

#include <utility>

#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/codegen/ir/jx_ir_code.h"

namespace jx::builtins {

namespace op = jx::codegen::op;

FloatCore FloatCore::Core16() {
  FloatCore core;
  core.status = 0xFD8;
  core.pointer_low = 0xFE9;
  core.pointer_type = jx::ir::kTypeWord;  // FSR0L and FSR0H: any bank
  core.indirect = 0xFEF;
  core.post_decrement = 0xFED;
  core.product_low = 0xFF3;
  core.product_high = 0xFF4;
  core.hardware_multiplier = true;
  // Ids run from 0 to 127, so the cast loses nothing and none collides with the 0xFF marker.
  for (size_t id = 0; id < core.ids.size(); ++id) core.ids[id] = static_cast<uint8_t>(id);
  return core;
}

FloatCore FloatCore::Core14() {
  FloatCore core;
  core.status = 0x03;
  core.pointer_low = 0x04;
  core.pointer_type = jx::ir::kTypeBytePointer;
  core.indirect = 0x00;
  // Must come before the mapping loop: an id without a pair keeps 0xFF, whereas the default 0
  // would read as ADDWF_F's 14-bit id.
  core.ids.fill(0xFF);
  const std::pair<uint8_t, uint8_t> mapping[] = {
      {op::ADDWF_F, 0},   {op::ADDWF_W, 1},   {op::ANDWF_F, 2},   {op::ANDWF_W, 3},
      {op::CLRF, 4},      {op::CLRW, 5},      {op::COMF_F, 6},    {op::COMF_W, 7},
      {op::DECF_F, 8},    {op::DECF_W, 9},    {op::DECFSZ_F, 10}, {op::DECFSZ_W, 11},
      {op::INCF_F, 12},   {op::INCF_W, 13},   {op::INCFSZ_F, 14}, {op::INCFSZ_W, 15},
      {op::IORWF_F, 16},  {op::IORWF_W, 17},  {op::MOVF_F, 18},   {op::MOVF_W, 19},
      {op::MOVWF, 20},    {op::NOP, 21},      {op::RLCF_F, 22},   {op::RLCF_W, 23},
      {op::RRCF_F, 24},   {op::RRCF_W, 25},   {op::SUBWF_F, 26},  {op::SUBWF_W, 27},
      {op::SWAPF_F, 28},  {op::SWAPF_W, 29},  {op::XORWF_F, 30},  {op::XORWF_W, 31},
      {op::BCF, 32},      {op::BSF, 33},      {op::BTFSC, 34},    {op::BTFSS, 35},
      {op::ANDLW, 36},    {op::IORLW, 42},    {op::MOVLW, 43},    {op::XORLW, 48},
      {op::JUMP_LABEL, 49}, {op::ADDLW, 52},  {op::SUBLW, 55},    {op::EMPTY_WORD, 57},
  };
  // Indexes directly, without the 0x7F mask Id() applies, so each key must be below 128.
  for (const auto& [pic18, pic14] : mapping) core.ids[pic18] = pic14;
  return core;
}

}  // namespace jx::builtins
