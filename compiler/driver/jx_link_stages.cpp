// Link and write: the stages after a clean source, in their fixed order, and the stages the
// driver runs itself on the code-generation state it owns (label resolution, ROM image, HEX).
#include <string>
#include <vector>

#include "compiler/driver/jx_compiler.h"
#include "compiler/driver/jx_placed_program.h"
#include "compiler/formats/debugfiles/jx_debug_dispatch.h"
#include "compiler/formats/outfiles/jx_outfiles.h"
#include "compiler/frontend/source/jx_diagnostics.h"
#include "compiler/frontend/source/jx_lexer.h"

namespace jx::driver {

using fe::GetErrorCount;

constexpr uint8_t kReturnStackError = 170;  // "Calls nest deeper than the part's return stack"
// "Calls below a task or an uncalled function nest deeper than the part's return stack"
constexpr uint8_t kRootStackError = 171;

namespace {

// Everything up to the last '.' of the file name (the whole name when it has none).
std::string WithoutExtension(const std::string& path) {
  size_t dot = path.find_last_of('.');
  size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

// Reports a failed status of a code-generation unit through the error table.
void ReportIsaStatus(fe::CompileContext& ctx, const codegen::IsaStatus& status) {
  if (status.ok()) return;
  if (status.code == codegen::kErrorFileWrite) fe::SetErrorDetail(ctx, status.tag);
  else fe::SetInternalErrorTag(ctx, status.tag);
  fe::ReportError(ctx, status.code, fe::kAtErrorPosition);
}

}  // namespace

void Compiler::BindOwnStages() {
  units_.resolve_labels = [this](fe::CompileContext& ctx, const LinkRequest&) {
    ReportIsaStatus(ctx, codegen_.images.ResolveLabels());
  };
  units_.build_rom_image = [this](fe::CompileContext& ctx, const LinkRequest&) {
    ReportIsaStatus(ctx, codegen_.rom_output.BuildRomImage(codegen_.images, isa_device_,
                                                           codegen_.fuses));
  };
  units_.write_hex_file = [this](fe::CompileContext& ctx, const LinkRequest& request) {
    const PlacedProgram placed(ctx, codegen_.images, model_.GetRomSize(),
                               traits_.build != CoreBuild::kJxh);
    ReportIsaStatus(ctx, codegen_.rom_output.WriteHexFile(request.hex_name, request.hex_format,
                                                          codegen_.images, isa_device_,
                                                          ctx.outputs, placed));
  };
  units_.pointers_are_16_bits = [this](fe::CompileContext&) { return model_.PointerBits() == 16; };
  units_.use_large_scratch = [this](fe::CompileContext&) { model_.UseLargeScratch(); };
  units_.processor_id = [this](fe::CompileContext&) -> uint16_t {
    return model_.IsDeviceSelected() ? model_.GetMplabDeviceId() : 0;
  };
}

// The deepest chain of calls, with the interrupt handler that may come on top of it, must fit
// the part's hardware stack: the return from a deeper call would land elsewhere. Counted on the
// placed code (a function entered by a jump takes no level, one that calls a shared instruction
// sequence one more) and said as an error naming the chain: at main when main's chain is the
// deepest, else at the task or the function nothing calls that starts it.
void Compiler::CheckReturnStack() {
  if (!model_.IsDeviceSelected()) return;
  const ir::ProcTable::StackUse use = ctx_.procs.PlacedStackUse();
  const int hardware = model_.StackLimit();
  if (hardware <= 0 || use.deepest <= hardware) return;
  std::string names;
  for (uint16_t name : use.chain) names += (names.empty() ? "" : " > ") + ctx_.names.NameText(name);
  const uint8_t code = use.below_root ? kRootStackError : kReturnStackError;
  if (use.below_root)
    fe::SetErrorDetail(ctx_, names + ": " + std::to_string(use.deepest) + " levels, the stack has " + std::to_string(hardware));
  else
    fe::SetErrorDetail(ctx_, names + ": " + std::to_string(use.deepest) + " levels, the " + model_.GetDeviceName() +
                                 " has " + std::to_string(hardware));
  const uint16_t root = use.root != 0 ? ctx_.ids.FindGlobalIdentifier(use.root) : 0;
  if (root != 0) {
    fe::SetErrorPosition(ctx_, ctx_.ids.Side(root).DeclPos);
    fe::ReportError(ctx_, code, fe::kAtExplicitPosition);
  } else {
    fe::ReportError(ctx_, code, fe::kAtErrorPosition);
  }
}

void Compiler::LinkAndWrite(const std::string& output_name) {
  LinkRequest r;
  r.hex_name = output_name.empty() ? call_.source_base + "." + call_.hex_ext : output_name;
  r.output_base = WithoutExtension(r.hex_name);
  call_.output_base = r.output_base;
  r.symbol_name = r.output_base + ".sym";
  r.list_name = r.output_base + "." + call_.list_ext;
  r.source_base = call_.source_base;
  r.source_ext = call_.source_ext;
  r.debug_format = call_.debug_format;
  r.hex_format = static_cast<uint8_t>(call_.hex_format);
  r.list_format = static_cast<uint8_t>(call_.list_format);
  r.version = kVersionText;
  r.family_name = traits_.name;

  if (units_.pointers_are_16_bits(ctx_)) units_.use_large_scratch(ctx_);
  Progress(1, "     Linking", 70);

  auto clean = [this] { return GetErrorCount(ctx_, 1) == 0; };
  auto stage = [&](char letter, bool run, const StageHook& hook) {
    call_.stage = letter;
    if (run) hook(ctx_, r);
  };
  const std::string source_name = FileNameOf(call_.source_base);
  const uint8_t df = r.debug_format;
  // A file is announced once it is written: the host lists the files the announcements name,
  // and one that could not be written has its error instead.
  auto announce_written = [&](auto&& write, const std::string& text, int32_t code) {
    const uint32_t errors = GetErrorCount(ctx_, 1);
    write();
    if (GetErrorCount(ctx_, 1) == errors) Progress(1, text, code);
  };

  stage('A', true, units_.build_call_tree);
  stage('B', clean(), units_.allocate_frames);
  stage('C', clean(), units_.resolve_aliases);
  stage('D', clean(), units_.bind_imported_ram);
  stage('E', clean(), units_.build_cinit);
  call_.stage = 'F';
  if (call_.log.logging) units_.dump_function_table(ctx_, call_.log.file);
  stage('G', clean(), units_.place_code);
  if (clean()) CheckReturnStack();
  stage('I', clean(), units_.place_imported_code);
  stage('J', clean(), units_.copy_imported_code);
  stage('K', clean(), units_.resolve_labels);
  stage('H', clean(), units_.build_rom_image);

  call_.stage = 'L';
  if (clean() && r.hex_format != 255) {
    announce_written([&] { units_.write_hex_file(ctx_, r); }, "     Writing " + r.hex_name, 80);
  }
  call_.stage = 'M';
  if ((clean() || GetErrorCount(ctx_, 3) != 0) &&
      (!(call_.option_bits & kOptNoSymbols) || df == 1 || df == 3)) {
    call_.symbols_written = units_.write_symbol_file(ctx_, r);
    if (call_.symbols_written) Progress(1, "     Writing " + source_name + ".sym", 90);
  }
  call_.stage = 'N';
  if (clean() && r.list_format != 255) {
    announce_written([&] { units_.write_list_file(ctx_, r); },
                     "     Writing " + source_name + "." + call_.list_ext, 93);
  }
  // The debug file is announced only when this build has its writer; a format without one
  // is reported by the writer stage instead.
  call_.stage = 'O';
  if ((df == 1 || df == 3 || df == 4) && clean()) {
    if (formats::DebugFormatHasWriter(df)) {
      announce_written([&] { units_.write_debug_file(ctx_, r); },
                       "     Writing " + r.output_base + (df == 4 ? ".cof" : ".cod"), df == 4 ? 99 : 98);
    } else {
      units_.write_debug_file(ctx_, r);
    }
  }
  call_.stage = 'P';
  if (clean() && !(call_.option_bits & kOptNoProject)) {
    announce_written([&] { units_.write_project_file(ctx_, r); }, "     Writing " + call_.source_base + ".pjt",
                     96);
  }
  call_.stage = 'Q';
  if (df == 2 && clean()) {
    announce_written([&] { units_.write_debug_file(ctx_, r); }, "     Writing " + r.output_base + ".map", 97);
  }
}

}  // namespace jx::driver
