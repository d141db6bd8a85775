// COFF object modules in the driver: #IMPORT(COFF) loads them into the linker, their globals
// become identifiers of the program and their initial data start-up code; the RAM allocator
// places their data sections (absolute ones with the globals in stage B, the rest in stage D);
// link stage I places and patches their code in the program memory the program's functions
// left, stage J copies it into the program image; the COFF debug writer merges the linked
// modules. The import state is freed at the end of every compile.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "devicedb/coff/jx_coff_devices.h"
#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/driver/jx_compiler.h"
#include "compiler/driver/jx_expression_parts.h"
#include "compiler/driver/jx_program_segments.h"
#include "compiler/driver/jx_unit_bindings.h"
#include "compiler/formats/coffimport/jx_coff_import.h"
#include "compiler/frontend/alloc/jx_init_code.h"
#include "compiler/frontend/alloc/jx_ram_alloc.h"
#include "compiler/frontend/directives/jx_directive_unit.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::driver {

namespace {

// The parts of the modules, looked up in the database the compile uses.
class CompileDeviceSource : public coff::CoffDeviceSource {
 public:
  explicit CompileDeviceSource(Compiler& compiler) : compiler_(compiler) {}
  bool FindByProcessorId(uint32_t proc_type, coff::CoffDeviceRecord& record) const override {
    return coff::DeviceDbCoffSource(compiler_.Database().GetDeviceFileName())
        .FindByProcessorId(proc_type, record);
  }

 private:
  Compiler& compiler_;
};

class DriverImportHost : public formats::ImportHost {
 public:
  DriverImportHost(Compiler& compiler, ExpressionParts& expr, ProgramSegments& segments)
      : compiler_(compiler), ctx_(compiler.Context()), expr_(expr), segments_(segments) {}

  void Report(uint8_t code, const std::vector<std::string>& args,
              const std::string& detail) override {
    auto arg = [&args](size_t k) {
      return k < args.size() ? std::string_view(args[k]) : std::string_view();
    };
    // The message with its names, and the reason after it.
    std::string text = fe::SubstituteSlots(fe::LookupErrorRow(code).text, {arg(0), arg(1), arg(2)});
    if (!detail.empty()) text += "  " + detail;
    fe::SetInternalErrorTag(ctx_, text);
    fe::ReportError(ctx_, code, fe::kDetailOnly);
  }
  void ReportInternal(const std::string& tag) override {
    fe::SetInternalErrorTag(ctx_, tag);
    fe::ReportError(ctx_, 151, fe::kAtErrorPosition);
  }

  uint32_t ProcessorId() override { return compiler_.Model().GetMplabDeviceId(); }
  std::string DeviceName() override { return compiler_.Model().GetDeviceName(); }
  formats::PartFacts DeviceFacts() override {
    return formats::FactsOfDeviceRecord(compiler_.Model().CurrentDevice().bytes);
  }
  uint32_t DataMemoryEnd() override {
    std::vector<uint8_t> map(DeviceModel::kMaxRamMap, 0xFF);
    compiler_.Model().CopyRamMap(map.data());
    for (size_t a = map.size(); a-- > 0;)
      if (map[a] == 0) return static_cast<uint32_t>(a + 1);
    return 0;
  }
  bool HasCommonRam() override { return compiler_.Model().DeviceHasCommonRam(); }

  uint32_t DeclareFunction(const std::string& name) override {
    if (NameTaken(name, true)) return 0;
    return ctx_.ids.DeclareImportedFunction(name);
  }
  // A module's variable is a byte whose address the linker gives (never allocated here).
  uint32_t DeclareVariable(const std::string& name) override {
    if (NameTaken(name, false)) return 0;
    return DeclareLocated(name, 8, fe::Bit(fe::at::kExtern) | fe::Bit(fe::at::kAll));
  }
  bool IsReferenced(uint32_t id) override {
    return id != 0 && id <= ctx_.ids.Count() && ctx_.ids.Side(static_cast<uint16_t>(id)).Referenced != 0;
  }
  uint32_t DeclareSectionData(const std::string& name, uint32_t size) override {
    return DeclareLocated(name, std::min<uint32_t>(8 * size, 0xFFFF), fe::Bit(fe::at::kAll));
  }
  void AddInitByte(uint32_t section_data, uint32_t offset, uint8_t value) override {
    if (!expr_.startup) return;
    ir::EmitMove(expr_.startup->startup,
                 ir::NewOpVarOffset(section_data, static_cast<uint16_t>(offset), ir::kTypeByte),
                 ir::NewOpConstTyped(value, ir::kTypeByte));
  }

