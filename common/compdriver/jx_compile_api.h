/* The compiler library's interface: the three exports of libjxh.so, libjxm.so and libjxb.so,
 * shared by the libraries and their hosts (the IDE and Tavc). Hosts bind the exports by name
 * with dlsym. Every buffer belongs to the caller. */
#ifndef JX_COMPILE_API_H
#define JX_COMPILE_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(JX_COMPILER_LIBRARY)
#define JX_COMPILE_EXPORT __attribute__((visibility("default")))
#else
#define JX_COMPILE_EXPORT
#endif

/* Capacity of every text out-buffer of COMPILE: 255 characters and a terminating zero. */
#define JX_COMPILE_TEXT_CAPACITY 256
/* Capacity of the buffer GET_VERSION32 fills. */
#define JX_COMPILE_VERSION_CAPACITY 26
/* The word a host stores at ErrorEndColumn to ask for the full set of progress reports:
 * the characters "C!" in memory order. */
#define JX_PROGRESS_MARKER 0x2143u
/* Status of a compile without error. */
#define JX_STATUS_NO_ERROR 169u

/* COMPILE's option bits. */
#define JX_OPT_CALL_TREE 0x01u      /* write <source>.tre */
#define JX_OPT_STATISTICS 0x02u     /* write <source>.sta */
#define JX_OPT_KEEP_SCRATCH 0x08u   /* keep the scratch listing <source>.$$$ */
#define JX_OPT_NO_PROJECT 0x10u     /* write no <source>.pjt */
#define JX_OPT_NO_SYMBOLS 0x20u     /* no .sym unless the debug format is 1 or 3 */
#define JX_OPT_DEBUGGER 0x40u       /* the first #DEVICE is read with " ICD=1" */
#define JX_OPT_ECHO_ERRORS 0x80u    /* read by the hosts' compile driver only */

/* Progress callback: Kind, Text (may be null) and Code; runs on the caller's thread inside
 * COMPILE. COMPILE must not be re-entered from it. */
typedef void (*TCompileProgressCallback)(uint8_t kind, const char* text, int32_t code);

/* Compiles one C source file. Texts are zero-terminated 8-bit strings; ErrorText and ErrorFile
 * hold JX_COMPILE_TEXT_CAPACITY bytes and are never written past that. */
typedef void (*JxCompileFn)(const char* source_file, const char* install_dir,
                            const char* include_dirs, const char* second_include_dirs,
                            const char* defines, uint16_t debug_format, uint16_t hex_format,
                            uint16_t list_format, uint16_t error_style, uint16_t opt_level,
                            uint16_t option_bits, const char* hex_ext, const char* list_ext,
                            char* error_text, char* error_file, uint16_t* error_line,
                            uint16_t* error_start_column, uint16_t* error_end_column,
                            uint16_t* processor_id, TCompileProgressCallback progress,
                            uint16_t* status);
/* Copies the version text and a terminating zero into a buffer of JX_COMPILE_VERSION_CAPACITY
 * bytes. */
typedef void (*JxGetVersion32Fn)(char* buffer);
/* Source lines read so far in the running or last compile. */
typedef uint16_t (*JxGetLinesFn)(void);

JX_COMPILE_EXPORT void COMPILE(const char* source_file, const char* install_dir,
                               const char* include_dirs, const char* second_include_dirs,
                               const char* defines, uint16_t debug_format, uint16_t hex_format,
                               uint16_t list_format, uint16_t error_style, uint16_t opt_level,
                               uint16_t option_bits, const char* hex_ext, const char* list_ext,
                               char* error_text, char* error_file, uint16_t* error_line,
                               uint16_t* error_start_column, uint16_t* error_end_column,
                               uint16_t* processor_id, TCompileProgressCallback progress,
                               uint16_t* status);
JX_COMPILE_EXPORT void GET_VERSION32(char* buffer);
JX_COMPILE_EXPORT uint16_t GET_LINES(void);

#ifdef __cplusplus
}
#endif

#endif /* JX_COMPILE_API_H */
