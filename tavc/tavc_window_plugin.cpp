// Entry point of the window library (see tavc_window_plugin.h).
#include "tavc/tavc_window_plugin.h"

#include <type_traits>

#include "tavc/tavc_device_list_window.h"
#include "tavc/tavc_setup_window.h"

// Gives the C++ window code two entry points with C linkage, so their exported names stay
// unmangled and match the header's name macros; each turns plain C arguments into C++ objects.
extern "C" __attribute__((visibility("default"))) int jx_tavc_run_setup_window(const JxTavcSetupPlaces* places,
                                                                             int* argc, char** argv) {
  jx::tavc::SetupPlaces p;
  p.base_dir = places->base_dir;
  p.tavc_program = places->tavc_program;
  p.programmer_program = places->programmer_program;
  p.examples_dir = places->examples_dir;
  p.settings_file = places->settings_file;
  // An empty error text means success; both places and argc are dereferenced, so neither may be
  // null.
  return jx::tavc::RunSetupInWindow(p, *argc, argv).error.empty() ? 0 : 1;
}

extern "C" __attribute__((visibility("default"))) int jx_tavc_run_device_list_window(const char* list,
                                                                                   const char* devices_dir,
                                                                                   int* argc, char** argv) {
  // Building the DeviceList is inside the try too, so its exceptions also become exit code 1.
  try {
    return jx::tavc::RunDeviceListWindow(jx::tavc::DeviceList(list, devices_dir), *argc, argv);
  } catch (...) {
    return 1;
  }
}

// A symbol looked up by name carries no type, so a signature that drifts from the header's pointer
// type must fail here, at compile time.
static_assert(std::is_same_v<decltype(&jx_tavc_run_setup_window), JxTavcRunSetupWindowFn>);
static_assert(std::is_same_v<decltype(&jx_tavc_run_device_list_window), JxTavcRunDeviceListWindowFn>);
