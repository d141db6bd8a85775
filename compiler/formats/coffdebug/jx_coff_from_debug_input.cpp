/*
 * Turns the snapshot of a compile into the input the COFF writer works from, and passes it on for
 * writing. Plain values are copied across, while program words, identifiers and names are reached
 * through callbacks. The identifier callbacks share one index, built once, that holds the unpacked
 * records, the names without scope prefix and the global identifiers by name id. That index must
 * exist before the function ranges are converted, because they name their functions by name id.
 * The program-word callback points into the snapshot, so the snapshot has to stay alive and
 * unmoved while the view is in use.
 */
#include "compiler/formats/coffdebug/jx_coff_from_debug_input.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "common/coff/jx_coff.h"

namespace jx::formats {

namespace {

uint16_t U16(const std::array<uint8_t, 19>& r, size_t at) {
  return static_cast<uint16_t>(r[at] | r[at + 1] << 8);
}

// The record is packed without padding: seven little-endian words at bytes 0 to 13, the kind at 14
// and the attributes at 15 to 18. The attribute bytes are widened before their shifts, so bit 31
// is not shifted into the sign of an int.
CoffIdentifier Unpack(const std::array<uint8_t, 19>& r) {
  CoffIdentifier id;
  id.NameId = U16(r, 0);
  id.Scope = U16(r, 2);
  id.Parent = U16(r, 4);
  id.TypeId = U16(r, 6);
  id.Entries = U16(r, 8);
  id.Location = U16(r, 10);
  id.Bits = U16(r, 12);
  id.Kind = r[14];
  id.Attributes = static_cast<uint32_t>(r[15]) | static_cast<uint32_t>(r[16]) << 8 |
                  static_cast<uint32_t>(r[17]) << 16 | static_cast<uint32_t>(r[18]) << 24;
  return id;
}

// Names and global identifiers by name id, built once per view.
struct NameIndex {
  std::vector<CoffIdentifier> ids;                    // ids[k] is identifier 17 + k
  std::unordered_map<uint16_t, std::string> names;    // name id -> name without scope prefix
  std::unordered_map<uint16_t, uint16_t> globals;     // name id -> newest global identifier
};

std::shared_ptr<NameIndex> IndexNames(const DebugFileInput& in) {
  auto index = std::make_shared<NameIndex>();
  for (const DebugIdentifier& d : in.identifiers) index->ids.push_back(Unpack(d.record));
  // The records are unpacked in a pass of their own because the owner check below compares against
  // the full count.
  for (size_t k = 0; k < index->ids.size(); ++k) {
    const CoffIdentifier& r = index->ids[k];
    const uint16_t id = static_cast<uint16_t>(kCoffFirstIdentifier + k);
    std::string name = in.identifiers[k].name;
    // The snapshot's names carry "function." in front of a function's own identifiers: its
    // parameters (scope word the function's id) and its locals (the id with the block bits).
    const uint16_t owner = static_cast<uint16_t>(r.Scope == 0xFFFF ? 0 : r.Scope & 0x3FFF);
    // Scope 0x4011 masks to 17, the first identifier, so "MAIN.I" becomes "I". A scope that masks
    // to a value below 17 or past the table leaves the name as it is, dots included.
    if (owner >= kCoffFirstIdentifier && static_cast<size_t>(owner - kCoffFirstIdentifier) < index->ids.size()) {
      const size_t dot = name.find('.');
      if (dot != std::string::npos) name.erase(0, dot + 1);
    }
    if (r.NameId == 0xFFFF) continue;  // nameless
    const uint16_t key = r.NameId & 0x7FFF;
    // The first identifier with a name id supplies its text, while the next line lets a later
    // global replace an earlier one.
    if (!index->names.count(key)) index->names[key] = name;
    if (r.Scope == 0) index->globals[key] = id;
  }
  return index;
}

}  // namespace

uint32_t CoffTimeStampOfLocal(const std::tm& local) {
  // timegm normalizes the structure it is given, so it works on a copy and the caller's time stays
  // untouched.
  std::tm copy = local;
  return static_cast<uint32_t>(static_cast<int64_t>(timegm(&copy)) + 5 * 3600);
}

CoffDebugInput CoffInputFromDebugFile(const DebugFileInput& in, const std::string& base_name,
                                      uint16_t mplab_device_id) {
  CoffDebugInput out;
  out.base_name = base_name;
  switch (in.core) {
    case DebugCore::k14Bit:
      out.core = CoffCore::kCore14;
      out.device_family = 1;
      break;
    case DebugCore::k12Bit:
      out.core = CoffCore::kCore12;
      out.device_family = 0;
      break;
    default:
      out.core = CoffCore::kPic18;
      out.device_family = 3;
      break;
  }
  out.version_text = in.version;
  out.mplab_device_id = mplab_device_id;
  out.c_device_id = in.c_device_id;
  out.timestamp = CoffTimeStampOfLocal(in.time);
  out.rom_words = in.rom_words;
  const uint8_t unused = CoffTraitsOf(out.core).unused_instr_id;
  const std::vector<int32_t>* program = &in.program;
  // The code words of the linked modules stand in the modules' own sections.
  auto imported = std::make_shared<std::vector<bool>>();
  const uint32_t units = CoffTraitsOf(out.core).file_units_per_word;
  for (const coff::TCoff* module : in.imported_modules) {
    if (module == nullptr) continue;
    out.imported_modules.push_back(module);
    for (const coff::tSectionInfo& section : module->Sections) {
      if (!(section.Header.s_flags & 0x120)) continue;
      const uint64_t first = section.Header.s_paddr / units;
      // An odd byte count rounds up to a whole word: 5 bytes cover 3 words. The cap at rom_words
      // keeps addresses beyond program memory from growing the bitmap.
      const uint64_t end = std::min<uint64_t>(first + (uint64_t{section.Header.s_size} + 1) / 2, in.rom_words);
      if (end > imported->size()) imported->resize(static_cast<size_t>(end), false);
      for (uint64_t w = first; w < end; ++w) (*imported)[static_cast<size_t>(w)] = true;
    }
  }
  out.read_word = [program, unused, imported](uint32_t w) {
    CoffProgramWord word;
    word.instr_id = unused;
    if (w < program->size() && (*program)[w] >= 0) {
      word.instr_id = 0;  // any instruction
      word.value = static_cast<uint16_t>((*program)[w]);
    }
    word.imported_data = w < imported->size() && (*imported)[w];
    return word;
  };
  for (const codegen::RomByteRun& run : in.rom_runs) out.rom_runs.push_back({run.Address, run.Data});

  const std::shared_ptr<NameIndex> index = IndexNames(in);
  out.identifier_for_debug = [index](uint16_t id, CoffIdentifier& record) {
    if (id < kCoffFirstIdentifier || static_cast<size_t>(id - kCoffFirstIdentifier) >= index->ids.size()) return false;
    record = index->ids[id - kCoffFirstIdentifier];
    return true;
  };
  out.name_text = [index](uint16_t name_id) {
    // Tested before the mask, since 0xFFFF would otherwise become 0x7FFF and could match a real
    // name.
    if (name_id == 0xFFFF) return std::string("??65535");
    auto it = index->names.find(name_id & 0x7FFF);
    return it == index->names.end() ? "??" + std::to_string(name_id) : it->second;
  };
  out.find_global_identifier = [index](uint16_t name_id) -> uint16_t {
    auto it = index->globals.find(name_id & 0x7FFF);
    // 0 can stand for not found because identifiers start at 17.
    return it == index->globals.end() ? 0 : it->second;
  };
  // Ranges name their function, and the function a copy belongs to, by name id.
  for (const DebugFunctionRange& r : in.function_ranges) {
    CoffFunctionRange range;
    range.Identifier = out.find_global_identifier(r.ident);
    range.Flags = static_cast<uint16_t>(r.info & 0xE000);
    // An info word of 0x4005 gives flags 0x4000 and the owner with name id 5; with neither of the
    // two top bits set the owner keeps its default.
    if (r.info & 0xC000) range.Owner = out.find_global_identifier(r.info & 0x0FFF);
    range.Start = r.start;
    range.End = r.end;
    out.functions.push_back(range);
  }
  for (const DebugLabel& label : in.labels)
    out.labels.push_back({label.id, label.name,
                          label.word_address == DebugLabel::kNotPlaced ? CoffLabel::kNotPlaced : label.word_address});
  out.line_records = in.line_records;
  out.defines = in.defines;
  for (const DebugSourceFile& file : in.sources) out.source_files.push_back(file.name);
  out.option_signature = in.option_signature;
  // A signature shorter than two bytes counts as 8-bit pointers, which gives one byte.
  const uint8_t pointer_bits = in.option_signature.size() > 1 ? static_cast<uint8_t>(in.option_signature[1]) : 8;
  out.pointer_bytes = pointer_bits >= 16 ? 2 : 1;
  return out;
}

DebugStatus WriteCoffDebugFile(const DebugFileInput& in, const std::string& base_name,
                               uint16_t mplab_device_id, OutputFileList& outputs) {
  const CoffWriteResult result =
      WriteCoffFile(CoffInputFromDebugFile(in, base_name, mplab_device_id), outputs);
  return {result.status, result.detail};
}

}  // namespace jx::formats
