/*
 * Runs the unit's side of the packet protocol on a clock that the caller passes in. FromHost feeds
 * bytes through a receive state machine; a frame whose checksum fits is acknowledged and handed,
 * by the current mode, to Execute or ExecuteLoader, which answer through Reply or Done. Those
 * queue bytes with a due time through Send, and ToHost hands out what has come due. FromHost and
 * ToHost both call Advance first, so a halt that has come due is queued before input is taken or
 * output drained. With a target part configured, ExecuteTarget sees each firmware command first,
 * and what it declines works on the plain memories in memory_.
 */
#include "debuglib/sim/sim_unit.h"

#include <algorithm>
#include <climits>

#include "debuglib/sim/sim_payload.h"
#include "debuglib/sim/sim_user_stream.h"

namespace jx::dbg::sim {
namespace {

// Single bytes sent outside any frame. kDone doubles as the code of a framed completion.
constexpr uint8_t kNak = 0x05;
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kDone = 0x07;

// Line rate of a rate code, 0 for a code the unit does not know.
int RateOfCode(uint8_t code) {
  switch (code) {
    case 0: return 9600;
    case 1: return 19200;
    case 2: return 38400;
    case 3: return 57600;
    case 6: return 115200;
    case 7: return 250000;
    default: return 0;
  }
}

bool IsKorvo(UnitMode mode) { return mode == UnitMode::KorvoFirmware || mode == UnitMode::KorvoBootloader; }

}  // namespace

// memory_ and mode_ read config_, not the moved-from parameter, so config_ must stay declared
// before them. Nothing is announced here; that takes a Reset.
SimUnit::SimUnit(SimConfig config)
    : config_(std::move(config)),
      memory_(MakeSimMemory(config_.core, config_.hardware_revision)),
      mode_(config_.mode) {}

// The length byte counts the code and the payload, so a payload may hold at most 254 bytes. The
// checksum is the XOR of everything after the start byte: code 0x90 with payload 02 15 00 gives 04
// 04 90 02 15 00 83.
Bytes SimUnit::Frame(uint8_t code, const Bytes& payload) const {
  Bytes frame{config_.frame_start, static_cast<uint8_t>(payload.size() + 1), code};
  frame.insert(frame.end(), payload.begin(), payload.end());
  uint8_t sum = 0;
  for (size_t i = 1; i < frame.size(); ++i) sum ^= frame[i];
  frame.push_back(sum);
  return frame;
}

Bytes SimUnit::TargetStatus() const {
  // A unit with a target part reports no program counter while the program runs.
  if (config_.target && running_) return {1, 0xFF, 0xFF, 0xFF};
  // The program counter goes out low byte first: halted at 0x0123 gives 00 23 01 00.
  return {static_cast<uint8_t>(running_ ? 1 : 0), static_cast<uint8_t>(pc_), static_cast<uint8_t>(pc_ >> 8),
          static_cast<uint8_t>(pc_ >> 16)};
}

Bytes SimUnit::SignalReport() const {
  Bytes report(config_.signal_states.begin(), config_.signal_states.end());
  // The input is inverted: RTS on clears bit 0x10, RTS off sets it. The change is made on the
  // copy, so the configured signal states stay as they are.
  if (config_.b4_follows_rts) report[1] = static_cast<uint8_t>(rts_ ? report[1] & ~0x10 : report[1] | 0x10);
  return report;
}

// Raising a due time to that of the last queued entry keeps the queue sorted, which lets ToHost
// and NextDueMs look at the front alone. With an entry due at 20, bytes sent for time 5 also wait
// until 20. Mute stops new bytes here but leaves those already queued.
void SimUnit::Send(const Bytes& bytes, int64_t at, bool stream) {
  if (faults_.mute || bytes.empty()) return;
  // The line keeps its order: nothing overtakes bytes already queued for a later time.
  if (!out_.empty()) at = std::max(at, out_.back().due);
  out_.push_back({at, bytes, stream});
}

// Applies the injected faults in a fixed order. Shortening and the wrong-mode code change the
// reply itself, so a NAK brings that changed frame again. Dropping, corrupting, delaying and stray
// bytes touch just this transmission. A dropped reply returns early and leaves the later fault
// counts unused.
void SimUnit::Reply(uint8_t code, const Bytes& payload, int64_t at) {
  Bytes good = Frame(code, payload);
  if (faults_.short_replies > 0 && !payload.empty()) {
    --faults_.short_replies;
    good = Frame(code, Bytes(payload.begin(), payload.end() - 1));
  }
  if (faults_.wrong_mode_replies > 0) {
    --faults_.wrong_mode_replies;
    good = Frame(0xFF, {});
  }
  // Stored before the drop and corrupt faults act, so the host can still fetch the intact frame
  // with a NAK.
  last_reply_ = good;
  if (faults_.drop_replies > 0) {
    --faults_.drop_replies;
    return;
  }
  Bytes wire = good;
  if (faults_.corrupt_replies > 0) {
    --faults_.corrupt_replies;
    wire.back() ^= 0x5A;
  }
  at += config_.reply_latency_ms;
  if (faults_.delay_replies > 0) {
    --faults_.delay_replies;
    at += faults_.delay_ms;
  }
  if (!faults_.stray_bytes.empty()) {
    wire = Cat(faults_.stray_bytes, wire);
    faults_.stray_bytes.clear();
  }
  Send(wire, at);
}

void SimUnit::Done(int64_t now) {
  if (config_.done_as_frame || faults_.wrong_mode_replies > 0 || faults_.corrupt_replies > 0) {
    // A single byte has no checksum to damage: a damaged completion goes out framed.
    Reply(kDone, {}, now);
    return;
  }
  // A bare completion byte is not kept for repetition: a NAK after it gets no answer.
  last_reply_.clear();
  if (faults_.drop_replies > 0) {
    --faults_.drop_replies;
    return;
  }
  int64_t at = now + config_.reply_latency_ms;
  if (faults_.delay_replies > 0) {
    --faults_.delay_replies;
    at += faults_.delay_ms;
  }
  Bytes wire{kDone};
  if (!faults_.stray_bytes.empty()) {
    wire = Cat(faults_.stray_bytes, wire);
    faults_.stray_bytes.clear();
  }
  Send(wire, at);
}

// Announcements pass through Reply, so reply faults hit them too and reply_latency_ms is added to
// the time given.
void SimUnit::Announce(int64_t at) {
  switch (mode_) {
    case UnitMode::IcdFirmware: Reply(0x90, {config_.firmware_major, config_.firmware_minor, 0}, at); break;
    case UnitMode::KorvoFirmware: Reply(0xA1, {config_.firmware_major, config_.firmware_minor, 0}, at); break;
    case UnitMode::IcdBootloader:
      Reply(0xE4, {config_.bootloader_major, config_.bootloader_minor, config_.hardware_revision}, at);
      break;
    case UnitMode::KorvoBootloader:
      Reply(0xE1, {config_.bootloader_major, config_.bootloader_minor, config_.hardware_revision}, at);
      break;
    case UnitMode::NeedsReload: Reply(0xB1, {}, at); break;
    case UnitMode::Silent: break;
  }
}

// The queue has to be emptied before Announce, or the announcement would be cleared with it or
// held behind old bytes. The mode goes back to the configured one, so a unit configured as a
// bootloader leaves firmware it had started.
void SimUnit::Reset(int64_t now) {
  rx_state_ = RxState::Idle;
  out_.clear();
  last_reply_.clear();
  running_ = false;
  EndSlicing();
  in_reset_ = false;
  pc_ = 0;
  baud_rate_ = 19200;
  mode_ = config_.mode;
  Announce(now + config_.announce_delay_ms);
}

void SimUnit::SetDtr(bool on, int64_t now) {
  // dtr_ starts out true, so the first rise counts only after the line has been set low once.
  if (!dtr_ && on) Reset(now);
  dtr_ = on;
}

void SimUnit::Advance(int64_t now) {
  if (running_ && slicing_) RunSlice(now);
  if (running_ && halt_at_ > 0 && now >= halt_at_) {
    running_ = false;
    pc_ = config_.target ? halt_pc_pending_ : config_.halt_pc;
    // The report is timed from halt_at_ rather than from the time of this call, so late polling
    // does not shift it. Clearing running_ first makes the status say halted and keeps the halt
    // from being reported twice.
    Reply(0xD0, TargetStatus(), halt_at_);
  }
}

int64_t SimUnit::NextDueMs(int64_t now) const {
  // INT64_MAX means that nothing is pending. A time already past is raised to the present on
  // return.
  int64_t next = out_.empty() ? INT64_MAX : out_.front().due;
  if (running_ && halt_at_ > 0) next = std::min(next, halt_at_);
  // A program simulated in step with the clock is taken further every few milliseconds.
  if (running_ && slicing_) next = std::min(next, now + 5);
  return std::max(next, now);
}

Bytes SimUnit::ToHost(int64_t now) {
  Advance(now);
  Bytes bytes;
  while (!out_.empty() && out_.front().due <= now) {
    bytes = Cat(bytes, out_.front().bytes);
    out_.pop_front();
  }
  return bytes;
}

void SimUnit::FromHost(const Bytes& bytes, int64_t now) {
  Advance(now);
  // The gap is measured between calls, since all bytes of one call share one time. A pause of
  // exactly frame_gap_ms still continues the frame. A user-stream prefix left without its byte
  // expires the same way.
  if (rx_state_ != RxState::Idle && now - rx_last_ms_ > config_.frame_gap_ms) rx_state_ = RxState::Idle;
  for (uint8_t b : bytes) TakeByte(b, now);
  rx_last_ms_ = now;
}

// The receive state machine. rx_frame_ collects length, code and payload without the start byte,
// which is what the checksum covers: for 04 01 10 11 it holds 01 10, whose XOR is 0x11. Bytes that
// mean nothing in the idle state are ignored.
void SimUnit::TakeByte(uint8_t b, int64_t now) {
  switch (rx_state_) {
    case RxState::Idle:
      if (b == 0x03 || b == 0x04) {
        rx_frame_.clear();
        rx_state_ = RxState::Len;
      } else if (b == kAck) {
        last_reply_.clear();
      } else if (b == kNak) {
        ++naks_received_;
        if (!last_reply_.empty()) {
          Bytes wire = last_reply_;
          // Repeats use up the corrupt count as well: with a count of 2, the reply and its first
          // repeat are damaged and the second NAK brings the good frame.
          if (faults_.corrupt_replies > 0) {
            --faults_.corrupt_replies;
            wire.back() ^= 0x5A;
          }
          Send(wire, now + config_.reply_latency_ms);
        }
      } else if (b == kUserStreamCode) {
        rx_state_ = RxState::StreamByte;
      } else if (b == 0x02 && config_.target && running_) {
        // The host's stop request to a running target.
        StopTarget(now);
      }
      break;
    case RxState::Len:
      rx_frame_.push_back(b);
      // A frame needs at least its command code, so length 0 is refused at once.
      if (b == 0) {
        ++bad_frames_;
        Send({kNak}, now);
        rx_state_ = RxState::Idle;
      } else {
        rx_need_ = b;
        rx_state_ = RxState::Body;
      }
      break;
    case RxState::Body:
      rx_frame_.push_back(b);
      // The stored length byte accounts for the extra one.
      if (rx_frame_.size() == rx_need_ + 1) rx_state_ = RxState::Checksum;
      break;
    case RxState::Checksum: {
      rx_state_ = RxState::Idle;
      uint8_t sum = 0;
      for (uint8_t x : rx_frame_) sum ^= x;
      if (sum != b) {
        ++bad_frames_;
        Send({kNak}, now);
      } else {
        FrameDone(now);
      }
      break;
    }
    case RxState::StreamByte:
      // The byte after the prefix is data whatever its value, so 0x04 here does not start a frame.
      target_input_.push_back(b);
      rx_state_ = RxState::Idle;
      SendToProgram(b);
      break;
  }
}

void SimUnit::FrameDone(int64_t now) {
  // A count of 2 lets two packets through, and the third turns mute on and is discarded. With the
  // count at -1, a mute set directly still lets commands run; Send merely discards their answers.
  if (faults_.mute_after_packets >= 0) {
    if (faults_.mute_after_packets == 0) faults_.mute = true;
    if (faults_.mute) return;
    --faults_.mute_after_packets;
  }
  if (faults_.drop_packets > 0) {
    --faults_.drop_packets;
    return;
  }
  if (faults_.nak_packets > 0) {
    --faults_.nak_packets;
    Send({kNak}, now);
    return;
  }
  Send({kAck}, now);
  // The acknowledgement goes out before the command runs, however long that takes.
  Flush(now);
  const uint8_t code = rx_frame_[1];
  const Bytes payload = Tail(rx_frame_, 2);
  // Logged after the fault checks, so dropped or refused packets do not appear. A silent unit
  // still acknowledges and logs commands but runs none.
  commands_.push_back(code);
  payloads_.push_back(payload);
  if (mode_ == UnitMode::IcdFirmware || mode_ == UnitMode::KorvoFirmware) {
    Execute(code, payload, now);
  } else if (mode_ != UnitMode::Silent && !ExecuteLoader(code, payload, now)) {
    Reply(0xFF, {}, now);
  }
}

// Commands of the loader: starting the firmware and rewriting it.
bool SimUnit::ExecuteLoader(uint8_t code, const Bytes& p, int64_t now) {
  // Taken from the configured mode because mode_ may be NeedsReload by now, which no longer tells
  // the two kinds of unit apart.
  const bool korvo = IsKorvo(config_.mode);
  switch (code) {
    case 0xB0:
      if (config_.firmware_damaged) {
        mode_ = UnitMode::NeedsReload;
        Reply(0xB1, {}, now + config_.firmware_start_ms);
      } else {
        mode_ = korvo ? UnitMode::KorvoFirmware : UnitMode::IcdFirmware;
        Reply(korvo ? 0xA1 : 0x90, {config_.firmware_major, config_.firmware_minor, 0},
              now + config_.firmware_start_ms);
      }
      return true;
    case 0x19:
      Reply(korvo ? 0xE1 : 0xE4, {config_.bootloader_major, config_.bootloader_minor, config_.hardware_revision},
            now);
      return true;
    case 0x31:
      mode_ = UnitMode::NeedsReload;
      baud_rate_ = 19200;
      Reply(0xB1, {}, now);
      return true;
    case 0x32: {
      // Whole words follow the address, so an odd payload carries a 3-byte address.
      const size_t width = (p.size() % 2 == 1) ? 3 : 2;
      const uint32_t address = width == 3 ? Addr3(p) : Addr2(p);
      SimMemory::Write(memory_.unit_rom, address * config_.unit_rom_unit, Tail(p, width));
      Done(now);
      return true;
    }
    case 0x33:
      // The new firmware is in place: the unit restarts into it.
      config_.firmware_damaged = false;
      // Without this a later Reset would bring the unit back to asking for a reload.
      if (config_.mode == UnitMode::NeedsReload) config_.mode = UnitMode::IcdFirmware;
      mode_ = korvo ? UnitMode::KorvoFirmware : UnitMode::IcdFirmware;
      Done(now);
      return true;
    case 0x34:
      Reply(0x38,
            Cat({At(p, 0), At(p, 1), At(p, 2)},
                SimMemory::Read(memory_.unit_rom, Addr3(p) * config_.unit_rom_unit, At(p, 3))),
            now);
      return true;
    case 0x3A: {
      unit_rom_erases_.emplace_back(Addr3(p), At(p, 3));
      // The fourth payload byte counts blocks of 64 addresses: 2 blocks at two bytes per address
      // fill 256 bytes with 0xFF.
      const Bytes erased(static_cast<size_t>(At(p, 3)) * 64 * config_.unit_rom_unit, 0xFF);
      SimMemory::Write(memory_.unit_rom, Addr3(p) * config_.unit_rom_unit, erased);
      Done(now);
      return true;
    }
    default: return false;
  }
}

// Memory commands here work on memory_ without checking vpp_on_ or access_code_, which this
// function just records. Read replies repeat the requested address ahead of the data. Codes not
// listed go on to the loader commands and, if unknown there too, get 0xFF.
void SimUnit::Execute(uint8_t code, const Bytes& p, int64_t now) {
  if (config_.target && ExecuteTarget(code, p, now)) return;
  const bool korvo = mode_ == UnitMode::KorvoFirmware;
  const Bytes version{config_.firmware_major, config_.firmware_minor, 0};
  switch (code) {
    case 0x10:
    case 0xB0: Reply(korvo ? 0xA1 : 0x90, version, now); break;
    case 0x11: {
      const int rate = RateOfCode(At(p, 0));
      if (rate == 0) {
        Reply(0xFF, {}, now);
      } else {
        Reply(0x91, {At(p, 0)}, now);
        baud_rate_ = rate;
      }
      break;
    }
    case 0x12: {
      // The test passes for exactly 64 bytes at a rate other than the failing one. The payload is
      // echoed behind the result byte either way.
      const bool good = p.size() == 64 && baud_rate_ != config_.link_test_fails_at;
      Reply(0x92, Cat({static_cast<uint8_t>(good ? 0 : 1)}, p), now);
      break;
    }
    case 0x14:
      // Payload bytes 3 to 5 become the first three report bytes. They are stored in the
      // configuration, so they outlast a Reset.
      for (size_t i = 0; i < 3; ++i) config_.signal_states[i] = At(p, 3 + i);
      last_signal_record_ = p;
      cts_ = At(p, 4) == 0x00;
      Reply(0x95, SignalReport(), now);
      break;
    case 0x15: Reply(0x95, SignalReport(), now); break;
    case 0x16: Reply(0x96, {}, now); break;
    case 0x17:
      SimMemory::Write(memory_.unit_data, At(p, 0), Tail(p, 1));
      Done(now);
      break;
    case 0x18: Reply(0xE3, Cat({At(p, 0)}, SimMemory::Read(memory_.unit_data, At(p, 0), At(p, 1))), now); break;
    case 0x1A: Reply(0xE5, {config_.supported_families}, now); break;
    case 0x1B: Reply(0xE7, {config_.max_packet_size}, now); break;
    case 0x24:
      Reply(0xA2, {static_cast<uint8_t>(config_.korvo_vdd), static_cast<uint8_t>(config_.korvo_vdd >> 8)}, now);
      break;
    case 0x1C:
    case 0x20:
    case 0x21:
    case 0x22:
    case 0x23:
    case 0x25:
    case 0x26: Done(now); break;
    case 0x40:
      vpp_on_ = true;
      Done(now);
      break;
    case 0x41:
      access_code_ = At(p, 0);
      Done(now);
      break;
    case 0x42:
    case 0x64:
      SimMemory::Write(memory_.rom, Addr3(p), Tail(p, 3));
      Done(now);
      break;
    case 0x43:
      // p[0] is read directly below, so an empty payload has to be refused first. Kinds other than
      // 0, 1 and 2 erase nothing yet are confirmed.
      if (p.empty()) {
        Reply(0xFF, {}, now);
        break;
      }
      if (p[0] == 0 || p[0] == 2) std::fill(memory_.rom.begin(), memory_.rom.end(), 0xFF);
      if (p[0] == 1 || p[0] == 2) std::fill(memory_.eeprom.begin(), memory_.eeprom.end(), 0xFF);
      Done(now);
      break;
    case 0x44:
    case 0x65:
      Reply(0xC4, Cat({At(p, 0), At(p, 1), At(p, 2)}, SimMemory::Read(memory_.rom, Addr3(p), At(p, 3))), now);
      break;
    case 0x45:
    case 0x63:
      SimMemory::Write(memory_.eeprom, Addr2(p), Tail(p, 2));
      Done(now);
      break;
    case 0x46:
    case 0x62:
      Reply(0xE2, Cat({At(p, 0), At(p, 1)}, SimMemory::Read(memory_.eeprom, Addr2(p), At(p, 2))), now);
      break;
    case 0x47:
      vpp_on_ = false;
      Done(now);
      break;
    case 0x50:
      in_reset_ = true;
      running_ = false;
      Reply(0xD0, TargetStatus(), now);
      break;
    case 0x51:
      // Released from reset the part runs freely, not under the debugger.
      in_reset_ = false;
      running_ = true;
      halt_at_ = 0;
      Reply(0xD0, TargetStatus(), now);
      break;
    case 0x52:
      in_reset_ = false;
      running_ = false;
      pc_ = 0;
      Reply(0xD0, TargetStatus(), now + 100);
      break;
    case 0x53:
      running_ = false;
      Reply(0xD0, TargetStatus(), now);
      break;
    // Continuing sends no status at once; Advance sends it when the halt is due. Continued at 1000
    // with run_ms 30, the target halts at 1030. With run_ms 0 no halt is scheduled and the target
    // runs until a command stops it.
    case 0x54:
      pc_ = Addr3(p);
      running_ = true;
      halt_at_ = config_.run_ms > 0 ? now + config_.run_ms : 0;
      if (At(p, 3) != 0) Send(config_.target_output, now + 1);
      break;
    case 0x55:
      // No instruction is executed: a step just moves the program counter on by the core's fixed
      // amount.
      pc_ += memory_.pc_step;
      Reply(0xD0, TargetStatus(), now);
      break;
    case 0x56: Reply(0xD0, TargetStatus(), now); break;
    case 0x60: Reply(0xE0, Cat({At(p, 0), At(p, 1)}, SimMemory::Read(memory_.ram, Addr2(p), At(p, 2))), now); break;
    case 0x61:
      SimMemory::Write(memory_.ram, Addr2(p), Tail(p, 2));
      Done(now);
      break;
    case 0x66: {
      // The callback, when set, takes precedence over the fixed count. The count goes out low byte
      // first, so 16 becomes 10 00.
      const uint16_t count = config_.target_speed ? config_.target_speed(memory_.ram) : config_.target_speed_count;
      Reply(0x97, {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)}, now);
      break;
    }
    case 0x67:
      Reply(0xE6, Cat({At(p, 0), At(p, 1), At(p, 2)}, SimMemory::Read(memory_.stack, Addr2(p), At(p, 2))), now);
      break;
    case 0x68:
      SimMemory::Write(memory_.stack, Addr2(p), Tail(p, 2));
      Done(now);
      break;
    case 0xB2: {
      // Core numbers above 2 are taken as 2. Selecting the current core again keeps the memory
      // contents, while a different core replaces all of memory_, the unit's own ROM included.
      const auto core = static_cast<SimCore>(std::min<uint8_t>(At(p, 0), 2));
      if (core != memory_.core) memory_ = MakeSimMemory(core, config_.hardware_revision);
      access_code_ = At(p, 1);
      Done(now);
      break;
    }
    default:
      if (!ExecuteLoader(code, p, now)) Reply(0xFF, {}, now);
      break;
  }
}

}  // namespace jx::dbg::sim
