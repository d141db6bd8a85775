// The C exports of the debugger library. Each one passes the frame of its row (busy name,
// connection gate, unit kinds) and calls the operation; nothing raised inside ever leaves an
// export.
#include <exception>

#include "debuglib/api/jx_dbg_api.h"
#include "debuglib/exports/dbg_build.h"
#include "debuglib/exports/export_rules.h"

namespace jx::dbg {
namespace {

// The one library instance of the process, owned from loading to unloading. Null means that
// loading failed or that unloading has happened, so exports that need the library test it before
// they use it.
TLoadedLibrary* g_loaded = nullptr;

// Runs when the shared object is loaded, before the host can call an export. No exception may
// escape into the loader, so a failure is recorded as a null pointer and shows up later in the
// results of the exports.
__attribute__((constructor)) void LoadLibrary() {
  try {
    g_loaded = LoadBuild().release();
  } catch (...) {
    g_loaded = nullptr;
  }
}

// Runs when the object is unloaded or the process ends. Deleting a null pointer does nothing,
// which covers a failed load, and the reset to null makes a late call take the "did not load"
// path.
__attribute__((destructor)) void UnloadLibrary() {
  try {
    delete g_loaded;
  } catch (...) {
  }
  g_loaded = nullptr;
}

// Reaches the host through the error buffer of the exports that use Export(). Those without such a
// buffer only return false.
constexpr const char* kInternal = "Internal error: the debugger library did not load";

// Common path of the exports that have an error buffer. The operations passed in are lambdas that
// capture the export's parameters and locals by reference, so op is valid only until this function
// returns and must not be stored for later.
bool Export(const TExportRule& rule, DbgShortString* err, int32_t err_max, const TOperation& op) {
  if (!g_loaded) {
    SetShortString(err, err_max, kInternal);
    return false;
  }
  // The caller may be C code, which cannot handle a C++ exception. Whatever gets out of Run() ends
  // here as false, and this function adds no text of its own in that case.
  try {
    return g_loaded->Library().Run(rule, err, err_max, op);
  } catch (...) {
    return false;
  }
}

// Dereferences without a test, so g_loaded must be known to be non-null. Inside the lambdas this
// holds because Export() checks it before it runs them; the direct exports check it themselves.
TDebuggerLibrary& L() { return g_loaded->Library(); }

// The host's progress callback as the device images call it.
TDbgProgressCallbackFn Progress(::TDbgProgressCallback progress) {
  // A host that passes no callback gets an empty function, not a wrapper that would call a null
  // pointer.
  if (!progress) return nullptr;
  // The pointer is captured by value, because the returned function is used after this call has
  // ended.
  return [progress](int percent, uint8_t cancel_enabled, const std::string& caption) {
    // The caption is converted into a local buffer for each call. The pointer the host receives is
    // valid only during its callback, so a host that wants to keep the text has to copy it. The
    // callback's return value goes back to the running operation.
    DbgShortString text{};
    SetShortString(&text, 255, caption);
    return progress(percent, cancel_enabled, &text);
  };
}

// Makes an output parameter optional: the operation writes through a reference either to the
// host's variable or to the spare, whose value is then dropped. The result refers to one of the
// two, so the spare must live until the operation has ended, and each output needs its own.
template <typename T>
T& Out(T* pointer, T& spare) {
  return pointer ? *pointer : spare;
}

}  // namespace
}  // namespace jx::dbg

using namespace jx::dbg;

// --- Identification, options and callbacks -----------------------------------------------------

extern "C" JX_DBG_EXPORT void DBG_NAME(DbgShortString* name) {
  // There is no result to signal a failure, so without the library the host's buffer is left as it
  // was.
  if (g_loaded) SetShortString(name, 255, L().Name());
}

// Needs no library instance, so it answers even when loading has failed.
extern "C" JX_DBG_EXPORT void DBG_DLL_VERSION(DbgShortString* version) { SetShortString(version, 255, "0.01"); }

extern "C" JX_DBG_EXPORT bool DBG_GET_OPTIONS(DbgShortString* options, int32_t* count) {
  // count is both input and output: a host with eight slots passes 8. Without it the size of the
  // array is unknown, so a null pointer is refused.
  if (!g_loaded || !count) return false;
  try {
    return L().GetOptions(options, *count);
  } catch (...) {
    return false;
  }
}

// Reads the state directly instead of going through Export(), so the question does not become an
// operation with a busy name of its own.
extern "C" JX_DBG_EXPORT bool DBG_LOCK(void) { return g_loaded && L().Busy(); }

