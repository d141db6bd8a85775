/*
 * Reports the registers of one peripheral group, chosen in a combo box, as read from the halted
 * target. SetDevice must come first: it fills the groups and condition keywords from the device
 * record. A refresh then has LoadGroup fetch the description lines of the chosen group, and
 * SelectionChanged runs them through ProcessRegisterDescription, which gets register values from a
 * callback that reads target memory. The finished text replaces the old report only if no read
 * failed.
 */
#include "ide/debugger/qt/jxw_dbg_peripherals_window.h"

#include <utility>

#include <QFontDatabase>
#include <QVBoxLayout>

#include "ide/debugger/qt/jxw_dbg_text.h"

namespace jx::ide {

PeripheralsWindow::PeripheralsWindow(DebugSession& session, UiService& ui, std::string compiler_dir, QWidget* parent)
    : DebugDockWindow(session, "Peripherals", parent), ui_(ui), compiler_dir_(std::move(compiler_dir)) {
  setObjectName("TDebugFormPeripherals");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  selection_ = new QComboBox(this);
  selection_->setObjectName("prselection");
  selection_->setMinimumWidth(145);
  selection_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  layout->addWidget(selection_, 0, Qt::AlignLeft);
  text_ = new QPlainTextEdit(this);
  text_->setObjectName("periphtext");
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  layout->addWidget(text_, 1);
  notice_ = new QLabel(this);
  notice_->setObjectName("periphnotice");
  notice_->setWordWrap(true);
  notice_->hide();
  layout->addWidget(notice_);
  connect(selection_, &QComboBox::currentIndexChanged, this, [this](int) {
    if (session_.IsHalted()) Refresh();
  });
  EnableControls(false);
}

void PeripheralsWindow::SetDevice(const std::vector<uint8_t>& record) {
  record_ = record;
  // Clearing and filling the box would emit currentIndexChanged and could start a refresh while
  // keys_ is still incomplete. keys_ runs parallel to the box's entries: entry i has key i.
  const QSignalBlocker block(selection_);
  selection_->clear();
  keys_.clear();
  for (const PeripheralGroup& g : PeripheralGroups(record_)) {
    keys_.push_back(g.key);
    selection_->addItem(DbgText(g.caption));
  }
  conditions_ = ConditionKeywords(record_);
  selection_->setCurrentIndex(keys_.empty() ? -1 : 0);
}

bool PeripheralsWindow::LoadGroup(int index) {
  lines_.clear();
  if (index < 0 || index >= static_cast<int>(keys_.size())) return false;
  const std::string& key = keys_[static_cast<size_t>(index)];
  // The ports are described from the device record itself; the other groups are looked up by key
  // in sfr.txt. compiler_dir_ is joined to the file name as it is, so it must end in a separator.
  if (key == "#PORTS") {
    lines_ = PortLines(record_);
    return true;
  }
  std::string why;
  if (!ReadRegisterSection(compiler_dir_ + "sfr.txt", key, lines_, &why)) {
    ui_.Ask({"Error reading " + compiler_dir_ + "sfr.txt: " + why, "Peripherals", BoxStyle::kOk, BoxIcon::kError});
    return false;
  }
  return true;
}

void PeripheralsWindow::Refresh() {
  if (!PutOffRefresh(this, session_)) SelectionChanged();
}

void PeripheralsWindow::SelectionChanged() {
  if (!LoadGroup(selection_->currentIndex())) return;
  // Only the registers the description names are read; a read that fails leaves the report.
  bool failed = false;
  const int highest = session_.RamHighest();
  // After the first failed read the target is not asked again for this report. An address above
  // RamHighest also gives no value but does not count as a failure, so the report is still shown.
  auto read = [&](unsigned address) -> std::optional<uint8_t> {
    if (failed || static_cast<int>(address) > highest) return std::nullopt;
    uint8_t* data = nullptr;
    if (!DebugSession::ReadTargetMemory(&session_, static_cast<uint16_t>(address), 1, &data)) {
      failed = true;
      return std::nullopt;
    }
    return *data;
  };
  std::vector<std::string> output, ignored;
  ProcessRegisterDescription(read, conditions_, lines_, output, &ignored);
  if (failed) {
    notice_->setText("The target's registers could not be read; the report shows the last values read.");
    notice_->show();
    return;
  }
  QString text;
  for (const std::string& line : output) text += DbgText(line) + "\n";
  text_->setPlainText(text);
  text_->moveCursor(QTextCursor::Start);
  if (ignored.empty()) {
    notice_->hide();
  } else {
    notice_->setText(QString("sfr.txt: %1 line(s) of this section have no known form and were left out, the first: %2")
                         .arg(ignored.size())
                         .arg(DbgText(ignored.front()).trimmed()));
    notice_->show();
  }
}

bool PeripheralsWindow::DebugStart() {
  SetDevice(session_.DeviceRecord());
  return DebugDockWindow::DebugStart();
}

bool PeripheralsWindow::LoadSettings(IniFile& ini) {
  const QString text = DbgText(ini.ReadString("debugperif", "selected", ""));
  const int index = selection_->findText(text);
  // Entries are matched by caption, so the box must be filled already. A stored caption that this
  // device lacks gives index -1 and leaves the selection alone; a real change emits the signal and
  // refreshes if the target is halted.
  if (!text.isEmpty() && text != selection_->currentText() && index >= 0) selection_->setCurrentIndex(index);
  return true;
}

bool PeripheralsWindow::SaveSettings(IniFile& ini) {
  return ini.WriteString("debugperif", "selected", DbgBytes(selection_->currentText()));
}

}  // namespace jx::ide
