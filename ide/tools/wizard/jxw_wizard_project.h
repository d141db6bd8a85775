// The wizard's output: <name>.c, <name>.h and, when there is none yet (or the caller replaces
// it), the project file <name>.PJT; and the choices file of the command-line form, one "control=value" line per
// user action.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include "ide/tools/wizard/jxw_wizard_model.h"

namespace jx::jxw {

// The header name of a source file: in the file name (never a folder), everything from the
// first ".c" on becomes ".h"; a name without ".c" gets ".h" appended.
std::string HeaderFileOf(const std::string& c_file);
// "motor" becomes "motor.c"; a file name with a '.' stays as it is.
std::string SourceFileOf(const std::string& chosen);
// The part's header: the name less its leading capitals (PIC16F877 gives 16F877.h).
std::string DeviceHeaderOf(std::string_view device);

struct WizardOutput {
  std::string c_file;
  std::string h_file;
  std::string project_file;  // empty when none was written (one existed, or no template)
  std::string kept_project;  // the existing project file left as it was
  std::string warning;       // names the project file could not hold (its lines left out)
};

struct WizardWriteRequest {
  std::string c_file;
  std::string includes;      // the IDE's include folders, for the project file
  std::string template_dir;  // the settings folder holding DEFAULT.PJT
  // Asked before an existing .c or .h is replaced, and before any of the three files is written
  // through a symbolic link: QUESTION names FILE, or for a link the file that would really be
  // written. False keeps it and writes nothing.
  std::function<bool(const std::string& file, const std::string& question)> confirm_overwrite;
  // An existing project file is replaced too (asked like the .c and .h); else it stays as it is
  // and WizardOutput::kept_project names it.
  bool replace_project = false;
  // A link at the project file's name that leads to no file yet is kept as a project file is,
  // unasked (a run with nobody to answer); else it is asked about like the other links.
  bool keep_project_link = false;
  // The files the run read (a choices file): none of the three files may be one of them.
  std::vector<std::string> inputs;
};

// Why C_FILE can not be the wizard's .c file: its header's name goes into an #include line of
// it (ide::IncludeNameFault). Empty when it can.
std::string ProjectNameFault(const std::string& c_file);

// Writes the three files. Nothing (with ERROR) when a file cannot be written or the user keeps
// an existing one; ERROR then names every file that was not written (and those that were).
std::optional<WizardOutput> WriteWizardProject(WizardModel& model, const WizardWriteRequest& request,
                                               std::string* error);

// Applies a choices file: each line "name=value" sets a control (a check as 0/1, a choice by
// item index or item text, a number in its range, a text), then the handler of its page runs,
// as after a click. Further keys: fuse=<keyword>, interrupt=<name>, driver=<name>,
// pin.<pin>=<identifiers>, pin_dir.<pin>=<direction>, pwm_frequency=<Hz>. Blank lines and lines
// starting with '#' or ';' are skipped. Stops at the first bad line (a line holding a control
// character is bad) with ERROR "line N: ..."; a text without any choice is refused as a whole.
// PIN_LINES, when given, gets the line that last labelled each pin (a label the project as written
// refuses, CheckPinLabels, is reported at it).
bool ApplyChoices(WizardModel& model, std::string_view text, std::string* error,
                  std::map<std::string, int>* pin_lines = nullptr);

}  // namespace jx::jxw
