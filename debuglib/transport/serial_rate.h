// Line rates without a B-constant (250000 baud, the units' fastest rate) are set through the
// kernel's termios2 interface with an arbitrary rate.
#pragma once

namespace jx::dbg {

// Sets input and output rate of the terminal FD to RATE; false when the kernel refuses.
bool SetArbitraryRate(int fd, int rate);
// The output rate of the terminal FD as the kernel keeps it; -1 when it cannot be read.
int TerminalRate(int fd);

}  // namespace jx::dbg
