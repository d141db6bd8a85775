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

#include "common/hex/jx_hex_file.h"
#include "common/paths/jx_paths.h"
#include "debuglib/sim/sim_payload.h"
#include "debuglib/sim/sim_unit.h"

namespace jx::dbg::sim {
double UnitTimerMhz(uint8_t r) {
  return (r >= 32 && r <= 95) ? 20.0 : ((r >= 96 && r <= 127) || (r >= 160 && r <= 191)) ? 40.0 : 3.68;
}

uint16_t SpeedCountOfClock(uint8_t hardware_revision, uint64_t clock_hz) {
  const double count = 32.0 * UnitTimerMhz(hardware_revision) * 1e6 / static_cast<double>(std::max<uint64_t>(clock_hz, 1));
  return static_cast<uint16_t>(std::clamp(std::lround(count), 1L, 65535L));
}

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
  if (code == 0x53 || code == 0x54 || code == 0x55 || code == 0x60 || code == 0x61 || code == 0x62 || code == 0x63 ||
      code == 0x67)
    AwaitGpsim();
  // The data EEPROM is the one the program runs with: what it wrote is what programming reads;
  // what programming writes is what the program finds when it starts again.
  if (code == 0x43 || code == 0x45 || code == 0x46) PullEeprom();
  // The return stack the unit reported stands until the program moves or a write may move it.
  if (code != 0x67 && code != 0x60 && code != 0x62 && code != 0x65 && code != 0x56) stack_image_.reset();
  if ((code == 0x43 || code == 0x45) && programming) eeprom_programmed_ = true;
  switch (code) {
    case 0x42: {
      LogProgramming(code, Addr3(p), programming);
      Bytes data = Tail(p, 3);
      if (faults_.damage_program_at >= 0) {
        const int64_t damaged = static_cast<int64_t>(target.ByteOf(static_cast<uint32_t>(faults_.damage_program_at))) -
                                static_cast<int64_t>(target.ByteOf(Addr3(p)));
        if (damaged >= 0 && damaged < static_cast<int64_t>(data.size())) data[static_cast<size_t>(damaged)] ^= 0xFF;
      }
      if (programming) {
        target.WriteProgram(Addr3(p), data);
        ForgetBreaks(Addr3(p), data.size());
      }
      Done(now);
      return true;
    }
    case 0x43: {
      // No payload byte is the erase of program memory.
      const int kind = p.empty() ? 0 : p[0];
      LogProgramming(code, static_cast<uint32_t>(kind), programming);
      if (programming) {
        target.Erase(kind);
        // An erase of program memory takes the break instructions with it.
        if (kind != 1) sw_breaks_.clear();
      }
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
      EndSlicing();
      ResetGpsim();
      in_break_ = false;
      in_reset_ = false;
      running_ = false;
      halt_at_ = 0;
      pc_ = 0;
      Reply(0xD0, TargetStatus(), now + 100);
      return true;
    case 0x51:
      // Released from reset the part runs its program freely (a calibration program, say).
      EndSlicing();
      ResetGpsim();
      in_break_ = false;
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
      if (gpsim_) {
        if (in_break_) LeaveBreak();
        const uint32_t at = gpsim_->Pc();
        pc_ = IsSoftwareBreak(at) ? EnterBreak(at) : gpsim_->Step();
      } else {
        pc_ += memory_.pc_step;
      }
      Reply(0xD0, TargetStatus(), now);
      return true;
    case 0x56: Reply(0xD0, TargetStatus(), now); return true;
    case 0x60: Reply(0xE0, Cat({At(p, 0), At(p, 1)}, ReadTargetRam(Addr2(p), At(p, 2))), now); return true;
    case 0x61:
      WriteTargetRam(Addr2(p), Tail(p, 2));
      Done(now);
      return true;
    case 0x62: {
      PullEeprom();
      Reply(0xE2, Cat({At(p, 0), At(p, 1)}, target.ReadEeprom(Addr2(p), At(p, 2))), now);
      return true;
    }
    case 0x63:
      PullEeprom();
      target.SetEeprom(Addr2(p), Tail(p, 2));
      PushEeprom();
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
    case 0x67: {
      // The return stack of the program in gpsim; without one the unit's plain stack memory.
      if (!gpsim_) return false;
      if (!stack_image_) stack_image_ = ReturnStackImage();
      const Bytes& image = *stack_image_;
      Bytes data;
      for (size_t i = Addr2(p); i < Addr2(p) + size_t{At(p, 2)}; ++i) data.push_back(i < image.size() ? image[i] : 0);
      Reply(0xE6, Cat({At(p, 0), At(p, 1), At(p, 2)}, data), now);
      return true;
    }
    case 0x65:
      debug_rom_log_.push_back({code, Addr3(p), At(p, 3)});
      Reply(0xC4, Cat({At(p, 0), At(p, 1), At(p, 2)}, target.ReadProgram(Addr3(p), At(p, 3))), now);
      return true;
    default: return false;
  }
}

void SimUnit::ResetGpsim() {
  SimTarget& target = *config_.target;
  // The program starts afresh: no character of its stream is half received.
  stream_receiver_.reset();
  const std::string& processor = target.Part().gpsim_processor;
  if (processor.empty() || !GpsimSession::Available()) return;
  // A start of this program still under way ends in the reset state anyway.
  if (gpsim_start_.valid() && gpsim_generation_ == target.Generation()) return;
  if (gpsim_folder_.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/jx-simunit-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder for gpsim");
    gpsim_folder_ = pattern;
  }
  // The program's own writes of its data EEPROM stay across a new start. A start still under way
  // has run nothing yet: the target's copy is its data EEPROM.
  if (!gpsim_start_.valid()) PullEeprom();
  // The program starts in a gpsim of its own, never through gpsim's reset: a reset while the
  // program serves an interrupt leaves gpsim taking no interrupt ever after (its interrupt
  // flag set, the handler never entered again), on the PIC18 and the 14-bit core alike.
  // Everything that waits on the machine (the old gpsim going, a start under way finishing, the
  // image reaching the disk, the new gpsim starting) happens in the background: a reset is
  // answered within the link's time however loaded the machine is, and the commands that reach
  // the program wait for the start.
  const std::string file = gpsim_folder_ + "/target.hex";
  std::string image = target.ImageHex(sw_breaks_);
  std::unique_ptr<GpsimSession> old = std::move(gpsim_);
  std::unique_ptr<GpsimSession> older = std::move(gpsim_starting_);
  std::future<std::string> older_start = std::move(gpsim_start_);
  eeprom_programmed_ = false;
  gpsim_starting_ = std::make_unique<GpsimSession>();
  GpsimSession* session = gpsim_starting_.get();
  const int64_t delay = config_.gpsim_start_delay_ms;
  const int64_t stop_delay = config_.gpsim_stop_delay_ms;
  // The unit's end of the program's stream line (port B pin 3) sends the host's characters.
  const std::string line_pin = UserStreamPin() ? "portb3" : "";
  const double bit_cycles = CyclesPerMs() * 1000.0 / kUserStreamBaud;
  gpsim_start_ = std::async(std::launch::async, [session, processor, file, image = std::move(image), delay, stop_delay,
                                                 line_pin, bit_cycles, old = std::move(old), older = std::move(older),
                                                 older_start = std::move(older_start)]() mutable {
    auto stop = [stop_delay](std::unique_ptr<GpsimSession>& gone) {
      if (gone && gone->Running() && stop_delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(stop_delay));
      gone.reset();
    };
    stop(old);
    // A start this one replaces ends first (its session is its task's); what became of it no
    // longer matters.
    if (older_start.valid()) older_start.wait();
    stop(older);
    std::string why;
    if (!WriteFileAtomic(file, image, &why)) return why;
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    if (!session->Start(processor, file, why)) return why.empty() ? std::string("gpsim did not start") : why;
    try {
      if (!line_pin.empty()) session->DriveLine(line_pin, bit_cycles);
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
    return std::string();
  });
  gpsim_generation_ = target.Generation();
}

std::string SimUnit::EepromModule() const {
  const SimPart& part = config_.target->Part();
  return gpsim_ && part.eeprom_bytes > 0 && part.family != SimFamily::Pic12 ? part.gpsim_processor : std::string();
}

void SimUnit::PullEeprom() {
  const std::string module = EepromModule();
  if (module.empty() || eeprom_programmed_) return;
  const std::string file = gpsim_folder_ + "/eeprom.hex";
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
  gpsim_->Command("dump e " + module + " " + file);
  hex::THEXLoader loader;
  if (!loader.Open(file)) throw std::runtime_error("gpsim wrote no data EEPROM");
  Bytes eeprom(config_.target->Part().eeprom_bytes, 0xFF);
  hex::memdata block;
  try {
    while (loader.ReadRecord(false, block)) {
      if (block.RecordType != 0) continue;
      for (size_t i = 0; i < block.Data.size() && block.Address + i < eeprom.size(); ++i)
        eeprom[block.Address + i] = block.Data[i];
    }
  } catch (const hex::THexError& e) {
    throw std::runtime_error(std::string("gpsim's data EEPROM: ") + e.what());
  }
  config_.target->SetEeprom(0, eeprom);
}

void SimUnit::PushEeprom() {
  const std::string module = EepromModule();
  if (module.empty()) return;
  const std::string file = gpsim_folder_ + "/eeprom.hex";
  hex::THEXWriter writer;
  writer.AddBlock({0, config_.target->ReadEeprom(0, config_.target->Part().eeprom_bytes), 0});
  std::string error;
  if (!WriteFileAtomic(file, writer.Format("", false), &error)) throw std::runtime_error(error);
  gpsim_->Command("load e " + module + " " + file);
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
  // Only a running part with a calibration register is measured; the others' answer does not
  // wait for a start of gpsim.
  if (part.osccal_address == 0 || !running_) return std::nullopt;
  AwaitGpsim();
  if (!gpsim_) return std::nullopt;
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
  const double count = period_cycles * 4.0 / mhz * UnitTimerMhz(config_.hardware_revision);
  return static_cast<uint16_t>(std::min(65535.0, std::round(count)));
}

void SimUnit::ContinueTarget(const Bytes& p, int64_t now) {
  SimTarget& target = *config_.target;
  const uint32_t address = Addr3(p);
  user_stream_run_ = At(p, 3) != 0;
  const bool no_breakpoint = address == target.Part().executive_start;
  run_breakpoints_.clear();
  for (const auto& entry : sw_breaks_) run_breakpoints_.insert(entry.first);
  if (!no_breakpoint) run_breakpoints_.insert(address);
  running_ = true;
  halt_at_ = 0;
  // A run without a breakpoint is confirmed at once with the running status.
  if (no_breakpoint && !user_stream_run_) Reply(0xD0, TargetStatus(), now);
  if (user_stream_run_) Send(config_.target_output, now + 1);
  slicing_ = gpsim_ != nullptr;
  if (!slicing_) return;
  if (in_break_) LeaveBreak();
  if (const uint32_t at = gpsim_->Pc(); IsSoftwareBreak(at)) {
    // The program goes on at a break instruction: it halts there at once.
    slicing_ = false;
    halt_pc_pending_ = EnterBreak(at);
    halt_at_ = now;
    return;
  }
  // The program runs in step with the unit's clock, a piece at a time, so the unit answers the
  // host (a stop above all) while the program runs however long it runs.
  run_start_ms_ = now;
  run_start_cycle_ = gpsim_->Cycles();
  run_cycles_ = 0;
  // A character the program was sending when it halted is received whole once it goes on.
  if (!stream_receiver_) stream_receiver_ = std::make_unique<SerialLineReceiver>(CyclesPerMs() * 1000.0 / kUserStreamBaud);
  try {
    if (const std::optional<GpsimSession::PinWatch> pin = user_stream_run_ ? UserStreamPin() : std::nullopt) {
      std::vector<LineChange> line;
      gpsim_->FollowPin(*pin, gpsim_folder_ + "/stream.log", line);
      for (const LineChange& change : line) stream_receiver_->Add(change);
    }
  } catch (const std::runtime_error& e) {
    target_error_ = e.what();
    slicing_ = false;
    return;
  }
  RunSlice(now);
}

void SimUnit::EndSlicing() {
  slicing_ = false;
  try {
    if (gpsim_) gpsim_->StopFollowing();
  } catch (const std::runtime_error& e) {
    target_error_ = e.what();
  }
}

void SimUnit::RunSlice(int64_t now) {
  // The program may run this far ahead of the unit's clock; one piece is at most this long, so
  // the unit answers the host in time however slowly gpsim goes.
  constexpr int64_t kLeadMs = 20;
  constexpr int64_t kMaxSliceMs = 50;
  const double per_ms = CyclesPerMs();
  const auto wanted = static_cast<uint64_t>(static_cast<double>(now + kLeadMs - run_start_ms_) * per_ms);
  if (wanted <= run_cycles_) return;
  const uint64_t budget = std::min(wanted - run_cycles_, static_cast<uint64_t>(kMaxSliceMs * per_ms));
  stack_image_.reset();
  std::vector<LineChange> line;
  GpsimSession::RunResult run;
  try {
    run = gpsim_->Run(run_breakpoints_, budget, &line);
  } catch (const std::runtime_error& e) {
    // gpsim failed: the program stops where it is, and the next command says so.
    target_error_ = e.what();
    slicing_ = false;
    return;
  }
  run_cycles_ = run.start_cycle + run.cycles - run_start_cycle_;
  auto time_of = [&](uint64_t cycle) {
    return run_start_ms_ + static_cast<int64_t>(static_cast<double>(cycle - run_start_cycle_) / per_ms);
  };
  // The unit receives what the program writes on the stream's line as it would on the wire,
  // each character when its stop bit has come.
  for (const LineChange& change : line) stream_receiver_->Add(change);
  for (const LineByte& c : stream_receiver_->Take(run_start_cycle_ + run_cycles_))
    Send(UserStreamMessage(c.value, stream_push_pending_), std::max(now, time_of(c.end_cycle)), true);
  if (run.hit_breakpoint) {
    EndSlicing();
    halt_pc_pending_ = IsSoftwareBreak(run.pc) ? EnterBreak(run.pc) : run.pc;
    halt_at_ = std::max<int64_t>(now, time_of(run_start_cycle_ + run_cycles_));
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

void SimUnit::SendToProgram(uint8_t c) {
  if (!config_.target) return;
  try {
    AwaitGpsim();
    if (gpsim_ && gpsim_->DrivesLine()) gpsim_->SendLine(c);
  } catch (const std::runtime_error& e) {
    target_error_ = e.what();
    gpsim_.reset();
  }
}

void SimUnit::StopTarget(int64_t now) {
  running_ = false;
  halt_at_ = 0;
  EndSlicing();
  // The program halts where gpsim stands, a little ahead of the unit's clock: the characters it
  // sent on its stream until there go out now, ahead of the halt's status (dropping them lost
  // the end of a line for good).
  for (Outgoing& o : out_)
    if (o.stream) o.due = std::min(o.due, now);
  try {
    AwaitGpsim();
    // A break the program reached ahead of the unit's clock, its halt not reported yet: the stop
    // came first, and the program stands at the break's address with nothing pushed.
    if (gpsim_ && in_break_) {
      gpsim_->Pic18Pop();
      in_break_ = false;
    }
    if (gpsim_) pc_ = gpsim_->Pc();
  } catch (const std::runtime_error& e) {
    target_error_ = e.what();
    gpsim_.reset();
  }
  if (user_stream_run_) Reply(0xD0, TargetStatus(), now);
}

bool SimUnit::IsSoftwareBreak(uint32_t pc) const {
  return config_.target->Part().family == SimFamily::Pic18 && sw_breaks_.count(pc) != 0;
}

uint32_t SimUnit::EnterBreak(uint32_t pc) {
  // A PIC18 instruction word is two bytes: the break's return address is the word after it.
  gpsim_->Pic18Push(pc + 2);
  in_break_ = true;
  return pc + 2;
}

void SimUnit::LeaveBreak() {
  pc_ = gpsim_->Pic18Pop();
  gpsim_->SetPc(pc_);
  in_break_ = false;
}

std::vector<uint32_t> SimUnit::ReturnStack() {
  switch (config_.target->Part().family) {
    case SimFamily::Pic18: return gpsim_->Pic18ReturnStack();
    case SimFamily::Pic12:
    case SimFamily::Pic14: return gpsim_->RingReturnStack();
    default: return {};
  }
}

Bytes SimUnit::ReturnStackImage() {
  const std::vector<uint32_t> stack = ReturnStack();
  Bytes image{static_cast<uint8_t>(stack.size())};
  for (uint32_t address : stack) {
    image.push_back(static_cast<uint8_t>(address));
    image.push_back(static_cast<uint8_t>(address >> 8));
    image.push_back(static_cast<uint8_t>(address >> 16));
  }
  return image;
}

void SimUnit::ForgetBreaks(uint32_t address, size_t count) {
  // What programming writes over a break instruction is the program's own word again.
  const SimTarget& target = *config_.target;
  for (size_t i = 0; i + 1 < count; i += 2) sw_breaks_.erase(target.PcOfByte(address, i));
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
  // The PIC18's stack pointer and top of stack read right only as gpsim's symbols.
  static const char* const kStackRegisters[] = {"symbol stkptr", "symbol tosl", "symbol tosh", "symbol tosu"};
  constexpr uint32_t kStkptr = 0xFFC;
  std::vector<std::string> queries;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t a = address + static_cast<uint32_t>(i);
    const bool w_save = part.family != SimFamily::Pic18 && part.w_save_address != 0 && a == part.w_save_address;
    if (part.family == SimFamily::Pic18 && a >= kStkptr && a < kStkptr + 4) {
      queries.push_back(kStackRegisters[a - kStkptr]);
    } else {
      queries.push_back(w_save ? "W" : GpsimSession::RegisterQuery(a));
    }
  }
  Bytes out;
  for (uint64_t value : gpsim_->Values(queries)) out.push_back(static_cast<uint8_t>(value));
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
