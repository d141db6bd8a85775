// The COFF debug file <base>.cof: the placed program as sections, the source-level symbols and
// line numbers of the compile, and the TAV extension (list-file lines, function records and a
// copy of the identifier table) that the debugger and the watch library read back.
//
// The writer takes plain views of the compile (like the list file and the reports do): the
// program words, the ROM byte runs, the function ranges, the line-address records of the list
// file, the identifier table through accessors, the macros and the source files. The whole file
// is built in memory and then written through a temporary file and a rename, so a failed write
// never leaves a partial .cof behind.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "compiler/formats/listing/jx_line_records.h"
#include "compiler/formats/outfiles/jx_outfiles.h"

namespace jx::coff {
class TCoff;
}

namespace jx::formats {

// The compiler build the file is written for.
enum class CoffCore : uint8_t { kPic18, kCore14, kCore12 };

// Per-core constants of the file.
struct CoffCoreTraits {
  uint32_t file_units_per_word;  // program addresses in the file: 2 (byte addresses) or 1 (words)
  uint32_t rom_width_bits;
  uint32_t ram_width_bits;
  uint32_t udata_size;           // s_size of ".udata": RAM map size + 1
  uint32_t romdata_divisor;      // ".romdata<n>" address = run address / this
  uint8_t unused_instr_id;       // instruction id of a program word that holds nothing
};
const CoffCoreTraits& CoffTraitsOf(CoffCore core);

// One entry of the identifier table as `GetIdentifierForDebug` gives it: a function's Location
// is its program word address, a constant's the word address of the first data word of its
// table, 0xFFFF when there is none.
struct CoffIdentifier {
  uint16_t NameId = 0;
  uint16_t Scope = 0;
  uint16_t Parent = 0;
  uint16_t TypeId = 0;
  uint16_t Entries = 0;
  uint16_t Location = 0xFFFF;
  uint16_t Bits = 0;
  uint8_t Kind = 0;
  uint32_t Attributes = 0;
};

// The id of the first identifier-table entry: the ids below it are the predefined types.
inline constexpr uint16_t kCoffFirstIdentifier = 17;

// One program word of the placed program.
struct CoffProgramWord {
  uint8_t instr_id = 113;       // the unused-word id of the core when nothing is there
  bool imported_data = false;   // a data word placed for an imported module (flag 0x1000)
  uint16_t value = 0;           // `EncodeMachineWord`
};

// One placed code range of a function, as `GetFunctionRange` gives it: addresses in file units
// (byte addresses on the 16-bit core, word addresses on the others). IDENTIFIER is the
// function's identifier; FLAGS bit 15 marks an inlined copy, bit 14 a copy reached by GOTO,
// bit 13 an interrupt routine; OWNER is the identifier of the function a copy belongs to (kept
// whole here rather than in the flag word's low 12 bits, which cannot hold every identifier).
struct CoffFunctionRange {
  uint16_t Identifier = 0;
  uint16_t Flags = 0;
  uint16_t Owner = 0;
  uint32_t Start = 0;
  uint32_t End = 0;
};

// One ROM byte run (#ROM data, configuration and ID bytes), in the order of the run table.
struct CoffRomRun {
  uint32_t address = 0;
  std::vector<uint8_t> bytes;
};

// A statement label: its identifier, its name and its program word address.
struct CoffLabel {
  static constexpr uint32_t kNotPlaced = 0xFFFFFFFF;
  uint16_t id = 0;
  std::string name;
  uint32_t word_address = kNotPlaced;  // a label whose code was not placed has no symbol
};

struct CoffDebugInput {
  std::string base_name;            // output path without extension
  CoffCore core = CoffCore::kPic18;
  std::string version_text;         // `GetVersionText`, "3.230"
  uint16_t mplab_device_id = 0;     // `GetMplabDeviceId`
  uint16_t c_device_id = 0;         // `GetCDeviceId`
  uint8_t device_family = 3;        // `GetDeviceFamily`: 0 12-bit, 1 14-bit, 3 16-bit core
  uint32_t timestamp = 0;           // f_timdat (CoffTimeStamp)
  uint32_t rom_words = 0;           // `GetRomSize`
  // The program word at a word address; called for ascending addresses in one walk.
  std::function<CoffProgramWord(uint32_t word_address)> read_word;
  std::vector<CoffRomRun> rom_runs;
  std::vector<CoffFunctionRange> functions;        // in function-table order
  std::vector<LineAddressRecord> line_records;     // the whole stream, in order
  // `GetIdentifierForDebug`: false beyond the table.
  std::function<bool(uint16_t id, CoffIdentifier& record)> identifier_for_debug;
  std::function<std::string(uint16_t name_id)> name_text;              // `NameText`
  std::function<uint16_t(uint16_t name_id)> find_global_identifier;    // 0 when none
  // Every statement label of the compile; an 'L' marker of the line-address records names one
  // by its identifier, and the writer refuses a stream that names a label missing here.
  std::vector<CoffLabel> labels;
  // The #define table, one entry per macro: its name, a blank, its replacement text (name
  // first: the macro's name is the text before the first blank).
  std::vector<std::string> defines;
  std::vector<std::string> source_files;  // `GetSourceFileEntry` names, index 0 the main source
  std::string option_signature;           // `GetOptionSignature`, 5 bytes
  uint8_t pointer_bytes = 1;              // `PointerSizeSetting`
  // COFF object modules linked into the program, placed, in module order (merged into the
  // file); their code words are marked imported_data by read_word.
  std::vector<const coff::TCoff*> imported_modules;
};

// f_timdat: the seconds from 1970-01-01 00:00 to the local time of NOW, plus 5 hours.
uint32_t CoffTimeStamp(std::time_t now);

// `GetVersionText` digits as the optional header's vstamp ("3.230" gives 0x3230).
uint16_t CoffVersionStamp(const std::string& version_text);

// The file's bytes (`TCoffGenerator.Build` and the writing order of `WriteFile`).
std::vector<uint8_t> BuildCoffImage(const CoffDebugInput& input);

struct CoffWriteResult {
  // 114 "File can not be opened for write" (detail: the file name); 36 when the compile's
  // view lacks a label its line records name (detail: the internal-error tag).
  uint8_t status = 169;
  std::string detail;
  std::string file_name;
};

// `WriteCoffFile`: nothing when the base name is empty; else registers <base>.cof as
// "Debug/COFF" and writes it. A file that cannot be registered or written gives 114 with the
// file name as detail (the caller reports it); the compile must not pass for written then.
CoffWriteResult WriteCoffFile(const CoffDebugInput& input,
                              OutputFileList& outputs);

}  // namespace jx::formats