extern "C" JX_DBG_EXPORT bool DBG_SET_WARNING_CALLBACK(::TDbgWarningCallback callback, DbgShortString* err,
                                                       int32_t err_max) {
  // The operation cannot fail, so its error string stays unnamed. The row still decides whether
  // the call is let through.
  return Export(rules::kSetWarningCallback, err, err_max, [&](std::string&) {
    L().SetWarningCallback(callback);
    return true;
  });
}

extern "C" JX_DBG_EXPORT bool DBG_SET_IDLE_CALLBACK(TDbgIdleCallback callback) {
  // Set without the frame of a row: no busy name, no connection gate and no error text. The only
  // failure reported is a library that did not load.
  if (!g_loaded) return false;
  L().SetIdleCallback(callback);
  return true;
}

extern "C" JX_DBG_EXPORT bool DBG_SET_DIRECTORY(const DbgShortString* device_file) {
  if (!g_loaded) return false;
  try {
    L().SetDeviceFile(FromShortString(device_file));
  } catch (...) {
  }
  return true;
}

extern "C" JX_DBG_EXPORT bool DBG_IS_PORT_AVALIBLE(int32_t port) {
  try {
    // The test of g_loaded comes first, and the short circuit keeps L() from dereferencing a null
    // pointer. No row is involved, so the question can be asked before a link exists.
    return g_loaded && L().IsPortAvailable(port);
  } catch (...) {
    return false;
  }
}

// --- Connection and unit identification ----------------------------------------------------------

extern "C" JX_DBG_EXPORT bool DBG_ESTABLISH_COMMUNICATION(const DbgShortString* ini_file, DbgShortString* err,
                                                          int32_t err_max) {
  // The host's string is converted once, before the frame is entered. The lambda refers to this
  // copy, which lives until Export() has returned.
  const std::string ini = FromShortString(ini_file);
  return Export(rules::kEstablish, err, err_max,
                [&](std::string& e) { return L().EstablishCommunication(ini, e); });
}

extern "C" JX_DBG_EXPORT bool DBG_DISCONNECT(DbgShortString* err, int32_t err_max) {
  // With the library loaded and no link there is nothing to close, so the call succeeds without
  // entering the frame and leaves err untouched. Without a library it falls through to Export(),
  // which reports the internal error.
  if (g_loaded && !L().Transport()) return true;
  return Export(rules::kDisconnect, err, err_max,
                [&](std::string& e) { return L().Disconnect(e); });
}

extern "C" JX_DBG_EXPORT bool DBG_ICD_RESET(DbgShortString* err, int32_t err_max) {
  return Export(rules::kIcdReset, err, err_max, [&](std::string& e) { return L().IcdReset(e); });
}

extern "C" JX_DBG_EXPORT bool DBG_GET_TARGET_NAME(DbgShortString* name, int32_t name_max, uint8_t keep_voltage,
                                                  DbgShortString* err, int32_t err_max) {
  // The name is written whatever the result. When no chip is detected the operation empties the
  // text, so the host does not go on seeing the part of an earlier call. Any keep_voltage other
  // than 0 leaves the target powered.
  return Export(rules::kGetTargetName, err, err_max, [&](std::string& e) {
    std::string text;
    const bool result = L().GetTargetName(text, keep_voltage != 0, e);
    SetShortString(name, name_max, text);
    return result;
  });
}

extern "C" JX_DBG_EXPORT bool DBG_FORCE_CHIP(const DbgShortString* part_name, DbgShortString* err, int32_t err_max) {
  const std::string part = FromShortString(part_name);
  // An empty name clears the forced part and turns detection on again. A name the database lacks
  // fails and leaves the earlier choice in force.
  return Export(rules::kForceChip, err, err_max,
                [&](std::string& e) { return L().ForceChip(part, e); });
}

extern "C" JX_DBG_EXPORT bool DBG_GET_DEVICE_ID(uint8_t families, DbgShortString* text, int32_t text_max,
                                                DbgShortString* err, int32_t err_max) {
  // families combines 0x02 for PIC16, 0x04 for PIC18 and 0x10 for dsPIC: 0x04 alone gives one line
  // such as "PIC18=0421". The host's text is written only on success and otherwise stays as it
  // was.
  return Export(rules::kGetDeviceId, err, err_max, [&](std::string& e) {
    std::string lines;
    const bool result = L().GetDeviceId(families, lines, e);
    if (result) SetShortString(text, text_max, lines);
    return result;
  });
}

