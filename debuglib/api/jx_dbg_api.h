/* The debugger library's interface: the DBG_* exports of libtavicdv.so (USB) and libtavicd.so
 * (serial), shared by the libraries and their hosts (the IDE and Vilmo). Hosts bind the exports
 * by name with dlsym.
 *
 * Conventions of every export:
 * - A Boolean result is false (0) or true (1).
 * - Text in: a pointer to a length-prefixed string; the library copies it at once. A null
 *   pointer reads as the empty text.
 * - Text out: a length-prefixed string followed, where the export takes one, by its capacity in
 *   characters; the library writes at most min(capacity, 255) characters and sets the length
 *   byte. A capacity below 0 counts as 0.
 * - Err/ErrMax: on failure the export returns false and Err holds one message (cut to 255
 *   characters, then to ErrMax); on success Err is left as it was unless an export says
 *   otherwise.
 * - Every buffer belongs to the caller; the library keeps no pointer to one after the call
 *   returns, except the registered callbacks.
 * - No failure of any kind leaves an export other than as its result and error text. */
#ifndef JX_DBG_API_H
#define JX_DBG_API_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(JX_DEBUGGER_LIBRARY)
#define JX_DBG_EXPORT __attribute__((visibility("default")))
#else
#define JX_DBG_EXPORT
#endif

/* A length byte and up to 255 characters (8-bit text, not zero-terminated). */
typedef struct DbgShortString {
  uint8_t len;
  char text[255];
} DbgShortString;

/* One entry of DBG_Get_Device_info: 516 bytes. */
typedef struct TUsbDeviceInfo {
  DbgShortString Description;
  DbgShortString SerialNumber;
  int32_t Index; /* the device index to open the unit with */
} TUsbDeviceInfo;

/* The connection Vilmo saved, returned by DBG_LAUNCH_CONFIGURATION. */
typedef struct TDbgConnection {
  int32_t Port;
  int32_t Baud;
} TDbgConnection;

/* Unit kinds (the byte the library records when the link is established). */
#define DBG_IK_NO_ANSWER 0       /* no packet-protocol reply */
#define DBG_IK_ICD 1             /* an ICD unit running its debugger firmware */
#define DBG_IK_FIRMWARE_RELOAD 2 /* the unit asks for its firmware to be reloaded */
#define DBG_IK_BAD_RESPONSE 3    /* the unit answered with a reply that fits nothing */
#define DBG_IK_KORVO 4           /* the KORVO production programmer */

/* Bits of DBG_GET_SUPPORTED_TARGETS' Targets and DBG_GET_DEVICE_ID's Families. */
#define DBG_FAMILY_PIC16 0x02
#define DBG_FAMILY_PIC18 0x04
#define DBG_FAMILY_DSPIC 0x10

/* A question to the user during an operation: 0 go on, 1 cancel. */
typedef uint8_t (*TDbgWarningCallback)(const DbgShortString* text, const DbgShortString* caption);
/* Progress of a long operation; false cancels, but only when cancel_enabled is non-zero. */
typedef bool (*TDbgProgressCallback)(int32_t percent, int32_t cancel_enabled, const DbgShortString* caption);
/* One character of the running target's user stream. */
typedef void (*TDbgTargetOutputCallback)(uint8_t ch);
/* Called on every pass of every wait of the library, on the calling thread, so that the host's
 * windows stay alive (a Qt host processes its pending events). It must not block. Locked
 * exports called from inside it fail with the busy text. */
typedef void (*TDbgIdleCallback)(void);

/* Identification, options and callbacks. */
JX_DBG_EXPORT void DBG_NAME(DbgShortString* name);
JX_DBG_EXPORT void DBG_DLL_VERSION(DbgShortString* version);
/* OPTIONS: an array of *COUNT 256-byte option slots ("Name;Type;Choices;Value;Hint"); on
 * success *COUNT is the number of records written. The hosts give room for 256. */