  bool GetSegmentFree(uint32_t index, uint32_t& start, uint32_t& free) override {
    codegen::RomSegments* segments = segments_.Opened();
    return segments != nullptr && segments->GetSegmentFree(index, start, free);
  }
  bool ReserveProgramRange(uint32_t start, uint32_t end) override {
    uint8_t status = fe::kNoError;
    codegen::RomSegments& segments = segments_.Get(status);
    if (status != fe::kNoError || !segments.OrgSegment(start, end)) return false;
    segments.FinishOrgSegment();
    return true;
  }
  void PutRomDataWord(uint32_t segment, uint32_t address, uint16_t value) override {
    codegen::RomSegmentSpan span;
    span.page = address / codegen::RomImages::kPageWords;
    span.start = address % codegen::RomImages::kPageWords;
    compiler_.Codegen().images.PutRomDataWord(span, address, value, 0);
    codegen::RomSegments* segments = segments_.Opened();
    if (segment == 0 || segments == nullptr || segment > segments->Count()) return;
    codegen::ROM_SEGMENT& s = segments->Segment(segment);
    const uint32_t used = address - segments->SegmentStart(segment) + 1;
    if (address >= segments->SegmentStart(segment) && used > s.Used)
      s.Used = static_cast<uint16_t>(used);
  }
  void AddPageLabel(uint32_t label, uint32_t address) override {
    compiler_.Codegen().images.AddPageLabel(static_cast<uint16_t>(label), address);
  }

 private:
  // A name the program already uses is refused as a C declaration of it would be ("Identifier is
  // already used in this scope"): the module's global would take the name, and the program's own
  // object would no longer be reached. A function's prototype without a body is the declaration
  // of the module's function.
  bool NameTaken(const std::string& name, bool function) {
    const uint16_t name_id = ctx_.names.InternName(name);
    const uint16_t id = ctx_.ids.PeekIdentifier(name_id, true, 0, true);
    if (id == 0) return false;
    if (function && ctx_.ids.Rec(id).Kind == fe::kKindProc && ctx_.procs.FunctionIndex(name_id) == 0) return false;
    fe::SetErrorDetail(ctx_, ctx_.names.NameText(name_id));
    fe::ReportError(ctx_, 25, fe::kAtErrorPosition);
    return true;
  }

  uint32_t DeclareLocated(const std::string& name, uint32_t bits, uint32_t attributes) {
    fe::IDENTIFIER_RECORD r;
    r.NameId = ctx_.names.InternName(name);
    r.Scope = 0;
    r.Parent = 0;
    r.TypeId = ir::kTypeByte;
    r.Entries = 0;
    r.Location = 0;
    r.Bits = static_cast<uint16_t>(bits);
    r.Kind = fe::kKindVar;
    r.Attributes = attributes;
    return ctx_.ids.AddIdentifierRecord(r);
  }

  Compiler& compiler_;
  fe::CompileContext& ctx_;
  ExpressionParts& expr_;
  ProgramSegments& segments_;
};

struct ImportUnit {
  ImportUnit(Compiler& compiler, ExpressionParts& expr, ProgramSegments& segments)
      : devices(compiler), host(compiler, expr, segments), linker(host, &devices) {}
  CompileDeviceSource devices;
  DriverImportHost host;
  formats::CoffLinker linker;
};

}  // namespace

void BindImport(Compiler& compiler, ExpressionParts& expr, fe::DirectiveServices& directives,
                fe::RamAllocator& alloc, ProgramSegments& segments) {
  auto& unit = compiler.Keep(std::make_unique<ImportUnit>(compiler, expr, segments));
  formats::CoffLinker& linker = unit.linker;
  compiler.OnCompileReset([&linker] { linker.FreeCoffImport(); });

  // Reports of the import stand at the directive. A module is checked against the part, so
  // the part must be known first.
  directives.import_coff_module = [&compiler, &linker](const std::string& file, const std::string&) {
    if (!compiler.Model().IsDeviceSelected()) throw fe::Ecerror(113, "");
    fe::CompileContext& ctx = compiler.Context();
    ctx.tok.error = ctx.tok.scanning;
    linker.ImportCoffModule(file);
  };

  alloc.SetImportedRamBinder([&linker](int mode, std::vector<uint8_t>& map,
                                       const std::function<void(uint16_t, uint16_t)>& set_location) {
    // The last address of the map is never handed out.
    const uint32_t scan_end = map.empty() ? 0 : static_cast<uint32_t>(map.size() - 1);
    const formats::SetLocationFn located = [&set_location](uint32_t id, uint32_t address) {
      set_location(static_cast<uint16_t>(id), static_cast<uint16_t>(address));
    };
    if (mode == 1) linker.AllocateImportedRam(map, scan_end, located);
    else linker.BindImportedSymbols(map, scan_end, located);
  });

  DriverUnits& units = compiler.Units();
  units.bind_imported_ram = [&alloc](CompileContext&, const LinkRequest&) { alloc.BindImportedRam(0); };
  units.place_imported_code = [&linker](CompileContext&, const LinkRequest&) { linker.PlaceImportedCode(); };
  auto after_copy = units.copy_imported_code;  // the reports' view of the segments
  units.copy_imported_code = [&linker, after_copy](CompileContext& ctx, const LinkRequest& r) {
    linker.WriteImportedCode();
    if (after_copy) after_copy(ctx, r);
  };
  units.free_imports = [&linker](CompileContext&) { linker.FreeCoffImport(); };
  units.imported_modules = [&linker](CompileContext&) {
    std::vector<const coff::TCoff*> modules;
    for (int i = 0; i < linker.ImportedModuleCount(); ++i) modules.push_back(linker.ImportedModuleCoff(i));
    return modules;
  };
}

}  // namespace jx::driver
