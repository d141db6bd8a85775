// Test support: a built-in library over the staged device database (or a copy of it with
// parts made for a test), a fresh compile context and fake code-generation services, and a
// short text of each code record for tables of expected records.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/testsupport/jx_golden.h"
#include "compiler/builtins/memory/jx_memory_test_records.h"
#include "compiler/builtins/services/jx_builtin_library.h"
#include "compiler/codegen/ir/jx_prc_test_host.h"
#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/ids/jx_ids_context.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins::test {

// An operand as Operand() writes it, with the bit of a Bit-typed operand after a dot.
inline std::string BitAware(const OPERAND& o) {
  if (o.VType == ir::kTypeBit && o.BitNo < 8 && o.Kind != ir::kOpNone) {
    OPERAND byte = o;
    byte.VType = ir::kTypeByte;
    byte.BitNo = 0;
    return Operand(byte) + "." + std::to_string(o.BitNo);
  }
  if (o.VType == ir::kTypeBit && o.BitNo == ir::kBitAddressMark) {
    OPERAND byte = o;
    byte.VType = ir::kTypeByte;
    return Operand(byte);
  }
  return Operand(o);
}

// Names of the 14-bit core's instruction numbers (the W form; one less is the register form).
inline std::string Name14(uint32_t id) {
  static const char* const kW[] = {"ADDWF", "ANDWF", "CLRF", "CLRW", "COMF", "DECF", "DECFSZ",
                                   "INCF", "INCFSZ", "IORWF", "MOVF", "MOVWF", "NOP", "RLF",
                                   "RRF", "SUBWF", "SWAPF", "XORWF"};
  static const uint32_t kWIds[] = {1, 3, 4, 5, 7, 9, 11, 13, 15, 17, 19, 20, 21, 23, 25, 27, 29, 31};
  for (size_t k = 0; k < std::size(kWIds); ++k) {
    if (id == kWIds[k]) return std::string(kW[k]) + (k == 2 || k == 3 || k == 11 || k == 12 ? "" : ",W");
    if (id + 1 == kWIds[k] && k != 3 && k != 12) return std::string(kW[k]) + ",F";
  }
  switch (id) {
    case 32: return "BCF";
    case 33: return "BSF";
    case 34: return "BTFSC";
    case 35: return "BTFSS";
    case 36: return "ANDLW";
    case 39: return "CLRWDT";
    case 40: return "GOTO";
    case 41: return "GOTO";
    case 42: return "IORLW";
    case 43: return "MOVLW";
    case 46: return "SLEEP";
    case 47: return "TRIS";
    case 48: return "XORLW";
    case 50: return "MOVPHW";
    case 51: return "MOVPLW";
    case 52: return "ADDLW";
    case 55: return "SUBLW";
    default: return "id" + std::to_string(id);
  }
}

// One line per record: "MOVE d <- s", "<instruction>[,W|,F] operand", or "<op> d, s1, s2"
// (operands of kind none left out), with "L<n>: " for a label.
inline Lines Text(const EXPR_RECORD& list, bool core14 = false) {
  Lines lines;
  for (uint16_t i = 1; i <= list.Count; ++i) {
    const CODE_RECORD& r = list[i];
    std::string line = r.Label ? "L" + std::to_string(r.Label) + ": " : "";
    if (r.Op == ir::kMachCode && core14) {
      line += Name14(r.Src1.Value);
      if (r.Src2.Kind != ir::kOpNone) line += " " + BitAware(r.Src2);
    } else if (r.Op == ir::kMachCode) {
      const pic18::OpcodeForm& form = pic18::kOpcodeForms[r.Src1.Value];
      line += form.name[0] ? form.name : "WORD2";
      if (form.destination == pic18::Destination::kW) line += ",W";
      if (form.destination == pic18::Destination::kF) line += ",F";
      if (r.Src2.Kind != ir::kOpNone) line += " " + BitAware(r.Src2);
    } else if (r.Op == ir::kMove) {
      line += "MOVE " + BitAware(r.Dest) + " <- " + BitAware(r.Src1);
    } else if (r.Op == ir::kCGen) {
      line += "CGEN " + std::to_string(r.Src1.Value) + " " + std::to_string(r.Src2.Value);
    } else {
      line += ir::CodeOpText(r.Op);
      std::string operands;
      for (const OPERAND* o : {&r.Dest, &r.Src1, &r.Src2})
        if (o->Kind != ir::kOpNone) operands += (operands.empty() ? " " : ", ") + BitAware(*o);
      line += operands;
    }
    lines.push_back(line);
  }
  return lines;
}

// The staged device database.
inline std::string StagedDevices() { return std::string(JX_STAGE_DIR) + "/utils/devices.dat"; }

