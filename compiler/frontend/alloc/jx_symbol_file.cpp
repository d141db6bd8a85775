/*
 * Turns the placed program into the text of the symbol file, and gives the debug-file writers
 * adjusted copies of identifier entries and their names. WriteSymbolFile drives the first job: it
 * registers the file, has BuildSymbolText compose the whole text in memory, writes it and then
 * runs the unused-variable warnings. BuildSymbolText reads Location fields, the interrupt area and
 * the scratch addresses as they stand, so allocation and alias resolution have to be finished
 * before it runs. Its one change to the identifier table is the SortSlot order. DebugName serves
 * both jobs, which keeps the names in the symbol file and the debug files the same.
 */
#include "compiler/frontend/alloc/jx_symbol_file.h"

#include <algorithm>

#include "common/paths/jx_paths.h"

namespace jx::fe {

namespace {

constexpr uint8_t kFileWrite = 114;
constexpr uint8_t kVariableNeverUsed = 134;
constexpr const char* kEol = "\r\n";

// DIGITS is a minimum width: Hex(5, 3) gives "005", but Hex(0x1234, 3) gives all of "1234". The
// loop tests after the first digit, so 0 still yields one.
std::string Hex(uint32_t v, size_t digits) {
  static const char* hex = "0123456789ABCDEF";
  std::string s;
  do {
    s.insert(s.begin(), hex[v & 15]);
    v >>= 4;
  } while (v);
  while (s.size() < digits) s.insert(s.begin(), '0');
  return s;
}

// Text already at or past WIDTH comes back whole, so a long name pushes the next column right
// instead of being cut.
std::string PadTo(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

std::string EntryName(const CompileContext& ctx, const IDENTIFIER_RECORD& r) {
  return ctx.names.NameText(static_cast<uint16_t>(r.NameId & 0x7FFF));
}

}  // namespace

// The word has to be a plain user entry id. Anything below kFirstUserId or above the table's count
// gives no prefix, so the caller can join the result without a test.
std::string GetScopePrefix(const CompileContext& ctx, const IdsTable& ids, uint16_t scope_word) {
  if (scope_word < 1 || scope_word > ids.Count() || scope_word < kFirstUserId) return "";
  return EntryName(ctx, ids.Rec(scope_word)) + ".";
}

bool IsFunctionPointerType(const IdsTable& ids, uint16_t type) {
  // The step limit ends a typedef chain that loops back on itself; such a chain counts as no
  // function pointer.
  for (int step = 0; step < 64; ++step) {
    type &= 0x7FFF;
    if (type < kFirstUserId || !ids.Valid(type)) return false;
    const IDENTIFIER_RECORD& t = ids.Rec(type);
    if (t.Kind == kKindProc) return true;
    if (t.Kind != kKindType) return false;
    type = t.TypeId;
  }
  return false;
}

uint16_t DebugBaseType(const IdsTable& ids, const IDENTIFIER_RECORD& record) {
  if (IsFunctionPointerType(ids, record.TypeId)) return ids.ProgramAddressType();
  return ids.GetBaseType(record.TypeId);
}

std::string DebugName(const CompileContext& ctx, const IdsTable& ids, uint16_t id) {
  if (!ids.Valid(id)) return "";
  const IDENTIFIER_RECORD& r = ids.Rec(id);
  if (const int32_t n = ids.NamelessParameterNumber(id); n >= 0)
    return ctx.names.NameText(ids.GetOwnerNameId(id)) + ".P" + std::to_string(n);
  // A statement label goes by its own name; its scope word (its function's) only keeps it
  // from other functions' labels.
  if (r.Kind == kKindLabel) return EntryName(ctx, r);
  // A variable declared in a function's body (its scope word is the function's id with the
  // block bits) is named by its function as a parameter is: locals of one name in two
  // functions are two symbols of their own.
  if (r.Kind == kKindVar && r.Scope != kMemberScope && (r.Scope & (kBlockScopeBit | kRetiredScopeBit))) {
    // The low 14 bits are the function's id and the two above them are flags: 0x8123 gives 0x0123.
    // If that id is no function, the raw scope word decides the prefix below.
    const uint16_t owner = static_cast<uint16_t>(r.Scope & 0x3FFF);
    if (ids.IsFunctionIdentifier(owner)) return GetScopePrefix(ctx, ids, owner) + EntryName(ctx, r);
  }
  return GetScopePrefix(ctx, ids, r.Scope) + EntryName(ctx, r);
}

bool GetIdentifierForDebug(const CompileContext& ctx, const IdsTable& ids, const DebugView& view,
                           uint16_t id, IDENTIFIER_RECORD& record) {
  if (id > ids.Count()) return false;
  // RECORD is a copy, so the Location and Parent values set below never reach the identifier
  // table.
  record = ids.Rec(id);
  if (id < kFirstUserId) return true;
  if (record.Kind == kKindProc) {
    // A function that has no code (never called, or the type entry of a function pointer)
    // has no location: its Location field holds a label number, which is no address.
    uint32_t address = 0;
    uint8_t page = 0;
    if (view.function_address && view.function_address(record.NameId, address, page)) {
      record.Location = static_cast<uint16_t>(address);
      record.Parent = page;
    } else {
      record.Location = 0xFFFF;
    }
  } else if (record.Kind == kKindLabel) {
    uint32_t address = 0;
    // Location is still the label number here and is the key of the lookup; the next line replaces
    // it with the address.
    const bool placed = view.label_address && view.label_address(record.Location, address);
    record.Location = placed ? static_cast<uint16_t>(address) : 0xFFFF;
  } else if (record.Kind == kKindVar && record.Has(at::kConst)) {
    record.Location = 0xFFFF;
    const uint16_t table = ctx.names.LookupName(true, "@const" + std::to_string(id));
    uint32_t address = 0;
    uint8_t page = 0;
    if (table != 0 && view.function_address && view.function_address(table, address, page)) {
      // The routine's address need not be that of its first data word, so the search steps forward
      // from it. With the routine at 0x200 and three words that are not data, Location becomes
      // 0x203. If none of the 60 words is data, the 0xFFFF set above stays.
      for (uint32_t k = 0; k < 60; ++k) {
        if (view.is_data_word && view.is_data_word(address + k)) {
          record.Location = static_cast<uint16_t>(address + k);
          break;
        }
      }
    }
  }
  return true;
}

std::string BuildSymbolText(const CompileContext& ctx, IdsTable& ids, const RamAllocator& alloc,
                            const DeviceModel& model, const SymbolFileView& view, bool map_form,
                            SymbolFileRules rules) {
  // Sort order: by address (bit address for 1-bit entries), the lower id first on a tie.
  struct Slot {
    uint16_t id;
    uint16_t key;
  };
  std::vector<Slot> order;
  for (uint16_t id = kFirstUserId; id <= ids.Count(); ++id) {
    const IDENTIFIER_RECORD& r = ids.Rec(id);
    uint16_t key;
    // 0xFFFF sorts these entries to the end. Divided by 8 it is 0x1FFF, above the default 4096
    // addresses, so the RAM loop does not reach them.
    if (r.Kind != kKindVar && r.Has(at::kRefi)) key = 0xFFFF;
    else if (IsOneBit(r)) key = r.Location;
    else key = static_cast<uint16_t>(uint32_t{r.Location} * 8);
    ids.Side(id).SortSlot = id;
    order.push_back({id, key});
  }
  // The comparison looks at the key alone; the tie rule holds because the entries were pushed in
  // rising id order and the sort is stable.
  std::stable_sort(order.begin(), order.end(),
                   [](const Slot& a, const Slot& b) { return a.key < b.key; });
  // After this, SortSlot of entry kFirstUserId + k holds the id that comes k-th in address order.
  // It says nothing about the entry it is stored in.
  for (size_t k = 0; k < order.size(); ++k)
    ids.Side(static_cast<uint16_t>(kFirstUserId + k)).SortSlot = order[k].id;

  std::string out;
  const std::vector<SymbolFileView::FunctionScratch> scratch = view.ScratchOfFunctions();
  const uint32_t scratch_start = model.GetScratchAddress();
  const uint32_t scratch_end = scratch_start + model.GetScratchSize();
  const uint32_t isr = alloc.InterruptAreaStart(), isr_size = alloc.InterruptAreaSize();
  const std::vector<uint32_t> entry_bytes = alloc.InterruptEntryBytes();
  bool any_na = false;
  size_t next = 0;
  for (uint32_t a = 0; a < rules.ram_addresses; ++a) {
    if (!map_form && a >= scratch_start && a < scratch_end) out += Hex(a, 3) + "     @SCRATCH" + kEol;
    const bool page_byte = std::find(entry_bytes.begin(), entry_bytes.end(), a) != entry_bytes.end();
    if (!map_form && ((isr_size > 0 && a >= isr && a < isr + isr_size) || page_byte))
      out += Hex(a, 3) + "     @INTERRUPT_AREA" + kEol;

    // The sorted entries whose byte address is a.
    while (next < order.size() && order[next].key / 8 < a) ++next;
    for (size_t k = next; k < order.size() && order[k].key / 8 == a; ++k) {
      const IDENTIFIER_RECORD& r = ids.Rec(order[k].id);
      if (r.Kind != kKindVar && r.Kind != kKindPara) continue;
      // These variables live in a user memory space, not in RAM, and are listed under their space
      // further down.
      if (r.Kind == kKindVar && r.Has(at::kTypeM)) continue;
      if (r.Kind == kKindPara && r.Has(at::kRefi)) continue;
      std::string address;
      // A variable without room has Location 0, so it turns up at address 0 and must show "na"
      // instead of that address.
      if (r.Has(at::kNoRoom)) {
        address = " na";
        any_na = true;
      } else {
        address = Hex(a, 3);
        // Bit address 43 prints as "005.3", and a 16-bit variable at 0x003 as "003-004". The map
        // form keeps the first byte address alone.
        if (!map_form && IsOneBit(r)) address += "." + std::to_string(r.Location % 8);
        else if (!map_form && r.Bits > 8) address += "-" + Hex(a + SizeBytes(r) - 1, 3);
      }
      // The scope word decides the prefix: a parameter carries its function's name in front
      // of its own; a local variable (block-scoped) and a global are listed by name alone. A
      // parameter without a name has the number of its place, as in the list file.
      const std::string name = DebugName(ctx, ids, order[k].id);
      if (map_form) out += PadTo(name, 60) + " DATA   00" + address + kEol;
      else out += PadTo(address, 8) + name + kEol;
    }
    if (!map_form) {
      for (const SymbolFileView::FunctionScratch& f : scratch) {
        if (std::find(f.addresses.begin(), f.addresses.end(), a) == f.addresses.end()) continue;
        // Address 0 stands for a scratch byte that did not fit. A function with several of them
        // gets a single line, since each address is looked up once per function.
        out += (a == 0 ? std::string(" na") : Hex(a, 3)) + "    " + " " +
               ctx.names.NameText(f.name_id) + ".@SCRATCH" + kEol;
      }
    }
  }
  if (any_na) out += std::string(kEol) + "*** na indicates variables that would not fit into memory" + kEol;

  out += view.FunctionAddresses(map_form);

  for (uint16_t id = kFirstUserId; id <= ids.Count(); ++id) {
    const IDENTIFIER_RECORD& r = ids.Rec(id);
    if (r.Kind != kKindLabel) continue;
    std::string address = Hex(view.LabelAddress(id), 4);
    if (map_form) out += PadTo(EntryName(ctx, r), 60) + " ADDR   " + address + kEol;
    else out += address + "  " + EntryName(ctx, r) + kEol;
  }

  for (uint16_t space = 1; space <= ids.TypemodCount(); ++space) {
    const TYPEMOD_RECORD& t = ids.Typemod(space);
    if (t.ReadFunction == 0 && t.WriteFunction == 0) continue;
    // The second bound keeps the index inside the fixed Ranges array whatever RangeCount says.
    for (uint8_t k = 0; k < t.RangeCount && k < kMaxTypemodRanges; ++k) {
      const TypemodRange& range = t.Ranges[k];
      // LAST is inclusive: start 0x100 with length 0x80 ends at 0x17F.
      const uint32_t last = range.Start + range.Length - 1;
      out += std::string(kEol) + "User Memory space: " + ctx.names.NameText(t.Name) +
             ", Range: " + Hex(range.Start, 4) + " to " + Hex(last, 4) + kEol;
      for (uint16_t id = kFirstUserId; id <= ids.Count(); ++id) {
        const IDENTIFIER_RECORD& r = ids.Rec(id);
        if (r.Kind != kKindVar || !r.Has(at::kTypeM) || ids.Side(id).SpaceIndex != space) continue;
        uint32_t address = r.Location;
        // Only the first address decides the range, so a variable that runs past LAST is still
        // listed here.
        if (address < range.Start || address > last) continue;
        // An entry of size 0 counts as one byte; otherwise its end would print one below its
        // start.
        uint32_t bytes = std::max<uint32_t>(1, SizeBytes(r));
        out += " " + Hex(address, 4) + "-" + Hex(address + bytes - 1, 4) + "  " +
               EntryName(ctx, r) + kEol;
      }
    }
  }

  out += std::string(kEol) + "Project Files:" + kEol;
  for (const SourceFileEntry& file : ctx.reader.files) out += "    " + file.name + kEol;

  out += view.CompilerSettings();
  out += view.TaskSchedule();
  return out;
}

bool WriteSymbolFile(CompileContext& ctx, IdsTable& ids, const RamAllocator& alloc,
                     const DeviceModel& model, const SymbolFileView& view, std::string file_name,
                     bool map_form, SymbolFileRules rules) {
  bool written = false;
  // RegisterOutputFile returns true on failure, so the text is built only in the other branch.
  if (ctx.outputs.RegisterOutputFile(file_name, "Symbols")) {
    SetInternalErrorTag(ctx, file_name);
    ReportError(ctx, kFileWrite, kAtErrorPosition);
  } else {
    std::string text = BuildSymbolText(ctx, ids, alloc, model, view, map_form, rules);
    if (!ctx.outputs.WriteOutput(file_name, text)) {
      SetInternalErrorTag(ctx, file_name);
      ReportError(ctx, kFileWrite, kAtErrorPosition);
    } else {
      written = true;
      // The text is moved away here, so this has to stay its last use, after WriteOutput.
      ctx.outputs.SymbolFileWritten(file_name, std::move(text));
    }
  }
  // Runs whether or not the file was written, so a failed write does not hide the warnings.
  ReportUnusedVariables(ctx, ids);
  return written;
}

void ReportUnusedVariables(CompileContext& ctx, const IdsTable& ids) {
  for (uint16_t id = kFirstUserId; id <= ids.Count(); ++id) {
    const IDENTIFIER_RECORD& r = ids.Rec(id);
    if (r.Kind != kKindVar || ids.Side(id).Referenced || r.Has(at::kAll) || r.Has(at::kAl))
      continue;
    if (r.NameId == kNameless) continue;
    std::string name = EntryName(ctx, r);
    // Names starting with '@' are skipped, as are entries whose name text is empty, which also
    // keeps name[0] valid.
    if (name.empty() || name[0] == '@') continue;
    // The name and the declaration's position are set before ReportError, which is passed neither
    // and is told only to use the explicit position.
    SetInternalErrorTag(ctx, name);
    SetErrorPosition(ctx, ids.Side(id).DeclPos);
    ReportError(ctx, kVariableNeverUsed, kAtExplicitPosition);
  }
}

}  // namespace jx::fe
