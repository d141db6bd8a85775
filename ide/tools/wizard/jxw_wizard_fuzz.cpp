// The wizard's readers of outside text: the help-text sections, the driver table and the
// choices file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ide/tools/wizard/jxw_wizard_data.h"
#include "ide/tools/wizard/jxw_wizard_project.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  jx::jxw::HelpFilterPart part{size % 2 == 0, static_cast<int>(size % 3), static_cast<int>(size % 17), 452};
  jx::jxw::GetWizardHelpText(text, part, lines, "ADCS");
  for (const std::string& line : lines) (void)line.size();
  (void)jx::jxw::ParseDriverTable(text);
  // The choices file against a model without a device database.
  static jx::jxw::WizardModel* model = [] {
    auto* m = new jx::jxw::WizardModel({"/nonexistent/", "/nonexistent/", "/nonexistent/"});
    m->Create();
    return m;
  }();
  std::string error;
  (void)jx::jxw::ApplyChoices(*model, text, &error);
  return 0;
}
