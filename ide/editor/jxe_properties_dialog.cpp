/*
 * Builds the Editor Properties dialog and carries an EditorOptions value into its widgets and
 * back. LoadOptions fills the widgets and Options reads them again. The colours are kept in
 * scheme_, because the two colour lists can show only one element at a time: ShowElement copies
 * from scheme_ to the lists, ChooseColour writes a picked colour into it, and ApplySample passes
 * it to the read-only sample editor. The constructor creates all widgets and connections first and
 * then loads default options, so a caller with other options calls LoadOptions afterwards.
 */
#include "ide/editor/jxe_properties_dialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ide/editor/jxe_source_editor.h"
#include "ide/shell/jxw_message_box.h"

namespace jx::ide {

// Values are 0x00BBGGRR like those in ColourScheme, so Red is 0x0000FF and Blue 0xFF0000. The
// table is static, so the returned reference stays valid.
const std::vector<NamedColour>& NamedColours() {
  static const std::vector<NamedColour> kColours = {
      {"Black", 0x000000}, {"Maroon", 0x000080}, {"Green", 0x008000}, {"Olive", 0x008080},
      {"Navy", 0x800000},  {"Purple", 0x800080}, {"Teal", 0x808000},  {"Gray", 0x808080},
      {"Silver", 0xC0C0C0}, {"Red", 0x0000FF},   {"Lime", 0x00FF00},  {"Yellow", 0x00FFFF},
      {"Blue", 0xFF0000},  {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00}, {"White", 0xFFFFFF},
  };
  return kColours;
}

std::vector<std::string> SampleLines() {
  const char* lines[] = {"// Syntax Highlighting", "#include <stdio.h>", "int function(long param)", "{",
                         "   int i, j = 0;", "   /* Iterate */", "   for (i = 0; i < 5; i++)", "   {",
                         "       j += param;", "       j += 0x234;", "   }", "   return j;", "}"};
  std::vector<std::string> out;
  for (const char* l : lines) {
    std::string s = l;
    // With its newline each padded line takes 36 bytes, and ApplySample counts on that: the line
    // at index 2 starts at 72, its opening parenthesis is at 72 + 12 = 84 and its closing one at
    // 72 + 23 = 95. Another width or a changed function line needs new numbers there. A text
    // longer than 35 would be cut.
    s.resize(35, ' ');
    out.push_back(s);
  }
  out.push_back("");
  return out;
}

namespace {

QCheckBox* Check(const char* text, QWidget* parent, QLayout* layout) {
  auto* box = new QCheckBox(text, parent);
  layout->addWidget(box);
  return box;
}

// Each item carries its colour as item data. ShowColour searches by that data and ChooseColour
// reads it back, so the item texts and their order are free to change. "Automatic" stands for
// kNoColour.
void FillColourList(QComboBox* list) {
  list->addItem("Automatic", QVariant::fromValue<uint32_t>(kNoColour));
  for (const NamedColour& c : NamedColours()) {
    QPixmap swatch(12, 12);
    swatch.fill(ToQColor(c.value));
    list->addItem(QIcon(swatch), c.name, QVariant::fromValue<uint32_t>(c.value));
  }
}

// A colour that is not in the list gets an item of its own, so a value from the settings file is
// shown and not lost. For example 0x12AB is added as "Custom 0x0012ab". The item stays in the
// list, and the next search for the same value finds it.
void ShowColour(QComboBox* list, uint32_t value) {
  int index = list->findData(QVariant::fromValue<uint32_t>(value));
  if (index < 0) {
    list->addItem(QString("Custom 0x%1").arg(value, 6, 16, QChar('0')), QVariant::fromValue<uint32_t>(value));
    index = list->count() - 1;
  }
  list->setCurrentIndex(index);
}

}  // namespace

EditorPropertiesDialog::EditorPropertiesDialog(Keywords& keywords, UiService& ui, QWidget* parent)
    : QDialog(parent), keywords_(keywords), ui_(ui) {
  setWindowTitle("Editor Properties");
  auto* layout = new QVBoxLayout(this);
  pages_ = new QTabWidget(this);
  layout->addWidget(pages_);

  auto* general = new QWidget(pages_);
  auto* g = new QVBoxLayout(general);
  vscroll_ = Check("Vertical scroll bar", general, g);
  hscroll_ = Check("Horizontal scroll bar", general, g);
  syntax_ = Check("Syntax highlighting", general, g);
  brackets_ = Check("Auto highlight brackets", general, g);
  autoindent_ = Check("Auto indent", general, g);
  wordstar_ = Check("WordStar keys", general, g);
  autobrace_ = Check("Auto positioning the '}'", general, g);
  auto* tabs = new QGroupBox("Tabs", general);
  auto* t = new QFormLayout(tabs);
  tab_size_ = new QLineEdit(tabs);
  tab_size_->setToolTip("Tab size");
  t->addRow("Tab size", tab_size_);
  // Both radio buttons have the group box as parent, which is what makes Qt treat them as
  // exclusive.
  keep_tabs_ = new QRadioButton("&Keep tabs", tabs);
  insert_spaces_ = new QRadioButton("Insert &spaces", tabs);
  t->addRow(keep_tabs_);
  t->addRow(insert_spaces_);
  g->addWidget(tabs);
  g->addStretch();
  pages_->addTab(general, "General");

  auto* display = new QWidget(pages_);
  auto* d = new QFormLayout(display);
  lmargin_ = new QCheckBox("Visible left margin", display);
  lmargin_width_ = new QLineEdit(display);
  rmargin_ = new QCheckBox("Visible right margin", display);
  rmargin_col_ = new QLineEdit(display);
  line_numbers_ = new QCheckBox("Show Line Numbers", display);
  d->addRow(lmargin_);
  d->addRow("Left margin width", lmargin_width_);
  d->addRow(rmargin_);
  d->addRow("Right margin", rmargin_col_);
  d->addRow(line_numbers_);
  font_ = new QFontComboBox(display);
  font_->setFontFilters(QFontComboBox::MonospacedFonts);
  // Being editable lets the field show and return a font name that the monospaced filter leaves
  // out or that is not installed.
  font_->setEditable(true);
  font_size_ = new QComboBox(display);
  // The list offers 7 to 30, but another size can be typed or loaded.
  font_size_->setEditable(true);
  // Digits only: other keys are dropped.
  font_size_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), font_size_));
  for (int size = 7; size <= 30; ++size) font_size_->addItem(QString::number(size));
  d->addRow("Font", font_);
  d->addRow("Size", font_size_);
  bold_ = new QCheckBox("Bold", display);
  italic_ = new QCheckBox("Italic", display);
  underline_ = new QCheckBox("Underline", display);
  auto* styles = new QHBoxLayout;
  styles->addWidget(bold_);
  styles->addWidget(italic_);
  styles->addWidget(underline_);
  d->addRow(styles);
  font_sample_ = new QLabel("AaBbYyZz", display);
  font_sample_->setFrameShape(QFrame::Panel);
  font_sample_->setMinimumHeight(40);
  d->addRow(font_sample_);
  pages_->addTab(display, "Display");
  // Only the font fields of this temporary value matter, as it serves just to build the label's
  // font. An empty size, a 0, or a number too large for int, which toInt turns into 0, is shown as
  // 9.
  auto update_font = [this] {
    EditorOptions o;
    o.font_name = font_->currentText().toStdString();
    o.font_size = font_size_->currentText().isEmpty() ? 9 : font_size_->currentText().toInt();
    o.bold = bold_->isChecked();
    o.italic = italic_->isChecked();
    o.underline = underline_->isChecked();
    if (o.font_size < 1) o.font_size = 9;
    font_sample_->setFont(EditorFont(o));
  };
  connect(font_, &QFontComboBox::currentTextChanged, this, update_font);
  connect(font_size_, &QComboBox::currentTextChanged, this, update_font);
  for (QCheckBox* b : {bold_, italic_, underline_}) connect(b, &QCheckBox::toggled, this, update_font);
  connect(lmargin_, &QCheckBox::toggled, lmargin_width_, &QWidget::setEnabled);
  connect(rmargin_, &QCheckBox::toggled, rmargin_col_, &QWidget::setEnabled);

  auto* colour = new QWidget(pages_);
  auto* c = new QGridLayout(colour);
  preset_ = new QComboBox(colour);
  for (int i = 0; i < kPresetCount; ++i) preset_->addItem(Preset(i).name);
  elements_ = new QListWidget(colour);
  for (int e = 0; e < kElementCount; ++e) elements_->addItem(ElementName(e));
  fg_ = new QComboBox(colour);
  bg_ = new QComboBox(colour);
  FillColourList(fg_);
  FillColourList(bg_);
  c->addWidget(new QLabel("Color speed setting", colour), 0, 0);
  c->addWidget(preset_, 0, 1);
  c->addWidget(elements_, 1, 0, 3, 1);
  c->addWidget(new QLabel("Foreground", colour), 1, 1);
  c->addWidget(fg_, 2, 1);
  c->addWidget(new QLabel("Background", colour), 3, 1);
  c->addWidget(bg_, 4, 1);
  auto* sample_box = new QGroupBox("Sample", colour);
  auto* s = new QVBoxLayout(sample_box);
  // The sample starts from default options with a narrower left margin; ApplySample keeps the
  // margin at 20 on each later change.
  EditorOptions sample_options;
  sample_options.left_margin_width = 20;
  sample_ = new SourceEditor(EditorForm::kSource, sample_options, keywords_, sample_box);
  std::string text;
  for (const std::string& l : SampleLines()) text += l + "\n";
  // SampleLines ends with an empty string, so the text now ends in two newlines. Dropping one
  // leaves a single empty line after the closing brace.
  text.pop_back();
  sample_->SetBytes(text);
  sample_->SetEditorType(EditorType::kSyntaxColouring);
  sample_->setReadOnly(true);
  sample_->SetDebug(true);
  sample_->SetExecutionLine(5);
  sample_->SetBreakpointMark(7, true);
  sample_->setMinimumSize(360, 220);
  s->addWidget(sample_);
  c->addWidget(sample_box, 5, 0, 1, 2);
  pages_->addTab(colour, "Color");

  connect(elements_, &QListWidget::currentRowChanged, this, [this](int row) { ShowElement(row); });
  // The activated signal comes from a choice by the user, not from setCurrentIndex. ShowColour can
  // therefore change the lists without ChooseColour writing back into scheme_.
  connect(fg_, &QComboBox::activated, this, [this](int index) { ChooseColour(false, index); });
  connect(bg_, &QComboBox::activated, this, [this](int index) { ChooseColour(true, index); });
  connect(preset_, &QComboBox::activated, this, [this](int index) {
    scheme_ = Preset(index).scheme;
    ApplySample();
  });

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // This has to come last, since it touches widgets from all three pages and the sample editor.
  LoadOptions(EditorOptions());
}

