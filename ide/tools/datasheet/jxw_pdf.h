// The data-sheet finder's logic without a toolkit: the project's part preselected in the device
// list, the data-sheet folder from the settings, the other PDF files found there, and the file
// each View button opens.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ide/shell/jxw_ui_service.h"

namespace jx::jxw {

// Where the finder looks: the settings file (jxw.ini), the installation's base folder (for the
// default data-sheet folder) and the device database; OFFER_SX adds the SX parts to the list.
struct DataSheetPlaces {
  std::string ini_file;
  std::string base_dir;
  std::string devices_file;
  bool offer_sx = false;
};

// The dialog's results: View of the part's data sheet and View of an other PDF.
inline constexpr int kViewDeviceSheet = 1;
inline constexpr int kViewOtherPdf = 6;

class DataSheetFinder {
 public:
  explicit DataSheetFinder(DataSheetPlaces places);

  // `ShowDataSheet` steps 1-3 for PROJECT_FILE (<folder><name>.pjt; a missing file means the
  // default processor id): the device list with the project's part chosen, the folder and the
  // other PDFs.
  void Start(const std::string& project_file);
  // `FillOtherPdfList`: PATH gets its trailing '/', and the list the PDF files of the folder
  // whose names do not start with a digit, without ".pdf", sorted; NOTE says why it is empty.
  void FillOtherPdfList();
  // The folder is stored in the settings when it differs from the one read at the start.
  bool SaveFolder(std::string* error = nullptr);
  // The file a View button opens (after SaveFolder): the chosen part's data sheet or the chosen
  // other PDF. While it does not exist UI is asked "Not Found: <file>" (Retry tries again,
  // Cancel gives up: nothing).
  std::optional<std::string> DeviceSheetFile(ide::UiService& ui) const;
  std::optional<std::string> OtherPdfFile(ide::UiService& ui) const;

  std::vector<std::string> devices;
  int device = -1;
  std::string path;
  std::vector<std::string> others;
  int other = -1;
  std::string note;

  const std::string& StartFolder() const { return start_folder_; }

 private:
  std::optional<std::string> WaitForFile(ide::UiService& ui, const std::string& file) const;

  DataSheetPlaces places_;
  std::string start_folder_;
};

// `ShowDataSheet`: RUN_DIALOG shows the dialog for the finder and returns its result; the file
// of a View result is handed to OPEN (the desktop's handler for it).
void ShowDataSheet(ide::UiService& ui, const DataSheetPlaces& places, const std::string& project_file,
                   const std::function<int(DataSheetFinder&)>& run_dialog,
                   const std::function<bool(const std::string&)>& open);

}  // namespace jx::jxw