JX_DBG_EXPORT bool DBG_GET_OPTIONS(DbgShortString* options, int32_t* count);
JX_DBG_EXPORT bool DBG_LOCK(void);
JX_DBG_EXPORT bool DBG_SET_WARNING_CALLBACK(TDbgWarningCallback callback, DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_SET_IDLE_CALLBACK(TDbgIdleCallback callback);
JX_DBG_EXPORT bool DBG_SET_DIRECTORY(const DbgShortString* device_file);
JX_DBG_EXPORT bool DBG_IS_PORT_AVALIBLE(int32_t port);

/* Connection and unit identification. */
JX_DBG_EXPORT bool DBG_ESTABLISH_COMMUNICATION(const DbgShortString* ini_file, DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_DISCONNECT(DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_ICD_RESET(DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_GET_TARGET_NAME(DbgShortString* name, int32_t name_max, uint8_t keep_voltage,
                                       DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_FORCE_CHIP(const DbgShortString* part_name, DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_GET_DEVICE_ID(uint8_t families, DbgShortString* text, int32_t text_max, DbgShortString* err,
                                     int32_t err_max);
JX_DBG_EXPORT bool DBG_GET_SUPPORTED_TARGETS(uint8_t* targets, uint8_t* raw, DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_READ_REVISION(uint8_t* revision, DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_TEST_TARGET(DbgShortString* part_name, int32_t name_max, DbgShortString* err, int32_t err_max);

/* Target control. */
JX_DBG_EXPORT bool DBG_RESET(DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_HALT(DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_RUN(DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_MCLR_VDD(DbgShortString* err, int32_t err_max);
/* Runs the target until it halts by itself (*HALTED true) or DBG_STOP, called from the host's idle
 * routine, ends the run (*HALTED false); *PC where it stopped, *W the saved working register. */
JX_DBG_EXPORT bool DBG_GO1(int32_t* pc, uint8_t* w, bool* halted, DbgShortString* err, int32_t err_max,
                           uint8_t user_stream);
JX_DBG_EXPORT bool DBG_GO(int32_t* pc, uint8_t* w, bool* halted, DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_STEP(int32_t* pc, uint8_t* w, uint8_t mode, DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_STOP(DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_SET_BREAK(int32_t address, DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_CLEAR_BREAK(int32_t address, DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_SET_BREAK_MODE(uint8_t mode, DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_SET_PROGRAMMING_VOLTAGE(uint8_t on, DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_SET_TARGET_OUTPUT(TDbgTargetOutputCallback callback);
JX_DBG_EXPORT bool DBG_SEND_TARGET_INPUT(int32_t ch, DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_GET_CLOCK_SPEED(uint8_t mode, double* mhz, DbgShortString* err, int32_t err_max);

/* Memory access. */
JX_DBG_EXPORT bool DBG_READ_RAM(uint16_t address, uint16_t count, uint8_t* buffer, DbgShortString* err,
                                int32_t err_max);
JX_DBG_EXPORT bool DBG_WRITE_RAM(uint16_t address, uint16_t count, const uint8_t* buffer, DbgShortString* err,
                                 int32_t err_max);
JX_DBG_EXPORT bool DBG_VALID_RAM(uint16_t address, uint16_t count, uint8_t* flags, DbgShortString* err,
                                 int32_t err_max);
/* ROM: COUNT program words (2 x COUNT bytes, low byte first) at device ADDRESS (a word address on
 * 12/14-bit parts, a byte address on PIC18 parts), the whole 32-bit range; DEBUG non-zero moves
 * them through the debug executive of the halted target, zero through the programming
 * algorithm. EEPROM: COUNT bytes; a short answer of the unit is a failure. */
JX_DBG_EXPORT bool DBG_READ_ROM(uint8_t debug, int32_t address, int32_t count, uint8_t* buffer, DbgShortString* err,
                                int32_t err_max);
JX_DBG_EXPORT bool DBG_WRITE_ROM(uint8_t debug, int32_t address, int32_t count, const uint8_t* buffer,
                                 DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_READ_EEPROM(uint8_t debug, uint16_t address, uint16_t count, uint8_t* buffer,
                                   DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_WRITE_EEPROM(uint8_t debug, uint16_t address, uint16_t count, const uint8_t* buffer,
                                    DbgShortString* err, int32_t err_max);
/* *COUNT on entry: the number of return addresses ADDRESSES holds (ignored when ADDRESSES is
 * null); on return: the number of return addresses on the halted target's stack (0 while it
 * runs). They are written bottom first, at most the capacity. */
JX_DBG_EXPORT bool DBG_READ_STACK(uint16_t* count, uint32_t* addresses, DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_READ_HSTACK(uint16_t index, uint16_t count, uint8_t* buffer, DbgShortString* err,
                                   int32_t err_max);
JX_DBG_EXPORT bool DBG_WRITE_HSTACK(uint16_t index, uint16_t count, const uint8_t* buffer, DbgShortString* err,
                                    int32_t err_max);
/* Bytes merged into the image at the next download (ADDRESS a word address on 12/14-bit parts). */
JX_DBG_EXPORT bool DBG_MODIFY_ROM(int32_t address, int32_t size, const uint8_t* buffer, DbgShortString* err,
                                  int32_t err_max);
JX_DBG_EXPORT bool DBG_MODIFY_EEPROM(uint16_t address, uint16_t size, const uint8_t* buffer, DbgShortString* err,
                                     int32_t err_max);
JX_DBG_EXPORT bool DBG_READ_CONFIGURATION(DbgShortString* config_text, int32_t config_max, DbgShortString* fuse_text,
                                          int32_t fuse_max, DbgShortString* err, int32_t err_max);

/* Programming. */
JX_DBG_EXPORT bool DBG_DOWNLOAD_TO_TARGET(const DbgShortString* file_name, uint8_t* debug,
                                          TDbgProgressCallback progress, DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_DOWNLOAD_TO_TARGET1(const DbgShortString* file_name, uint8_t* debug,
                                           TDbgProgressCallback progress, DbgShortString* err, int32_t err_max,
                                           int32_t erase_flag);
JX_DBG_EXPORT bool DBG_VERIFY_HEX_FILE(const DbgShortString* file_name, TDbgProgressCallback progress,
                                       DbgShortString* err, int32_t err_max);
/* With BUFFER null and BUF_SIZE 0, *LEN receives the report's size including its terminating
 * zero (0: no differences); with BUF_SIZE at least *LEN the zero-terminated report is copied. */
JX_DBG_EXPORT bool DBG_GET_VERIFICATION_RESULTS(char* buffer, int32_t buf_size, int32_t* len,
                                                DbgShortString* err_text);
JX_DBG_EXPORT bool DBG_VERIFY_BLANK(uint8_t blank, uint8_t verify, TDbgProgressCallback progress, DbgShortString* err,
                                    int32_t err_max);
JX_DBG_EXPORT bool DBG_ERASE_CHIP(uint8_t what, DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_UPLOAD_FROM_TARGET(const DbgShortString* file_name, TDbgProgressCallback progress,
                                          DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_CALC_CHECKSUM(uint16_t* checksum, TDbgProgressCallback progress, DbgShortString* err,
                                     int32_t err_max);
JX_DBG_EXPORT bool DBG_SET_ERASE_MODE(uint8_t erase_mode, uint8_t program_mode, DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_SET_BURN_MODE(uint8_t mode, DbgShortString* err, int32_t err_max);

/* Firmware and unit service. */
JX_DBG_EXPORT bool DBG_UPDATE_FIRMWARE(const DbgShortString* hex_file, TDbgProgressCallback progress,
                                       DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_START_BOOTLOADER(DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_TEST_ICD(DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_TEST_ICD1(DbgShortString* result, int32_t result_max, DbgShortString* err, int32_t err_max);
/* TEST 1-8; RESULT is written by test 2 (the firmware version), *CURRENT by test 8, *ANALOG0 by
 * test 6, *ANALOG1 by test 7. The fixture's serial port comes from [Production Tests] Port of
 * ICDK.INI in the host program's folder. */
JX_DBG_EXPORT bool DBG_TEST_PRODUCTION(uint8_t test, uint8_t revision, DbgShortString* result, int32_t result_max,
                                       uint8_t* current, uint8_t* analog0, uint8_t* analog1, DbgShortString* err,
                                       int32_t err_max);
JX_DBG_EXPORT bool DBG_WRITE_REVISION(uint8_t revision, DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_READ_VDD(uint8_t mode, double* volts, DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_CALIBRATE_TARGET(uint16_t* value, double* mhz, DbgShortString* err, int32_t err_max,
                                        uint8_t direct);
JX_DBG_EXPORT bool DBG_TEST_COMM(int32_t port, DbgShortString* err, int32_t err_max);

/* Production programmer. */
JX_DBG_EXPORT bool DBG_KORVO_SET_TARGET(uint8_t socket, uint16_t target, DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_KORVO_DEACTIVATE(uint8_t socket, DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_KORVO_BUTTON_PRESSED(uint8_t* pressed, DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_KORVO_SET_STATUS(uint8_t status, DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_KORVO_PRODUCTION(DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_KORVO_BUTTON_CONTROL(uint8_t mode, DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_KORVO_PRODUCTION_TEST(DbgShortString* err, int32_t err_max);

/* Programmer launcher, low-level commands, log. */
JX_DBG_EXPORT bool DBG_LAUNCH_CONFIGURATION(const DbgShortString* dir, TDbgConnection* connection,
                                            DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_SEND_LL_COMMAND(int32_t sub, const DbgShortString* command, DbgShortString* reply,
                                       int32_t reply_max, DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_STARTLOG(DbgShortString* err, int32_t err_max);
JX_DBG_EXPORT bool DBG_FINISHLOG(DbgShortString* err, int32_t err_max);

/* USB units. *COUNT on entry: the number of entries DEVICES holds; on return: the number of
 * units written (at most that capacity and 129). */
JX_DBG_EXPORT bool DBG_Get_Device_info(uint32_t* count, TUsbDeviceInfo* devices);
JX_DBG_EXPORT bool DBG_ICDV_CHECK(void);
JX_DBG_EXPORT bool DBG_KORVO_CHECK(void);

/* Function-pointer types for hosts that bind the exports with dlsym. */
typedef void (*PFN_DBG_NAME)(DbgShortString*);
typedef void (*PFN_DBG_DLL_VERSION)(DbgShortString*);
typedef bool (*PFN_DBG_GET_OPTIONS)(DbgShortString*, int32_t*);
typedef bool (*PFN_DBG_LOCK)(void);
typedef bool (*PFN_DBG_SET_WARNING_CALLBACK)(TDbgWarningCallback, DbgShortString*, int32_t);
typedef bool (*PFN_DBG_SET_IDLE_CALLBACK)(TDbgIdleCallback);
typedef bool (*PFN_DBG_SET_DIRECTORY)(const DbgShortString*);
typedef bool (*PFN_DBG_IS_PORT_AVALIBLE)(int32_t);
typedef bool (*PFN_DBG_ESTABLISH_COMMUNICATION)(const DbgShortString*, DbgShortString*, int32_t);
typedef bool (*PFN_DBG_ERR_ONLY)(DbgShortString*, int32_t); /* DBG_DISCONNECT, DBG_RESET, ... */
typedef bool (*PFN_DBG_GET_TARGET_NAME)(DbgShortString*, int32_t, uint8_t, DbgShortString*, int32_t);
typedef bool (*PFN_DBG_FORCE_CHIP)(const DbgShortString*, DbgShortString*, int32_t);
typedef bool (*PFN_DBG_GET_DEVICE_ID)(uint8_t, DbgShortString*, int32_t, DbgShortString*, int32_t);
typedef bool (*PFN_DBG_GET_SUPPORTED_TARGETS)(uint8_t*, uint8_t*, DbgShortString*, int32_t);
typedef bool (*PFN_DBG_READ_REVISION)(uint8_t*, DbgShortString*, int32_t);
typedef bool (*PFN_DBG_TEST_TARGET)(DbgShortString*, int32_t, DbgShortString*, int32_t);
typedef bool (*PFN_DBG_GO1)(int32_t*, uint8_t*, bool*, DbgShortString*, int32_t, uint8_t);
typedef bool (*PFN_DBG_GO)(int32_t*, uint8_t*, bool*, DbgShortString*, int32_t);
typedef bool (*PFN_DBG_STEP)(int32_t*, uint8_t*, uint8_t, DbgShortString*, int32_t);
typedef bool (*PFN_DBG_ADDRESS)(int32_t, DbgShortString*, int32_t); /* DBG_SET_BREAK, DBG_CLEAR_BREAK */
typedef bool (*PFN_DBG_BYTE)(uint8_t, DbgShortString*, int32_t);    /* DBG_SET_BREAK_MODE, ... */
typedef bool (*PFN_DBG_SET_TARGET_OUTPUT)(TDbgTargetOutputCallback);
typedef bool (*PFN_DBG_SEND_TARGET_INPUT)(int32_t, DbgShortString*, int32_t);
typedef bool (*PFN_DBG_MEASURE)(uint8_t, double*, DbgShortString*, int32_t); /* CLOCK_SPEED, READ_VDD */
typedef bool (*PFN_DBG_READ_RAM)(uint16_t, uint16_t, uint8_t*, DbgShortString*, int32_t);
typedef bool (*PFN_DBG_WRITE_RAM)(uint16_t, uint16_t, const uint8_t*, DbgShortString*, int32_t);
typedef bool (*PFN_DBG_VALID_RAM)(uint16_t, uint16_t, uint8_t*, DbgShortString*, int32_t);
typedef bool (*PFN_DBG_READ_ROM)(uint8_t, int32_t, int32_t, uint8_t*, DbgShortString*, int32_t);
typedef bool (*PFN_DBG_WRITE_ROM)(uint8_t, int32_t, int32_t, const uint8_t*, DbgShortString*, int32_t);
typedef bool (*PFN_DBG_READ_EEPROM)(uint8_t, uint16_t, uint16_t, uint8_t*, DbgShortString*, int32_t);
typedef bool (*PFN_DBG_WRITE_EEPROM)(uint8_t, uint16_t, uint16_t, const uint8_t*, DbgShortString*, int32_t);
typedef bool (*PFN_DBG_READ_STACK)(uint16_t*, uint32_t*, DbgShortString*, int32_t);
typedef bool (*PFN_DBG_READ_HSTACK)(uint16_t, uint16_t, uint8_t*, DbgShortString*, int32_t);
typedef bool (*PFN_DBG_WRITE_HSTACK)(uint16_t, uint16_t, const uint8_t*, DbgShortString*, int32_t);
typedef bool (*PFN_DBG_MODIFY_ROM)(int32_t, int32_t, const uint8_t*, DbgShortString*, int32_t);
typedef bool (*PFN_DBG_MODIFY_EEPROM)(uint16_t, uint16_t, const uint8_t*, DbgShortString*, int32_t);
typedef bool (*PFN_DBG_READ_CONFIGURATION)(DbgShortString*, int32_t, DbgShortString*, int32_t, DbgShortString*,
                                           int32_t);
typedef bool (*PFN_DBG_DOWNLOAD_TO_TARGET)(const DbgShortString*, uint8_t*, TDbgProgressCallback, DbgShortString*,
                                           int32_t);
typedef bool (*PFN_DBG_DOWNLOAD_TO_TARGET1)(const DbgShortString*, uint8_t*, TDbgProgressCallback, DbgShortString*,
                                            int32_t, int32_t);
typedef bool (*PFN_DBG_FILE_PROGRESS)(const DbgShortString*, TDbgProgressCallback, DbgShortString*,
                                      int32_t); /* VERIFY_HEX_FILE, UPLOAD_FROM_TARGET, UPDATE_FIRMWARE */
typedef bool (*PFN_DBG_GET_VERIFICATION_RESULTS)(char*, int32_t, int32_t*, DbgShortString*);
typedef bool (*PFN_DBG_VERIFY_BLANK)(uint8_t, uint8_t, TDbgProgressCallback, DbgShortString*, int32_t);
typedef bool (*PFN_DBG_CALC_CHECKSUM)(uint16_t*, TDbgProgressCallback, DbgShortString*, int32_t);
typedef bool (*PFN_DBG_SET_ERASE_MODE)(uint8_t, uint8_t, DbgShortString*, int32_t);
typedef bool (*PFN_DBG_TEST_ICD1)(DbgShortString*, int32_t, DbgShortString*, int32_t);
typedef bool (*PFN_DBG_TEST_PRODUCTION)(uint8_t, uint8_t, DbgShortString*, int32_t, uint8_t*, uint8_t*, uint8_t*,
                                        DbgShortString*, int32_t);
typedef bool (*PFN_DBG_CALIBRATE_TARGET)(uint16_t*, double*, DbgShortString*, int32_t, uint8_t);
typedef bool (*PFN_DBG_TEST_COMM)(int32_t, DbgShortString*, int32_t);
typedef bool (*PFN_DBG_KORVO_SET_TARGET)(uint8_t, uint16_t, DbgShortString*, int32_t);
typedef bool (*PFN_DBG_KORVO_BUTTON_PRESSED)(uint8_t*, DbgShortString*, int32_t);
typedef bool (*PFN_DBG_LAUNCH_CONFIGURATION)(const DbgShortString*, TDbgConnection*, DbgShortString*, int32_t);
typedef bool (*PFN_DBG_SEND_LL_COMMAND)(int32_t, const DbgShortString*, DbgShortString*, int32_t, DbgShortString*,
                                        int32_t);
typedef bool (*PFN_DBG_Get_Device_info)(uint32_t*, TUsbDeviceInfo*);
typedef bool (*PFN_DBG_CHECK)(void); /* DBG_ICDV_CHECK, DBG_KORVO_CHECK */

#ifdef __cplusplus
}  // extern "C"
static_assert(sizeof(DbgShortString) == 256, "a length-prefixed string takes 256 bytes");
static_assert(sizeof(TUsbDeviceInfo) == 516, "TUsbDeviceInfo crosses the boundary as 516 bytes");
static_assert(sizeof(TDbgConnection) == 8, "TDbgConnection is two 32-bit integers");
#endif

#endif /* JX_DBG_API_H */
