// Kept apart from every unit that includes <termios.h>: the kernel's termios2 definitions
// clash with the C library's.
#include "debuglib/transport/serial_rate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace jx::dbg {

bool SetArbitraryRate(int fd, int rate) {
  if (rate <= 0) return false;
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return false;
  tio.c_cflag &= ~CBAUD;
  tio.c_cflag |= BOTHER;
  tio.c_cflag &= ~(CBAUD << IBSHIFT);
  tio.c_cflag |= BOTHER << IBSHIFT;
  tio.c_ispeed = static_cast<speed_t>(rate);
  tio.c_ospeed = static_cast<speed_t>(rate);
  return ioctl(fd, TCSETS2, &tio) == 0;
}

int TerminalRate(int fd) {
  struct termios2 tio {};
  if (ioctl(fd, TCGETS2, &tio) != 0) return -1;
  return static_cast<int>(tio.c_ospeed);
}

}  // namespace jx::dbg
