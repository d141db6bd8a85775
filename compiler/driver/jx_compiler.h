// One compiler as a loaded library holds it: the compile context with every table of a compile,
// the current-device model and the code-generation state the driver hands to its stages, the
// units' hooks, and the one-time initialisation flag. Compile runs one COMPILE call: start, open
// the source (compile set-up), the top-level loop, close the sources, the build step, the .tre
// and .sta reports, the summary and FinishCompile.
//
// Every per-compile member is reset by compile set-up, so a second compile in the same object
// gives the same result as the first in a fresh one. A compile started while one is running
// (from the progress callback) is refused with the internal-error status.
#pragma once

#include <atomic>
#include <cstdint>
#include <sstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock/jx_clock.h"
#include "common/interrupts/jx_interrupts.h"
#include "common/paths/jx_replacing_file.h"
#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/codegen/isa/jx_fuses.h"
#include "compiler/codegen/isa/jx_isa_device_model.h"
#include "compiler/codegen/isa/jx_rom_images.h"
#include "compiler/codegen/isa/jx_rom_output.h"
#include "compiler/codegen/place/jx_placer.h"
#include "compiler/cores/traits/jx_core_traits.h"
#include "compiler/driver/jx_driver_types.h"
#include "compiler/driver/jx_driver_units.h"
#include "compiler/formats/outfiles/jx_outfiles.h"
#include "compiler/frontend/context/jx_compile_timer.h"
#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/context/jx_device_model_facts.h"
#include "compiler/frontend/device/jx_device_model.h"
#include "devicedb/jx_devdb.h"

namespace jx::driver {

inline constexpr const char* kVersionText = "3.230";
// Status of a refused or failed call: "Internal Error - Contact TAV".
inline constexpr uint8_t kInternalError = 36;
// "This linker function is not available in this compiler version".
inline constexpr uint8_t kErrNoLinkerFunction = 122;

// The code-generation state the driver's own stages use (page images, ROM image, fuses). The
// label counter is the compile context's (Context().labels).
struct CodegenState {
  codegen::RomImages images;
  codegen::RomOutput rom_output;
  codegen::FuseState fuses;
  // `GetFunctionRange` of every placed function (byte addresses), for the debug files.
  std::vector<codegen::FunctionRange> function_ranges;
};

// The #CDEBUG log of one compile: <output base>.clog.
struct DebugLog {
  std::ostringstream file;  // the log's text, written whole when it closes
  ReplacingFile out;
  // Writes the log. False when it would replace a file the compile reads or another output
  // of it (OUTPUTS says why): nothing is written then.
  bool Close(OutputFileList& outputs) {
    bool written = true;
    if (out.IsOpen()) {
      if (outputs.ClaimOutputFile(name, "Debug log")) {
        out.Abandon();
        written = false;
      } else {
        out.Write(file.str());
        out.Commit();
      }
    }
    file.str("");
    return written;
  }
  bool logging = false;          // mode 0 switched logging on
  bool define_dump = false;      // mode 6 asked for the macro table at the end
  std::string name;
};

// What the driver keeps for one call only.
struct DriverCall {
  uint8_t status = 169;
  std::string source_base;  // as given
  std::string source_ext;
  std::string hex_ext;
  std::string list_ext;
  uint8_t debug_format = 0;
  uint16_t hex_format = 0;
  uint16_t list_format = 0;
  uint16_t option_bits = 0;
  uint16_t error_style = 0;
  BuildControl build;
  bool symbols_written = false;
  std::string summary;
  char stage = ' ';
  std::string output_base;
  std::unique_ptr<fe::CompileTimer> timer;
  DebugLog log;
};

class Compiler {
 public:
  // TRAITS chooses the core; CLOCK (null: the system's steady clock) times the compile.
  explicit Compiler(const CoreTraits& traits, Clock* clock = nullptr);
  Compiler(const Compiler&) = delete;
  Compiler& operator=(const Compiler&) = delete;

