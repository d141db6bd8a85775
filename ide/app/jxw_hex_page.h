// The hex viewer of a viewer page: the file's bytes as offset, hexadecimal and character
// columns, sixteen bytes a line.
#pragma once

#include <QPlainTextEdit>

#include "ide/editor/jxe_options.h"
#include "ide/editor/jxe_page_widget.h"

namespace jx::ide {

class HexPage final : public QPlainTextEdit, public PageWidget {
 public:
  explicit HexPage(QWidget* parent);

  QWidget* Widget() override { return this; }
  bool IsEditor() const override { return false; }
  std::string FileName() const override { return file_; }
  void SetFileName(const std::string& file) override { file_ = file; }
  bool Load(const std::string& file, std::string* error) override;
  bool Save(const std::string&, std::string* error) override;
  // The viewer holds nothing open: its bytes were read whole.
  void ReleaseFile() override {}
  bool Modified() const override { return false; }
  bool ReadOnly() const override { return true; }
  bool HasSelection() const override { return textCursor().hasSelection(); }
  std::string SelectedText() const override;
  void InsertAtCaret(const std::string&) override {}
  bool CanPaste() const override { return false; }
  int CaretLine() const override { return textCursor().blockNumber() + 1; }
  int CaretColumn() const override { return textCursor().positionInBlock() + 1; }
  void SelectLineRange(int, int, int) override {}
  void SetTopLine(int) override {}
  void FocusView() override { setFocus(); }

  // The viewer's look from the editor options: the editor font, the text and background of the
  // colour element "Font", the selection of the element "Selection".
  void ApplyViewerColors(const EditorOptions& options);

  // The dump of BYTES as the viewer shows it.
  static std::string Dump(const std::string& bytes);

 private:
  std::string file_;
};

}  // namespace jx::ide