class LibraryTest : public ::testing::Test {
 protected:
  // A fresh library of the build TRAITS with PART selected from the device file DEVICES.
  void Select(const std::string& part, const CoreTraits& traits = JxhTraits(),
              const std::string& devices = StagedDevices()) {
    lib_.reset();
    model_.reset();
    declared_.clear();
    startup_.clear();
    interrupt_area_ = 0;
    db_.SetDeviceFileName(devices);
    model_ = std::make_unique<DeviceModel>(traits, db_);
    model_->ResetDeviceState();
    ASSERT_TRUE(model_->SelectDevice(part)) << part;
    interrupts_.SelectInterruptTables(traits.interrupt_letter);
    ctx_ = std::make_unique<fe::CompileContext>();
    ctx_->ResetForCompile();
    host_ = std::make_unique<fe::ContextIdsHost>(*ctx_, ctx_->labels);
    ctx_->ids.BindHost(host_.get());
    ctx_->ids.InitIdentifierTable();
    ctx_->procs.Bind(proc_host_, ctx_->labels);
    ctx_->labels.ResetLabelCounter();
    calls_ = std::make_unique<LibraryCalls>(*ctx_);
    table_.Clear();
    env_ = std::make_unique<ir::IrEnv>(ir::IrEnv{types_, fake_, ctx_->labels});
    types_.pointer_bytes = 2;
    MemoryServices memory;
    memory.env = env_.get();
    memory.gie_bit_address = [] { return uint16_t{0x7F97}; };
    memory.const_table_length = [](uint32_t) -> uint16_t { return 11; };
    memory.const_table_value = [this](uint32_t table, uint16_t i) -> uint16_t {
      const std::string& s = strings_[table];
      return i < s.size() ? static_cast<uint8_t>(s[i]) : 0;
    };
    memory.emit_const_table_call = [](ir::EXPR_RECORD& list, uint32_t table) {
      ir::EmitBinaryOp(list, ir::kFunction, ir::NewOpConst16(table), ir::NewOpNone(), ir::NewOpNone());
    };
    LibraryHooks hooks;
    hooks.declare_internal_variable = [this](uint16_t name, uint8_t initial, uint16_t) {
      const uint16_t id = static_cast<uint16_t>(900 + declared_.size());
      declared_[ctx_->names.NameText(name)] = {id, initial};
      return id;
    };
    hooks.add_startup_code = [this](const ir::EXPR_RECORD& list) { startup_.push_back(list); };
    hooks.declare_byte_array = [this](std::string_view name, uint16_t count) {
      const uint16_t id = static_cast<uint16_t>(900 + declared_.size());
      declared_[std::string(name)] = {id, static_cast<uint8_t>(count)};
      return id;
    };
    hooks.set_interrupt_area_size = [this](uint8_t size) { interrupt_area_ = size; };
    lib_ = std::make_unique<BuiltinLibrary>(*ctx_, *env_, *model_, interrupts_, table_, *calls_,
                                            memory, hooks);
    lib_->ResetForCompile();
    Restart();
  }

  // A copy of the staged database with RECORDS added; their names must be new.
  std::string DevicesWith(const std::vector<TDeviceRecord>& records) {
    const std::string path = jx::test::MakeTempDir("builtin_devices") + "/devices.dat";
    std::filesystem::copy_file(StagedDevices(), path);
    DeviceDb db(path);
    for (const TDeviceRecord& r : records) db.WriteNewDeviceRecord(r);
    return path;
  }
  // The staged record of PART, renamed NAME.
  static TDeviceRecord StagedRecord(const std::string& part, const std::string& name) {
    DeviceDb db(StagedDevices());
    TDeviceRecord r;
    EXPECT_TRUE(db.FindDevice(part, r)) << part;
    r.SetName(name);
    return r;
  }

  // An empty code list and label counter for the next case.
  void Restart() {
    ir::InitFunctionCode(list_);
    ctx_->labels.ResetLabelCounter();
  }

  // Runs HANDLER with ARGS; the records as text, or "error <code>: <detail>".
  Lines Run(BuiltinHandler handler, std::vector<OPERAND> args, uint16_t param = 0) {
    Restart();
    std::vector<OPERAND> array(kMaxArguments + 1);
    for (size_t i = 0; i < args.size(); ++i) array[i + 1] = args[i];
    try {
      handler(*lib_, list_, BuiltinArgs(array, static_cast<uint8_t>(args.size())), param);
    } catch (const fe::Ecerror& e) {
      return {"error " + std::to_string(e.Code()) + ": " + e.what()};
    }
    return Text(list_, !lib_->Core().pic18);
  }

  uint16_t Name(const std::string& text) { return ctx_->names.LookupName(false, text); }
  bool Registered(const std::string& name) {
    const uint16_t id = Name(name);
    return id != 0 && table_.IsBuiltinName(id);
  }
  const void* HandlerOf(const std::string& name) {
    const BuiltinEntry* e = table_.Find(Name(name));
    return e ? e->handler : nullptr;
  }

  DeviceDb db_;
  std::unique_ptr<DeviceModel> model_;
  interrupts::InterruptTables interrupts_;
  std::unique_ptr<fe::CompileContext> ctx_;
  std::unique_ptr<fe::ContextIdsHost> host_;
  ir::test::FakeHost proc_host_;
  std::unique_ptr<LibraryCalls> calls_;
  BuiltinTable table_;
  ir::BasicTypeFacts types_;
  ir::test::FakeServices fake_;
  std::unique_ptr<ir::IrEnv> env_;
  std::unique_ptr<BuiltinLibrary> lib_;
  std::map<uint32_t, std::string> strings_;  // string constant tables by number
  struct Declared {
    uint16_t id;
    uint8_t initial;  // a byte array: its element count
  };
  std::map<std::string, Declared> declared_;
  std::vector<ir::EXPR_RECORD> startup_;
  uint8_t interrupt_area_ = 0;
  ir::EXPR_RECORD list_;
};

}  // namespace jx::builtins::test
