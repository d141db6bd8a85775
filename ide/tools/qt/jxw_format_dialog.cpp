/*
 * Builds a window of tick boxes and hands the chosen formatting options to a callback. The
 * constructor names the boxes and takes their first state from a default FormatOptions. No
 * pointers to them are kept, so Options() finds each box again by object name when it is called.
 * FormatClicked() collects the options, runs the callback and closes the window.
 */
#include "ide/tools/qt/jxw_format_dialog.h"

#include <utility>

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace jx::jxw {

FormatDialog::FormatDialog(std::function<void(const FormatOptions&)> format, QWidget* parent)
    : QDialog(parent), format_(std::move(format)) {
  setObjectName("fsource");
  setWindowTitle("Format Source Code");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setModal(false);
  // Closing also schedules the deletion of the dialog, so an opener must create it with new and
  // keep no plain pointer past the close.
  setAttribute(Qt::WA_DeleteOnClose);
  const FormatOptions defaults;
  // The group's layout must be set before the first call: the box is added through
  // parent_box->layout(), which is null until then.
  auto check = [](QWidget* parent_box, const char* name, const char* caption, bool on) {
    auto* c = new QCheckBox(caption, parent_box);
    c->setObjectName(name);
    c->setChecked(on);
    parent_box->layout()->addWidget(c);
    return c;
  };
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  auto* options = new QGroupBox("Options", this);
  options->setObjectName("format_opt");
  options->setLayout(new QVBoxLayout);
  check(options, "format_kw", "Key Words in Upper Case", defaults.KeywordsUpper);
  check(options, "format_bl", "Add blank lines between blocks", defaults.BlankLines);
  check(options, "format_long", "Split long lines", defaults.SplitLong);
  QCheckBox* trail = check(options, "format_brace", "Trail brace at end of line", defaults.TrailBrace);
  row->addWidget(options);
  auto* spaces = new QGroupBox("Add Spaces", this);
  spaces->setObjectName("addspaces");
  spaces->setLayout(new QVBoxLayout);
  check(spaces, "Space_in", "In Parentheses", defaults.SpaceIn);
  check(spaces, "space_out", "Out of Parentheses", defaults.SpaceOut);
  check(spaces, "Space_com", "Coma", defaults.SpaceComma);
  check(spaces, "space_semi", "Semicolon", defaults.SpaceSemicolon);
  check(spaces, "space_oper", "Operators (+, -, *. /. =, <, >)", defaults.SpaceOperators);
  check(spaces, "space_and", "And/Or Sign", defaults.SpaceAndOr);
  QCheckBox* braces = check(spaces, "space_brace", "Braces", false);
  braces->setEnabled(false);
  row->addWidget(spaces);
  layout->addLayout(row);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* run = new QPushButton("Format", this);
  run->setObjectName("BitBtn1");
  buttons->addWidget(run);
  layout->addLayout(buttons);
  // "Braces" counts only while the brace trails its line (`format_braceClick`).
  connect(trail, &QCheckBox::toggled, braces, &QCheckBox::setEnabled);
  connect(run, &QPushButton::clicked, this, [this] { FormatClicked(); });
}

// Object names are matched exactly, case included ("Space_in" but "space_out"). An unknown name
// gives null, which Options() would dereference, so a name must change in both places.
QCheckBox* FormatDialog::Check(const char* name) const { return findChild<QCheckBox*>(name); }

FormatOptions FormatDialog::Options() const {
  FormatOptions o;
  o.KeywordsUpper = Check("format_kw")->isChecked();
  o.BlankLines = Check("format_bl")->isChecked();
  o.SplitLong = Check("format_long")->isChecked();
  o.TrailBrace = Check("format_brace")->isChecked();
  o.SpaceIn = Check("Space_in")->isChecked();
  o.SpaceOut = Check("space_out")->isChecked();
  o.SpaceComma = Check("Space_com")->isChecked();
  o.SpaceSemicolon = Check("space_semi")->isChecked();
  o.SpaceOperators = Check("space_oper")->isChecked();
  o.SpaceAndOr = Check("space_and")->isChecked();
  // A greyed box keeps its tick. Tick the trailing brace, tick Braces, then untick the first:
  // isChecked() is still true, but isEnabled() is false, so the option is passed as false.
  o.SpaceBraces = Check("space_brace")->isEnabled() && Check("space_brace")->isChecked();
  return o;
}

void FormatDialog::FormatClicked() {
  FormatOptions o = Options();
  // An empty callback is allowed; the window closes all the same.
  if (format_) format_(o);
  close();
}

}  // namespace jx::jxw