extern "C" JX_DBG_EXPORT bool DBG_GET_SUPPORTED_TARGETS(uint8_t* targets, uint8_t* raw, DbgShortString* err,
                                                        int32_t err_max) {
  return Export(rules::kGetSupportedTargets, err, err_max, [&](std::string& e) {
    // Two spares, so that a host may leave out either output. The two values differ in coding: a
    // raw byte of 7 becomes 0x16 in targets.
    uint8_t t = 0, r = 0;
    const bool result = L().GetSupportedTargets(Out(targets, t), Out(raw, r), e);
    return result;
  });
}

extern "C" JX_DBG_EXPORT bool DBG_READ_REVISION(uint8_t* revision, DbgShortString* err, int32_t err_max) {
  // A true result does not guarantee a real revision: a unit whose firmware needs reloading gives
  // 255 and still succeeds.
  return Export(rules::kReadRevision, err, err_max, [&](std::string& e) {
    uint8_t spare = 0;
    return L().ReadRevision(Out(revision, spare), e);
  });
}

extern "C" JX_DBG_EXPORT bool DBG_TEST_TARGET(DbgShortString* part_name, int32_t name_max, DbgShortString* err,
                                              int32_t err_max) {
  return Export(rules::kTestTarget, err, err_max, [&](std::string& e) {
    std::string name;
    const bool result = L().TestTarget(name, e);
    // Depends on the name and not on the result. When the detected chip differs from the forced
    // one the test fails, and the host still learns which part was found. Without a name its
    // buffer is left alone.
    if (!name.empty()) SetShortString(part_name, name_max, name);
    return result;
  });
}

// --- Target control ------------------------------------------------------------------------------

extern "C" JX_DBG_EXPORT bool DBG_RESET(DbgShortString* err, int32_t err_max) {
  return Export(rules::kReset, err, err_max, [&](std::string& e) { return L().ResetTarget(e); });
}

extern "C" JX_DBG_EXPORT bool DBG_HALT(DbgShortString* err, int32_t err_max) {
  // Holds the target in reset, and DBG_RUN is the counterpart that releases it. Starting and
  // stopping a program under the debugger goes through DBG_GO and DBG_STOP.
  return Export(rules::kHalt, err, err_max, [&](std::string& e) { return L().HoldReset(e); });
}

extern "C" JX_DBG_EXPORT bool DBG_RUN(DbgShortString* err, int32_t err_max) {
  return Export(rules::kRun, err, err_max, [&](std::string& e) { return L().ReleaseReset(e); });
}

extern "C" JX_DBG_EXPORT bool DBG_MCLR_VDD(DbgShortString* err, int32_t err_max) {
  return Export(rules::kMclrVdd, err, err_max, [&](std::string& e) { return L().MclrVdd(e); });
}

extern "C" JX_DBG_EXPORT bool DBG_GO1(int32_t* pc, uint8_t* w, bool* halted, DbgShortString* err, int32_t err_max,
                                      uint8_t user_stream) {
  // The same operation as DBG_GO, with the host choosing user_stream. The separate row lets the
  // two calls be told apart by their rules. The program counter, the W value and the halted flag
  // may each be left out.
  return Export(rules::kGo1, err, err_max, [&](std::string& e) {
    int32_t p = 0;
    uint8_t saved = 0;
    bool h = false;
    return L().Go(Out(pc, p), Out(w, saved), Out(halted, h), user_stream, e);
  });
}

extern "C" JX_DBG_EXPORT bool DBG_GO(int32_t* pc, uint8_t* w, bool* halted, DbgShortString* err, int32_t err_max) {
  // Equals DBG_GO1 with user_stream set to 1, so a change to the call belongs in both exports.
  return Export(rules::kGo, err, err_max, [&](std::string& e) {
    int32_t p = 0;
    uint8_t saved = 0;
    bool h = false;
    return L().Go(Out(pc, p), Out(w, saved), Out(halted, h), 1, e);
  });
}

extern "C" JX_DBG_EXPORT bool DBG_STEP(int32_t* pc, uint8_t* w, uint8_t mode, DbgShortString* err, int32_t err_max) {
  return Export(rules::kStep, err, err_max, [&](std::string& e) {
    int32_t p = 0;
    uint8_t saved = 0;
    return L().Step(Out(pc, p), Out(w, saved), e);
  });
}

