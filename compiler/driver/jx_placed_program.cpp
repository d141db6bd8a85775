/*
 * Joins the function table, which turns name ids into labels, with the ROM images, which turn
 * labels into addresses. Nothing is cached here, so answers follow the images as they stand at the
 * call.
 */
#include "compiler/driver/jx_placed_program.h"

#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/cores/core14/jx_core14_ids.h"

namespace jx::driver {

// The callback returns false for a label without a ROM address, which tells the lookup that it has
// none.
uint32_t PlacedProgram::FunctionAddress(uint16_t name_id) const {
  uint16_t length = 0;
  return ctx_.procs.FunctionAddress(name_id, length, [this](uint16_t label, uint32_t& address) {
    address = images_.FunctionRomAddress(label);
    return address != codegen::RomImages::kNoAddress;
  });
}

uint32_t PlacedProgram::EntryAddress(uint16_t name_id) const {
  return ctx_.procs.EntryAddress(name_id, [this](uint16_t label, uint32_t& address) {
    address = images_.FunctionRomAddress(label);
    return address != codegen::RomImages::kNoAddress;
  });
}

// Name id 0 means the name is unknown, answered like an unplaced function.
uint32_t PlacedProgram::RoutineAddress(std::string_view name) const {
  const uint16_t name_id = ctx_.names.LookupName(false, name);
  return name_id == 0 ? 0xFFFF : FunctionAddress(name_id);
}

// Goes by instruction id alone, so on RETLW cores every RETLW word counts.
bool PlacedProgram::IsDataWord(uint32_t word_address) const {
  codegen::MACHINE_RECORD record;
  images_.ReadRomWord(record, word_address);
  if (retlw_tables_) return record.InstrId == core14::op::RETLW;
  return record.InstrId == codegen::op::DATA_WORD || record.InstrId == codegen::op::DATA_LABEL;
}

uint16_t PlacedProgram::ConstTableValue(uint16_t id, uint16_t index) const {
  return ctx_.procs.ConstTableValue(id, index);
}

// A number above 0xFFFF keeps the default text; the cast would otherwise turn 0x10005 into table
// 5.
std::string PlacedProgram::DescribeConstTable(uint32_t table) const {
  std::string text = "0,0 ";
  if (table <= 0xFFFF) ctx_.ids.DescribeConstTable(static_cast<uint16_t>(table), *this, text);
  return text;
}

}  // namespace jx::driver
