// The installation step's window lives in a library of its own beside the program, loaded only
// when the step runs on a display: a compile never loads the window toolkit, whose libraries
// would cost every run of Tavc several milliseconds of loading and relocation.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// File name of the window library, in the folder of the Tavc program.
#define JX_TAVC_WINDOW_LIBRARY "libtavcwin.so"
// Name of its entry point, a JxTavcRunSetupWindowFn.
#define JX_TAVC_WINDOW_ENTRY "jx_tavc_run_setup_window"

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

#ifdef __cplusplus
}
#endif
