// Fuzz target: the COFF debug writer over an arbitrary compile: the bytes become identifier
// records, function ranges, program words and a stream of line-address records with markers,
// so that any order of markers (unbalanced blocks, stray include ends, dropped functions) and
// any identifier links (cycles, dangling types, members of nothing) are built without a fault.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "compiler/formats/coffdebug/jx_coff_debug_writer.h"

namespace {

// Hands out the input byte by byte and gives zeros once it is used up, so a short input still
// builds a complete compile and no read passes the end.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  uint8_t U8() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(U8() | U8() << 8); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace

// The pieces are drawn in a fixed order, and the line records come last because they take whatever
// is left. Moving a draw changes what the bytes of an existing corpus mean.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace jx::formats;
  Bytes in(data, size);
  // At most 47 records. Record k stands for identifier 17 + k throughout this function.
  std::vector<CoffIdentifier> ids(in.U8() % 48);
  for (CoffIdentifier& r : ids) {
    r.NameId = static_cast<uint16_t>(in.U8() % 24 == 0 ? 0xFFFF : in.U8() % 24);
    // Links are drawn from 17 to 64 whatever the table's size, so they can name the record itself,
    // form a cycle or point past the last record.
    r.Scope = in.U8() % 4 == 0 ? static_cast<uint16_t>(17 + in.U8() % 48) : 0;
    r.Parent = static_cast<uint16_t>(in.U8() % 4 == 0 ? 0 : 17 + in.U8() % 48);
    r.TypeId = in.U16();
    r.Entries = in.U8();
    r.Location = in.U16();
    r.Bits = in.U16();
    r.Kind = in.U8() % 12;
    r.Attributes = in.U8();
  }
  CoffDebugInput input;
  input.core = static_cast<CoffCore>(in.U8() % 3);
  input.device_family = in.U8() % 4;
  input.version_text = "3.230";
  input.c_device_id = in.U8() % 2 ? 508 : 452;
  input.rom_words = 256;
  input.base_name = "fuzz";
  std::vector<CoffProgramWord> words(input.rom_words);
  const uint8_t unused = CoffTraitsOf(input.core).unused_instr_id;
  for (CoffProgramWord& w : words) {
    const uint8_t b = in.U8();
    // Every third byte value marks an unused word, zero included, so words drawn after the input
    // has run out are unused. 107 is no multiple of 3, so an imported word keeps 107 as its id.
    w.instr_id = b % 3 == 0 ? unused : b;
    w.imported_data = b == 107;
    w.value = b;
  }
  // Addresses past the 256 words get a default word, since the ranges and records below are not
  // held to the program's size.
  input.read_word = [&words](uint32_t w) { return w < words.size() ? words[w] : CoffProgramWord{}; };
  for (int k = in.U8() % 6; k > 0; --k) input.rom_runs.push_back({in.U16(), std::vector<uint8_t>(in.U8() % 8, 1)});
  for (int k = in.U8() % 8; k > 0; --k) {
    CoffFunctionRange r;
    r.Identifier = static_cast<uint16_t>(17 + in.U8() % 48);
    r.Flags = static_cast<uint16_t>(in.U8() << 8);
    r.Owner = static_cast<uint16_t>(17 + in.U8() % 48);
    // Start reaches 599 and End up to 255 more, so a range can lie wholly beyond the program.
    r.Start = in.U16() % 600;
    r.End = r.Start + in.U8();
    input.functions.push_back(r);
  }
  static const char kKinds[] = " IEf{}VTLXP";
  while (!in.empty()) {
    LineAddressRecord r;
    // The 1 taken off leaves out the string's closing NUL, so just the 11 listed kinds are drawn.
    r.MarkerKind = static_cast<uint8_t>(kKinds[in.U8() % (sizeof kKinds - 1)]);
    r.MarkerValue = in.U8() % 2 ? static_cast<uint16_t>(17 + in.U8() % 48) : in.U16();
    r.Address = in.U8();
    r.FileIndex = in.U8() % 3;
    r.SourceLine = in.U8();
    r.IsCode = in.U8() % 2;
    r.CountsLine = in.U8() % 2;
    r.ListLine = in.U8();
    input.line_records.push_back(r);
  }
  input.identifier_for_debug = [&ids](uint16_t id, CoffIdentifier& r) {
    // The lower bound is tested first, because id - 17u would wrap for a smaller id.
    if (id < 17 || id - 17u >= ids.size()) return false;
    r = ids[id - 17];
    return true;
  };
  input.name_text = [](uint16_t name_id) { return name_id == 0xFFFF ? std::string("??65535") : "n" + std::to_string(name_id); };
  input.find_global_identifier = [&ids](uint16_t name_id) -> uint16_t {
    for (size_t k = 0; k < ids.size(); ++k)
      if (ids[k].NameId == name_id) return static_cast<uint16_t>(17 + k);
    return 0;
  };
  // Labels for some of the markers' values, placed or not.
  for (const LineAddressRecord& r : input.line_records)
    if (r.MarkerKind == 'L' && r.MarkerValue % 3 != 0)
      input.labels.push_back({r.MarkerValue, "lab", r.MarkerValue % 2 == 0 ? r.MarkerValue : CoffLabel::kNotPlaced});
  // Records draw file indexes 0 to 2, one value more than there are names here.
  input.source_files = {"main.c", "a.h"};
  input.defines = {"A 1", "LONGERNAME", "B "};
  input.option_signature = "\x01\x10\x09\x0a\x0f";
  const std::vector<uint8_t> file = BuildCoffImage(input);
  return file.size() < 36 ? 1 : 0;
}
