#include "compiler/driver/jx_compiler.h"

#include <exception>
#include <filesystem>

#include "common/coff/jx_coff.h"
#include "common/paths/jx_paths.h"
#include "compiler/driver/jx_unit_bindings.h"
#include "compiler/formats/outfiles/jx_outfiles.h"
#include "compiler/frontend/context/jx_setup.h"
#include "compiler/frontend/source/jx_diagnostics.h"
#include "compiler/frontend/source/jx_lexer.h"

namespace jx::driver {

using fe::GetErrorCount;
using fe::kNoError;

namespace {

fe::BuildTraits BuildTraitsOf(const CoreTraits& traits) {
  fe::BuildTraits b;
  b.family_name = traits.name;
  b.family_letter = b.family_name.size() > 2 ? b.family_name[2] : 'H';
  b.version = kVersionText;
  b.bytes_per_address = traits.bytes_per_address;
  b.bits_per_instruction = traits.bits_per_instruction;
  b.program_memory_in_bytes = traits.build == CoreBuild::kJxh;
  return b;
}

}  // namespace

void SplitSourceName(const std::string& source_file, std::string& base, std::string& ext) {
  size_t dot = source_file.find_last_of('.');
  size_t n = source_file.size();
  if (dot != std::string::npos && dot + 4 >= n &&
      source_file.find_first_of("/\\", dot) == std::string::npos) {
    base = source_file.substr(0, dot);
    ext = source_file.substr(dot + 1);
  } else {
    base = source_file;
    ext = "C";
  }
}

Compiler::Compiler(const CoreTraits& traits, Clock* clock)
    : traits_(traits),
      clock_(clock ? clock : &system_clock_),
      model_(traits, db_),
      isa_device_(model_),
      facts_(model_, interrupt_tables_, extras_) {
  model_.SetDelayClockSink(&delay_clock_);
  BindHost();
  BindOwnStages();
  BindUnits(*this);
  FillStandIns(units_);
}

int Compiler::Extras::FuseIsSet(std::string_view keyword) const {
  return static_cast<int>(compiler_.codegen_.fuses.FuseIsSet(keyword, compiler_.isa_device_));
}

uint32_t Compiler::Extras::GetIdValue() const { return compiler_.codegen_.fuses.GetIdValue(); }

void Compiler::BindHost() {
  fe::CompileHost& host = ctx_.host;
  host.device = &facts_;
  host.build = BuildTraitsOf(traits_);
  host.reset_device = [this] {
    model_.ResetDeviceState();
    // Handler slots belong to one compile: a handler the compile before declared is no
    // duplicate of this compile's.
    interrupt_tables_ = interrupts::InterruptTables{};
    interrupt_tables_.SelectInterruptTables(traits_.interrupt_letter);
    delay_clock_ = 0;
  };
  host.reset_units = [this] {
    for (auto& reset : unit_resets_) reset();
  };
}

uint16_t Compiler::GetLines() const {
  uint32_t n = ctx_.reader.get_lines_count;
  return n > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(n);
}

void Compiler::Progress(uint8_t kind, const std::string& text, int32_t code) {
  ctx_.Progress(kind, text, code);
}

uint32_t Compiler::Seconds() const { return call_.timer ? call_.timer->Seconds() : 1; }

// A limit or fault raised deep in the code lists (the label counter, a list's length) is
// reported with its own code and tag.
void Compiler::ReportCodeError(const ir::IrError& e) {
  fe::SetInternalErrorTag(ctx_, e.detail());
  fe::ReportError(ctx_, e.code(), fe::kAtErrorPosition);
}

void Compiler::ReportUnexpected(const std::string& what, const std::string& tag) {
  fe::SetInternalErrorTag(ctx_, what);
  fe::ReportError(ctx_, 146, fe::kAtErrorPosition);
  fe::SetInternalErrorTag(ctx_, tag);
  fe::ReportError(ctx_, kInternalError, fe::kAtErrorPosition);
}

void Compiler::Compile(const CompileArguments& args, CompileResults& results) {
  if (busy_.exchange(true)) {
    // Called again while compiling: the running compile's state is left alone.
    results = CompileResults{};
    results.status = kInternalError;
    results.error_text = "Internal Error - Contact TAV  COMPILE called during a compile";
    results.error_file = "???";
    return;
  }
  struct Release {
    std::atomic<bool>& flag;
    ~Release() { flag = false; }
  } release{busy_};

  // Runs one step; a failure that is not a report of its own becomes an internal error.
  auto guarded = [this](const char* tag, auto&& step) {
    try {
      step();
    } catch (const fe::Ecerror& e) {
      fe::SetInternalErrorTag(ctx_, e.what());
      fe::ReportError(ctx_, e.Code(), fe::kAtErrorPosition);
    } catch (const ir::IrError& e) {
      ReportCodeError(e);
    } catch (const std::exception& e) {
      ReportUnexpected(e.what(), tag);
    }
  };

  StartCompile(args);
  guarded("OPEN SOURCE", [&] { OpenSourceAndInit(args); });
  if (call_.status == kNoError) guarded("COMPILE", [&] { CompileTranslationUnit(); });
  guarded("END OF SOURCE", [&] { units_.end_of_source(ctx_); });
  fe::CloseSources(ctx_);
  guarded("BUILD CONTROL", [&] { call_.build = units_.get_build_control(ctx_); });
  guarded("CDEBUG", [&] { WriteDefineDump(); });
  if (GetErrorCount(ctx_, 1) == 0) RunBuildStep();
  guarded("CALL TREE", [&] { WriteCallTreeFile(); });
  guarded("STATISTICS", [&] { WriteStatisticsFile(); });
  CheckOutputs();
  PutOutputsInPlace();
  fe::SetInternalErrorTag(ctx_, "");
  if (GetErrorCount(ctx_, 1) == 0 && call_.error_style < 2)
    fe::ReportError(ctx_, kNoError, fe::kAtErrorPosition);
  if (GetErrorCount(ctx_, 1) == 0 && call_.build.kind == 0)
    guarded("SUMMARY", [&] { CompileSummary(); });
  guarded("CDEBUG", [&] { CloseDebugLog(); });
  FinishCompile(results);
}

void Compiler::StartCompile(const CompileArguments& args) {
  call_ = DriverCall{};
  call_.timer = std::make_unique<fe::CompileTimer>(*clock_);
  ctx_.host.progress = args.progress;
  ctx_.host.progress_marker = args.progress_marker;
  fe::LocateDeviceDatabase(ctx_, args.install_dir, args.include_dirs, args.second_include_dirs);
  db_.SetDeviceFileName(ctx_.locations.devices_file);
  if (!initialised_) {
    units_.init_call_tree(ctx_);
    initialised_ = true;
  }
  call_.debug_format = static_cast<uint8_t>(args.debug_format & 0xFF);
  call_.hex_format = args.hex_format & 0xFF;
  call_.list_format = args.list_format & 0xFF;
  call_.option_bits = args.option_bits;
  call_.error_style = args.error_style;
  call_.hex_ext = ToLowerAscii(args.hex_ext);
  call_.list_ext = ToLowerAscii(args.list_ext);
  units_.set_opt_level(ctx_, args.opt_level);
}

void Compiler::OpenSourceAndInit(const CompileArguments& args) {
  std::string base, ext;
  // The host's file name is a name of this system: a '\' in it is a character of the name where
  // the file exists so (else a separator), and the outputs keep it.
  SplitSourceName(NameAsGiven(args.source_file), base, ext);
  call_.source_base = base;
  call_.source_ext = ext;
  std::error_code ec;
  std::string folder = base.empty() ? std::string()
                                    : std::filesystem::absolute(base, ec).parent_path().string();
  Progress(1, "Compiling: " + FileNameOf(base) + "." + ext, 10);
  Progress(1, "in " + (folder.empty() ? folder : (std::filesystem::path(folder) / "").string()), 11);
  Progress(1, "  ", 0);

  call_.log = DebugLog{};
  ctx_.labels.ResetLabelCounter();
  codegen_.images.Reset();
  codegen_.rom_output.ResetForCompile();
  codegen_.fuses = codegen::FuseState{};
  codegen_.function_ranges.clear();
  // Set-up resets the device as well, but only once the main source is open: a compile whose
  // source is missing must not report the part of the compile before.
  ctx_.host.reset_device();

  fe::SetupRequest request;
  request.base = base;
  request.extension = ext;
  request.defines = args.defines;
  request.extra_device_text = (args.option_bits & kOptDebugger) ? " ICD=1" : "";
  request.error_style = args.error_style;
  request.output_extensions = {"err", "$$$", "sym", "cod", "cof", "map", "pjt", "tre", "sta", "clog",
                               call_.hex_ext, call_.list_ext};
  uint8_t status = fe::CompileSetup(ctx_, request);
  if (status == kNoError) {
    units_.reset_identifier_table(ctx_);
    units_.reset_function_tables(ctx_);
    fe::MarkPredefinedNames(ctx_);
    while (fe::PeekTokenKind(ctx_) == fe::tk::kNothing && status == kNoError) {
      uint8_t code;
      uint32_t value;
      fe::GetToken(ctx_, code, value, status);
    }
    if (status == kNoError && fe::PeekTokenKind(ctx_) != fe::tk::kError &&
        !model_.IsDeviceSelected()) {
      // At the first real token: its line is the one that needed the #DEVICE.
      fe::FlagError(ctx_, status, 113);
    }
  }
  if (status != kNoError) status = fe::ReportError(ctx_, status, fe::kAtErrorPosition);
  call_.status = status;
}

void Compiler::RunBuildStep() {
  try {
    switch (call_.build.kind) {
      case 0: LinkAndWrite(call_.build.output_name); break;
      // The object file (EXPORT) and the COFF file (EXPORT with COFF) are not part of this
      // compiler: "This linker function is not available in this compiler version", said at
      // the #EXPORT that asked for one.
      case 1:
      case 2:
        fe::SetErrorPosition(ctx_, call_.build.kind_given_at);
        fe::ReportError(ctx_, kErrNoLinkerFunction, fe::kAtExplicitPosition);
        break;
      default: break;
    }
  } catch (const fe::Ecerror& e) {
    fe::SetInternalErrorTag(ctx_, e.what());
    fe::ReportError(ctx_, e.Code(), fe::kAtErrorPosition);
  } catch (const ir::IrError& e) {
    ReportCodeError(e);
  } catch (const std::exception& e) {
    ReportUnexpected(e.what(), std::string("OUTPUT FILE ") + call_.stage);
  }
}

void Compiler::WriteCallTreeFile() {
  if (!(call_.option_bits & kOptCallTree) || call_.build.kind != 0) return;
  if (GetErrorCount(ctx_, 1) != 0 && GetErrorCount(ctx_, 4) == 0) return;
  std::string name = call_.source_base + ".tre";
  Progress(1, "     Writing " + FileNameOf(name), 91);
  units_.write_tree_or_stats(ctx_, name, false);
}

void Compiler::WriteStatisticsFile() {
  if (GetErrorCount(ctx_, 1) != 0 || call_.build.kind != 0) return;
  if (!(call_.option_bits & kOptStatistics)) return;
  std::string name = call_.source_base + ".sta";
  Progress(1, "     Writing " + FileNameOf(name), 92);
  units_.write_tree_or_stats(ctx_, name, true);
}

void Compiler::CompileSummary() {
  std::string& s = call_.summary;
  s = "No errors.\r\n\n";
  uint8_t rom = units_.rom_usage(ctx_);
  std::string rom_text = "          ROM=" + std::to_string(rom) + "%";
  s += "Memory usage:  \r\n" + rom_text + "\r\n";
  Progress(2, "Memory usage:", 100);
  Progress(rom, rom_text, 101);
  uint8_t ram = 0, worst = 0;
  units_.ram_usage(ctx_, ram, worst);
  std::string ram_text =
      "      RAM=" + std::to_string(ram) + "%" + " - " + std::to_string(worst) + "%";
  s += ram_text;
  Progress(ram, ram_text, 102);
  if (call_.error_style > 1) {
    fe::WriteErrFileLine(ctx_, "   " + std::string("   Memory usage:   ROM=") + std::to_string(rom) +
                                   "%" + ram_text);
  }
  if (ctx_.host.progress_marker) {
    uint32_t files = 0, lines = 0, statements = 0;
    fe::GetSourceTotals(ctx_, files, lines, statements);
    Progress(1,
             "Files: " + std::to_string(files) + ",  Statements: " + std::to_string(statements) +
                 ",  Time: " + std::to_string(Seconds()) + " Sec" +
                 ",  Lines: " + std::to_string(lines),
             20);
  }
}

void Compiler::CheckOutputs() {
  // An output that can no longer replace its file, or would replace a file this compile read,
  // is found before any file is replaced.
  try {
    for (const coff::TCoff* module : units_.imported_modules(ctx_))
      if (module) ctx_.outputs.NoteInputFile(module->FileName);
  } catch (const std::exception& e) {
    ReportUnexpected(e.what(), "CHECK OUTPUTS");
  }
  std::string refused;
  if (ctx_.outputs.CheckOutputs(&refused)) return;
  fe::SetErrorDetail(ctx_, refused);
  fe::ReportError(ctx_, 114, fe::kAtErrorPosition);
}

void Compiler::PutOutputsInPlace() {
  // The kept scratch listing goes in place with the others (its progress line comes after the
  // summary, as the compile ends).
  fe::EndScratchFile(ctx_, (call_.option_bits & kOptKeepScratch) == 0);
  // The compile's files replace the earlier ones together, before the error file is closed and
  // before the compile is said to be clean: a file that fails this late is this compile's error
  // all the same, and the error file (put in place afterwards) says so. The old files stay
  // aside until the error file, the last of the set, is in place too.
  std::string refused;
  if (call_.symbols_written && !ctx_.outputs.WriteOutputFileList()) {
    refused = call_.source_base + ".sym";
    ctx_.outputs.AbandonOutputs();
  }
  if (!ctx_.outputs.ReplaceOutputs(&refused, true) || !refused.empty()) {
    fe::SetErrorDetail(ctx_, refused);
    fe::ReportError(ctx_, 114, fe::kAtErrorPosition);
  }
}

void Compiler::FinishCompile(CompileResults& results) {
  bool keep = (call_.option_bits & kOptKeepScratch) != 0;
  if (keep) Progress(1, "     Keeping " + FileNameOf(call_.source_base) + ".$$$", 95);
  try {
    units_.free_imports(ctx_);
  } catch (const std::exception&) {
    // Nothing is left to report into: the error file is closed.
  }
  std::string counts;
  fe::WriteErrorSummary(ctx_, !keep, counts);
  std::string refused;
  if (!ctx_.outputs.ReplaceOutputs(&refused)) {
    // The error file itself (the outputs put in place before it went back with it): the
    // report below is all that tells.
    fe::SetErrorDetail(ctx_, refused);
    fe::ReportError(ctx_, 114, fe::kAtErrorPosition);
    counts = std::to_string(ctx_.diag.error_count) + " Errors,  " + std::to_string(ctx_.diag.warning_count) +
             " Warnings";
  }

  fe::FirstErrorRecord first;
  fe::GetFirstError(ctx_, first);
  results = CompileResults{};
  results.status = first.code;
  std::string message = first.message;
  std::string file = first.file;
  results.error_line = first.line;
  results.error_start_column = first.start_column;
  results.error_end_column = first.end_column;

  if (ctx_.host.progress_marker)
    Progress(1, counts + ",  Time: " + std::to_string(Seconds()) + " Seconds", 21);
  results.processor_id = units_.processor_id(ctx_);
  if (GetErrorCount(ctx_, 1) == 0) {
    message = call_.summary;
    file.clear();
  } else if (file.empty()) {
    file = "???";
  }
  results.error_text = message;
  results.error_file = file;
}

}  // namespace jx::driver
