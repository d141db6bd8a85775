// INTERIM: the #DEVICE and #CDEBUG directives as far as the compile driver needs them, bound as
// the front end's directive hook until the directive unit (dispatch, option directives, the
// full #DEVICE handler with ROM segments, fuses and built-ins) takes over that hook. Every other
// word is left to the front end, which reports it as an unknown directive.
#include "compiler/driver/jx_compiler.h"
#include "compiler/frontend/source/jx_diagnostics.h"
#include "compiler/frontend/source/jx_lexer.h"
#include "compiler/frontend/source/jx_macros.h"
#include "compiler/frontend/source/jx_reader.h"

namespace jx::driver {

namespace {

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

}  // namespace

bool Compiler::InterimDirective(const std::string& word) {
  if (word == "DEVICE") {
    InterimDeviceDirective();
    return true;
  }
  if (word.compare(0, 6, "CDEBUG") == 0) {
    // The mode is the character after the six letters; a 9 is read as 8. Without one the value
    // matches no mode.
    uint32_t mode = 255;
    if (word.size() > 6) mode = static_cast<uint8_t>(word[6] - '0');
    if (mode == 9) mode = 8;
    ctx_.tok.code = fe::tk::kCdebug;
    ctx_.tok.value = mode;
    return true;
  }
  return false;
}

void Compiler::InterimDeviceDirective() {
  fe::SkipBlanks(ctx_);
  std::string text;
  fe::ReadDirectiveText(ctx_, text, "\n", true);
  text += ctx_.settings.extra_device_text;
  ctx_.settings.extra_device_text.clear();
  ctx_.tok.code = fe::tk::kNothing;
  text = UpperAscii(text);

  size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r')) ++pos;
    if (pos >= text.size()) break;
    size_t end = text.find_first_of(" \t\r", pos);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(pos, end - pos);
    pos = end;

    if (word.find('=') == std::string::npos) {
      if (model_.IsDeviceSelected()) {
        fe::ReportError(ctx_, 18, fe::kAtScanningToken);
        continue;
      }
      if (!model_.SelectDevice(word)) {
        fe::SetInternalErrorTag(ctx_, "Device database: \"" + db_.GetDeviceFileName() + "\"");
        fe::ReportError(ctx_, 146, fe::kAtErrorPosition);
        fe::SetInternalErrorTag(ctx_, "\"" + word + "\"");
        fe::ReportError(ctx_, 19, fe::kAtScanningToken);
        continue;
      }
      if (model_.GetDeviceFamily() != model_.GetBuildFamily()) {
        std::string family;
        DeviceModel::FamilyName(model_.GetDeviceFamily(), family);
        fe::SetInternalErrorTag(ctx_, "  -- Try " + family);
        fe::ReportError(ctx_, 19, fe::kAtScanningToken);
      }
      if (fe::GetErrorCount(ctx_, 1) == 0) {
        codegen_.fuses.InitFusesForDevice(isa_device_, codegen_.rom_output.Runs());
        fe::SetDeviceMacroValue(ctx_, model_.GetCDeviceId());
      }
    } else {
      if (!model_.IsDeviceSelected()) {
        fe::ReportError(ctx_, 113, fe::kAtScanningToken);
        continue;
      }
      if ((word == "ICD=TRUE" || word == "ICD=1") && !model_.DeviceHasIcdSupport()) {
        fe::ReportError(ctx_, kErrorNoIcdCapability, fe::kAtScanningToken);
        continue;
      }
      DeviceOptionResult result = model_.ApplyDeviceOptions(word);
      if (result.error != 0) fe::ReportError(ctx_, result.error, fe::kAtScanningToken);
      else if (!result.applied) fe::ReportError(ctx_, 91, fe::kAtScanningToken);
    }
  }
}

}  // namespace jx::driver
