// Running a numbered tool (Tools > Tool1 .. Tool3): the pages let go of their files while the
// main window is minimised and the tool starts, then take them up again.
#pragma once

#include <functional>
#include <string>

#include "ide/shell/jxw_notebook.h"

namespace jx::ide {

struct RunToolHooks {
  std::function<void()> minimise;             // minimise the main window and let events run
  std::function<void()> maximise;             // maximise the main window
  // Starts the tool for the project base (its HEX file is the base + ".hex"); empty with no
  // page open, so the tool gets no file arguments.
  std::function<void(const std::string& project_base)> launch;
};

// PROJECT_BASE: the project's folder and name (empty with no project). A page whose editor
// holds unsaved changes keeps them: only pages without changes read their file again.
void RunTool(Notebook& notebook, const std::string& project_base, const RunToolHooks& hooks);

}  // namespace jx::ide