void EditorPropertiesDialog::LoadOptions(const EditorOptions& o) {
  vscroll_->setChecked(o.vscroll);
  hscroll_->setChecked(o.hscroll);
  syntax_->setChecked(o.syntax_highlighting);
  brackets_->setChecked(o.auto_highlight_brackets);
  autoindent_->setChecked(o.auto_indent);
  wordstar_->setChecked(o.wordstar);
  autobrace_->setChecked(o.auto_place_brace);
  tab_size_->setText(QString::number(o.tab_size));
  // Both buttons are set because Qt ignores unchecking the checked button of an exclusive group.
  // When real_tabs is false, checking insert_spaces_ is what clears keep_tabs_.
  keep_tabs_->setChecked(o.real_tabs);
  insert_spaces_->setChecked(!o.real_tabs);
  lmargin_->setChecked(o.left_margin_visible);
  rmargin_->setChecked(o.right_margin_visible);
  lmargin_width_->setText(QString::number(o.left_margin_width));
  rmargin_col_->setText(QString::number(o.right_margin));
  // The toggled signal is sent only when a box changes state. A box that is already unchecked and
  // stays so would leave its field enabled, so the state is set here directly.
  lmargin_width_->setEnabled(o.left_margin_visible);
  rmargin_col_->setEnabled(o.right_margin_visible);
  line_numbers_->setChecked(o.line_numbers);
  // Changes made by this and the next four calls run update_font through their signals, so the
  // font sample needs no call of its own.
  font_->setCurrentText(QString::fromStdString(o.font_name));
  font_size_->setCurrentText(QString::number(o.font_size));
  bold_->setChecked(o.bold);
  italic_->setChecked(o.italic);
  underline_->setChecked(o.underline);
  // This does not send activated, so the preset's colours do not replace the loaded ones.
  preset_->setCurrentIndex(o.colour_preset);
  // scheme_ must be set before the row is selected, because a change of row calls ShowElement,
  // which reads it.
  scheme_ = o.colours;
  elements_->setCurrentRow(0);
  // Called directly as well, because selecting row 0 sends no signal when it is already current.
  ShowElement(0);
  ApplySample();
}

