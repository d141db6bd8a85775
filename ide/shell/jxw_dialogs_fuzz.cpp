// Feeds arbitrary bytes to the readers behind the IDE's dialogs: project templates, the fuse and
// interrupt description files, define files and include-folder lists.
#include <cstdint>
#include <string>
#include <string_view>

#include "ide/shell/jxw_device_info.h"
#include "ide/shell/jxw_global_defines.h"
#include "ide/shell/jxw_project_template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  jx::ide::TemplateValues values{"c", "prog", "/a/;/b/;", "+FH", "452F", "prog.c"};
  jx::IniTemplateLine expanded;
  jx::ide::ExpandTemplateLine(text, values, expanded);
  // Each byte of the line gives at most the longest macro text.
  if (expanded.Text().size() > size * values.includes.size() + 1) __builtin_trap();

  jx::ide::DescriptionTable descriptions;
  descriptions.Parse(text);
  jx::ide::GlobalDefines defines;
  defines.ParseDefineFile(text);
  defines.enabled = true;
  std::string compile = defines.CompileText();
  // Every row is one define: as many TABs as rows with an identifier.
  size_t rows = 0;
  for (const jx::ide::DefineRow& r : defines.rows) rows += r.identifier.empty() ? 0 : 1;
  size_t tabs = 0;
  for (char c : compile) tabs += c == '\t' ? 1 : 0;
  if (tabs != rows) __builtin_trap();
  if (jx::ide::JoinIncludeList(jx::ide::SplitIncludeList(text)).size() > size + 1) __builtin_trap();
  jx::ide::SplitMainFile(text);
  return 0;
}
