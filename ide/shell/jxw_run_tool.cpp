/*
 * Brackets a tool's launch with two passes over the notebook's pages, one releasing files, one
 * reloading them.
 */
#include "ide/shell/jxw_run_tool.h"

namespace jx::ide {

void RunTool(Notebook& notebook, const std::string& project_base, const RunToolHooks& hooks) {
  for (int i = 0; i < notebook.Count(); ++i) notebook.View(i)->ReleaseFile();
  hooks.minimise();
  hooks.launch(notebook.Count() > 0 ? project_base : std::string());
  for (int i = 0; i < notebook.Count(); ++i) {
    PageView* page = notebook.View(i);
    if (page->IsEditor() && page->Modified()) continue;
    std::string error;
    // When a load fails, the page's file age is not updated and the loop moves on.
    if (page->Load(page->FileName(), &error)) notebook.UpdatePageFileAge(i);
  }
  hooks.maximise();
}

}  // namespace jx::ide
