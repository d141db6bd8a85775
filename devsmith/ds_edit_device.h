// The Edit Device form without a toolkit: every field of one device record (families 0-6) in
// the inspector grid, the fuse table, the RAM map or the PIC18 bank row, the port masks, the
// errata and the interrupt list; Save writes the record back through one all-or-nothing change
// of the database.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devsmith/ds_context.h"
#include "devsmith/ds_grid.h"
#include "devicedb/jx_devrec.h"

namespace jx {
struct DeviceField;
}

namespace jx::devsmith {

// One row of the fuse table: the #fuses keyword, its mask and value, and its configuration word.
struct FuseRow {
  std::string name;
  uint16_t mask = 0;
  uint16_t value = 0;
  uint32_t word = 0;
};

enum class RamColour { kPlain, kRed, kYellow };

class EditDeviceForm {
 public:
  static constexpr int kOpcodeButtons = 7;   // button index = family code
  static constexpr int kPorts = 10;          // A-G, H, J, K
  static constexpr int kErrata = 32;
  static constexpr int kNamedErrata = 13;     // errata 13-31 are placeholders ("e13" .. "e31")
  static constexpr int kInterruptItems = 63;  // item k is interrupt position k + 1
  static constexpr int kMaxFuseRows = 130;
  static constexpr int kFuseNameMax = 15;    // longest name typed into the fuse table

  explicit EditDeviceForm(DevsmithContext& ctx) : ctx_(ctx), grid_(&ctx.ui) {}

  // The "ICD" choice list, built by the main window at start.
  void SetIcdChoiceText(std::string text) { icd_choices_ = std::move(text); }
  const std::string& IcdChoiceText() const { return icd_choices_; }

  // Reads NAME and fills every control. False (after a message) when it cannot be read.
  bool Load(const std::string& name);
  bool Loaded() const { return loaded_ok_; }
  const TDeviceRecord& LoadedRecord() const { return loaded_; }
  std::string DeviceName() const { return loaded_.Name(); }

  // The opcode group: seven buttons, the third captioned "PIC17", "UVQ" or "AVR"; the sixth
  // ("AVR") lies outside the visible part of the group.
  int CheckedOpcode() const { return checked_opcode_; }
  void CheckOpcode(int button);
  std::string OpcodeCaption(int button) const;
  // The PIC18 layout (bank row instead of the RAM map, 130 fuse rows) goes with the "PIC18"
  // button.
  bool Pic18Layout() const { return checked_opcode_ == 3; }

  InspectorGrid& Grid() { return grid_; }
  const InspectorGrid& Grid() const { return grid_; }

  // The fuse table: 50 rows, 130 in the PIC18 layout. Columns: 0 "#FUSES id", 1 "Mask",
  // 2 "Value", 3 "CW".
  int FuseRowCount() const { return Pic18Layout() ? kMaxFuseRows : 50; }
  const FuseRow& Fuse(int row) const { return fuses_.at(row); }
  std::string FuseCellText(int row, int column) const;
  bool SetFuseCellText(int row, int column, std::string_view text, std::string* error);

  // The RAM map (families other than PIC18): 512 cells, each the complement of the stored
  // byte, typed as two hexadecimal digits. The scratch area is coloured from the grid's
  // "C Scratch RAM": two cells red, the next three yellow.
  std::string RamCellText(int address) const;
  bool SetRamCellText(int address, std::string_view text, std::string* error);
  RamColour RamCellColour(int address) const;
  // The PIC18 bank row: bank b exists.
  bool Bank(int bank) const { return banks_.at(bank); }
  void SetBank(int bank, bool on) { banks_.at(bank) = on; }

  // Port masks as eight binary digits, bit 7 first.
  static char PortLetter(int port);
  std::string PortText(int port) const;
  bool SetPortText(int port, std::string_view text, std::string* error);

  bool Erratum(int k) const { return errata_.at(k); }
  // Whether erratum K is offered: the errata that have a meaning, and a placeholder bit only
  // when the loaded record has it set (so it can be cleared). Bits not offered are kept.
  bool ErratumShown(int k) const;
  void SetErratum(int k, bool on) { errata_.at(k) = on; }
  std::string InterruptText(int item) const { return interrupt_labels_.at(item); }
  bool InterruptChecked(int item) const { return interrupts_.at(item); }
  void SetInterruptChecked(int item, bool on) { interrupts_.at(item) = on; }
  bool Obsolete() const { return obsolete_; }
  void SetObsolete(bool on) { obsolete_ = on; }

  // "dd-MMM-yy hh:mm" of the last change, empty for a part never changed; the created label
  // stays empty.
  std::string LastChangedText() const;

  // Writes the record back. True when it was written (NEW_NAME gets its name); false (after a
  // message naming the reason) when a value cannot be stored or the database refused the
  // write: the database is then unchanged.
  bool Save(std::string* new_name);
  // The record as Save would write it (without the last-changed stamp and the fuse names,
  // which need the database). False with ERROR when a value cannot be stored.
  bool BuildRecord(TDeviceRecord& out, std::string* error) const;

 private:
  // How a grid item maps onto the record.
  struct Binding {
    enum Kind { kNone, kField, kIcd, kDataSheet, kPinout } kind = kNone;
    const DeviceField* field = nullptr;
    int64_t initial = 0;
    std::string initial_text;
  };

  void BuildGrid();
  void AddField(const char* caption, const char* field_caption = nullptr);
  void Bind(Binding b);
  bool StoreGrid(TDeviceRecord& out, std::string* error) const;
  uint8_t SavedFamily() const;

  DevsmithContext& ctx_;
  InspectorGrid grid_;
  std::vector<Binding> bindings_;  // one per grid item
  std::string icd_choices_ = "none";
  bool loaded_ok_ = false;
  TDeviceRecord loaded_;
  int checked_opcode_ = -1;
  std::string third_caption_ = "PIC17";
  std::vector<FuseRow> fuses_ = std::vector<FuseRow>(kMaxFuseRows);
  std::array<uint8_t, 512> ram_shown_{};
  std::array<bool, 16> banks_{};
  std::array<uint8_t, kPorts> ports_{};
  std::array<bool, kErrata> errata_{};
  std::array<std::string, kInterruptItems> interrupt_labels_{};
  std::array<bool, kInterruptItems> interrupts_{};
  bool obsolete_ = false;
};

}  // namespace jx::devsmith
