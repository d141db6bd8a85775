// jx_die_at_rename PROGRAM [ARGUMENT...]: runs PROGRAM so that it is killed outright (SIGSYS) at
// its first rename, the step that puts a new file in place.
#include <unistd.h>

#include <cstdio>

#include "common/testsupport/jx_rename_filter.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: jx_die_at_rename PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  if (!jx::test::InstallRenameFilter()) {
    std::perror("jx_die_at_rename: the rename filter");
    return 2;
  }
  execvp(argv[1], argv + 1);
  std::perror("jx_die_at_rename");
  return 127;
}