// Text that is no number, or one too large for int, shows an error box and counts as 0. The
// callers then apply their own limits, so a bad tab size ends as 1 and a bad margin as 0.
int EditorPropertiesDialog::ReadNumber(QLineEdit* field, const char* hint) {
  bool ok = false;
  int value = field->text().trimmed().toInt(&ok);
  if (!ok) {
    ShowError(ui_, std::string("Error converting the value to integer in ") + hint);
    return 0;
  }
  return value;
}

// Not a plain getter: it can show an error box for each of the three number fields, so calling it
// twice can show the same errors twice.
EditorOptions EditorPropertiesDialog::Options() {
  EditorOptions o;
  o.vscroll = vscroll_->isChecked();
  o.hscroll = hscroll_->isChecked();
  o.syntax_highlighting = syntax_->isChecked();
  o.auto_highlight_brackets = brackets_->isChecked();
  o.auto_indent = autoindent_->isChecked();
  o.wordstar = wordstar_->isChecked();
  o.auto_place_brace = autobrace_->isChecked();
  // The limits are those of LoadEditorOptions, so an accepted tab size is unchanged by saving and
  // loading.
  o.tab_size = std::clamp(ReadNumber(tab_size_, "Tab size"), 1, 16);
  o.real_tabs = keep_tabs_->isChecked();
  o.left_margin_visible = lmargin_->isChecked();
  o.right_margin_visible = rmargin_->isChecked();
  // The margin fields are read even while disabled, so a hidden margin keeps its number.
  o.left_margin_width = std::max(0, ReadNumber(lmargin_width_, ""));
  o.right_margin = std::max(0, ReadNumber(rmargin_col_, ""));
  o.line_numbers = line_numbers_->isChecked();
  o.font_name = font_->currentText().toStdString();
  // An empty field means the default 9, while a typed 0 is raised to 1.
  o.font_size = font_size_->currentText().isEmpty() ? 9 : std::max(1, font_size_->currentText().toInt());
  o.bold = bold_->isChecked();
  o.italic = italic_->isChecked();
  o.underline = underline_->isChecked();
  // The preset index and the colours are returned separately: a colour picked by hand changes
  // scheme_ but leaves the index as it was.
  o.colour_preset = preset_->currentIndex();
  o.colours = scheme_;
  return o;
}

