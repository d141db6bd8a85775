/*
 * Builds the page setup form and the small dialog that asks for a page number. The form moves its
 * values between widgets and options through PageSetupFields: the constructor shows the given
 * options, lays the stored settings over them, and accept parses the fields back and checks them
 * before options_ changes. Edits are found by object name and radio choices by button id, so names
 * and ids must agree between the building code, Fields and SetFields.
 */
#include "ide/print/jxp_page_setup.h"

#include <algorithm>
#include <utility>

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "common/ui_qt/jx_qt_windows.h"
#include "ide/print/jxp_print_dialog.h"
#include "ide/shell/jxw_message_box.h"

namespace jx::ide {

namespace {

// Q and S convert byte for character as Latin-1, so stored bytes come back unchanged, but a typed
// character outside Latin-1 does not survive S.
QString Q(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }
std::string S(const QString& s) {
  QByteArray b = s.toLatin1();
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}

}  // namespace

// The edit has no parent yet; the layout it is added to takes it over. The name is the key Edit
// later finds it by.
QLineEdit* PageSetupDialog::AddEdit(const char* name) {
  auto* e = new QLineEdit;
  e->setObjectName(name);
  return e;
}

// Searches the dialog's children at every depth and gives null for an unknown name. Callers use
// the result unchecked, so a renamed edit must be renamed in Fields and SetFields too.
QLineEdit* PageSetupDialog::Edit(const char* name) const { return findChild<QLineEdit*>(name); }

// Pairs each button with the name at the same position, so names needs at least as many items as
// buttons. The int becomes the button's id in the group, which checkedId and button() work with.
// The dialog owns the group; the layout gives the buttons to the box.
QButtonGroup* PageSetupDialog::AddRadios(QWidget* box, std::initializer_list<std::pair<const char*, int>> buttons,
                                         std::initializer_list<const char*> names) {
  auto* group = new QButtonGroup(this);
  auto* layout = new QHBoxLayout(box);
  auto name = names.begin();
  for (auto [caption, tag] : buttons) {
    auto* b = new QRadioButton(caption);
    b->setObjectName(*name++);
    group->addButton(b, tag);
    layout->addWidget(b);
  }
  return group;
}

// Builds the widgets first, then fills them, then restores the window's placement. The filling
// relies on the boxes already being in the dialog's grid.
PageSetupDialog::PageSetupDialog(PrintContext& context, const TextOptions& options, QWidget* parent)
    : QDialog(parent), context_(context), options_(options) {
  setWindowTitle("Page Setup");
  setObjectName("PageSetupForm");

  auto* margins = new QGroupBox("Page Margins");
  auto* ml = new QFormLayout(margins);
  ml->addRow("Left", AddEdit("LeftEdit"));
  ml->addRow("Right", AddEdit("RightEdit"));
  ml->addRow("Top", AddEdit("TopEdit"));
  ml->addRow("Bottom", AddEdit("BottomEdit"));

  auto* orientation = new QGroupBox("Page Orientation");
  auto* ol = new QVBoxLayout(orientation);
  auto* radios = new QWidget;
  // Id 1 means landscape here, in ShowOrientation, in Fields and in SetFields.
  orientation_ = AddRadios(radios, {{"&Portrait", 0}, {"Land&scape", 1}}, {"PortraitRadio", "LandscapeRadio"});
  page_picture_ = new QLabel;
  page_picture_->setAlignment(Qt::AlignCenter);
  page_picture_->setMinimumSize(60, 60);
  page_picture_->setFrameShape(QFrame::Box);
  ol->addWidget(radios);
  ol->addWidget(page_picture_);
  // idClicked reports clicks by the user, not setChecked, which is why SetFields redraws the
  // picture itself.
  connect(orientation_, &QButtonGroup::idClicked, this, [this] { ShowOrientation(); });

  // Makes the header or footer box and hands its alignment group and line check box back through
  // the two pointers. Object names grow from the prefix: "Header" gives HeaderEdit,
  // HeaderMarginEdit and HeaderLeftRadio.
  auto part = [this](const char* title, const char* prefix, QButtonGroup** align, QCheckBox** line) {
    auto* box = new QGroupBox(title);
    auto* grid = new QGridLayout(box);
    std::string p(prefix);
    grid->addWidget(AddEdit((p + "Edit").c_str()), 0, 0, 1, 3);
    grid->addWidget(new QLabel(p == "Header" ? "Header &Margin" : "Footer &Margin"), 1, 0);
    grid->addWidget(AddEdit((p + "MarginEdit").c_str()), 1, 1);
    auto* radios = new QWidget;
    // These strings must live until AddRadios returns, as it gets only pointers into them.
    std::string l = p + "LeftRadio", c = p + "CenterRadio", r = p + "RightRadio";
    *align = AddRadios(radios, {{"Left", 0}, {"Center", 2}, {"Right", 1}}, {l.c_str(), c.c_str(), r.c_str()});
    grid->addWidget(radios, 2, 0, 1, 3);
    *line = new QCheckBox("Draw Line");
    (*line)->setObjectName(QString::fromStdString(p + "LineCheck"));
    grid->addWidget(*line, 3, 0);
    grid->addWidget(new QLabel("%p = file path   %f = file name   %d = date   %t = time"), 4, 0, 1, 3);
    return box;
  };
  QGroupBox* header = part("Header Options", "Header", &header_align_, &header_line_);
  QGroupBox* footer = part("Footer Options", "Footer", &footer_align_, &footer_line_);

  auto* number = new QGroupBox("Page Number Options");
  auto* nl = new QVBoxLayout(number);
  auto* places = new QWidget;
  // The ids are cast straight to PageNumberPlace in Fields, so they must follow that enum's
  // values.
  page_place_ = AddRadios(places, {{"Bottom", 0}, {"Top", 1}, {"None", 2}},
                          {"PageNumBottomRadio", "PageNumTopRadio", "PageNumNoneRadio"});
  auto* aligns = new QWidget;
  // Ids follow the values of TextAlign, not the order on screen: the middle button, Center, is 2
  // and Right is 1.
  page_align_ = AddRadios(aligns, {{"Left", 0}, {"Center", 2}, {"Right", 1}},
                          {"PageNumLeftRadio", "PageNumCenterRadio", "PageNumRightRadio"});
  nl->addWidget(places);
  nl->addWidget(aligns);
  nl->addWidget(new QLabel("Page Number Text (%d = Page)"));
  nl->addWidget(AddEdit("PageNumEdit"));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  // Buttons with the action or reset role do not emit accepted or rejected, so the dialog stays
  // open after a click.
  printer_setup_ = buttons->addButton("Printer &Setup...", QDialogButtonBox::ActionRole);
  QPushButton* defaults = buttons->addButton("Set &Default", QDialogButtonBox::ResetRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Does nothing unless the context has both a printer and a print interface.
  connect(printer_setup_, &QPushButton::clicked, this, [this] {
    if (context_.printer && context_.print_ui) context_.print_ui->PrinterSetup(*context_.printer);
  });
  connect(defaults, &QPushButton::clicked, this, [this] { SetDefault(); });

  auto* grid = new QGridLayout(this);
  // Adding a box to the dialog's layout makes it a child of the dialog. Before that, Edit cannot
  // find the edits inside it.
  grid->addWidget(margins, 0, 0);
  grid->addWidget(orientation, 0, 1);
  grid->addWidget(header, 1, 0);
  grid->addWidget(footer, 1, 1);
  grid->addWidget(number, 2, 0, 1, 2);
  grid->addWidget(buttons, 3, 0, 1, 2);

  // The options go in first so that each field has a value, and are read back as the base for
  // LoadStoredFields.
  SetFields(FieldsFromOptions(options_));
  IniFile ini(context_.settings_file);
  PageSetupFields f = Fields();
  LoadStoredFields(ini, &f);
  SetFields(f);
  // The size comes from the layout's hint, since the dialog has not been shown yet.
  StoredPlacement now{x(), y(), sizeHint().width(), sizeHint().height()};
  StoredPlacement p = LoadStoredPlacement(ini, now);
  // Keeps a zero or negative size out of resize: a width of 0 becomes 1.
  resize(std::max(p.width, 1), std::max(p.height, 1));
  // Without a stored position the dialog is not moved, which leaves its place to the window
  // system.
  if (ini.SectionExists(std::string(kPageSetupKey) + "\\Position")) move(p.left, p.top);
  if (p.state == StoredPlacement::kMaximized) {
    // Restored maximised, the window manager keeps the button that restores it.
    jx::KeepTitleButtons(*this);
    setWindowState(Qt::WindowMaximized);
  }
  if (p.state == StoredPlacement::kMinimized) setWindowState(Qt::WindowMinimized);
}

// Draws a blank sheet, 44 by 56 upright or 56 by 44 on its side; both fit the label's minimum of
// 60 by 60. No checked button (id -1) counts as portrait.
void PageSetupDialog::ShowOrientation() {
  bool landscape = orientation_->checkedId() == 1;
  QPixmap picture(landscape ? 56 : 44, landscape ? 44 : 56);
  picture.fill(Qt::white);
  page_picture_->setPixmap(picture);
}

// Takes the edits as typed, without checking; whether a margin is a number is decided in accept.
PageSetupFields PageSetupDialog::Fields() const {
  PageSetupFields f;
  f.left = S(Edit("LeftEdit")->text());
  f.right = S(Edit("RightEdit")->text());
  f.top = S(Edit("TopEdit")->text());
  f.bottom = S(Edit("BottomEdit")->text());
  f.landscape = orientation_->checkedId() == 1;
  f.header = S(Edit("HeaderEdit")->text());
  f.header_margin = S(Edit("HeaderMarginEdit")->text());
  // checkedId is -1 when no button is checked; max turns that into 0, the first value, before the
  // cast. The other groups below do the same.
  f.header_align = static_cast<TextAlign>(std::max(0, header_align_->checkedId()));
  f.header_line = header_line_->isChecked();
  f.footer = S(Edit("FooterEdit")->text());
  f.footer_margin = S(Edit("FooterMarginEdit")->text());
  f.footer_align = static_cast<TextAlign>(std::max(0, footer_align_->checkedId()));
  f.footer_line = footer_line_->isChecked();
  f.page_number = static_cast<PageNumberPlace>(std::max(0, page_place_->checkedId()));
  f.page_num_align = static_cast<TextAlign>(std::max(0, page_align_->checkedId()));
  f.page_num_text = S(Edit("PageNumEdit")->text());
  return f;
}

// Each enum value must be an id given to AddRadios (0 to 2), because button() returns null for any
// other and is used unchecked.
void PageSetupDialog::SetFields(const PageSetupFields& f) {
  Edit("LeftEdit")->setText(Q(f.left));
  Edit("RightEdit")->setText(Q(f.right));
  Edit("TopEdit")->setText(Q(f.top));
  Edit("BottomEdit")->setText(Q(f.bottom));
  orientation_->button(f.landscape ? 1 : 0)->setChecked(true);
  Edit("HeaderEdit")->setText(Q(f.header));
  Edit("HeaderMarginEdit")->setText(Q(f.header_margin));
  header_align_->button(static_cast<int>(f.header_align))->setChecked(true);
  header_line_->setChecked(f.header_line);
  Edit("FooterEdit")->setText(Q(f.footer));
  Edit("FooterMarginEdit")->setText(Q(f.footer_margin));
  footer_align_->button(static_cast<int>(f.footer_align))->setChecked(true);
  footer_line_->setChecked(f.footer_line);
  page_place_->button(static_cast<int>(f.page_number))->setChecked(true);
  page_align_->button(static_cast<int>(f.page_num_align))->setChecked(true);
  Edit("PageNumEdit")->setText(Q(f.page_num_text));
  // Checking a radio button from code does not trigger the click signal, so the picture would
  // otherwise show the former orientation.
  ShowOrientation();
}

// Any answer but Yes leaves the form alone, and without a ui there is nobody to ask. Only the
// fields change; options_ waits for accept.
void PageSetupDialog::SetDefault() {
  if (!context_.ui) return;
  MessageRequest ask{"Are you sure you want to save these values as the Default Settings?", "Confirm",
                     BoxStyle::kYesNoCancel, BoxIcon::kWarning};
  if (context_.ui->Ask(ask) != BoxAnswer::kYes) return;
  PageSetupFields f = Fields();
  SetDefaultFields(&f);
  SetFields(f);
}

// Replaces the dialog's own accept, so it decides whether OK closes the form. Each early return
// leaves the dialog open with the user's input in place.
void PageSetupDialog::accept() {
  // Parsing goes into a copy, so a refused form cannot leave options_ half changed.
  TextOptions o = options_;
  std::string bad;
  if (!OptionsFromFields(Fields(), &o, &bad)) {
    if (context_.ui) ShowError(*context_.ui, "The " + bad + " field does not hold a number.");
    return;
  }
  // The margins frame the printed text as well: they must leave room for a line.
  if (context_.printer) {
    // The order here is left, top, right, bottom, unlike the form's left, right, top, bottom; a
    // swap would compile unnoticed.
    const BodyMargins margins{o.margin_left, o.margin_top, o.margin_right, o.margin_bottom};
    // The new orientation is passed along because the printer is not switched to it until all
    // checks have passed.
    if (std::optional<std::string> problem = MarginsProblem(context_, margins, o.landscape)) {
      if (context_.ui) ShowError(*context_.ui, *problem);
      return;
    }
  }
  // Reached only with numbers that parse and, if there is a printer, margins that passed.
  options_ = o;
  if (context_.printer)
    context_.printer->setPageOrientation(o.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  QDialog::accept();
}

// The dialog only collects the number; it does no paging itself.
GoPageDialog::GoPageDialog(int page_count, int current, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Go to Page Number");
  page_ = new QSpinBox;
  page_->setObjectName("PageNum");
  // A page count of 0 still gives the valid range 1 to 1.
  page_->setRange(1, std::max(1, page_count));
  // Must follow setRange, because a spin box clips values to its range and starts with 0 to 99:
  // page 150 set earlier would turn into 99.
  page_->setValue(current);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(page_);
  layout->addWidget(buttons);
}

}  // namespace jx::ide
