// The IDE's small dialogs: Comments, About and the support e-mail.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "ide/shell/jxw_about.h"

class QLabel;
class QCheckBox;
class QPlainTextEdit;

namespace jx::ide {

// Free text for the debugger's snapshot log. One dialog is shared; its text stays from one use
// to the next until "Clear" is pressed.
class CommentsDialog final : public QDialog {
 public:
  explicit CommentsDialog(QWidget* parent);
  QPlainTextEdit* Text() const { return text_; }

 private:
  QPlainTextEdit* text_;
};

// Shows the shared dialog (making it into FORM the first time) modally; its result.
int ShowCommentsDialog(CommentsDialog*& form, QWidget* parent);

class AboutDialog final : public QDialog {
 public:
  AboutDialog(const AboutContents& contents, QWidget* parent);
  QString Title() const;
  QStringList CompilerLines() const;

 private:
  QLabel* title_;
  QLabel* shadow_;
  QList<QLabel*> compiler_labels_;
};

// "Technical Support Information": hints and a button that starts the user's mail program.
class SupportDialog final : public QDialog {
 public:
  // OPEN_MAIL: opens a mailto: URL; MAIL_URL: the URL for the tracking choice.
  SupportDialog(std::function<std::string(bool tracking)> mail_url, std::function<bool(const std::string&)> open_mail,
                QWidget* parent);
  QCheckBox* Tracking() const { return tracking_; }
  // What "Start e-mail software" does.
  void StartMail();

 private:
  std::function<std::string(bool)> mail_url_;
  std::function<bool(const std::string&)> open_mail_;
  QCheckBox* tracking_;
};

}  // namespace jx::ide
