// Output writers of the link-and-write step that stand on their own: the project file (P).
#include "compiler/driver/jx_compiler.h"
#include "compiler/driver/jx_unit_bindings.h"
#include "compiler/formats/pjt/jx_pjt.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::driver {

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
    if (result.status != fe::kNoError) {
      fe::SetErrorDetail(ctx, result.detail);
      fe::ReportError(ctx, result.status, fe::kAtErrorPosition);
    }
  };
}

}  // namespace jx::driver