extern "C" JX_DBG_EXPORT bool DBG_STOP(DbgShortString* err, int32_t err_max) {
  return Export(rules::kStop, err, err_max, [&](std::string& e) { return L().Stop(e); });
}

extern "C" JX_DBG_EXPORT bool DBG_SET_BREAK(int32_t address, DbgShortString* err, int32_t err_max) {
  return Export(rules::kSetBreak, err, err_max, [&](std::string& e) { return L().SetBreak(address, e); });
}

extern "C" JX_DBG_EXPORT bool DBG_CLEAR_BREAK(int32_t address, DbgShortString* err, int32_t err_max) {
  return Export(rules::kClearBreak, err, err_max, [&](std::string& e) { return L().ClearBreak(address, e); });
}

extern "C" JX_DBG_EXPORT bool DBG_SET_BREAK_MODE(uint8_t mode, DbgShortString* err, int32_t err_max) {
  return Export(rules::kSetBreakMode, err, err_max, [&](std::string& e) { return L().SetBreakMode(mode, e); });
}

extern "C" JX_DBG_EXPORT bool DBG_SET_PROGRAMMING_VOLTAGE(uint8_t on, DbgShortString* err, int32_t err_max) {
  // The byte is handed on as it came, not reduced to true or false as keep_voltage is in
  // DBG_GET_TARGET_NAME.
  return Export(rules::kSetProgrammingVoltage, err, err_max,
                [&](std::string& e) { return L().SetProgrammingVoltage(on, e); });
}

extern "C" JX_DBG_EXPORT bool DBG_SET_TARGET_OUTPUT(TDbgTargetOutputCallback callback) {
  // Has no error buffer and no row, so it guards itself against exceptions. A false can mean a
  // missing library, an exception or a refusal by the operation.
  try {
    return g_loaded && L().SetTargetOutput(callback);
  } catch (...) {
    return false;
  }
}

extern "C" JX_DBG_EXPORT bool DBG_SEND_TARGET_INPUT(int32_t ch, DbgShortString* err, int32_t err_max) {
  return Export(rules::kSendTargetInput, err, err_max, [&](std::string& e) { return L().SendTargetInput(ch, e); });
}

extern "C" JX_DBG_EXPORT bool DBG_GET_CLOCK_SPEED(uint8_t mode, double* mhz, DbgShortString* err, int32_t err_max) {
  return Export(rules::kGetClockSpeed, err, err_max, [&](std::string& e) {
    double spare = 0;
    return L().GetClockSpeed(mode, Out(mhz, spare), e);
  });
}

// --- Memory access -------------------------------------------------------------------------------

extern "C" JX_DBG_EXPORT bool DBG_READ_RAM(uint16_t address, uint16_t count, uint8_t* buffer, DbgShortString* err,
                                           int32_t err_max) {
  // Buffers get no spare, unlike the single outputs: the pointer reaches the operation exactly as
  // the host passed it, together with the count.
  return Export(rules::kReadRam, err, err_max, [&](std::string& e) { return L().ReadRam(address, count, buffer, e); });
}

extern "C" JX_DBG_EXPORT bool DBG_WRITE_RAM(uint16_t address, uint16_t count, const uint8_t* buffer,
                                            DbgShortString* err, int32_t err_max) {
  return Export(rules::kWriteRam, err, err_max,
                [&](std::string& e) { return L().WriteRam(address, count, buffer, e); });
}

extern "C" JX_DBG_EXPORT bool DBG_VALID_RAM(uint16_t address, uint16_t count, uint8_t* flags, DbgShortString* err,
                                            int32_t err_max) {
  return Export(rules::kValidRam, err, err_max, [&](std::string& e) { return L().ValidRam(address, count, flags, e); });
}

extern "C" JX_DBG_EXPORT bool DBG_READ_ROM(uint8_t debug, int32_t address, int32_t count, uint8_t* buffer,
                                           DbgShortString* err, int32_t err_max) {
  // Program memory takes 32-bit addresses where RAM and EEPROM use 16 bits. The PIC18 device ID at
  // 0x3FFFFE, for instance, would not fit into a uint16_t.
  return Export(rules::kReadRom, err, err_max,
                [&](std::string& e) { return L().ReadRom(debug, address, count, buffer, e); });
}

