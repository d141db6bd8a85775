// What every Devsmith form works with: the database, the UI service, the clock that stamps
// saved records, and the main window's services the forms call back into.
#pragma once

#include <functional>
#include <string>

#include "devsmith/ds_ui.h"
#include "devicedb/jx_devdb.h"

namespace jx::devsmith {

// The forms a form can open; the program shows them modally, tests may answer directly.
class DevsmithForms {
 public:
  virtual ~DevsmithForms() = default;
  // Each returns the record's name after the form closed (the given name when nothing was
  // saved). EditIcdStyle takes and returns the name without its leading '@'.
  virtual std::string EditDevice(const std::string& name) = 0;
  virtual std::string EditIcdStyle(const std::string& name) = 0;
  virtual std::string EditMemoryDevice(const std::string& name) = 0;
  virtual void ShowSelectionTool() = 0;
};

struct DevsmithContext {
  DeviceDb& db;
  DevsmithUi& ui;
  // The local date and time as days since 30 December 1899 (the fraction is the time of day).
  std::function<double()> now;
};

}  // namespace jx::devsmith
