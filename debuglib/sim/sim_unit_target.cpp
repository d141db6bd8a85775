// The commands of a simulated unit that has a target part: programming through the part's
// access codes, and run control, RAM and program memory of a program executed in gpsim.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <thread>

#include "common/paths/jx_paths.h"
#include "debuglib/sim/sim_unit.h"

namespace jx::dbg::sim {
namespace {

uint8_t At(const Bytes& p, size_t i) { return i < p.size() ? p[i] : 0; }
uint32_t Addr3(const Bytes& p) { return At(p, 0) | (At(p, 1) << 8) | (static_cast<uint32_t>(At(p, 2)) << 16); }
uint32_t Addr2(const Bytes& p) { return At(p, 0) | (At(p, 1) << 8); }
Bytes Tail(const Bytes& p, size_t from) {
  return from < p.size() ? Bytes(p.begin() + static_cast<std::ptrdiff_t>(from), p.end()) : Bytes{};
}
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

SimUnit::~SimUnit() {
  if (gpsim_start_.valid()) gpsim_start_.wait();
  gpsim_starting_.reset();
  gpsim_.reset();
  if (!gpsim_folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(gpsim_folder_, ignored);
  }
}

void SimUnit::LogProgramming(uint8_t command, uint32_t address, bool accepted) {
  programming_log_.push_back({command, access_code_, address, accepted});
}

bool SimUnit::ExecuteTarget(uint8_t code, const Bytes& p, int64_t now) {
  try {
    return ExecuteTargetCommand(code, p, now);
  } catch (const std::runtime_error& e) {
    // gpsim failed: the unit answers that it cannot do what was asked.
    target_error_ = e.what();
    gpsim_.reset();
    Reply(0xFF, {}, now);
    return true;
  }
}

bool SimUnit::ExecuteTargetCommand(uint8_t code, const Bytes& p, int64_t now) {
  SimTarget& target = *config_.target;
  const bool programming = vpp_on_ && target.AccessFits(access_code_);
  // The commands that reach the running program wait for a start of gpsim still under way.
  if (code == 0x53 || code == 0x54 || code == 0x55 || code == 0x60 || code == 0x61) AwaitGpsim();
  switch (code) {
    case 0x42: {
      LogProgramming(code, Addr3(p), programming);
      Bytes data = Tail(p, 3);
      if (faults_.damage_program_at >= 0) {
        const int64_t damaged = static_cast<int64_t>(target.ByteOf(static_cast<uint32_t>(faults_.damage_program_at))) -
                                static_cast<int64_t>(target.ByteOf(Addr3(p)));
        if (damaged >= 0 && damaged < static_cast<int64_t>(data.size())) data[static_cast<size_t>(damaged)] ^= 0xFF;
      }
      if (programming) target.WriteProgram(Addr3(p), data);
      Done(now);
      return true;
    }
    case 0x43: {
      // No payload byte is the erase of program memory.
      const int kind = p.empty() ? 0 : p[0];
      LogProgramming(code, static_cast<uint32_t>(kind), programming);
      if (programming) target.Erase(kind);
      Done(now);
      return true;
    }
    case 0x44: {
      const Bytes data = programming ? target.ReadProgram(Addr3(p), At(p, 3)) : Bytes(At(p, 3), 0x00);
      Reply(0xC4, Cat({At(p, 0), At(p, 1), At(p, 2)}, data), now);
      return true;
    }
    case 0x45:
      LogProgramming(code, Addr2(p), programming);
      if (programming) target.WriteEeprom(Addr2(p), Tail(p, 2));
      Done(now);
      return true;
    case 0x46: {
      const Bytes data = programming ? target.ReadEeprom(Addr2(p), At(p, 2)) : Bytes(At(p, 2), 0x00);
      Reply(0xE2, Cat({At(p, 0), At(p, 1)}, data), now);
      return true;
    }
    case 0x52:
      ResetGpsim();
      in_reset_ = false;
      running_ = false;
      halt_at_ = 0;
      pc_ = 0;
      Reply(0xD0, TargetStatus(), now + 100);
      return true;
    case 0x51:
      // Released from reset the part runs its program freely (a calibration program, say).
      ResetGpsim();
      in_reset_ = false;
      running_ = true;
      halt_at_ = 0;
      Reply(0xD0, TargetStatus(), now);
      return true;
    case 0x66: {
      const std::optional<uint16_t> count = TargetSpeedCount();
      if (!count) return false;
      Reply(0x97, {static_cast<uint8_t>(*count), static_cast<uint8_t>(*count >> 8)}, now);
      return true;
    }
    case 0x53:
      if (running_) StopTarget(now);
      running_ = false;
      Reply(0xD0, TargetStatus(), now);
      return true;
    case 0x54: ContinueTarget(p, now); return true;
    case 0x55:
      pc_ = gpsim_ ? gpsim_->Step() : pc_ + memory_.pc_step;
      Reply(0xD0, TargetStatus(), now);
      return true;
    case 0x56: Reply(0xD0, TargetStatus(), now); return true;
    case 0x60: Reply(0xE0, Cat({At(p, 0), At(p, 1)}, ReadTargetRam(Addr2(p), At(p, 2))), now); return true;
    case 0x61:
      WriteTargetRam(Addr2(p), Tail(p, 2));
      Done(now);
      return true;
    case 0x62: Reply(0xE2, Cat({At(p, 0), At(p, 1)}, target.ReadEeprom(Addr2(p), At(p, 2))), now); return true;
    case 0x63:
      target.WriteEeprom(Addr2(p), Tail(p, 2));
      Done(now);
      return true;
    case 0x64:
      debug_rom_log_.push_back({code, Addr3(p), p.size() > 3 ? p.size() - 3 : 0});
      if (faults_.ignore_debug_rom_writes > 0) {
        --faults_.ignore_debug_rom_writes;
      } else {
        DebugWriteRom(Addr3(p), Tail(p, 3));
      }
      Done(now);
      return true;
    case 0x65:
      debug_rom_log_.push_back({code, Addr3(p), At(p, 3)});
      Reply(0xC4, Cat({At(p, 0), At(p, 1), At(p, 2)}, target.ReadProgram(Addr3(p), At(p, 3))), now);
      return true;
    default: return false;
  }
}

void SimUnit::ResetGpsim() {
  SimTarget& target = *config_.target;
  const std::string& processor = target.Part().gpsim_processor;
  if (processor.empty() || !GpsimSession::Available()) return;
  // A start of this program still under way ends in the reset state anyway.
  if (gpsim_start_.valid() && gpsim_generation_ == target.Generation()) return;
  AwaitGpsim();
  if (gpsim_ && gpsim_->Running() && gpsim_generation_ == target.Generation()) {
    gpsim_->Reset();
    return;
  }
  if (gpsim_folder_.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/jx-simunit-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder for gpsim");
    gpsim_folder_ = pattern;
  }
  const std::string file = gpsim_folder_ + "/target.hex";
  std::string error;
  if (!WriteFileAtomic(file, target.ImageHex(sw_breaks_), &error)) throw std::runtime_error(error);
  gpsim_.reset();
  gpsim_starting_ = std::make_unique<GpsimSession>();
  GpsimSession* session = gpsim_starting_.get();
  const int64_t delay = config_.gpsim_start_delay_ms;
  gpsim_start_ = std::async(std::launch::async, [session, processor, file, delay] {
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    std::string why;
    return session->Start(processor, file, why) ? std::string() : (why.empty() ? std::string("gpsim did not start") : why);
  });
  gpsim_generation_ = target.Generation();
}

void SimUnit::AwaitGpsim() {
  if (!gpsim_start_.valid()) return;
  const std::string error = gpsim_start_.get();
  std::unique_ptr<GpsimSession> started = std::move(gpsim_starting_);
  if (!error.empty()) throw std::runtime_error(error);
  gpsim_ = std::move(started);
}

std::optional<uint16_t> SimUnit::TargetSpeedCount() {
  const SimPart& part = config_.target->Part();
  AwaitGpsim();
  if (!gpsim_ || part.osccal_address == 0 || !running_) return std::nullopt;
  // Two rising edges of the signal, in instruction cycles.
  constexpr uint32_t kPort = 5;
  bool level = (gpsim_->ReadRegister(kPort) & 1) != 0;
  std::vector<uint64_t> rises;
  for (int step = 0; step < 64 && rises.size() < 2; ++step) {
    gpsim_->Step();
    const bool now_high = (gpsim_->ReadRegister(kPort) & 1) != 0;
    if (now_high && !level) rises.push_back(gpsim_->Cycles());
    level = now_high;
  }
  if (rises.size() < 2) return uint16_t{0};
  const double period_cycles = static_cast<double>(rises[1] - rises[0]);
  const int steps = (gpsim_->ReadRegister(part.osccal_address) >> 2) - (config_.oscillator_center >> 2);
  const double mhz = 4.0 * (1.0 + 0.008 * steps);
  // The unit's timer: 20 MHz on the 20 MHz units (revisions 32 to 95), 40 MHz on the 40 MHz ones.
  const uint8_t r = config_.hardware_revision;
  const double timer_mhz = (r >= 32 && r <= 95) ? 20.0 : ((r >= 96 && r <= 127) || (r >= 160 && r <= 191)) ? 40.0 : 3.68;
  const double count = period_cycles * 4.0 / mhz * timer_mhz;
  return static_cast<uint16_t>(std::min(65535.0, std::round(count)));
}

void SimUnit::ContinueTarget(const Bytes& p, int64_t now) {
  SimTarget& target = *config_.target;
  const uint32_t address = Addr3(p);
  user_stream_run_ = At(p, 3) != 0;
  const bool no_breakpoint = address == target.Part().executive_start;
  std::set<uint32_t> breakpoints;
  for (const auto& entry : sw_breaks_) breakpoints.insert(entry.first);
  if (!no_breakpoint) breakpoints.insert(address);
  running_ = true;
  halt_at_ = 0;
  // A run without a breakpoint is confirmed at once with the running status.
  if (no_breakpoint && !user_stream_run_) Reply(0xD0, TargetStatus(), now);
  if (user_stream_run_) Send(config_.target_output, now + 1);
  if (gpsim_) {
    const uint64_t per_ms = std::max<uint64_t>(1, config_.cycles_per_ms);
    std::vector<LineChange> line;
    const std::optional<GpsimSession::PinWatch> pin = user_stream_run_ ? UserStreamPin() : std::nullopt;
    const GpsimSession::RunResult run =
        gpsim_->Run(breakpoints, config_.run_budget_cycles, pin ? &*pin : nullptr, &line);
    // The unit receives what the program writes on the stream's line as it would on the wire,
    // each character when its stop bit has come.
    const double bit_cycles = static_cast<double>(per_ms) * 1000.0 / kUserStreamBaud;
    for (const LineByte& c : DecodeSerialLine(line, run.start_cycle + run.cycles, bit_cycles)) {
      const auto after = static_cast<int64_t>((c.end_cycle - run.start_cycle) / per_ms);
      Send(UserStreamMessage(c.value, stream_push_pending_), now + std::max<int64_t>(1, after));
    }
    if (run.hit_breakpoint) {
      halt_pc_pending_ = run.pc;
      halt_at_ = now + std::max<int64_t>(1, static_cast<int64_t>(run.cycles / per_ms));
    }
  }
}

std::optional<GpsimSession::PinWatch> SimUnit::UserStreamPin() const {
  // Port B pin 3: the PIC18 parts' output latch LATB and TRISB, the 14-bit parts' PORTB and TRISB.
  switch (config_.target->Part().family) {
    case SimFamily::Pic18: return GpsimSession::PinWatch{0xF8A, 0xF93, 3};
    case SimFamily::Pic14: return GpsimSession::PinWatch{0x06, 0x86, 3};
    default: return std::nullopt;
  }
}

void SimUnit::StopTarget(int64_t now) {
  running_ = false;
  halt_at_ = 0;
  try {
    AwaitGpsim();
    if (gpsim_) pc_ = gpsim_->Pc();
  } catch (const std::runtime_error& e) {
    target_error_ = e.what();
    gpsim_.reset();
  }
  if (user_stream_run_) Reply(0xD0, TargetStatus(), now);
}

void SimUnit::DebugWriteRom(uint32_t address, const Bytes& data) {
  SimTarget& target = *config_.target;
  const uint16_t break_word = target.BreakWord();
  bool program_changed = false;
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    const uint32_t pc = target.PcOfByte(address, i);
    const uint16_t old_word = target.ProgramWordAt(pc);
    const uint16_t new_word = static_cast<uint16_t>(data[i] | data[i + 1] << 8);
    auto saved = sw_breaks_.find(pc);
    if (new_word == break_word) {
      if (saved == sw_breaks_.end() && old_word != break_word) sw_breaks_[pc] = old_word;
    } else if (saved != sw_breaks_.end()) {
      if (new_word != saved->second) program_changed = true;
      sw_breaks_.erase(saved);
    } else if (new_word != old_word) {
      program_changed = true;
    }
  }
  const bool loaded = gpsim_generation_ == target.Generation();
  target.WriteProgram(address, data);
  // Break instructions are not the program's: gpsim keeps running the words they replaced and
  // stops there instead.
  if (loaded && !program_changed) gpsim_generation_ = target.Generation();
}

Bytes SimUnit::ReadTargetRam(uint32_t address, size_t count) {
  if (!gpsim_) return SimMemory::Read(memory_.ram, address, count);
  const SimPart& part = config_.target->Part();
  Bytes out;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t a = address + static_cast<uint32_t>(i);
    const bool w_save = part.family != SimFamily::Pic18 && part.w_save_address != 0 && a == part.w_save_address;
    out.push_back(w_save ? gpsim_->W() : gpsim_->ReadRegister(a));
  }
  return out;
}

void SimUnit::WriteTargetRam(uint32_t address, const Bytes& data) {
  if (!gpsim_) {
    SimMemory::Write(memory_.ram, address, data);
    return;
  }
  const SimPart& part = config_.target->Part();
  for (size_t i = 0; i < data.size(); ++i) {
    const uint32_t a = address + static_cast<uint32_t>(i);
    if (part.family != SimFamily::Pic18 && part.w_save_address != 0 && a == part.w_save_address) {
      gpsim_->Command("W=" + std::to_string(data[i]));
    } else {
      gpsim_->WriteRegister(a, data[i]);
    }
  }
}

}  // namespace jx::dbg::sim