extern "C" JX_DBG_EXPORT bool DBG_WRITE_ROM(uint8_t debug, int32_t address, int32_t count, const uint8_t* buffer,
                                            DbgShortString* err, int32_t err_max) {
  return Export(rules::kWriteRom, err, err_max,
                [&](std::string& e) { return L().WriteRom(debug, address, count, buffer, e); });
}

extern "C" JX_DBG_EXPORT bool DBG_READ_EEPROM(uint8_t debug, uint16_t address, uint16_t count, uint8_t* buffer,
                                              DbgShortString* err, int32_t err_max) {
  return Export(rules::kReadEeprom, err, err_max,
                [&](std::string& e) { return L().ReadEeprom(debug, address, count, buffer, e); });
}

extern "C" JX_DBG_EXPORT bool DBG_WRITE_EEPROM(uint8_t debug, uint16_t address, uint16_t count,
                                               const uint8_t* buffer, DbgShortString* err, int32_t err_max) {
  return Export(rules::kWriteEeprom, err, err_max,
                [&](std::string& e) { return L().WriteEeprom(debug, address, count, buffer, e); });
}

extern "C" JX_DBG_EXPORT bool DBG_READ_STACK(uint16_t* count, uint32_t* addresses, DbgShortString* err,
                                             int32_t err_max) {
  // A host that passes no count could not know how many addresses were filled in. The array is
  // then withheld too, and the operation sees a null pointer and a count of 0.
  return Export(rules::kReadStack, err, err_max, [&](std::string& e) {
    uint16_t spare = 0;
    return L().ReadStack(Out(count, spare), count ? addresses : nullptr, e);
  });
}

extern "C" JX_DBG_EXPORT bool DBG_READ_HSTACK(uint16_t index, uint16_t count, uint8_t* buffer, DbgShortString* err,
                                              int32_t err_max) {
  return Export(rules::kReadHStack, err, err_max,
                [&](std::string& e) { return L().ReadHStack(index, count, buffer, e); });
}

extern "C" JX_DBG_EXPORT bool DBG_WRITE_HSTACK(uint16_t index, uint16_t count, const uint8_t* buffer,
                                               DbgShortString* err, int32_t err_max) {
  return Export(rules::kWriteHStack, err, err_max,
                [&](std::string& e) { return L().WriteHStack(index, count, buffer, e); });
}

extern "C" JX_DBG_EXPORT bool DBG_MODIFY_ROM(int32_t address, int32_t size, const uint8_t* buffer,
                                             DbgShortString* err, int32_t err_max) {
  return Export(rules::kModifyRom, err, err_max, [&](std::string& e) { return L().ModifyRom(address, size, buffer, e); });
}

extern "C" JX_DBG_EXPORT bool DBG_MODIFY_EEPROM(uint16_t address, uint16_t size, const uint8_t* buffer,
                                                DbgShortString* err, int32_t err_max) {
  return Export(rules::kModifyEeprom, err, err_max,
                [&](std::string& e) { return L().ModifyEeprom(address, size, buffer, e); });
}

extern "C" JX_DBG_EXPORT bool DBG_READ_CONFIGURATION(DbgShortString* config_text, int32_t config_max,
                                                     DbgShortString* fuse_text, int32_t fuse_max,
                                                     DbgShortString* err, int32_t err_max) {
  // The two limits go to the operation as well as to the copying, so it knows how much room the
  // host has. Both texts are written on success only, so they always belong to the same reading.
  return Export(rules::kReadConfiguration, err, err_max, [&](std::string& e) {
    std::string config, fuses;
    const bool result = L().ReadConfiguration(config, config_max, fuses, fuse_max, e);
    if (result) {
      SetShortString(config_text, config_max, config);
      SetShortString(fuse_text, fuse_max, fuses);
    }
    return result;
  });
}

// --- Programming ---------------------------------------------------------------------------------

extern "C" JX_DBG_EXPORT bool DBG_DOWNLOAD_TO_TARGET(const DbgShortString* file_name, uint8_t* debug,
                                                     ::TDbgProgressCallback progress, DbgShortString* err,
                                                     int32_t err_max) {
  const std::string file = FromShortString(file_name);
  // DBG_DOWNLOAD_TO_TARGET1 with the erase flag fixed to true, under a row of its own. A host that
  // passes no debug pointer gives the operation a 0 in its place.
  return Export(rules::kDownload, err, err_max, [&](std::string& e) {
    uint8_t spare = 0;
    return L().Download(file, Out(debug, spare), true, Progress(progress), e);
  });
}

