// Tavc's windows (the installation step's and the device list) live in a library of their own
// beside the program, loaded only when such a window is shown on a display: a compile never
// loads the window toolkit, whose libraries would cost every run of Tavc several milliseconds
// of loading and relocation.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// File name of the window library, in the folder of the Tavc program.
#define JX_TAVC_WINDOW_LIBRARY "libtavcwin.so"
// Names of its entry points, a JxTavcRunSetupWindowFn and a JxTavcRunDeviceListWindowFn.
#define JX_TAVC_WINDOW_ENTRY "jx_tavc_run_setup_window"
#define JX_TAVC_DEVICE_LIST_ENTRY "jx_tavc_run_device_list_window"

// Where the installation step looks and writes (see SetupPlaces).
typedef struct JxTavcSetupPlaces {
  const char* base_dir;
  const char* tavc_program;
  const char* programmer_program;
  const char* examples_dir;
  const char* settings_file;
} JxTavcSetupPlaces;

// Shows the installation step's window until it is closed. Returns 0 when every step ran, 1 when
// a file could not be written.
typedef int (*JxTavcRunSetupWindowFn)(const JxTavcSetupPlaces* places, int* argc, char** argv);

// Shows the device list window until it is closed: LIST holds the lines "<device>\t<family>",
// each ended by a line feed, and DEVICES_DIR is the folder of the device headers a double-click
// opens. Returns 0.
typedef int (*JxTavcRunDeviceListWindowFn)(const char* list, const char* devices_dir, int* argc, char** argv);

#ifdef __cplusplus
}
#endif
