// The '#' words the preprocessor leaves to the rest of the compiler: #DEVICE, the option
// directives (#CASE, #LIST, #NOLIST, #OPT, #ZERO_RAM, #TYPE, #IGNORE_WARNINGS, #FUSES, #ID,
// #HEXCOMMENT, #SERIALIZE, #USE, #TASK, #INT_xxx, #PRIORITY, #ASM, #ENDASM, #CDEBUG), #BUILD,
// #EXPORT and #IMPORT, and the words that become pseudo-tokens for the parser (#BANK1, #INLINE,
// #SEPARATE, #INT_xxx, #BIT, #BYTE, #LOCATE, #ROM, #FILL_ROM, #RESERVE, #ORG).
//
// A DirectiveUnit serves one compile context: Install binds it as the context's directive hook
// and ResetForCompile restores its per-compile state (build settings, AddressOfIsBytePointer).
// What it changes outside the context it reaches through DirectiveServices; a service left
// empty makes the directives that need it behave as the comment at the member says.
//
// CMake target: jx_frontend_directives.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/interrupts/jx_interrupts.h"
#include "compiler/codegen/isa/jx_fuses.h"
#include "compiler/codegen/isa/jx_isa_device.h"
#include "compiler/codegen/isa/jx_rom_output.h"
#include "compiler/frontend/device/jx_device_model.h"
#include "compiler/frontend/directives/jx_build_control.h"
#include "compiler/frontend/ids/jx_ids.h"

namespace jx::fe {

struct CompileContext;

// Pseudo-token codes the dispatcher leaves for the parser.
namespace dtok {
inline constexpr uint8_t kBank1 = 3, kCdebug = 90, kInline = 91, kSeparate = 92,
                         kIntHandler = 93, kAsm = 95, kEndAsm = 96, kBit = 98, kByte = 99,
                         kLocate = 100, kRom = 101, kFillRom = 102, kReserve = 103, kOrg = 104;
}  // namespace dtok

struct DirectiveServices {
  // The current-device model. Null: every device name is unknown.
  DeviceModel* model = nullptr;
  // The full path of the device database (the "More info" report of an unknown name).
  std::function<std::string()> device_file_name;
  // Fuses, #ID words and the ROM byte runs they reset. Null: #FUSES and #ID report nothing and
  // change nothing.
  codegen::FuseState* fuses = nullptr;
  const codegen::IsaDevice* isa_device = nullptr;
  // The HEX comment lines (#HEXCOMMENT, #SERIALIZE) and the byte runs. Null: lines are dropped.
  codegen::RomOutput* rom_output = nullptr;
  // Interrupt slots and polling order. Null: no interrupt name is known.
  interrupts::InterruptTables* interrupts = nullptr;
  // The identifier table (#SERIALIZE ID=, #TYPE DEFAULT=). Null: names are not found.
  IdsTable* ids = nullptr;

  std::function<void(uint16_t level)> set_opt_level;
  std::function<void(bool byte_pointer)> set_address_of_is_byte_pointer;
  // The ROM segments follow the device or the build settings.
  std::function<void()> init_rom_segments;
  // The built-in functions of the selected device.
  std::function<void(uint32_t line)> register_device_builtins;
  // #USE (the text without blanks) and #TASK (after its '('); both raise Ecerror. Unbound:
  // #USE reports 88 for the library word and #TASK reports that #USE RTOS must come first.
  std::function<void(std::string& text, uint32_t line)> directive_use;
  std::function<void(std::string& text, uint32_t line)> parse_task;
  // IMPORT of a COFF object (see BuildServices).
  std::function<void(const std::string& file, const std::string& duplicates)> import_coff_module;
};

class DirectiveUnit {
 public:
  DirectiveUnit(CompileContext& ctx, DirectiveServices& services, BuildCoreRules rules = {});
  DirectiveUnit(const DirectiveUnit&) = delete;
  DirectiveUnit& operator=(const DirectiveUnit&) = delete;

  // Binds Handle as the context's directive hook.
  void Install();
  void ResetForCompile();

  // One directive word (upper case) after '#'; false when the word is not a directive.
  bool Handle(const std::string& word);

  const BUILD_CONTROL_RECORD& BuildControl() const { return build_.Record(); }
  BuildDirectives& Build() { return build_; }
  bool AddressOfIsBytePointer() const { return address_of_is_byte_pointer_; }

 private:
  void DirectiveDevice();
  void DirectiveCase();
  void DirectiveList(bool on);
  void DirectiveOpt();
  void DirectiveType();
  void DirectiveIgnoreWarnings();
  void DirectiveFuses();
  void DirectiveId();
  void ReportWordsGivenByRom();
  void DirectiveHexComment();
  void DirectiveSerialize();
  void DirectiveUseLine();
  void DirectiveTask();
  void DirectiveCdebug(const std::string& word);
  void NamedInterrupt(const std::string& name);
  void DirectivePriority();
  void LockDevice();
  uint64_t InterruptSet() const;
  std::string ReadLine(bool expand);

  CompileContext& ctx_;
  DirectiveServices& services_;
  BuildServices build_services_;
  BuildDirectives build_;
  bool address_of_is_byte_pointer_ = true;
};

}  // namespace jx::fe
