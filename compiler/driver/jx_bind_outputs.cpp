// Output writers of the link-and-write step that stand on their own: the project file (P) and
// the debug file (O for the COD and COFF formats, Q for the MAP format). The debug writers read
// a snapshot of the finished compile gathered here: program words, #ROM runs, source files,
// macros, identifiers, function ranges and the line-address records of the listing.
#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

#include "common/coff/jx_coff.h"
#include "common/ini/jx_ini_template.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/codegen/isa/jx_encode.h"
#include "compiler/cores/core12/jx_core12_encode.h"
#include "compiler/cores/core14/jx_core14_encode.h"
#include "compiler/cores/core14/jx_core14_ids.h"
#include "compiler/driver/jx_compile_listing.h"
#include "compiler/driver/jx_compiler.h"
#include "compiler/driver/jx_unit_bindings.h"
#include "compiler/formats/debugfiles/jx_debug_dispatch.h"
#include "compiler/formats/listing/jx_line_records.h"
#include "compiler/formats/listing/jx_listing.h"
#include "compiler/formats/pjt/jx_pjt.h"
#include "compiler/frontend/alloc/jx_symbol_file.h"
#include "compiler/frontend/source/jx_diagnostics.h"
#include "compiler/frontend/source/jx_lexer.h"

namespace jx::driver {

namespace {

// "#error/warning": a warning whose detail is its whole text.
constexpr uint8_t kWarningDirective = 150;

formats::DebugCore DebugCoreOf(CoreBuild build) {
  switch (build) {
    case CoreBuild::kJxm: return formats::DebugCore::k14Bit;
    case CoreBuild::kJxb: return formats::DebugCore::k12Bit;
    default: return formats::DebugCore::k16Bit;
  }
}

// Encoded program words of the placed program (ascending, as the encoder needs for two-word
// instructions); -1 for an empty word.
std::vector<int32_t> EncodedProgram(Compiler& compiler, uint32_t rom_words) {
  const codegen::RomImages& images = compiler.Codegen().images;
  const uint8_t unused = formats::TraitsOf(DebugCoreOf(compiler.Traits().build)).unused_word_id;
  codegen::Pic18Encoder encoder(compiler.Model().GetAccessBankSplit());
  const bool core14 = compiler.Traits().build == CoreBuild::kJxm;
  const bool core12 = compiler.Traits().build == CoreBuild::kJxb;
  std::vector<int32_t> words;
  for (size_t image = 0; image < images.ImageCount(); ++image) {
    const int32_t page = images.PageNumber(image);
    if (page < 0) continue;
    const uint32_t start = static_cast<uint32_t>(page) * codegen::RomImages::kPageWords;
    const uint32_t end = std::min(rom_words, start + images.WordsUsed(image));
    if (end > words.size()) words.resize(end, -1);
  }
  for (uint32_t w = 0; w < words.size(); ++w) {
    codegen::MACHINE_RECORD record;
    images.ReadRomWord(record, w);
    if (core14) {
      if (!core14::IsUnusedWord(record)) words[w] = core14::EncodeMachineWord(record);
    } else if (core12) {
      if (!core12::IsUnusedWord(record)) words[w] = core12::EncodeMachineWord(record);
    } else if (record.InstrId != unused) {
      words[w] = encoder.EncodeMachineWord(record, w);
    }
  }
  return words;
}

// The placement's function ranges (byte addresses, trimmed as `GetFunctionRange` trims them).
std::vector<formats::DebugFunctionRange> FunctionRanges(Compiler& compiler) {
  std::vector<formats::DebugFunctionRange> ranges;
  for (const codegen::FunctionRange& f : compiler.Codegen().function_ranges) {
    formats::DebugFunctionRange r;
    r.ident = f.IdentId;
    r.info = f.Info;
    r.start = f.Start;
    r.end = f.End;
    ranges.push_back(r);
  }
  return ranges;
}

// The ranges of the routines the imported modules give the program (the global labels of their
// code sections): each from its label to the next one or its section's end, named by the
// program's name of the label.
void AddImportedRoutineRanges(const fe::CompileContext& ctx, const std::vector<const coff::TCoff*>& modules,
                              uint32_t unit, std::vector<formats::DebugFunctionRange>& ranges) {
  for (const coff::TCoff* module : modules) {
    if (module == nullptr) continue;
    struct Routine {
      uint32_t start;
      uint16_t name_id;
      int section;
    };
    std::vector<Routine> routines;
    for (const coff::tSymbolEntry& s : module->Symbols) {
      if (s.AuxKind != coff::kAuxNone || s.n_sclass() != 2 || s.n_scnum() <= 0) continue;
      if (s.n_scnum() > module->SectionCount()) continue;
      const coff::tSectionInfo* section = module->Section(s.n_scnum() - 1);
      if (!(section->Header.s_flags & 0x20)) continue;
      const uint16_t name_id = ctx.names.LookupName(false, module->SymbolName(s.n_name()));
      if (name_id != 0) routines.push_back({s.n_value(), name_id, s.n_scnum() - 1});
    }
    std::sort(routines.begin(), routines.end(), [](const Routine& a, const Routine& b) { return a.start < b.start; });
    for (size_t k = 0; k < routines.size(); ++k) {
      const coff::tSectionInfo* section = module->Section(routines[k].section);
      // A section's size is in bytes; its addresses are bytes on the PIC18, words elsewhere.
      uint64_t end = uint64_t{section->Header.s_paddr} + section->Header.s_size * unit / 2;
      if (k + 1 < routines.size() && routines[k + 1].section == routines[k].section)
        end = std::min<uint64_t>(end, routines[k + 1].start);
      if (end < uint64_t{routines[k].start} + unit) continue;
      formats::DebugFunctionRange r;
      r.ident = routines[k].name_id;
      r.start = routines[k].start;
      r.end = static_cast<uint32_t>(end - unit);
      ranges.push_back(r);
    }
  }
}

// The words of the imported modules have the lines of the modules' own sources, as the COFF
// file gives them from the modules' line numbers: each module source becomes a source file of
// the .cod, and each record of a module word names its line there (a new line starts a block).
void GiveImportedWordsTheirLines(const std::vector<const coff::TCoff*>& modules, uint32_t unit,
                                 formats::DebugFileInput& in) {
  std::map<uint32_t, std::pair<uint8_t, uint16_t>> line_at;  // word address -> (file, line)
  for (const coff::TCoff* module : modules) {
    if (module == nullptr) continue;
    for (const coff::tSectionInfo& section : module->Sections) {
      if (!(section.Header.s_flags & 0x20)) continue;
      for (const coff::CoffLineNumber& l : section.LineNumbers) {
        // The line's ".file" symbol; its auxiliary entry holds the name's string offset.
        const int file_symbol = static_cast<int>(l.l_srcndx);
        if (file_symbol + 1 >= module->SymbolCount()) continue;
        const coff::tSymbolEntry* aux = module->Symbol(file_symbol + 1);
        if (aux->AuxKind != coff::kAuxFile) continue;
        const std::string name = module->GetString(aux->U32(0));
        size_t index = 0;
        while (index < in.sources.size() && in.sources[index].name != name) ++index;
        if (index == in.sources.size()) {
          if (index > 0xFF) continue;
          in.sources.push_back({name, std::string()});
        }
        line_at[l.l_paddr / unit] = {static_cast<uint8_t>(index), l.l_lnno};
      }
    }
  }
  if (line_at.empty()) return;
  std::pair<uint8_t, uint16_t> before{0xFF, 0};
  for (formats::LineAddressRecord& r : in.line_records) {
    if (!r.IsCode) continue;
    auto it = line_at.find(r.Address);
    if (it == line_at.end()) {
      // The program's code after a module's starts a block of its line again.
      if (before.first != 0xFF) r.NewBlock = 1;
      before = {0xFF, 0};
      continue;
    }
    r.FileIndex = it->second.first;
    r.SourceLine = it->second.second;
    r.NewBlock = it->second != before ? 1 : 0;
    before = it->second;
  }
}

std::array<uint8_t, 19> PackIdentifier(const fe::IDENTIFIER_RECORD& r) {
  std::array<uint8_t, 19> b{};
  const uint16_t words[] = {r.NameId, r.Scope, r.Parent, r.TypeId, r.Entries, r.Location, r.Bits};
  for (size_t k = 0; k < 7; ++k) {
    b[2 * k] = static_cast<uint8_t>(words[k]);
    b[2 * k + 1] = static_cast<uint8_t>(words[k] >> 8);
  }
  b[14] = r.Kind;
  for (int k = 0; k < 4; ++k) b[15 + k] = static_cast<uint8_t>(r.Attributes >> (8 * k));
  return b;
}

// The line-address records and the list-line table of the program as it is listed: the list
// writer's code entries, built again over the same ROM image and scratch listing (text only,
// nothing is written), so they exist even when no list file was asked for.
void LineTables(Compiler& compiler, const LinkRequest& r, formats::DebugFileInput& in) {
  fe::CompileContext& ctx = compiler.Context();
  CompileListing listing(compiler);
  formats::ListFileWriter writer(compiler.Codegen().images, listing.Coder());
  formats::ListRequest request;
  request.style = r.list_format == 255 ? 0 : r.list_format;
  request.rom_start_word = compiler.Model().GetExternalRomStart();
  request.rom_words = in.rom_words;
  request.scratch_listing = ctx.settings.scratch_name;
  std::string text;
  writer.FormatListFile(request, text);
  in.line_records = formats::LineRecordStream(writer).Build();
  in.list_header_lines = writer.ListHeaderLines();
  in.list_entries = writer.Entries();
}

formats::DebugFileInput GatherDebugInput(Compiler& compiler, const LinkRequest& r) {
  fe::CompileContext& ctx = compiler.Context();
  DeviceModel& model = compiler.Model();
  const codegen::RomImages& images = compiler.Codegen().images;
  formats::DebugFileInput in;
  in.core = DebugCoreOf(compiler.Traits().build);
  in.version = r.version;
  in.family = r.family_name;
  in.device_name = model.GetDeviceName();
  in.c_device_id = model.GetCDeviceId();
  in.mplab_device_id = model.GetMplabDeviceId();
  const std::time_t now = ctx.host.wall_clock ? ctx.host.wall_clock() : std::time(nullptr);
  if (const std::tm* local = std::localtime(&now)) in.time = *local;

  in.rom_words = model.GetRomSize();
  // The 14-bit and 12-bit cores read a constant by calling its table of RETLWs.
  const bool core14 = compiler.Traits().build != CoreBuild::kJxh;
  in.program = EncodedProgram(compiler, in.rom_words);
  in.rom_runs = compiler.Codegen().rom_output.Runs().runs();

  for (const fe::SourceFileEntry& file : ctx.reader.files)
    in.sources.push_back({file.name, file.function_map});
  for (const fe::MacroEntry& macro : ctx.macros.entries)
    in.defines.push_back(ctx.names.NameText(macro.name_id) + " " + macro.value);
  fe::GetOptionSignature(ctx, in.option_signature);
  auto resolve = [&images](uint16_t label, uint32_t& address) {
    address = images.FunctionRomAddress(label);
    return address != codegen::RomImages::kNoAddress;
  };
  in.debugger_streams = compiler.Units().debugger_stream_addresses([&ctx, &resolve](uint16_t name_id) {
    uint16_t length = 0;
    return static_cast<uint16_t>(ctx.procs.FunctionAddress(name_id, length, resolve));
  });
  fe::DebugView view;
  view.function_address = [&ctx, &resolve](uint16_t name_id, uint32_t& address, uint8_t& page) {
    address = ctx.procs.EntryAddress(name_id, resolve);
    if (address == 0xFFFF) return false;
    page = static_cast<uint8_t>(address / codegen::RomImages::kPageWords);
    return true;
  };
  // A constant's first data word: a table word, or on the 14-bit core its first RETLW.
  view.is_data_word = [&images, core14](uint32_t word) {
    codegen::MACHINE_RECORD record;
    images.ReadRomWord(record, word);
    if (core14) return record.InstrId == core14::op::RETLW;
    return record.InstrId == codegen::op::DATA_WORD || record.InstrId == codegen::op::DATA_LABEL;
  };
  view.label_address = [&images](uint16_t label, uint32_t& word) {
    word = images.LabelAbsoluteAddress(label);
    return word != codegen::RomImages::kNoAddress;
  };
  for (uint16_t id = fe::kFirstUserId; id <= ctx.ids.Count() && id >= fe::kFirstUserId; ++id) {
    fe::IDENTIFIER_RECORD record;
    if (!fe::GetIdentifierForDebug(ctx, ctx.ids, view, id, record)) break;
    formats::DebugIdentifier entry;
    entry.name = fe::DebugName(ctx, ctx.ids, id);
    entry.kind = record.Kind;
    entry.location = record.Location;
    entry.base_type = fe::DebugBaseType(ctx.ids, record);
    entry.in_program_memory = record.Kind == fe::kKindVar && record.Has(fe::at::kConst);
    entry.record = PackIdentifier(record);
    in.identifiers.push_back(std::move(entry));
  }
  for (uint16_t id = fe::kFirstUserId; id <= ctx.ids.Count() && id >= fe::kFirstUserId; ++id) {
    const fe::IDENTIFIER_RECORD& record = ctx.ids.Rec(id);
    if (record.Kind != fe::kKindLabel) continue;
    formats::DebugLabel label;
    label.id = id;
    label.name = ctx.names.NameText(static_cast<uint16_t>(record.NameId & 0x7FFF));
    const uint32_t word = images.LabelAbsoluteAddress(record.Location);
    if (word != codegen::RomImages::kNoAddress) label.word_address = word;
    in.labels.push_back(std::move(label));
  }
  in.function_ranges = FunctionRanges(compiler);
  LineTables(compiler, r, in);
  in.imported_modules = compiler.Units().imported_modules(ctx);
  AddImportedRoutineRanges(ctx, in.imported_modules, formats::TraitsOf(in.core).address_factor, in.function_ranges);
  GiveImportedWordsTheirLines(in.imported_modules, formats::TraitsOf(in.core).address_factor, in);
  in.main_address = ctx.procs.FunctionAddressByName("MAIN", resolve);
  if (in.main_address == 0xFFFF) in.main_address = ctx.procs.FunctionAddressByName("main", resolve);
  return in;
}

}  // namespace

void BindOutputs(Compiler& compiler) {
  compiler.Units().write_project_file = [&compiler](CompileContext& ctx, const LinkRequest& r) {
    formats::PjtRequest request;
    request.output_base = r.source_base;
    request.source_extension = r.source_ext;
    request.mplab_device_id = compiler.Model().GetMplabDeviceId();
    request.program_directory = ctx.locations.program_directory;
    request.main_source = ctx.reader.files.empty() ? std::string() : ctx.reader.files[0].name;
    request.family_letter = ctx.host.build.family_letter;
    formats::PjtResult result = formats::WritePjtFile(request, ctx.outputs);
    // A name the project file cannot hold is left out of it; the compile goes on. The warning
    // is about the project, not the source: it is reported whatever the warning options.
    for (const std::string& name : result.left_out) {
      fe::SetErrorDetail(ctx, "Project file " + result.file_name + ": \"" + EscapeControlCharacters(name) +
                                  "\" can not be stored in it, its lines are left out");
      fe::ReportError(ctx, kWarningDirective, fe::kAtErrorPosition | fe::kAboutTheProject);
    }
    if (result.status != fe::kNoError) {
      fe::SetErrorDetail(ctx, result.detail);
      fe::ReportError(ctx, result.status, fe::kAtErrorPosition);
    }
  };
  compiler.Units().write_debug_file = [&compiler](CompileContext& ctx, const LinkRequest& r) {
    const uint8_t kind = r.debug_format;
    formats::DebugFileInput input;
    if (formats::DebugFormatHasWriter(kind)) input = GatherDebugInput(compiler, r);
    const formats::DebugStatus status =
        formats::WriteDebugFile(input, r.output_base, r.source_ext, kind, ctx.outputs);
    if (status.ok()) return;
    if (status.code == kInternalError) fe::SetInternalErrorTag(ctx, status.detail);
    else fe::SetErrorDetail(ctx, status.detail);
    fe::ReportError(ctx, status.code, fe::kAtErrorPosition);
  };
}

}  // namespace jx::driver