extern "C" JX_DBG_EXPORT bool DBG_DOWNLOAD_TO_TARGET1(const DbgShortString* file_name, uint8_t* debug,
                                                      ::TDbgProgressCallback progress, DbgShortString* err,
                                                      int32_t err_max, int32_t erase_flag) {
  const std::string file = FromShortString(file_name);
  // Any erase_flag other than 0 counts as true, and the host's integer goes no further than this.
  return Export(rules::kDownload1, err, err_max, [&](std::string& e) {
    uint8_t spare = 0;
    return L().Download(file, Out(debug, spare), erase_flag != 0, Progress(progress), e);
  });
}

extern "C" JX_DBG_EXPORT bool DBG_VERIFY_HEX_FILE(const DbgShortString* file_name, ::TDbgProgressCallback progress,
                                                  DbgShortString* err, int32_t err_max) {
  const std::string file = FromShortString(file_name);
  // The progress function is built inside the operation, so it exists only once the frame has let
  // the call through. A null callback gives an empty function.
  return Export(rules::kVerifyHexFile, err, err_max,
                [&](std::string& e) { return L().VerifyHexFile(file, Progress(progress), e); });
}

extern "C" JX_DBG_EXPORT bool DBG_GET_VERIFICATION_RESULTS(char* buffer, int32_t buf_size, int32_t* len,
                                                           DbgShortString* err_text) {
  // This export has no parameter for the size of err_text and assumes 255, so the host must
  // provide a full-length short string. The results go into a plain character buffer with its own
  // size and length, which is not bound to that limit.
  return Export(rules::kGetVerificationResults, err_text, 255, [&](std::string& e) {
    int32_t spare = 0;
    return L().GetVerificationResults(buffer, buf_size, Out(len, spare), e);
  });
}

extern "C" JX_DBG_EXPORT bool DBG_VERIFY_BLANK(uint8_t blank, uint8_t verify, ::TDbgProgressCallback progress,
                                               DbgShortString* err, int32_t err_max) {
  return Export(rules::kVerifyBlank, err, err_max,
                [&](std::string& e) { return L().VerifyBlank(blank, verify, Progress(progress), e); });
}

extern "C" JX_DBG_EXPORT bool DBG_ERASE_CHIP(uint8_t what, DbgShortString* err, int32_t err_max) {
  return Export(rules::kEraseChip, err, err_max, [&](std::string& e) { return L().EraseChip(what, e); });
}

extern "C" JX_DBG_EXPORT bool DBG_UPLOAD_FROM_TARGET(const DbgShortString* file_name, ::TDbgProgressCallback progress,
                                                     DbgShortString* err, int32_t err_max) {
  const std::string file = FromShortString(file_name);
  return Export(rules::kUpload, err, err_max, [&](std::string& e) { return L().Upload(file, Progress(progress), e); });
}

extern "C" JX_DBG_EXPORT bool DBG_CALC_CHECKSUM(uint16_t* checksum, ::TDbgProgressCallback progress,
                                                DbgShortString* err, int32_t err_max) {
  // The checksum is optional, so a host may run the calculation just for its result and error
  // text.
  return Export(rules::kCalcChecksum, err, err_max, [&](std::string& e) {
    uint16_t spare = 0;
    return L().CalcChecksum(Out(checksum, spare), Progress(progress), e);
  });
}

extern "C" JX_DBG_EXPORT bool DBG_SET_ERASE_MODE(uint8_t erase_mode, uint8_t program_mode, DbgShortString* err,
                                                 int32_t err_max) {
  return Export(rules::kSetEraseMode, err, err_max,
                [&](std::string& e) { return L().SetEraseMode(erase_mode, program_mode, e); });
}

extern "C" JX_DBG_EXPORT bool DBG_SET_BURN_MODE(uint8_t mode, DbgShortString* err, int32_t err_max) {
  return Export(rules::kSetBurnMode, err, err_max, [&](std::string& e) { return L().SetBurnMode(mode, e); });
}

// --- Firmware and unit service -------------------------------------------------------------------

extern "C" JX_DBG_EXPORT bool DBG_UPDATE_FIRMWARE(const DbgShortString* hex_file, ::TDbgProgressCallback progress,
                                                  DbgShortString* err, int32_t err_max) {
  const std::string file = FromShortString(hex_file);
  return Export(rules::kUpdateFirmware, err, err_max,
                [&](std::string& e) { return L().UpdateFirmware(file, Progress(progress), e); });
}

