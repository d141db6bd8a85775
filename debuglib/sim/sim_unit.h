// A simulated debugger unit, seen from the unit's side of the packet protocol: it takes the
// host's bytes, checks frames, answers ACK or NAK, runs each command against its memory model,
// sends replies (again on NAK), announces itself after a reset and reports a running target's
// halt and user-stream traffic. Faults can be injected into what it sends and receives.
// Time is given by the caller, so the unit runs alike on an injected or the real clock.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "debuglib/sim/sim_gpsim.h"
#include "debuglib/sim/sim_device.h"
#include "debuglib/sim/sim_memory.h"
#include "debuglib/sim/sim_target.h"

namespace jx::dbg::sim {

enum class UnitMode : uint8_t {
  IcdFirmware,      // ICD running its debugger firmware (announces 0x90)
  IcdBootloader,    // ICD in its bootloader (announces 0xE4, starts on 0xB0)
  KorvoFirmware,    // production programmer running its firmware (announces 0xA1)
  KorvoBootloader,  // production programmer in its bootloader (announces 0xE1)
  NeedsReload,      // firmware damaged: announces 0xB1
  Silent,           // says nothing after a reset (a unit of another protocol)
};

struct SimConfig {
  UnitMode mode = UnitMode::IcdFirmware;
  SimCore core = SimCore::Pic16;
  uint8_t firmware_major = 2;
  uint8_t firmware_minor = 0x15;
  uint8_t bootloader_major = 1;
  uint8_t bootloader_minor = 3;
  uint8_t hardware_revision = 0x41;
  // A bootloader asked to start the firmware answers "needs reloading" instead.
  bool firmware_damaged = false;
  // Completion is the single byte 0x07 unless this asks for a framed 0x07 reply.
  bool done_as_frame = false;
  // Start byte of the unit's frames (0x04 or 0x03; hosts take both).
  uint8_t frame_start = 0x04;
  int64_t announce_delay_ms = 20;
  int64_t firmware_start_ms = 150;
  // A reply is due this long after the command arrived.
  int64_t reply_latency_ms = 0;
  // An incomplete host frame is dropped after this long without a byte.
  int64_t frame_gap_ms = 100;
  uint8_t supported_families = 7;
  uint8_t max_packet_size = 64;
  uint16_t target_speed_count = 16;
  // When set, the speed count the unit measures, from the target's RAM (a clock that follows
  // the oscillator calibration register).
  std::function<uint16_t(const Bytes& ram)> target_speed{};
  uint16_t korvo_vdd = 0x01F4;
  std::array<uint8_t, 5> signal_states{0x1F, 0x00, 0x40, 0xC1, 0x00};
  // The unit's input B4 (report byte 1, bit 0x10) wired to the host's RTS, inverted, as the
  // factory's test cable does.
  bool b4_follows_rts = false;
  // At this line rate the 64-byte link test reports bad data (0: never).
  int link_test_fails_at = 0;
  // How long a continued target runs before it reports a halt, and where it halts; 0 keeps
  // it running until the host halts it.
  int64_t run_ms = 30;
  uint32_t halt_pc = 0x0123;
  // User-stream bytes a target continued with the user stream on sends while it runs.
  Bytes target_output{};
  // The target part behind the unit. With one, the programming commands reach its memories
  // only under the programming voltage and an access code of its family, and the debug
  // commands run its program in gpsim (when gpsim is installed); without one the plain memory
  // model above answers.
  std::shared_ptr<SimTarget> target{};
  // The internal oscillator of a part with a calibration register runs at 4 MHz when the register
  // holds this value; each step of its calibration bits (7 to 2) moves the clock by 0.8 %.
  uint8_t oscillator_center = 0x9C;
  // gpsim takes this much longer (real time) to start, as on a loaded machine; the unit answers
  // a reset at once all the same and lets the start finish in the background.
  int64_t gpsim_start_delay_ms = 0;
  // The gpsim of the program before takes this much longer (real time) to go when the program
  // starts again, as gpsim's own quit does on a loaded machine; it goes in the background too.
  int64_t gpsim_stop_delay_ms = 0;
  // The oscillator of the target's board: a program continued in gpsim runs in step with the
  // unit's clock at a quarter of this many instructions a second, and its user stream is read at
  // 2400 baud of that time.
  uint64_t clock_hz = 4'000'000;
  // Bytes per address of the unit's own program memory (its firmware): 2 for a unit built on a
  // 14-bit core, 1 for a PIC18-based unit. The unit erases it in blocks of 64 addresses.
  uint32_t unit_rom_unit = 2;
};

// One debug-mode access to the target's program memory, for tests.
struct DebugRomAccess {
  uint8_t command = 0;  // 0x64 write, 0x65 read
  uint32_t address = 0;
  size_t count = 0;
};

// One programming command that reached a target part, for tests.
struct ProgrammingAccess {
  uint8_t command = 0;
  uint8_t access_code = 0;
  uint32_t address = 0;
  bool accepted = false;  // the programming voltage was on and the code fitted the part
};

// Faults applied to the next packets; each count goes down as it is used.
struct SimFaults {
  int drop_packets = 0;        // intact host packets vanish: no ACK, no execution
  int nak_packets = 0;         // intact host packets are answered NAK
  int drop_replies = 0;        // replies are not sent (the command was executed)
  int corrupt_replies = 0;     // replies go out with a wrong checksum; a NAK brings the good one
  int delay_replies = 0;       // replies are held back by delay_ms
  int64_t delay_ms = 0;
  int wrong_mode_replies = 0;  // replies are replaced by the wrong-mode code 0xFF
  Bytes stray_bytes;           // sent once, in front of the next reply
  bool mute = false;           // nothing at all is sent
  int ignore_debug_rom_writes = 0;  // debug writes of program memory are confirmed but lost
  int short_replies = 0;       // replies lose the last byte of their payload
  // After this many more intact host packets the unit falls silent for good (-1: never).
  int mute_after_packets = -1;
  // A programming write that covers the byte where this link address of program memory begins
  // stores that byte inverted, as a part with a bad cell would (-1: none).
  int64_t damage_program_at = -1;
};

// The unit's timer: 20 MHz on the 20 MHz units (hardware revisions 32 to 95), 40 MHz on the
// 40 MHz ones (96 to 127, 160 to 191), 3.68 MHz on the others.
double UnitTimerMhz(uint8_t hardware_revision);
// The speed count such a unit measures for a target whose oscillator runs at CLOCK_HZ: the
// library takes the clock as 32 times the timer's rate over the count.
uint16_t SpeedCountOfClock(uint8_t hardware_revision, uint64_t clock_hz);

class SimUnit final : public SimDevice {
 public:
  explicit SimUnit(SimConfig config = {});

