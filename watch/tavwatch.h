/* The watch and symbol library's interface, shared by the library and its host (the IDE's
 * debugger). The host loads watch/libtavwatch.so, binds these thirteen functions by name,
 * loads the debug file of the program on the target, then asks source-line, function,
 * call-stack and watch-expression questions about it.
 *
 * One host thread calls the library; it has no threads or locks of its own and keeps one
 * loaded program at a time. Texts are zero-terminated 8-bit strings. Every function returns a
 * result code (TAVWATCH_OK and the others below); errors inside a watch expression are not
 * result codes but a result text that begins with "ERROR".
 *
 * Buffers belong to the caller. Where a function takes a size, at most that many bytes
 * (terminating zero included) are written. Without a size, a name buffer must hold
 * TAVWATCH_NAME_SIZE bytes and a return-expression buffer TAVWATCH_RETURN_EXPRESSION_SIZE. */
#ifndef TAVWATCH_H
#define TAVWATCH_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TAVWATCH_NAME_SIZE 256
#define TAVWATCH_RETURN_EXPRESSION_SIZE 40

/* Result codes. */
#define TAVWATCH_NOTHING_LOADED 0     /* nothing loaded for the branch taken */
#define TAVWATCH_OK 1
#define TAVWATCH_NOT_TAV_COD 2        /* COD identification text is not the compiler's */
#define TAVWATCH_OLD_COD_VERSION 3    /* COD version below the one asked for */
#define TAVWATCH_NOT_FOUND 4          /* not found, out of range; a COD load with version 0 */
#define TAVWATCH_TEXT_CUT 5           /* the text did not fit and was cut */
#define TAVWATCH_NO_EXTENSION 6       /* COFF call stack of a file without the extension */
#define TAVWATCH_READ_ERROR 0x8000    /* COD file too short; COFF reader error in a query */
#define TAVWATCH_COFF_ERROR 0x9000    /* COFF reader error while loading */
/* A system error n while opening or reading a file gives n << 8, numbered as follows:
 * 2 no such file, 3 no such folder, 4 too many open files, 5 access denied, 31 any other. */

/* TAVWATCH_GET_SYMBOL_LIST flags. */
#define TAVWATCH_LIST_GLOBALS 0x01
#define TAVWATCH_LIST_LOCALS_HERE 0x02 /* locals of the function at FileIndex/Line */
#define TAVWATCH_LIST_LOCALS_ALL 0x04  /* locals of every function (also with 0x02) */
#define TAVWATCH_LIST_DEFINES 0x08

/* TAVWATCH_EVALUATE flags: a line break after each item; wrapping at the width held in the low
 * byte. */
#define TAVWATCH_EVAL_LINE_BREAKS 0x100
#define TAVWATCH_EVAL_WRAP 0x200

/* TAVWATCH_FIND_LINE modes. */
#define TAVWATCH_LINE_TO_ADDRESS 1
#define TAVWATCH_LIST_LINE_TO_ADDRESS 2
#define TAVWATCH_ADDRESS_TO_LINES 3

/* Reads target RAM for the library: called with one address and COUNT 1; on true *DATA points
 * to the host's copy of that byte, which the library reads and, for assignments, increments
 * and copies, writes through, so the host's copy holds the new value. False: the read failed. */
typedef bool (*TWatchReadMemory)(void* object, uint16_t address, uint16_t count, uint8_t** data);

/* Loads a COD debug file; VERSION is the lowest acceptable COD version digit (the IDE passes
 * 2). */
uint16_t TAVWATCH_LOAD_COD(uint16_t version, const char* file_name);
/* Loads a COFF debug file. */
uint16_t TAVWATCH_LOAD_COFF(const char* file_name);
/* Name of source file FILE_INDEX (0 the main source) into BUFFER (TAVWATCH_NAME_SIZE bytes). */
uint16_t TAVWATCH_GET_FILENAME(uint16_t file_index, char* buffer);
/* Lists global variables, locals and macros per FLAGS, one per line. */
uint16_t TAVWATCH_GET_SYMBOL_LIST(uint16_t file_index, uint16_t line, uint8_t flags, char* out,
                                  uint16_t out_size);
/* Evaluates EXPRESSION as seen from FILE_INDEX/LINE against the RAM image (RAM_SIZE bytes from
 * address 0); assignments write into the image. A suffix after a comma chooses the format:
 * B binary, H hexadecimal, C character, S string, .n n decimals. */
uint16_t TAVWATCH_EVALUATE(uint16_t file_index, uint16_t line, const char* expression, char* out,
                           uint16_t out_size, uint32_t flags, uint8_t* ram_image, uint16_t ram_size);
/* As TAVWATCH_EVALUATE, reading target RAM through READER called with OBJECT. */
uint16_t TAVWATCH_EVALUATE2(uint16_t file_index, uint16_t line, const char* expression, char* out,
                            uint16_t out_size, uint32_t flags, TWatchReadMemory reader, void* object);
/* Defines a macro: NAME may end in a parameter list ("SQ(x)"). OUT (at least 1 byte) receives an
 * empty text. */
uint16_t TAVWATCH_ADD_DEFINE(const char* name, const char* value, char* out);
/* The call-stack text: the frame of PC, then of RETURN_ADDRESSES[COUNT-1] down to [0]. */
uint16_t TAVWATCH_INTERPRET_STACK(uint32_t pc, uint8_t count, const uint32_t* return_addresses,
                                  char* out, uint16_t out_size, uint8_t* ram_image,
                                  uint16_t ram_size);
uint16_t TAVWATCH_INTERPRET_STACK2(uint32_t pc, uint8_t count, const uint32_t* return_addresses,
                                   char* out, uint16_t out_size, TWatchReadMemory reader,
                                   void* object);
/* The function that holds ADDRESS: its last address, its name (TAVWATCH_NAME_SIZE bytes) and
 * the expression that reads its return value (TAVWATCH_RETURN_EXPRESSION_SIZE bytes). */
uint16_t TAVWATCH_FIND_FUNCTION(uint32_t address, uint32_t* end_address, char* name,
                                char* return_expression);
/* Line queries; every pointer is read and written per MODE. */
uint16_t TAVWATCH_FIND_LINE(uint8_t mode, uint16_t* file_index, uint16_t* line, uint16_t* list_line,
                            uint32_t* address, uint8_t* has_code);
/* The two debugger values of the loaded COD file. */
uint16_t TAVWATCH_DEBUGGER_IO(uint32_t* value1, uint32_t* value2);
/* Start address of the function NAME. */
uint16_t TAVWATCH_GET_FUNCTION_ADDR(const char* name, uint32_t* address);

#ifdef __cplusplus
}
#endif

#endif /* TAVWATCH_H */
