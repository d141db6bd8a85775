// The picture of the main window (spbu.bmp in the programmer's folder): a debugger unit joined by
// its cable to a target board, drawn by the build, with room in its middle for the window's
// "targets supported" text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jx::vilmo {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // rows top first, three bytes a pixel
};

// The picture at the size of the window's picture area.
Picture DrawUnitPicture(int width = 563, int height = 230);

// PICTURE as a 24-bit Windows bitmap file's bytes.
std::string EncodeBmp(const Picture& picture);

}  // namespace jx::vilmo
