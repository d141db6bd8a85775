/*
 * Holds the state of the device editor between a database record and its controls. Load copies the
 * record into loaded_ and fills the grid, ports, interrupts, fuse rows, RAM map and errata from
 * it; the setters check typed text before they change that state. Save has BuildRecord lay the
 * edits over a copy of loaded_, then adds the fuses and writes the result inside one database
 * change. Since loaded_ stays as read until a save succeeds, it serves both to find what was
 * edited and to notice that the stored record has changed meanwhile.
 */
#include "devsmith/ds_edit_device.h"

#include <cstdio>
#include <stdexcept>

#include "common/interrupts/jx_interrupts.h"
#include "common/paths/jx_paths.h"
#include "devsmith/ds_checked_child.h"
#include "devsmith/ds_dates.h"
#include "devsmith/ds_record_text.h"
#include "devicedb/jx_devdb_change.h"
#include "devicedb/jx_devdb_report.h"
#include "devicedb/jx_devfields.h"
#include "devicedb/jx_fuseslots.h"

namespace jx::devsmith {

namespace {

// The order is that of the button numbers. Entry 2 only keeps the place, as OpcodeCaption answers
// third_caption_ for that button.
constexpr const char* kOpcodeCaptions[EditDeviceForm::kOpcodeButtons] = {"12 Bit", "14 Bit", "PIC17", "PIC18",
                                                                         "SX",     "AVR",    "dsPIC"};

std::string Hex4(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X", v);
  return buf;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Loading

bool EditDeviceForm::Load(const std::string& name) {
  // Cleared first, so that after a failed load BuildRecord refuses to save the device that was
  // open before.
  loaded_ok_ = false;
  TDeviceRecord rec;
  try {
    if (!ctx_.db.FindDevice(name, rec)) {
      ctx_.ui.Show("Device " + name + " is not in the database " + ctx_.db.GetDeviceFileName() + ".",
                   BoxIcon::kError);
      return false;
    }
  } catch (const DeviceDbError& e) {
    ctx_.ui.Show(e.what(), BoxIcon::kError);
    return false;
  }
  loaded_ = rec;
  const uint8_t family = rec.Family();
  // Family codes up to 6 are also button numbers, except that AVR takes button 2, which the next
  // statement captions to match. A higher code checks no button.
  checked_opcode_ = family <= 6 ? (family == kFamilyAvr ? 2 : family) : -1;
  third_caption_ = family == kFamilyUvq ? "UVQ" : family == kFamilyAvr ? "AVR" : "PIC17";

  // Reads loaded_, so it must come after the assignment above.
  BuildGrid();
  obsolete_ = rec.U8(devrec::kObsolete) == 1;
  for (int p = 0; p < kPorts; ++p) ports_[p] = rec.PortMask(PortLetter(p));

  const char letter = interrupts::FamilyLetterOfCode(family);
  for (int k = 0; k < kInterruptItems; ++k) {
    interrupt_labels_[k] = interrupts::InterruptLabel(letter, k + 1);
    // Items count from 0 here but from 1 in the record, so item 0 is bit 1.
    interrupts_[k] = rec.Bit(devrec::kInterrupts, k + 1);
  }

  // All rows exist from the start, blank where the record has no slot, because Save reads the rows
  // by fixed numbers.
  fuses_.assign(kMaxFuseRows, FuseRow{});
  const std::vector<FuseSlotEdit> slots = LoadFuseSlots(rec, ctx_.db);
  for (size_t i = 0; i < slots.size() && i < fuses_.size(); ++i)
    fuses_[i] = FuseRow{slots[i].name, slots[i].mask, slots[i].value, static_cast<uint32_t>(slots[i].config_word)};

  // The record holds the map inverted: a stored FF is shown as 00. BuildRecord inverts it back.
  for (int a = 0; a < 512; ++a) ram_shown_[a] = static_cast<uint8_t>(~rec.bytes[devrec::kRamMap + a]);
  // A zero byte means that the bank is ticked.
  for (int b = 0; b < 16; ++b) banks_[b] = rec.bytes[devrec::kRamBanks + b] == 0;
  for (int k = 0; k < kErrata; ++k) errata_[k] = rec.Bit(devrec::kErrata, k);
  loaded_ok_ = true;
  return true;
}

// Ties B to the grid item added last, so it must be called right after the item is added. The
// value and text at this moment are kept, and StoreGrid later compares with them to tell an edited
// item from an untouched one.
void EditDeviceForm::Bind(Binding b) {
  const int index = static_cast<int>(grid_.Items().size()) - 1;
  const GridItem& item = grid_.Items()[index];
  b.initial = item.value;
  b.initial_text = item.text;
  bindings_.resize(grid_.Items().size());
  bindings_[index] = std::move(b);
}

// Adds the item that suits the kind of the record field found by caption. FIELD_CAPTION is for an
// item shown under another name, as "Emulator ID" is for the field "MPLAB ID". An unknown caption
// or a kind the grid cannot show is a programming error and throws.
void EditDeviceForm::AddField(const char* caption, const char* field_caption) {
  const DeviceField* f = FindDeviceField(field_caption ? field_caption : caption);
  if (!f) throw std::logic_error(std::string("no record field for the grid item ") + caption);
  switch (f->kind) {
    case FieldKind::kInt:
    case FieldKind::kTimes16:
    case FieldKind::kProgramSize:
      grid_.AddInteger(caption, GetFieldValue(loaded_, *f), f->min, f->max, f->hex);
      break;
    case FieldKind::kBool:
    case FieldKind::kBoolInverted:
      grid_.AddBoolean(caption, GetFieldValue(loaded_, *f) != 0);
      break;
    case FieldKind::kChoice:
      grid_.AddChoice(caption, loaded_.U8(f->offset), f->values);
      break;
    case FieldKind::kPinCode:
      grid_.AddChoice(caption, loaded_.U8(f->offset), PinCodeList());
      break;
    default:
      throw std::logic_error(std::string("the grid does not show the record field ") + f->caption);
  }
  Binding b;
  b.kind = Binding::kField;
  b.field = f;
  Bind(b);
}

// The family of the loaded record decides which rows appear. Checking another opcode button does
// not rebuild the grid, so StoreGrid has to deal with rows that no longer suit the family.
void EditDeviceForm::BuildGrid() {
  grid_.Clear();
  bindings_.clear();
  const uint8_t family = loaded_.Family();
  // A category heading is a grid item as well and gets an empty binding, which keeps both lists in
  // step.
  auto category = [&](const char* caption) {
    grid_.AddCategory(caption);
    Bind(Binding{});
  };
  category("Identification");
  AddField("C Device ID");
  if (family == kFamilySx)
    AddField("Emulator ID", "MPLAB ID");
  else
    AddField("MPLAB ID");
  AddField("HW Device ID");
  AddField("HW Mask");
  grid_.EndCategory();
  grid_.AddString("Data Sheet PDF", DataSheetText(loaded_), kDataSheetShownMax);
  // The data sheet, the pinout and the ICD style have bindings of their own, because StoreGrid
  // writes them in other ways than a plain record field.
  Bind(Binding{Binding::kDataSheet, nullptr, 0, {}});
  category("Package");
  AddField("DIP Pins");
  grid_.AddString("Pinout", PinoutText(loaded_), 1);
  Bind(Binding{Binding::kPinout, nullptr, 0, {}});
  category("Tools");
  AddField("Emulator");
  grid_.AddChoice("ICD", loaded_.U8(devrec::kIcdStyle), icd_choices_);
  Bind(Binding{Binding::kIcd, nullptr, 0, {}});
  for (const char* c : {"Needs -ICD chip", "ICD needs NOSTVREN", "Programming", "3V Programming", "Tested"})
    AddField(c);
  category("Memory");
  for (const char* c : {"Program (words)", "Data EE (bytes)", "Data EE type", "Stack", "SFR in 100-1FF",
                        "70-7F in all RAM banks", "C Scratch RAM"})
    AddField(c);
  if (family == kFamilyPic18) AddField("Last access loc");
  AddField("Flash access");
  AddField("Supports external mem");
  if (family != kFamilyPic18) AddField("ID Location");
  category("Timers");
  for (const char* c : {"Timer 1", "Timer 2", "Timer 3", "Timer 4", "Timer 5"}) AddField(c);
  category("UART");
  AddField("9 Bit");
  AddField("ESCI");
  // The pins of a UART are listed only when the record says the device has it.
  if (loaded_.U8(devrec::kUart1)) {
    AddField("Xmit #1");
    AddField("Rcv #1");
  }
  if (loaded_.U8(devrec::kUart2)) {
    AddField("Xmit #2");
    AddField("Rcv #2");
  }
  category("A/D Converter");
  for (const char* c : {"ADC Channels", "Go/Done Bit", "Clock Select", "Result Format", "Channel LSB",
                        "Pins Select", "ADC Regs", "ADC Bits", "Continuous Loop"})
    AddField(c);
  category("Synchronous Serial Port");
  for (const char* c : {"Has SPI", "Has Adv SPI", "I2C Slave", "I2C Master", "SSP Pins"}) AddField(c);
  category("CCP / PWM");
  for (const char* c : {"CCP units", "CCP Pins", "Number of ECCP", "PWM Shutdown", "Power PWM"}) AddField(c);
  category("Internal Clock");
  AddField("OSCCAL location");
  AddField("OSCCON format");
  category("Other Features");
  for (const char* c : {"TRIS", "Power On Reset", "Perif Interrupts", "WDT Control", "IOC/WPU", "Par Slave Port",
                        "Direct LCD", "Voltage Ref", "CAN Bus", "USB Bus", "RF Unit", "Voltage Detect",
                        "Comparator"})
    AddField(c);
  grid_.EndCategory();
  // Leaves bindings_ exactly as long as the item list, one entry for each item.
  bindings_.resize(grid_.Items().size());
}

// ---------------------------------------------------------------------------------------------
// Controls

void EditDeviceForm::CheckOpcode(int button) {
  // A number outside the buttons is ignored and the earlier choice stays.
  if (button >= 0 && button < kOpcodeButtons) checked_opcode_ = button;
}

std::string EditDeviceForm::OpcodeCaption(int button) const {
  if (button == 2) return third_caption_;
  return button >= 0 && button < kOpcodeButtons ? kOpcodeCaptions[button] : "";
}

std::string EditDeviceForm::FuseCellText(int row, int column) const {
  const FuseRow& f = fuses_.at(row);
  switch (column) {
    case 0: return f.name;
    case 1: return Hex4(f.mask);
    case 2: return Hex4(f.value);
    case 3: return std::to_string(f.word);
  }
  return "";
}

// Checks the text before storing it, so a refused entry leaves the row as it was and the reason
// goes to ERROR.
bool EditDeviceForm::SetFuseCellText(int row, int column, std::string_view text, std::string* error) {
  if (row < 0 || row >= FuseRowCount()) return Fail(error, "There is no fuse row " + std::to_string(row + 1) + ".");
  FuseRow& f = fuses_[row];
  const std::string slot = "Fuse slot " + std::to_string(row + 1);
  switch (column) {
    case 0: {
      if (static_cast<int>(text.size()) > kFuseNameMax)
        return Fail(error, slot + ": a #FUSES id has at most 15 characters.");
      for (unsigned char c : text)
        if (c <= ' ' || c >= 0x7F || c == ',')
          return Fail(error, slot + ": a #FUSES id has no blanks, commas or control characters.");
      f.name = ToUpperAscii(text);
      return true;
    }
    case 1:
    case 2: {
      uint32_t v = 0;
      // An empty mask or value counts as 0, while an empty configuration word is refused below.
      if (!text.empty() && !ParseHex(text, 4, v))
        return Fail(error, slot + ": \"" + std::string(text) + "\" is not a hexadecimal number of up to 4 digits.");
      (column == 1 ? f.mask : f.value) = static_cast<uint16_t>(v);
      return true;
    }
    case 3: {
      uint64_t v = 0;
      // At most ten digits are let through, so the sum below cannot overflow 64 bits.
      if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return Fail(error, slot + ": the configuration word \"" + std::string(text) + "\" is not a number.");
      for (char c : text) v = v * 10 + static_cast<uint64_t>(c - '0');
      const bool pic18 = Pic18Layout();
      // Save keeps the word as one byte for a PIC18 and otherwise as one bit that tells 2 from 1,
      // so a number outside these ranges would be lost.
      if (pic18 ? v > 255 : (v < 1 || v > 2))
        return Fail(error, slot + ": the configuration word must be " + (pic18 ? "0 to 255" : "1 or 2") + ".");
      f.word = static_cast<uint32_t>(v);
      return true;
    }
  }
  return Fail(error, "There is no fuse column " + std::to_string(column + 1) + ".");
}

std::string EditDeviceForm::RamCellText(int address) const {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X", ram_shown_.at(address));
  return buf;
}

bool EditDeviceForm::SetRamCellText(int address, std::string_view text, std::string* error) {
  uint32_t v = 0;
  if (address < 0 || address >= 512) return Fail(error, "There is no RAM address " + std::to_string(address) + ".");
  // The message drops the first of the four address digits, since addresses end at 1FF: 01A3 is
  // named 1A3.
  if (!ParseHex(text, 2, v))
    return Fail(error, "RAM " + Hex4(static_cast<uint32_t>(address)).substr(1) + ": \"" + std::string(text) +
                           "\" is not a hexadecimal number of up to 2 digits.");
  ram_shown_[address] = static_cast<uint8_t>(v);
  return true;
}

RamColour EditDeviceForm::RamCellColour(int address) const {
  const int item = grid_.Find("C Scratch RAM");
  if (item < 0) return RamColour::kPlain;
  // Taken from the grid and not from the record, so the colours follow an edit before it is saved.
  // With scratch at 20 hex, 20 and 21 are red and 22 to 24 yellow.
  const int64_t scratch = grid_.Items()[item].value;
  if (address == scratch || address == scratch + 1) return RamColour::kRed;
  if (address >= scratch + 2 && address <= scratch + 4) return RamColour::kYellow;
  return RamColour::kPlain;
}

// The letters leave out I, so port 8 is J and port 9 is K. PORT is not checked and must be 0 to 9.
char EditDeviceForm::PortLetter(int port) { return "ABCDEFGHJK"[port]; }

std::string EditDeviceForm::PortText(int port) const {
  std::string s;
  // Bit 7 comes first: a mask of 81 hex reads "10000001".
  for (int b = 7; b >= 0; --b) s.push_back((ports_.at(port) >> b & 1) ? '1' : '0');
  return s;
}

bool EditDeviceForm::SetPortText(int port, std::string_view text, std::string* error) {
  if (text.size() != 8 || text.find_first_not_of("01") != std::string_view::npos)
    return Fail(error, std::string("Port ") + PortLetter(port) + " takes eight digits 0 or 1 (bit 7 first).");
  uint8_t v = 0;
  // Each digit shifts the earlier ones up, so "00000101" gives 5.
  for (char c : text) v = static_cast<uint8_t>(v << 1 | (c == '1'));
  ports_.at(port) = v;
  return true;
}

bool EditDeviceForm::ErratumShown(int k) const {
  // Errata past the named ones appear only when the loaded record has them set, so that a set bit
  // can still be seen and cleared.
  return k < kNamedErrata || (loaded_ok_ && loaded_.Bit(devrec::kErrata, k));
}

std::string EditDeviceForm::LastChangedText() const {
  return loaded_ok_ ? FormatStamp(loaded_.F64(devrec::kLastChanged)) : "";
}

// ---------------------------------------------------------------------------------------------
// Saving

uint8_t EditDeviceForm::SavedFamily() const {
  // The buttons are modelled as a radio group, so with none checked the choice falls to button 0,
  // family 0.
  std::vector<GroupChild> children(kOpcodeButtons);
  if (checked_opcode_ >= 0) children[checked_opcode_].checked = true;
  const int index = CheckedChildIndex(children);
  const std::string caption = OpcodeCaption(index);
  // Every button but the third is its own family code. For the third the caption set by Load
  // decides.
  if (index != 2) return static_cast<uint8_t>(index);
  if (caption == "AVR") return kFamilyAvr;
  return kFamilyUvq;
}

// Writes only the items whose value or text differs from what Bind kept. A byte the grid cannot
// show faithfully therefore survives a save as long as nobody edits its item. On failure OUT may
// already hold some of the edits.
bool EditDeviceForm::StoreGrid(TDeviceRecord& out, std::string* error) const {
  // This is the family being saved, which BuildRecord has already put into OUT, and it may differ
  // from the one the grid was built for.
  const uint8_t family = out.Family();
  const auto& items = grid_.Items();
  for (size_t i = 0; i < items.size() && i < bindings_.size(); ++i) {
    const GridItem& item = items[i];
    const Binding& b = bindings_[i];
    switch (b.kind) {
      case Binding::kNone: break;
      case Binding::kDataSheet:
        if (item.text != b.initial_text && !StoreDataSheet(out, item.text, error)) return false;
        break;
      case Binding::kPinout:
        if (item.text != b.initial_text) StorePinout(out, item.text);
        break;
      case Binding::kIcd:
        if (item.value != b.initial) out.SetU8(devrec::kIcdStyle, static_cast<uint8_t>(item.value));
        break;
      case Binding::kField: {
        if (item.value == b.initial) break;
        const DeviceField& f = *b.field;
        // An edit to the last access location is dropped unless the device is saved as a PIC18,
        // and the next line drops an ID location edit if it is.
        if (f.offset == devrec::kLastAccessLoc && family != kFamilyPic18) break;
        if (f.offset == devrec::kIdLocation && family == kFamilyPic18) break;
        if (f.kind == FieldKind::kPinCode) {
          out.SetU8(f.offset, static_cast<uint8_t>(item.value));
          // The receive pin also sets the UART's presence flag. Choosing code 0 for it clears the
          // flag, and BuildGrid then leaves out both pins at the next load.
          if (f.offset == devrec::kRcv1) out.SetU8(devrec::kUart1, item.value != 0);
          if (f.offset == devrec::kRcv2) out.SetU8(devrec::kUart2, item.value != 0);
        } else if (!SetFieldValue(out, f, static_cast<uint32_t>(item.value), error)) {
          return false;
        }
        break;
      }
    }
  }
  return true;
}

bool EditDeviceForm::BuildRecord(TDeviceRecord& out, std::string* error) const {
  if (!loaded_ok_) return Fail(error, "No device is loaded.");
  // Starting from a copy carries over every byte that the form does not edit.
  out = loaded_;
  // Must come before StoreGrid and the RAM step, which both ask OUT for its family.
  out.SetU8(devrec::kFamily, SavedFamily());
  if (!StoreGrid(out, error)) return false;
  // Written only on a change, so a stored byte other than 0 or 1 is not rewritten by an unrelated
  // edit.
  if (obsolete_ != (loaded_.U8(devrec::kObsolete) == 1)) out.SetU8(devrec::kObsolete, obsolete_ ? 1 : 0);
  for (int p = 0; p < kPorts; ++p) out.SetU8(TDeviceRecord::PortMaskOffset(PortLetter(p)), ports_[p]);
  for (int k = 0; k < kErrata; ++k) out.SetBit(devrec::kErrata, k, errata_[k]);
  for (int k = 0; k < kInterruptItems; ++k) out.SetBit(devrec::kInterrupts, k + 1, interrupts_[k]);
  // A PIC18 stores its RAM as 16 bank bytes and the other families as the 512-byte map; the area
  // not used stays as loaded.
  if (out.Family() == kFamilyPic18) {
    for (int b = 0; b < 16; ++b)
      if (banks_[b] != (loaded_.bytes[devrec::kRamBanks + b] == 0))
        out.SetU8(devrec::kRamBanks + b, banks_[b] ? 0 : 0xFF);
  } else {
    for (int a = 0; a < 512; ++a) out.bytes[devrec::kRamMap + a] = static_cast<uint8_t>(~ram_shown_[a]);
  }
  return true;
}

// Everything that can be refused is checked before the database change is opened. Each failure is
// shown to the user and returns false with loaded_ untouched, so the form can be corrected and
// saved again.
bool EditDeviceForm::Save(std::string* new_name) {
  std::string error;
  TDeviceRecord out;
  // SavedFamily falls back to button 0 only in a list of its own, so the form's choice is set here
  // to agree with what is saved.
  if (checked_opcode_ < 0) checked_opcode_ = 0;
  if (!BuildRecord(out, &error)) {
    ctx_.ui.Show(error, BoxIcon::kError);
    return false;
  }
  // The fuse rows up to the last one in use.
  int rows = kMaxFuseRows;
  while (rows > 0 && fuses_[rows - 1].name.empty() && fuses_[rows - 1].mask == 0 && fuses_[rows - 1].value == 0) --rows;
  // Only blank rows at the end are left out. One between used rows stays as an empty slot, so that
  // slot numbers match row numbers: with rows 1 and 3 in use, three slots are passed.
  std::vector<FuseSlotEdit> slots;
  for (int r = 0; r < rows; ++r) {
    const FuseRow& f = fuses_[r];
    slots.push_back(FuseSlotEdit{f.name, f.mask, f.value, static_cast<int>(f.word)});
  }
  if (!CheckFuseSlots(out, slots, &error)) {
    ctx_.ui.Show("Cannot save " + out.Name() + ": " + error + ".", BoxIcon::kError);
    return false;
  }
  try {
    // Commit is reached only when every step below succeeds; any DeviceDbError leaves this block
    // before it.
    DeviceDbChange change(ctx_.db);
    // The stored record is read again and compared whole with the one loaded, so edits saved
    // elsewhere since then are not overwritten.
    TDeviceRecord current;
    if (!ctx_.db.FindDevice(loaded_.Name(), current) || !(current == loaded_))
      throw DeviceDbError(loaded_.Name() + " was changed in the database since it was opened; open it again.");
    StoreFuseSlots(out, slots, ctx_.db);
    // Every row's configuration word, as the table holds it.
    if (out.Family() == kFamilyPic18) {
      // Covers all rows, also those past the last slot passed on. Row 1 goes to byte 256 and row
      // 80 to byte 335.
      for (int n = 1; n <= 80; ++n) out.SetU8(255 + n, static_cast<uint8_t>(fuses_[n - 1].word));
      // Rows 81 to 130 exist only with a second block, where the words lie six bytes apart: row 81
      // at 1029, row 82 at 1035.
      if (out.HasSecondBlock())
        for (int n = 81; n <= 130; ++n) out.SetU8(543 + 6 * n, static_cast<uint8_t>(fuses_[n - 1].word));
    } else {
      // Bit n is set when row n belongs to word 2 and clear for word 1.
      for (int n = 1; n <= 50; ++n) out.SetBit(devrec::kConfigWord2Set, n, fuses_[n - 1].word == 2);
    }
    // Has to follow all other writes to OUT, because it stamps the record only when something
    // differs. Saving without an edit keeps the old date.
    if (!(out == loaded_)) out.SetF64(devrec::kLastChanged, ctx_.now());
    ctx_.db.RewriteDeviceRecord(out);
    change.Commit();
  } catch (const DeviceDbError& e) {
    ctx_.ui.Show(std::string("Nothing was saved: ") + e.what(), BoxIcon::kError);
    return false;
  }
  // The saved record becomes the new reference; without this the next Save would take its own
  // result for a change made elsewhere.
  loaded_ = out;
  if (new_name) *new_name = out.Name();
  return true;
}

}  // namespace jx::devsmith