extern "C" JX_DBG_EXPORT bool DBG_START_BOOTLOADER(DbgShortString* err, int32_t err_max) {
  return Export(rules::kStartBootloader, err, err_max, [&](std::string& e) { return L().StartBootloader(e); });
}

extern "C" JX_DBG_EXPORT bool DBG_TEST_ICD(DbgShortString* err, int32_t err_max) {
  return Export(rules::kTestIcd, err, err_max, [&](std::string& e) { return L().TestIcd(e); });
}

extern "C" JX_DBG_EXPORT bool DBG_TEST_ICD1(DbgShortString* result, int32_t result_max, DbgShortString* err,
                                            int32_t err_max) {
  // The text is passed on whenever there is one, also when the test fails, so the host can show
  // what was found. An empty text leaves its buffer unchanged.
  return Export(rules::kTestIcd1, err, err_max, [&](std::string& e) {
    std::string text;
    const bool ok = L().TestIcd1(text, e);
    if (!text.empty()) SetShortString(result, result_max, text);
    return ok;
  });
}

extern "C" JX_DBG_EXPORT bool DBG_TEST_PRODUCTION(uint8_t test, uint8_t revision, DbgShortString* result,
                                                  int32_t result_max, uint8_t* current, uint8_t* analog0,
                                                  uint8_t* analog1, DbgShortString* err, int32_t err_max) {
  return Export(rules::kTestProduction, err, err_max, [&](std::string& e) {
    std::string text;
    // The operation says explicitly whether it produced a text. An empty text can so be delivered
    // as such, which the test for emptiness in DBG_TEST_ICD1 cannot do.
    bool text_set = false;
    // One spare for each measured value: with a shared one, outputs the host left out would
    // overwrite each other during the test.
    uint8_t c = 0, a0 = 0, a1 = 0;
    const bool ok = L().TestProduction(test, revision, text, text_set, Out(current, c), Out(analog0, a0),
                                       Out(analog1, a1), e);
    if (text_set) SetShortString(result, result_max, text);
    return ok;
  });
}

extern "C" JX_DBG_EXPORT bool DBG_WRITE_REVISION(uint8_t revision, DbgShortString* err, int32_t err_max) {
  return Export(rules::kWriteRevision, err, err_max, [&](std::string& e) { return L().WriteRevision(revision, e); });
}

extern "C" JX_DBG_EXPORT bool DBG_READ_VDD(uint8_t mode, double* volts, DbgShortString* err, int32_t err_max) {
  return Export(rules::kReadVdd, err, err_max, [&](std::string& e) {
    double spare = 0;
    return L().ReadVdd(mode, Out(volts, spare), e);
  });
}

extern "C" JX_DBG_EXPORT bool DBG_CALIBRATE_TARGET(uint16_t* value, double* mhz, DbgShortString* err,
                                                   int32_t err_max, uint8_t direct) {
  // Value and clock are separate optional outputs, and direct goes to the operation unchanged.
  return Export(rules::kCalibrateTarget, err, err_max, [&](std::string& e) {
    uint16_t v = 0;
    double m = 0;
    return L().CalibrateTarget(Out(value, v), Out(mhz, m), direct, e);
  });
}

extern "C" JX_DBG_EXPORT bool DBG_TEST_COMM(int32_t port, DbgShortString* err, int32_t err_max) {
  return Export(rules::kTestComm, err, err_max, [&](std::string& e) { return L().TestComm(port, e); });
}

// --- Production programmer -----------------------------------------------------------------------

extern "C" JX_DBG_EXPORT bool DBG_KORVO_SET_TARGET(uint8_t socket, uint16_t target, DbgShortString* err,
                                                   int32_t err_max) {
  // Nothing here tests the kind of the unit. Whether the call may run on the connected unit is
  // settled by the row before the operation starts, as for the other exports of this group.
  return Export(rules::kKorvoSetTarget, err, err_max,
                [&](std::string& e) { return L().KorvoSetTarget(socket, target, e); });
}

extern "C" JX_DBG_EXPORT bool DBG_KORVO_DEACTIVATE(uint8_t socket, DbgShortString* err, int32_t err_max) {
  return Export(rules::kKorvoDeactivate, err, err_max, [&](std::string& e) { return L().KorvoDeactivate(socket, e); });
}

