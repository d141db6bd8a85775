/*
 * Moves one memory device record between the database and an inspector grid. Load keeps three
 * things for Save: the record as read, a working copy to build on, and a copy of the freshly
 * filled grid. Save compares the grid with that copy, stores only the fields that differ, and
 * writes the record if the database still holds what was read. Database errors end in a message
 * box and a false result.
 */
#include "devsmith/ds_memory_form.h"

#include "devsmith/ds_record_text.h"
#include "devicedb/jx_devdb_change.h"
#include "devicedb/jx_devfields.h"

namespace jx::devsmith {

bool MemoryDeviceForm::Load(const std::string& name) {
  // Reset first, so that after a failed Load Save returns at once and cannot write the record
  // loaded earlier.
  loaded_ok_ = false;
  TDeviceRecord rec;
  try {
    if (!ctx_.db.FindDevice(name, rec)) {
      ctx_.ui.Show("Memory device " + name + " is not in the database " + ctx_.db.GetDeviceFileName() + ".",
                   BoxIcon::kError);
      return false;
    }
  } catch (const DeviceDbError& e) {
    ctx_.ui.Show(e.what(), BoxIcon::kError);
    return false;
  }
  loaded_ = rec;
  working_ = rec;
  // Only the working copy is changed. loaded_ must stay exactly as read, because Save compares it
  // with the database; the cleared byte reaches the database with the next save, even if no field
  // was edited.
  working_.SetU8(devrec::kOsccal, 0);
  grid_.Clear();
  grid_.AddCategory("Identification");
  grid_.AddInteger("HW Device ID", working_.U16(devrec::kHwDeviceId), 0, 0xFFFF, true);
  grid_.AddInteger("HW Mask", working_.U16(devrec::kHwMask), 0, 0xFFFF, true);
  grid_.EndCategory();
  grid_.AddString("Data Sheet PDF", DataSheetText(working_), kDataSheetShownMax);
  grid_.AddCategory("Package");
  grid_.AddInteger("DIP Pins", working_.U8(devrec::kDipPins), 0, 99, false);
  grid_.AddString("Pinout", PinoutText(working_), 1);
  grid_.EndCategory();
  grid_.AddInteger("Memory", working_.ProgramWords(), 0, 0xFFFFFF, false);
  grid_.AddChoice("Algorithm", working_.U8(devrec::kProgramming), kProgrammingList);
  grid_.AddBoolean("Obsolete", working_.U8(devrec::kObsolete) != 0);
  // Taken after the last row is added, so both grids have the same rows and an index found in one
  // is valid in the other.
  initial_ = grid_;
  loaded_ok_ = true;
  return true;
}

bool MemoryDeviceForm::Save(std::string* new_name) {
  if (!loaded_ok_) return false;
  // Starting from the working copy preserves the bytes that the grid doesn't show and those of
  // fields left alone.
  TDeviceRecord out = working_;
  // Both value and text are compared, since a row may keep its content in either. Unedited fields
  // are skipped, so their stored form is not rewritten from the displayed one.
  auto changed = [&](const char* caption) {
    const int i = grid_.Find(caption);
    return i >= 0 && (grid_.Items()[i].value != initial_.Items()[i].value ||
                      grid_.Items()[i].text != initial_.Items()[i].text);
  };
  std::string error;
  if (changed("HW Device ID")) out.SetU16(devrec::kHwDeviceId, static_cast<uint16_t>(grid_.GetInteger("HW Device ID")));
  if (changed("HW Mask")) out.SetU16(devrec::kHwMask, static_cast<uint16_t>(grid_.GetInteger("HW Mask")));
  // A data sheet name that can't be stored ends the save here, before the database is touched.
  if (changed("Data Sheet PDF") && !StoreDataSheet(out, grid_.GetString("Data Sheet PDF"), &error)) {
    ctx_.ui.Show(error, BoxIcon::kError);
    return false;
  }
  if (changed("DIP Pins")) out.SetU8(devrec::kDipPins, static_cast<uint8_t>(grid_.GetInteger("DIP Pins")));
  if (changed("Pinout")) StorePinout(out, grid_.GetString("Pinout"));
  if (changed("Memory")) out.SetProgramWords(static_cast<uint32_t>(grid_.GetInteger("Memory")));
  if (changed("Algorithm")) out.SetU8(devrec::kProgramming, static_cast<uint8_t>(grid_.GetChoice("Algorithm")));
  if (changed("Obsolete")) out.SetU8(devrec::kObsolete, grid_.GetBoolean("Obsolete") ? 1 : 0);
  try {
    DeviceDbChange change(ctx_.db);
    TDeviceRecord current;
    // Guards against overwriting someone else's edit: a record that has vanished or differs in any
    // way from the one read is refused. The throw lands in the handler below, so this case is
    // reported like a database error, and Commit is not reached.
    if (!ctx_.db.FindDevice(loaded_.Name(), current) || !(current == loaded_))
      throw DeviceDbError(loaded_.Name() + " was changed in the database since it was opened; open it again.");
    ctx_.db.RewriteDeviceRecord(out);
    change.Commit();
  } catch (const DeviceDbError& e) {
    ctx_.ui.Show(std::string("Nothing was saved: ") + e.what(), BoxIcon::kError);
    return false;
  }
  // The record just written becomes the new reference, so another Save without a Load does not
  // mistake its own change for a foreign one.
  loaded_ = out;
  working_ = out;
  if (new_name) *new_name = out.Name();
  return true;
}

}  // namespace jx::devsmith
