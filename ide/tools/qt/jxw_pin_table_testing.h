// A check shared by the tests of the wizards' pin tables: every direction box stands in its own
// cell, and nothing covers a pin's name.
#pragma once

#include <QComboBox>
#include <QTableWidget>
#include <string>
#include <vector>

namespace jx::test {

// What is wrong with the boxes of column COLUMN of TABLE: a visible box that is no cell's, a
// cell's box outside its cell, a row without its box, something over row 1's first cell.
// Empty when nothing is.
inline std::vector<std::string> PinTableFaults(const QTableWidget& table, int column) {
  std::vector<std::string> faults;
  int in_cells = 0;
  for (QComboBox* box : table.findChildren<QComboBox*>()) {
    if (!box->isVisibleTo(&table)) continue;
    int row = -1;
    for (int r = 0; r < table.rowCount() && row < 0; ++r)
      if (table.cellWidget(r, column) == box) row = r;
    const std::string where = "a box \"" + box->currentText().toStdString() + "\" at " + std::to_string(box->x()) +
                              "," + std::to_string(box->y());
    if (row < 0) {
      faults.push_back(where + " is in no cell");
      continue;
    }
    ++in_cells;
    if (box->parentWidget() != table.viewport() || box->geometry() != table.visualRect(table.model()->index(row, column)))
      faults.push_back(where + " is outside its cell of row " + std::to_string(row + 1));
  }
  if (in_cells != table.rowCount())
    faults.push_back(std::to_string(table.rowCount()) + " rows have " + std::to_string(in_cells) + " boxes");
  if (table.rowCount() > 0) {
    const QPoint name = table.visualRect(table.model()->index(0, 0)).center();
    QWidget* over = table.viewport()->childAt(name);
    if (!over && table.childAt(table.viewport()->mapTo(&table, name)) != table.viewport())
      over = table.childAt(table.viewport()->mapTo(&table, name));
    if (over)
      faults.push_back("a " + std::string(over->metaObject()->className()) + " \"" + over->objectName().toStdString() +
                       "\" covers row 1's pin name");
  }
  return faults;
}

}  // namespace jx::test