  SimConfig& Config() { return config_; }
  SimFaults& Faults() { return faults_; }
  SimMemory& Memory() { return memory_; }
  UnitMode Mode() const { return mode_; }

  // Bytes from the host arrive at NOW.
  void FromHost(const Bytes& bytes, int64_t now) override;
  // Bytes for the host that are due by NOW.
  Bytes ToHost(int64_t now) override;
  // When the unit next has something to do (bytes due, a running program to simulate further).
  int64_t NextDueMs(int64_t now) const override;
  // The host's DTR line; a rise after a low level resets the unit.
  void SetDtr(bool on, int64_t now) override;
  // The host's RTS line (inverted on input B4 of the signal report when the configuration wires
  // it so); CTS follows the unit's output B5, which the last signal record's fifth byte drives
  // (0x00 raises CTS).
  void SetRts(bool on, int64_t) override { rts_ = on; }
  bool Cts() const override { return cts_; }
  // The last signal record the host set (command 0x14).
  const Bytes& LastSignalRecord() const { return last_signal_record_; }
  // Resets the unit as at power-on: it announces itself after announce_delay_ms.
  void Reset(int64_t now) override;
  // The production programmer's button: a report 0xA0 with STATUS goes out at NOW.
  void PressButton(uint8_t status, int64_t now) { Reply(0xA0, {status}, now); }

