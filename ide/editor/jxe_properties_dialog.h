// The "Editor Properties" dialog: every option of the source editor on the pages General,
// Display and Color, with a sample editor showing the colour scheme.
#pragma once

#include <QDialog>

#include "ide/editor/jxe_keywords.h"
#include "ide/editor/jxe_options.h"
#include "ide/shell/jxw_ui_service.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QTabWidget;
class QFontComboBox;

namespace jx::ide {

class SourceEditor;

// The colours the colour lists offer after "Automatic", by name.
struct NamedColour {
  const char* name;
  uint32_t value;
};
const std::vector<NamedColour>& NamedColours();

class EditorPropertiesDialog final : public QDialog {
 public:
  EditorPropertiesDialog(Keywords& keywords, UiService& ui, QWidget* parent);

  // Shows OPTIONS in the controls.
  void LoadOptions(const EditorOptions& options);
  // The options the controls hold (a number field that is no number reports the error and
  // reads as 0, then is held to its range).
  EditorOptions Options();

  QTabWidget* Pages() const { return pages_; }
  SourceEditor* Sample() const { return sample_; }
  QComboBox* PresetList() const { return preset_; }
  QListWidget* ElementList() const { return elements_; }
  QComboBox* ForegroundList() const { return fg_; }
  QComboBox* BackgroundList() const { return bg_; }
  QComboBox* FontSize() const { return font_size_; }
  QLineEdit* TabSizeField() const { return tab_size_; }

 private:
  void ShowElement(int element);
  void ChooseColour(bool background, int index);
  void ApplySample();
  int ReadNumber(QLineEdit* field, const char* hint);

  Keywords& keywords_;
  UiService& ui_;
  ColourScheme scheme_;
  QTabWidget* pages_;
  QCheckBox *vscroll_, *hscroll_, *syntax_, *brackets_, *autoindent_, *wordstar_, *autobrace_;
  QLineEdit* tab_size_;
  QRadioButton *keep_tabs_, *insert_spaces_;
  QCheckBox *lmargin_, *rmargin_, *line_numbers_;
  QLineEdit *lmargin_width_, *rmargin_col_;
  QFontComboBox* font_;
  QComboBox* font_size_;
  QCheckBox *bold_, *italic_, *underline_;
  QLabel* font_sample_;
  QComboBox* preset_;
  QListWidget* elements_;
  QComboBox *fg_, *bg_;
  SourceEditor* sample_;
};

// The sample text of the Color page.
std::vector<std::string> SampleLines();

}  // namespace jx::ide
