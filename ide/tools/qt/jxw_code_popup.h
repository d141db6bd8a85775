// The "Code" window both project wizards show: generated text in an aqua, bold, read-only memo.
#pragma once

#include <string>

class QWidget;

namespace jx::jxw {

// Shows TEXT (carriage returns dropped) in the modal "Code" window.
void ShowCodePopup(const std::string& text, QWidget* parent);

}  // namespace jx::jxw
