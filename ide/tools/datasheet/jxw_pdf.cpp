/*
 * Finds the PDF data sheet to show for a project's device, or another PDF from the same folder.
 * ShowDataSheet controls the flow: Start loads the folder setting and the device list, the dialog
 * changes the finder's public fields, SaveFolder stores a changed folder, and one of the two file
 * methods yields the path to open. The indexes device and other point into devices and others,
 * with -1 for no choice, so a list and its index must be reset together.
 */
#include "ide/tools/datasheet/jxw_pdf.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "devicedb/jx_devdb.h"
#include "ide/shell/jxw_device_info.h"
#include "ide/shell/jxw_message_box.h"

namespace jx::jxw {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSection = "datasheets";
constexpr const char* kKey = "directory";

std::string Lower(std::string s) {
  // tolower is undefined for negative values, which a plain char may hold, hence the cast.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool HasPdfExtension(const std::string& name) {
  // More than 4 characters are required, so a file named just ".pdf" is refused and the name
  // without its extension is never empty.
  return name.size() > 4 && Lower(name.substr(name.size() - 4)) == ".pdf";
}

std::string WithSlash(std::string folder) {
  folder = ToSlash(folder);
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// FILE, or the file of its folder whose name differs from it only in letter case.
std::string FindCaseInsensitive(const std::string& file) {
  std::error_code ec;
  if (fs::exists(file, ec)) return file;
  const fs::path p(file);
  const std::string wanted = Lower(p.filename().string());
  // Lets a name in the wrong case be found on file systems that tell case apart. An unreadable
  // folder ends the loop, and the name comes back unchanged for the caller to test.
  for (fs::directory_iterator it(p.parent_path(), ec), end; !ec && it != end; it.increment(ec))
    if (Lower(it->path().filename().string()) == wanted) return it->path().string();
  return file;
}

}  // namespace

DataSheetFinder::DataSheetFinder(DataSheetPlaces places) : places_(std::move(places)) {}

void DataSheetFinder::Start(const std::string& project_file) {
  const uint16_t processor = ide::ProjectProcessorId(project_file);
  start_folder_ = ToSlash(IniFile(places_.ini_file).ReadString(kSection, kKey, WithSlash(places_.base_dir) + "Data Sheets/"));
  // start_folder_ keeps the value as read, so that SaveFolder can tell whether path has changed
  // since.
  path = start_folder_;
  devices.clear();
  device = -1;
  const uint8_t families = ide::kProjectFamilies | (places_.offer_sx ? ide::kSxFamily : 0);
  try {
    DeviceDb db(places_.devices_file);
    db.ForEachDevice(
        [&](const TDeviceRecord& rec) {
          // Runs before the push_back, so the current size is the index this record is about to
          // get. The first record with a matching id wins.
          if (device < 0 && rec.U16(devrec::kMplabId) == processor) device = static_cast<int>(devices.size());
          devices.push_back(rec.Name());
          return true;
        },
        families);
  } catch (const DeviceDbError&) {
    // The error may come halfway through the list; a partial list is dropped together with its
    // index. The other PDFs are still offered.
    devices.clear();
    device = -1;
  }
  FillOtherPdfList();
}

void DataSheetFinder::FillOtherPdfList() {
  // The results are all reset first, so the method can run again after path has changed.
  path = WithSlash(path);
  others.clear();
  other = -1;
  note.clear();
  std::error_code ec;
  if (!fs::is_directory(path, ec)) {
    note = "The folder " + path + " does not exist";
    return;
  }
  bool any_pdf = false;
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string name = it->path().filename().string();
    if (!HasPdfExtension(name)) continue;
    // Set before names with a leading digit are passed over: a folder holding just "123.pdf" gives
    // an empty list but no note about missing PDF files.
    any_pdf = true;
    if (std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    // OtherPdfFile puts ".pdf" back. For a file named "Guide.PDF" that spelling differs in case,
    // which FindCaseInsensitive makes up for.
    others.push_back(name.substr(0, name.size() - 4));
  }
  // Directory order is unspecified, so sorting gives a stable list and makes entry 0 a predictable
  // first choice.
  std::sort(others.begin(), others.end());
  if (!others.empty()) other = 0;
  if (!any_pdf) note = "The folder " + path + " holds no PDF files";
}

bool DataSheetFinder::SaveFolder(std::string* error) {
  if (path == start_folder_) return true;
  return IniFile(places_.ini_file).WriteString(kSection, kKey, path, error);
}

std::optional<std::string> DataSheetFinder::WaitForFile(ide::UiService& ui, const std::string& file) const {
  // Each retry searches the folder again, so a file copied there while the box is open is found.
  // An answer other than retry ends the wait with no file.
  for (;;) {
    const std::string found = FindCaseInsensitive(file);
    std::error_code ec;
    if (fs::is_regular_file(found, ec)) return found;
    if (ui.Ask({"Not Found: " + file, "Warning", BoxStyle::kRetryCancel, BoxIcon::kWarning}) != BoxAnswer::kRetry)
      return std::nullopt;
  }
}

std::optional<std::string> DataSheetFinder::DeviceSheetFile(ide::UiService& ui) const {
  const std::string folder = WithSlash(path);
  std::string sheet;
  if (device >= 0 && device < static_cast<int>(devices.size())) {
    try {
      DeviceDb db(places_.devices_file);
      TDeviceRecord rec;
      // Looked up by name in a newly opened database, since Start keeps just the names and not the
      // records.
      if (db.FindDevice(devices[static_cast<size_t>(device)], rec)) sheet = rec.Str(devrec::kDataSheet, devrec::kDataSheetMax);
    } catch (const DeviceDbError&) {
      sheet.clear();
    }
  }
  // The name comes from the database: it names a file of the folder, never a path.
  if (sheet.find('/') != std::string::npos || sheet.find('\\') != std::string::npos || sheet == ".." || sheet == ".") {
    ide::ShowError(ui, "The data-sheet name \"" + sheet + "\" is not a file name");
    return std::nullopt;
  }
  return WaitForFile(ui, folder + sheet + ".pdf");
}

std::optional<std::string> DataSheetFinder::OtherPdfFile(ide::UiService& ui) const {
  const std::string entry = other >= 0 && other < static_cast<int>(others.size()) ? others[static_cast<size_t>(other)] : "";
  return WaitForFile(ui, WithSlash(path) + entry + ".pdf");
}

void ShowDataSheet(ide::UiService& ui, const DataSheetPlaces& places, const std::string& project_file,
                   const std::function<int(DataSheetFinder&)>& run_dialog,
                   const std::function<bool(const std::string&)>& open) {
  DataSheetFinder finder(places);
  finder.Start(project_file);
  const int result = run_dialog(finder);
  if (result != kViewDeviceSheet && result != kViewOtherPdf) return;
  std::string error;
  // A failed save is reported but does not stop the data sheet from being opened.
  if (!finder.SaveFolder(&error))
    ide::ShowSaveError(ui, "Data Sheet", "The data-sheet folder", "the settings file " + places.ini_file, error);
  const auto file = result == kViewDeviceSheet ? finder.DeviceSheetFile(ui) : finder.OtherPdfFile(ui);
  if (file) open(*file);
}

}  // namespace jx::jxw
