// The device list window on a display: "List of all chips", the parts of the installed
// compilers in columns (device, family) and the hint "Double click on device to view .h file";
// a double-click opens the part's device header in the user's editor. A header that is missing
// or an editor that cannot be started is said under the list.
#pragma once

#include <QDialog>

#include "tavc/tavc_device_list.h"

class QLabel;
class QTimer;
class QTreeWidget;

namespace jx::tavc {

class DeviceListWindow final : public QDialog {
 public:
  explicit DeviceListWindow(DeviceList list, QWidget* parent = nullptr);

  // What a double-click on line INDEX does.
  void OpenLine(int index);

  // For tests: the list, the hint and the line under it (empty unless something failed).
  QTreeWidget* View() const { return view_; }
  QString Hint() const;
  QString Problem() const;

 private:
  DeviceList list_;
  EditorLauncher launcher_;
  QTreeWidget* view_;
  QLabel* hint_;
  QLabel* problem_;
  QTimer* reaper_;
};

// Shows the window until it is closed (or the program is asked to end). Returns 0.
int RunDeviceListWindow(DeviceList list, int& argc, char** argv);

}  // namespace jx::tavc
