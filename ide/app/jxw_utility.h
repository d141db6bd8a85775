// Small helpers shared by the IDE's windows.
#pragma once

class QWidget;

namespace jx::ide {

// Keeps the program's windows alive for SECONDS, then returns.
void WaitSeconds(double seconds);

// Checks the child button at INDEX of PARENT (counting its checkable buttons in order) and
// clears every other.
void CheckChildButton(QWidget* parent, int index);

}  // namespace jx::ide