extern "C" JX_DBG_EXPORT bool DBG_KORVO_BUTTON_PRESSED(uint8_t* pressed, DbgShortString* err, int32_t err_max) {
  // The result tells whether the question could be answered, and pressed carries the answer
  // itself. A host must look at both.
  return Export(rules::kKorvoButtonPressed, err, err_max, [&](std::string& e) {
    uint8_t spare = 0;
    return L().KorvoButtonPressed(Out(pressed, spare), e);
  });
}

extern "C" JX_DBG_EXPORT bool DBG_KORVO_SET_STATUS(uint8_t status, DbgShortString* err, int32_t err_max) {
  return Export(rules::kKorvoSetStatus, err, err_max, [&](std::string& e) { return L().KorvoSetStatus(status, e); });
}

extern "C" JX_DBG_EXPORT bool DBG_KORVO_PRODUCTION(DbgShortString* err, int32_t err_max) {
  return Export(rules::kKorvoProduction, err, err_max, [&](std::string& e) { return L().KorvoProduction(e); });
}

extern "C" JX_DBG_EXPORT bool DBG_KORVO_BUTTON_CONTROL(uint8_t mode, DbgShortString* err, int32_t err_max) {
  return Export(rules::kKorvoButtonControl, err, err_max,
                [&](std::string& e) { return L().KorvoButtonControl(mode, e); });
}

extern "C" JX_DBG_EXPORT bool DBG_KORVO_PRODUCTION_TEST(DbgShortString* err, int32_t err_max) {
  return Export(rules::kKorvoProductionTest, err, err_max, [&](std::string& e) { return L().KorvoProductionTest(e); });
}

// --- Programmer launcher, low-level commands, log ------------------------------------------------

extern "C" JX_DBG_EXPORT bool DBG_LAUNCH_CONFIGURATION(const DbgShortString* dir, TDbgConnection* connection,
                                                       DbgShortString* err, int32_t err_max) {
  const std::string folder = FromShortString(dir);
  return Export(rules::kLaunchConfiguration, err, err_max, [&](std::string& e) {
    // Zeroed, so the operation finds defined contents when the host passes no connection record.
    TDbgConnection spare{};
    return L().LaunchConfiguration(folder, Out(connection, spare), e);
  });
}

extern "C" JX_DBG_EXPORT bool DBG_SEND_LL_COMMAND(int32_t sub, const DbgShortString* command, DbgShortString* reply,
                                                  int32_t reply_max, DbgShortString* err, int32_t err_max) {
  const std::string text = FromShortString(command);
  // The reply is copied only if the operation reports one, independent of its result. A failed
  // command can thus still deliver an answer, and an empty answer differs from none at all.
  return Export(rules::kSendLowLevelCommand, err, err_max, [&](std::string& e) {
    std::string answer;
    bool answered = false;
    const bool result = L().SendLowLevelCommand(sub, text, answer, answered, e);
    if (answered) SetShortString(reply, reply_max, answer);
    return result;
  });
}

extern "C" JX_DBG_EXPORT bool DBG_STARTLOG(DbgShortString* err, int32_t err_max) {
  // Starting and finishing the log share one row, so both calls run under the same busy name and
  // the same gate.
  return Export(rules::kLog, err, err_max, [&](std::string& e) { return L().StartLog(e); });
}

extern "C" JX_DBG_EXPORT bool DBG_FINISHLOG(DbgShortString* err, int32_t err_max) {
  return Export(rules::kLog, err, err_max, [&](std::string& e) { return L().FinishLog(e); });
}

// --- USB units -----------------------------------------------------------------------------------

extern "C" JX_DBG_EXPORT bool DBG_Get_Device_info(uint32_t* count, TUsbDeviceInfo* devices) {
  // Without count the host could not tell how many entries were filled in, so the call is refused.
  // This also lets the handler below write to count without a test.
  if (!g_loaded || !count) return false;
  try {
    // If this raises, the count is set to 0, so a host that loops over the entries does not read
    // any that were only partly filled in.
    return L().GetDeviceInfo(*count, devices);
  } catch (...) {
    *count = 0;
    return false;
  }
}

extern "C" JX_DBG_EXPORT bool DBG_ICDV_CHECK(void) {
  try {
    // Needs no link and has no error buffer, so a missing library and an exception give the same
    // false as a negative answer. DBG_KORVO_CHECK works the same way.
    return g_loaded && L().IcdvCheck();
  } catch (...) {
    return false;
  }
}

extern "C" JX_DBG_EXPORT bool DBG_KORVO_CHECK(void) {
  try {
    return g_loaded && L().KorvoCheck();
  } catch (...) {
    return false;
  }
}
