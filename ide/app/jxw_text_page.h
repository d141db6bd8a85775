// The plain text editor of an editor page: the file's bytes as text, its line ends kept.
#pragma once

#include <QPlainTextEdit>

#include "ide/app/jxw_page_widget.h"

namespace jx::ide {

class TextPage final : public QPlainTextEdit, public PageWidget {
 public:
  TextPage(EditorForm form, QWidget* parent);

  QWidget* Widget() override { return this; }
  bool IsEditor() const override { return true; }
  std::string FileName() const override { return file_; }
  void SetFileName(const std::string& file) override { file_ = file; }
  bool Load(const std::string& file, std::string* error) override;
  bool Save(const std::string& file, std::string* error) override;
  void ReleaseFile() override {}
  bool Modified() const override { return document()->isModified(); }
  bool ReadOnly() const override { return isReadOnly(); }
  bool HasSelection() const override { return textCursor().hasSelection(); }
  std::string SelectedText() const override;
  void InsertAtCaret(const std::string& text) override;
  bool CanPaste() const override { return !isReadOnly() && canPaste(); }
  int CaretLine() const override { return textCursor().blockNumber() + 1; }
  int CaretColumn() const override { return textCursor().positionInBlock() + 1; }
  void SelectLineRange(int line, int start, int end) override;
  void SetTopLine(int line) override;
  void FocusView() override { setFocus(); }

  EditorForm Form() const { return form_; }
  // The line end the file used ("\r\n", "\n" or "\r"); new files get "\n".
  const std::string& LineEnd() const { return line_end_; }

 private:
  EditorForm form_;
  std::string file_;
  std::string line_end_ = "\n";
};

}  // namespace jx::ide
