// Running the SX project wizard: the main file's name, the form, and the two files written.
#pragma once

#include <functional>
#include <string>

#include "ide/shell/jxw_ui_service.h"
#include "ide/tools/sxwizard/jxw_sxwiz_model.h"

namespace jx::jxw {

// `RunSxWizard`: asks for the main file (FOLDER first), runs SHOW_FORM (true when it ended with
// OK) and writes the .c and .h files. AC_FILE is the .c file written, empty when the user
// cancelled after naming the file or writing failed (the failure shown through UI); both are
// left untouched when the file dialog was cancelled.
void RunSxWizard(ide::UiService& ui, SxWizard& wizard, const std::function<bool()>& show_form,
                 const std::string& folder, std::string& ac_file, std::string& ah_file);

// Writes the wizard's .c file C_FILE and its header H_FILE (each through a temporary file);
// false with ERROR naming the file that could not be written.
bool WriteSxProjectFiles(const SxWizard& wizard, const std::string& c_file, const std::string& h_file,
                         std::string* error);

}  // namespace jx::jxw
