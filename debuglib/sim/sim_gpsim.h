// Runs a target program in gpsim, driven through gpsim's command interface as a child process:
// the simulated unit uses it to run, stop and step the program and to read and write its
// registers, so that a debugging session sees the real state of the program.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "debuglib/sim/sim_user_stream.h"

namespace jx::dbg::sim {

class GpsimSession {
 public:
  GpsimSession() = default;
  ~GpsimSession();
  GpsimSession(const GpsimSession&) = delete;
  GpsimSession& operator=(const GpsimSession&) = delete;

  // True when gpsim can be started.
  static bool Available();

  // Starts gpsim for PROCESSOR ("p16f877a") with the program in HEX_FILE; false with ERROR.
  // A running session is stopped first.
  bool Start(const std::string& processor, const std::string& hex_file, std::string& error);
  void Stop();
  bool Running() const { return pid_ > 0; }

  struct RunResult {
    bool hit_breakpoint = false;  // false: the cycle budget ran out first
    uint64_t start_cycle = 0;     // the cycle counter when the run began
    uint64_t cycles = 0;          // instruction cycles the run took
    uint32_t pc = 0;
  };
  // A port pin followed while the program runs: the registers whose writes move it (its output
  // latch or port, and its direction register) and its bit. A pin set as an input reads high (the
  // line's pull-up on the unit's side).
  struct PinWatch {
    uint32_t latch = 0;
    uint32_t tris = 0;
    uint8_t bit = 0;
  };
  // Follows WATCH's pin from now on: gpsim logs every write of its registers into LOG_FILE as the
  // program runs (without stopping it), and each later Run adds the pin's changes to its LINE.
  // The pin's level now is the first change added.
  void FollowPin(const PinWatch& watch, const std::string& log_file, std::vector<LineChange>& line);
  // Ends the following (gpsim logs nothing more).
  void StopFollowing();
  // Runs until the program reaches one of BREAKPOINTS (program addresses in the unit of the
  // program counter) or BUDGET cycles have passed. A program standing on a breakpoint
  // executes that instruction first. While a pin is followed, its changes during the run are
  // added to LINE.
  RunResult Run(const std::set<uint32_t>& breakpoints, uint64_t budget, std::vector<LineChange>* line = nullptr);
  // Executes one instruction; the new program counter.
  uint32_t Step();
  uint32_t Pc();
  uint64_t Cycles();
  uint8_t W();
  uint8_t ReadRegister(uint32_t address);
  std::vector<uint8_t> ReadRegisters(uint32_t address, size_t count);
  // The query that answers register ADDRESS, for Values.
  static std::string RegisterQuery(uint32_t address);
  // Sends QUERIES in one exchange; each answers one value (a register or a symbol), in order.
  std::vector<uint64_t> Values(const std::vector<std::string>& queries);
  void WriteRegister(uint32_t address, uint8_t value);
  // The value of gpsim's symbol NAME ("stkptr", "tosl"), and setting it. A PIC18's stack pointer
  // and top-of-stack registers read right only this way (a register read shows a stale copy).
  uint64_t Symbol(const std::string& name);
  void SetSymbol(const std::string& name, uint64_t value);
  void SetPc(uint32_t pc);

  // Drives PIN ("portb3") as the unit's end of the program's serial stream line: pulled up while
  // idle, sending what SendLine is given at BIT_CYCLES instruction cycles a bit. False when the
  // processor has no such pin; raises std::runtime_error when gpsim does not load the module.
  bool DriveLine(const std::string& pin, double bit_cycles);
  // Sends C on the driven line after what it sends already, from gpsim's present cycle on.
  void SendLine(uint8_t c);
  bool DrivesLine() const { return line_driven_; }

  // The PIC18 hardware return stack, bottom first (its stack pointer is left as it was).
  std::vector<uint32_t> Pic18ReturnStack();
  // The hardware return stack of a 12- or 14-bit part, bottom first, as the stack module that
  // Start loads into gpsim shows it; at most as many levels as the part's ring holds.
  std::vector<uint32_t> RingReturnStack();
  // Pushes ADDRESS onto the PIC18 return stack, and pops the top (its address).
  void Pic18Push(uint32_t address);
  uint32_t Pic18Pop();

  // Sends one command line and returns gpsim's output for it; raises std::runtime_error when
  // gpsim does not answer in time or has ended.
  std::string Command(const std::string& line);

 private:
  // Parses "NAME = 0x..." of a symbol-style answer.
  static uint64_t ValueAfterEquals(const std::string& text);
  // Execution breakpoints by address, the cycle breaks, and the current cycle of a "break"
  // listing.
  struct Breaks {
    std::map<uint32_t, int> execution;
    std::vector<int> cycle;
    uint64_t current_cycle = 0;
  };
  Breaks ListBreaks();
  // The commands that make gpsim's breakpoints WANTED (and clear every cycle break), one a line.
  static std::string SyncBreakpoints(const std::set<uint32_t>& wanted, const Breaks& now);
  // The followed pin's changes that gpsim has logged since the last call, added to LINE; the log
  // starts empty again.
  void TakeLoggedChanges(std::vector<LineChange>& line);
  bool PinHigh() const { return ((pin_tris_ | pin_latch_) >> pin_.bit & 1) != 0; }

  int pid_ = -1;
  int to_gpsim_ = -1;
  int from_gpsim_ = -1;
  unsigned sequence_ = 0;
  std::string pending_;
  // The pin followed, its registers' values, the log gpsim writes them to and the end of a line
  // not taken yet.
  bool following_ = false;
  PinWatch pin_;
  uint8_t pin_latch_ = 0;
  uint8_t pin_tris_ = 0;
  std::string log_file_;
  std::string log_pending_;
  bool line_driven_ = false;
};

}  // namespace jx::dbg::sim
