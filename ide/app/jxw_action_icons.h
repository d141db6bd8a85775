// The images of the IDE's commands, drawn by the program itself (no image files to install).
#pragma once

#include <QIcon>

namespace jx::ide {

// The image named IMAGE in the action table; an empty icon for nullptr.
QIcon ActionIcon(const char* image);

}  // namespace jx::ide