void EditorPropertiesDialog::ShowElement(int element) {
  // The list reports row -1 when no row is current, and that would index outside the colour array.
  if (element < 0) return;
  ShowColour(fg_, scheme_.Fg(element));
  ShowColour(bg_, scheme_.Bg(element));
}

void EditorPropertiesDialog::ChooseColour(bool background, int index) {
  int element = elements_->currentRow();
  if (element < 0) return;
  QComboBox* list = background ? bg_ : fg_;
  // The slot is the element's pair plus one for the background: the background of Comments,
  // element 2, is slot 2 * 2 + 1 = 5.
  scheme_.colours[static_cast<size_t>(element * 2 + (background ? 1 : 0))] = list->itemData(index).value<uint32_t>();
  ApplySample();
}

void EditorPropertiesDialog::ApplySample() {
  // Starting from the sample's own options changes only its colours and margins; the font chosen
  // on the Display page is shown by the label there.
  EditorOptions o = sample_->Options();
  o.colours = scheme_;
  o.left_margin_width = 20;
  o.right_margin_visible = true;
  o.right_margin = 80;
  sample_->ApplyEditorOptions(o);
  // Read-only mode, the highlight, the selection and the scroll position are set after the
  // options, so they hold whatever applying the options changed.
  sample_->setReadOnly(true);
  // The parentheses of line 3 stay highlighted, and line 9 shows as selected.
  sample_->SendScintilla(QsciScintillaBase::SCI_BRACEHIGHLIGHT, static_cast<unsigned long>(2 * 36 + 12), 2L * 36 + 23);
  sample_->SelectLineRange(9, 1, -1);
  // Selecting text can scroll the view, so it is moved back to the left edge and the first line at
  // the very end.
  sample_->SendScintilla(QsciScintillaBase::SCI_SETXOFFSET, 0UL);
  sample_->setFirstVisibleLine(0);
}

}  // namespace jx::ide
