/* A debugger library for the proxy tests: every export the IDE binds (one left out when built
 * with JX_STUB_LEAVE_OUT_KORVO_DEACTIVATE), a DBG_GO1 that runs until DBG_STOP and pumps the
 * host's idle routine meanwhile, and a download that reports progress until the host cancels. */
#include <stdbool.h>
#include <stdint.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

typedef struct {
  uint8_t len;
  char text[255];
} Str;
typedef void (*Idle)(void);
typedef bool (*Progress)(int32_t, int32_t, const Str*);
typedef uint8_t (*Warning)(const Str*, const Str*);

static Idle idle_routine;
static bool stop_requested;
static int stop_calls;
static Warning warning;
static int erase_calls[8];
static int erase_count;

static void SetText(Str* s, const char* text) {
  s->len = (uint8_t)strlen(text);
  memcpy(s->text, text, s->len);
}

EXPORT void DBG_NAME(Str* name) { SetText(name, "ICD-STUB"); }
EXPORT void DBG_DLL_VERSION(Str* v) { SetText(v, "0.01"); }
EXPORT bool DBG_GET_OPTIONS(Str* options, int32_t* count) {
  SetText(&options[0], "ICD F/W;SR;;TAV 2.15;The firmware");
  SetText(&options[1], "Processor;SR;;PIC18F452;The part");
  *count = 2;
  return true;
}
#define PLAIN(name) \
  EXPORT bool name(void) { return true; }
PLAIN(DBG_ESTABLISH_COMMUNICATION)
PLAIN(DBG_RESET)
PLAIN(DBG_UPDATE_FIRMWARE)
PLAIN(DBG_TEST_TARGET)
PLAIN(DBG_TEST_ICD)
PLAIN(DBG_TEST_PRODUCTION)
PLAIN(DBG_IS_PORT_AVALIBLE)
PLAIN(DBG_TEST_COMM)
PLAIN(DBG_READ_REVISION)
PLAIN(DBG_WRITE_REVISION)
PLAIN(DBG_HALT)
PLAIN(DBG_RUN)
PLAIN(DBG_GET_TARGET_NAME)
PLAIN(DBG_SET_TARGET_OUTPUT)
PLAIN(DBG_SEND_TARGET_INPUT)
PLAIN(DBG_GO)
PLAIN(DBG_STEP)
PLAIN(DBG_SET_BREAK)
PLAIN(DBG_CLEAR_BREAK)
PLAIN(DBG_READ_RAM)
PLAIN(DBG_VALID_RAM)
PLAIN(DBG_READ_ROM)
PLAIN(DBG_READ_EEPROM)
PLAIN(DBG_WRITE_RAM)
PLAIN(DBG_WRITE_ROM)
PLAIN(DBG_WRITE_EEPROM)
PLAIN(DBG_READ_STACK)
PLAIN(DBG_LAUNCH_CONFIGURATION)
PLAIN(DBG_STARTLOG)
PLAIN(DBG_FINISHLOG)
PLAIN(DBG_SET_DIRECTORY)
PLAIN(DBG_LOCK)
PLAIN(DBG_GET_VERIFICATION_RESULTS)
PLAIN(DBG_FORCE_CHIP)
PLAIN(DBG_GET_SUPPORTED_TARGETS)
PLAIN(DBG_SET_BREAK_MODE)
PLAIN(DBG_GET_CLOCK_SPEED)
PLAIN(DBG_WRITE_HSTACK)
PLAIN(DBG_KORVO_SET_TARGET)
#ifndef JX_STUB_LEAVE_OUT_KORVO_DEACTIVATE
PLAIN(DBG_KORVO_DEACTIVATE)
#endif

EXPORT bool DBG_SET_IDLE_CALLBACK(Idle idle) {
  idle_routine = idle;
  return true;
}

EXPORT bool DBG_STOP(Str* err, int32_t err_max) {
  stop_requested = true;
  ++stop_calls;
  return true;
}

/* Runs until the host stops it from its idle routine (at most a million rounds). */
EXPORT bool DBG_GO1(int32_t* pc, uint8_t* w, bool* halted, Str* err, int32_t err_max, uint8_t user_stream) {
  stop_requested = false;
  for (int i = 0; i < 1000000 && !stop_requested; ++i)
    if (idle_routine) idle_routine();
  *pc = 0x1234;
  *halted = false;
  return stop_requested;
}

/* Reports progress 0, 10, ... 100; a false answer cancels. */
EXPORT bool DBG_DOWNLOAD_TO_TARGET(const Str* file, uint8_t* debug, Progress progress, Str* err, int32_t err_max) {
  Str caption;
  SetText(&caption, "Write Data: ");
  for (int p = 0; p <= 100; p += 10) {
    if (idle_routine) idle_routine();
    if (!progress(p, 1, &caption)) {
      SetText(err, "Canceled by the user");
      return false;
    }
  }
  return true;
}

EXPORT bool DBG_SET_WARNING_CALLBACK(Warning callback, Str* err, int32_t err_max) {
  warning = callback;
  return true;
}

/* Refuses "no erase"; the tests read the modes asked for. */
EXPORT bool DBG_SET_ERASE_MODE(uint8_t erase, uint8_t program, Str* err, int32_t err_max) {
  if (erase_count < 8) erase_calls[erase_count++] = erase * 10 + program;
  if (erase == 2) SetText(err, "Erase mode not supported");
  return erase != 2;
}

/* A 3.3 V target. */
EXPORT bool DBG_READ_VDD(uint8_t mode, double* volts, Str* err, int32_t err_max) {
  *volts = 3.3;
  return true;
}

/* For the tests: the host's answer to a warning, the erase modes asked for since the last look
 * (-1 past them; index -1 forgets them), and how often DBG_STOP was called. */
EXPORT int STUB_WARN(const char* text) {
  if (!warning) return -1;
  Str t, c;
  SetText(&t, text);
  SetText(&c, "ICD Warning");
  return warning(&t, &c);
}
EXPORT int STUB_ERASE_CALL(int index) {
  if (index < 0) {
    erase_count = 0;
    return -1;
  }
  return index < erase_count ? erase_calls[index] : -1;
}

EXPORT int STUB_STOP_CALLS(void) { return stop_calls; }
