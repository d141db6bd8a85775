// Writes the main window's picture: vilmo_picture FILE.bmp
#include <cstdio>
#include <string>

#include "common/paths/jx_paths.h"
#include "vilmo/picture/vl_unit_picture.h"

// The exit status tells a calling build step what happened: 2 for a wrong argument count, 1 for a
// failed write, 0 for success.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vilmo_picture FILE.bmp\n");
    return 2;
  }
  std::string error;
  if (!jx::WriteFileAtomic(argv[1], jx::vilmo::EncodeBmp(jx::vilmo::DrawUnitPicture()), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
