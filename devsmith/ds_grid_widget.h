// The inspector grid on screen: a two-column tree (caption, value) over an InspectorGrid, with
// categories as parent rows and an editor per item kind. A typed value the grid refuses is
// reported through the UI service and the item shows its old value again; one it clamps to the
// item's range shows the value taken at once, and the UI service says so.
#pragma once

#include <QTreeWidget>
#include <vector>

#include "devsmith/ds_grid.h"
#include "devsmith/ds_ui.h"

class QLineEdit;

namespace jx::devsmith {

class InspectorGridWidget : public QTreeWidget {
  Q_OBJECT
 public:
  InspectorGridWidget(InspectorGrid& grid, DevsmithUi& ui, QWidget* parent = nullptr);
  // An edit that has the focus while the window goes ends its editing then: its handler must
  // no longer reach this object.
  ~InspectorGridWidget() override;

  // Builds the rows from the grid's items (after the grid was filled); the caption column is
  // widened where a caption would not fit.
  void Rebuild();
  void SetColumnWidths(int caption, int value);
  // The width the caption column needs to show every caption whole.
  int CaptionWidth() const;
  // Ends an edit in progress: a typed value not yet taken is taken now (or refused).
  // False when it was refused.
  bool CommitEdits();
  // The editor of an item (a QLineEdit, QComboBox or QCheckBox), for tests.
  QWidget* Editor(const std::string& caption) const;

 signals:
  // A value of the grid changed.
  void ValueChanged(int item);

 private:
  bool Commit(int item, QLineEdit* edit);
  void FitCaptions();

  InspectorGrid& grid_;
  DevsmithUi& ui_;
  std::vector<QWidget*> editors_;  // one per grid item, null for categories
  bool committing_ = false;
};

}  // namespace jx::devsmith
