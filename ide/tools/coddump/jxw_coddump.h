// The COD dump: a readable text listing of every directory page of a COD debug file (its
// directory information, memory map, code words, source-file names, short, long and local
// symbol tables, debug-message area and line table, with the matching lines of the list file
// and of the source files). The IDE's COD view and the coddump program both call it.
//
// A COD file is read whole into memory; every block number it names is checked against the
// file's size, and the directory chain is followed once per block, so a truncated or damaged
// file yields its readable part and a problem text, never an endless or out-of-range read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jx::jxw {

// Option bit of `DumpCodFile`: the block ranges and code-block numbers of each directory page.
inline constexpr int kCodDumpBlockRanges = 1;

struct CodDumpResult {
  bool written = false;  // the dump was made (also when PROBLEM names damage in the file)
  std::string problem;   // empty when the file read cleanly; else "<file>: <what is wrong>"
};

// Writes the dump of COD_FILE to OUT_FILE (replacing it through a temporary file). LIST_FILE
// is read alongside the line table when it can be opened; otherwise the list texts stay
// empty. An OUT_FILE that is one of the files the dump reads (the COD file, the list file, a
// source file), by any name, is refused and nothing is written. A file that cannot be read or is no COD file writes nothing; a damaged one writes what
// could be read, with "**** Error reading block n" where a block is missing.
CodDumpResult DumpCodFile(const std::string& cod_file, const std::string& out_file, const std::string& list_file,
                          int option);

// The same dump into TEXT instead of a file (WRITTEN: TEXT holds a dump).
CodDumpResult DumpCod(const std::string& cod_file, const std::string& list_file, int option, std::string& text);

// A damaged file can name its large tables from many directory pages; the dump stops after
// this many bytes of text.
inline constexpr size_t kLongestCodDump = 64 * 1024 * 1024;

// The dump text of the COD file's BYTES. COD_FILE names the file in messages and is the folder
// against which relative source names are looked up; LIST_TEXT is the list file's contents
// (empty when there is none). PROBLEM gets the first damage found (empty when none);
// SOURCES_READ (when given) the source files whose lines the dump shows.
std::string DumpCodText(std::string_view bytes, const std::string& cod_file, std::string_view list_text, int option,
                        std::string* problem, size_t longest = kLongestCodDump,
                        std::vector<std::string>* sources_read = nullptr);

// The text file of the IDE's COD view: COD_FILE + ".txt".
std::string CodDumpTextName(const std::string& cod_file);
// The list file of the IDE's COD view: the name with the text from its last '.' on replaced by
// ".lst" (a name without '.' in its last component gets ".lst" appended).
std::string CodDumpListName(const std::string& cod_file);

}  // namespace jx::jxw