  // What the unit saw, for tests.
  const std::vector<uint8_t>& Commands() const { return commands_; }
  // The payload of each command, in the order of Commands().
  const std::vector<Bytes>& Payloads() const { return payloads_; }
  const Bytes& TargetInput() const { return target_input_; }
  int BadFramesReceived() const { return bad_frames_; }
  int NaksReceived() const { return naks_received_; }
  bool TargetRunning() const { return running_; }
  uint32_t Pc() const { return pc_; }
  bool VppOn() const { return vpp_on_; }
  int BaudRate() const { return baud_rate_; }
  uint8_t AccessCode() const { return access_code_; }
  // The target's programming commands in order, and the last failure of gpsim (empty: none).
  const std::vector<ProgrammingAccess>& ProgrammingLog() const { return programming_log_; }
  const std::string& TargetError() const { return target_error_; }
  // The program counters of the software breakpoints in the target's program memory.
  const std::map<uint32_t, uint16_t>& SoftwareBreakpoints() const { return sw_breaks_; }
  const std::vector<DebugRomAccess>& DebugRomLog() const { return debug_rom_log_; }
  // The unit's own ROM erases as (address, blocks).
  const std::vector<std::pair<uint32_t, int>>& UnitRomErases() const { return unit_rom_erases_; }
  // The gpsim session running the target's program (once a background start has finished), or
  // none.
  GpsimSession* Gpsim() {
    AwaitGpsim();
    return gpsim_.get();
  }
  ~SimUnit();

 private:
  enum class RxState { Idle, Len, Body, Checksum, StreamByte };

  void TakeByte(uint8_t b, int64_t now);
  void FrameDone(int64_t now);
  void Execute(uint8_t code, const Bytes& p, int64_t now);
  bool ExecuteLoader(uint8_t code, const Bytes& p, int64_t now);
  void Reply(uint8_t code, const Bytes& payload, int64_t now);
  void Done(int64_t now);
  void Announce(int64_t at);
  void Send(const Bytes& bytes, int64_t at, bool stream = false);
  Bytes Frame(uint8_t code, const Bytes& payload) const;
  Bytes TargetStatus() const;
  // The signal report: the unit's signal states with input B4 showing the host's RTS.
  Bytes SignalReport() const;
  void Advance(int64_t now);
  // Simulates the next piece of a program continued in gpsim, up to a little ahead of NOW: its
  // user-stream characters go out when the program has sent them, a breakpoint reached halts it.
  void RunSlice(int64_t now);
  // The program continued in gpsim is no longer simulated piece by piece.
  void EndSlicing();
  // Instructions the target executes in a millisecond.
  double CyclesPerMs() const { return static_cast<double>(config_.clock_hz) / 4000.0; }
  // The commands of a unit with a target part; false for commands it leaves to Execute.
  bool ExecuteTarget(uint8_t code, const Bytes& p, int64_t now);
  bool ExecuteTargetCommand(uint8_t code, const Bytes& p, int64_t now);
  void ContinueTarget(const Bytes& p, int64_t now);
  void StopTarget(int64_t now);
  // The target's user-stream line (port B pin 3) as gpsim follows it; none for a family without.
  std::optional<GpsimSession::PinWatch> UserStreamPin() const;
  // A character the host sent for the program's input goes out on its stream line, after those
  // sent before (nowhere when no program runs in gpsim).
  void SendToProgram(uint8_t c);
  // A PIC18 program that reaches a software breakpoint executes its break instruction, which
  // enters the debug executive like a call: the address after it goes onto the return stack and
  // the target halts there. Resuming returns through the stack top, which the host may have set.
  bool IsSoftwareBreak(uint32_t pc) const;
  uint32_t EnterBreak(uint32_t pc);
  void LeaveBreak();
  // The program's return addresses (bottom first), as gpsim holds them.
  std::vector<uint32_t> ReturnStack();
  // The unit's report of them: the count, then each address in three bytes, low byte first.
  Bytes ReturnStackImage();
  void DebugWriteRom(uint32_t address, const Bytes& data);
  // The software breakpoints in the COUNT bytes programmed at link address ADDRESS are gone.
  void ForgetBreaks(uint32_t address, size_t count);
  Bytes ReadTargetRam(uint32_t address, size_t count);
  void WriteTargetRam(uint32_t address, const Bytes& data);
  // The speed count of the target part's program released from reset: the unit's timer ticks
  // during one period of the program's signal on the programming data line (bit 0 of the port at
  // RAM address 5), at the clock the part's oscillator runs at with its calibration register; 0
  // when no signal comes. NULLOPT when the part's program does not run in gpsim.
  std::optional<uint16_t> TargetSpeedCount();
  // Loads the target's program into gpsim when it changed (the start goes on in the background,
  // so the unit answers in time whatever the machine's load), else resets the running session.
  void ResetGpsim();
  // Waits for a background start of gpsim; raises std::runtime_error when it failed.
  void AwaitGpsim();
  void LogProgramming(uint8_t command, uint32_t address, bool accepted);
  // gpsim's name of the part whose data EEPROM the program in gpsim uses; empty when no program
  // runs there or the part has none.
  std::string EepromModule() const;
  // The data EEPROM of the program in gpsim copied into the target part, and back.
  void PullEeprom();
  void PushEeprom();

