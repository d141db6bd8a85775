// The images of the IDE's commands: the desktop's icon theme where it has the picture (by the
// freedesktop names), else the suite's own drawings (no image files to install).
#pragma once

#include <QIcon>
#include <string>
#include <vector>

namespace jx::ide {

// The image named IMAGE in the action table; an empty icon for nullptr or an unknown name.
QIcon ActionIcon(const char* image);
// The suite's own drawing of IMAGE, whatever the theme has.
QIcon DrawnActionIcon(const char* image);
// Every image name with a picture.
std::vector<std::string> ActionIconImages();

}  // namespace jx::ide