  void Compile(const CompileArguments& args, CompileResults& results);
  // Source lines read in the running or last compile.
  uint16_t GetLines() const;
  bool Busy() const { return busy_.load(); }

  // The units' hooks: a unit's binding replaces its stand-in here.
  DriverUnits& Units() { return units_; }
  fe::CompileContext& Context() { return ctx_; }
  const CoreTraits& Traits() const { return traits_; }
  // The state the units share with the driver (device, fuses, ROM output, interrupts).
  DeviceModel& Model() { return model_; }
  const DeviceModel& Model() const { return model_; }
  DeviceDb& Database() { return db_; }
  CodegenState& Codegen() { return codegen_; }
  const codegen::IsaDevice& IsaDevice() const { return isa_device_; }
  interrupts::InterruptTables& Interrupts() { return interrupt_tables_; }
  // The build settings of the running compile, read once its source has been compiled.
  const BuildControl& Build() const { return call_.build; }
  // #CDEBUG with MODE, also from inside a function body.
  void DebugDirective(uint32_t mode) { CompilerDebugDirective(mode); }
  // Adds RESET to what compile set-up runs for the units' own per-compile state (in the order
  // added).
  void OnCompileReset(std::function<void()> reset) { unit_resets_.push_back(std::move(reset)); }
  // Keeps a unit object alive as long as this compiler (a binding's own objects).
  template <typename T>
  T& Keep(std::unique_ptr<T> unit) {
    T& ref = *unit;
    kept_.push_back(std::shared_ptr<void>(std::move(unit)));
    return ref;
  }

 private:
  // The steps of one call.
  void StartCompile(const CompileArguments& args);
  void OpenSourceAndInit(const CompileArguments& args);
  void CompileTranslationUnit();
  void CompilerDebugDirective(uint32_t mode);
  void RunBuildStep();
  void LinkAndWrite(const std::string& output_name);
  void WriteCallTreeFile();
  void WriteStatisticsFile();
  void CompileSummary();
  void CheckOutputs();
  // The outputs (all but the error file) replace the earlier ones as one set.
  void PutOutputsInPlace();
  void FinishCompile(CompileResults& results);
  void ReportUnexpected(const std::string& what, const std::string& tag);
  void ReportCodeError(const ir::IrError& e);

  // #CDEBUG log.
  bool OpenDebugLog();
  void WriteDefineDump();
  void CloseDebugLog();
  // Closes the log (DebugLog::Close); a log that may not be written is this compile's error.
  void CloseLogFile();
  void DumpTokens(std::ostream& out);

  void BindHost();
  void BindOwnStages();
  // After placement: calls nesting deeper than the part's return stack are warned of.
  void CheckReturnStack();
  void Progress(uint8_t kind, const std::string& text, int32_t code);
  uint32_t Seconds() const;

  const CoreTraits& traits_;
  SystemClock system_clock_;
  Clock* clock_;

  DeviceDb db_;
  DeviceModel model_;
  interrupts::InterruptTables interrupt_tables_;
  uint32_t delay_clock_ = 0;
  CodegenState codegen_;
  codegen::DeviceModelIsaDevice isa_device_;
  // The fuses, the #ID words and the delay clock as the device facts report them.
  class Extras final : public fe::DeviceModelExtras {
   public:
    explicit Extras(const Compiler& compiler) : compiler_(compiler) {}
    int FuseIsSet(std::string_view keyword) const override;
    uint32_t GetIdValue() const override;
    uint32_t DelayClock() const override { return compiler_.delay_clock_; }

   private:
    const Compiler& compiler_;
  };
  Extras extras_{*this};
  fe::DeviceModelFacts facts_;
  fe::CompileContext ctx_;
  DriverUnits units_;
  std::vector<std::shared_ptr<void>> kept_;
  std::vector<std::function<void()>> unit_resets_;

  DriverCall call_;
  bool initialised_ = false;
  // Set while a compile runs: a second call, from the progress callback or another thread, is
  // refused.
  std::atomic<bool> busy_{false};
};

}  // namespace jx::driver