  SimConfig config_;
  SimFaults faults_;
  SimMemory memory_;
  UnitMode mode_;

  RxState rx_state_ = RxState::Idle;
  Bytes rx_frame_;
  size_t rx_need_ = 0;
  int64_t rx_last_ms_ = 0;

  struct Outgoing {
    int64_t due;
    Bytes bytes;
    bool stream = false;  // what a running program sent on its user stream
  };
  std::deque<Outgoing> out_;
  Bytes last_reply_;  // the intact form of the last reply frame, sent again on NAK

  bool dtr_ = true;
  bool rts_ = false;
  bool cts_ = false;
  Bytes last_signal_record_;
  int baud_rate_ = 19200;
  bool running_ = false;
  bool in_reset_ = false;
  bool vpp_on_ = false;
  uint32_t pc_ = 0;
  int64_t halt_at_ = 0;
  uint8_t access_code_ = 0;

  std::vector<uint8_t> commands_;
  std::vector<Bytes> payloads_;
  Bytes target_input_;

  std::unique_ptr<GpsimSession> gpsim_;
  // A session starting in the background, and its outcome (an error text, empty on success).
  std::unique_ptr<GpsimSession> gpsim_starting_;
  std::future<std::string> gpsim_start_;
  uint64_t gpsim_generation_ = 0;
  std::string gpsim_folder_;
  std::map<uint32_t, uint16_t> sw_breaks_;  // program counter -> the word the break replaced
  // The target halted on a PIC18 software breakpoint (the break's return address is pushed).
  bool in_break_ = false;
  // The return stack last reported, while the program has not moved since.
  std::optional<Bytes> stack_image_;
  uint32_t halt_pc_pending_ = 0;
  bool user_stream_run_ = false;
  // A program continued in gpsim, simulated piece by piece: its breakpoints, the unit's time and
  // gpsim's cycle counter when it was continued, the cycles simulated since and the unit's
  // receiver on its user-stream line.
  bool slicing_ = false;
  std::set<uint32_t> run_breakpoints_;
  int64_t run_start_ms_ = 0;
  uint64_t run_start_cycle_ = 0;
  uint64_t run_cycles_ = 0;
  std::unique_ptr<SerialLineReceiver> stream_receiver_;
  bool stream_push_pending_ = false;
  std::vector<ProgrammingAccess> programming_log_;
  std::vector<DebugRomAccess> debug_rom_log_;
  std::vector<std::pair<uint32_t, int>> unit_rom_erases_;
  std::string target_error_;
  // Programming changed the data EEPROM since gpsim started: the target part holds it, gpsim's
  // copy is the old one until gpsim starts again.
  bool eeprom_programmed_ = false;
  int bad_frames_ = 0;
  int naks_received_ = 0;
};

}  // namespace jx::dbg::sim
