// The device-name list box: each name drawn in its group's colour with the digits of its part
// number in bold black; the selected entry on a pale cream background.
#pragma once

#include <QColor>
#include <QListWidget>

namespace jx::devsmith {

class DeviceListBox : public QListWidget {
  Q_OBJECT
 public:
  explicit DeviceListBox(QWidget* parent = nullptr);

  // The colour of a name group (0 "PIC12" ... 3 "PIC18", 4 others).
  static QColor GroupColour(int group);
  static QColor HighlightColour() { return QColor(255, 251, 240); }
};

}  // namespace jx::devsmith
