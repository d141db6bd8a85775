/*
 * Acts out the unit's half of a serial command protocol in memory, with the caller supplying the
 * time. FromHost assembles frames into words, TakeWord interprets each word by the current mode
 * and updates the memories, and Reply queues the answer until ToHost collects it once due. The
 * mode and the stream addresses persist between words, so a setup word and a start address must
 * precede a target stream's data. Faults act on the reply path, so a word still takes effect when
 * its answer is damaged or withheld.
 */
#include "debuglib/sim/sim_mc_unit.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "common/hex/jx_hex_file.h"

namespace jx::dbg::sim {

// The written flags are separate from the contents because a stream may store a value equal to the
// erased one.
SimMcUnit::SimMcUnit(SimMcConfig config)
    : TargetProgram(kProgramWords, 0x3FFF),
      TargetEeprom(kEepromBytes, 0xFF),
      UnitMemory(kUnitWords, 0x3FFF),
      ProgramWritten(kProgramWords, false),
      EepromWritten(kEepromBytes, false),
      UnitWritten(kUnitWords, false),
      config_(config) {}

std::string SimMcUnit::WrittenHex(bool target) const {
  hex::THEXWriter writer;
  // Runs of written places become blocks.
  auto add_runs = [&](const std::vector<bool>& written, uint32_t base, auto bytes_of) {
    // The inner loop advances the same index, so each run gives one block: words 4 and 5 alone
    // give four bytes at address 8.
    size_t i = 0;
    while (i < written.size()) {
      if (!written[i]) {
        ++i;
        continue;
      }
      hex::memdata block;
      block.Address = base + static_cast<uint32_t>(i * 2);
      for (; i < written.size() && written[i]; ++i) {
        const auto pair = bytes_of(i);
        block.Data.push_back(pair.first);
        block.Data.push_back(pair.second);
      }
      writer.AddBlock(block);
    }
  };
  if (target) {
    add_runs(ProgramWritten, 0, [&](size_t i) {
      return std::pair<uint8_t, uint8_t>(static_cast<uint8_t>(TargetProgram[i]), static_cast<uint8_t>(TargetProgram[i] >> 8));
    });
    add_runs(EepromWritten, 0x4200, [&](size_t i) { return std::pair<uint8_t, uint8_t>(TargetEeprom[i], 0); });
  } else {
    add_runs(UnitWritten, 0, [&](size_t i) {
      return std::pair<uint8_t, uint8_t>(static_cast<uint8_t>(UnitMemory[i]), static_cast<uint8_t>(UnitMemory[i] >> 8));
    });
  }
  return writer.Format("", false);
}

// Drops a partial frame and queued replies, but keeps memories, stream addresses, faults and the
// word and dollar counts.
void SimMcUnit::Reset(int64_t) {
  ++resets_;
  mode_ = Mode::Idle;
  in_frame_ = false;
  frame_.clear();
  out_.clear();
}

// Only an off-to-on change resets; the line starts as on, so a first "on" does nothing.
void SimMcUnit::SetDtr(bool on, int64_t now) {
  if (!dtr_ && on) Reset(now);
  dtr_ = on;
}

void SimMcUnit::Send(std::vector<uint8_t> bytes, int64_t at) {
  if (faults_.mute || bytes.empty()) return;
  // ToHost stops at the first entry not yet due, so due times must not decrease, even if the
  // configured latency is lowered between replies.
  if (!out_.empty()) at = std::max(at, out_.back().due);
  out_.push_back({at, std::move(bytes)});
}

void SimMcUnit::Reply(uint16_t word, int64_t now) {
  if (faults_.wrong_echoes > 0) {
    --faults_.wrong_echoes;
    // Flips the lowest bit, so 0x6300 is answered as 0x6301.
    word ^= 0x0001;
  }
  std::vector<uint8_t> bytes{static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
  if (faults_.half_replies > 0) {
    --faults_.half_replies;
    bytes.pop_back();
  }
  Send(bytes, now + config_.reply_latency_ms);
}

std::vector<uint8_t> SimMcUnit::ToHost(int64_t now) {
  std::vector<uint8_t> bytes;
  while (!out_.empty() && out_.front().due <= now) {
    bytes.insert(bytes.end(), out_.front().bytes.begin(), out_.front().bytes.end());
    out_.pop_front();
  }
  return bytes;
}

// Frame state outlives the call, so a frame may arrive split over several; a "$" inside a frame
// restarts it.
void SimMcUnit::FromHost(const std::vector<uint8_t>& bytes, int64_t now) {
  for (uint8_t b : bytes) {
    if (b == '$') {
      // A "$" starts a frame; one that starts none is the host's acknowledgement of a reply.
      ++dollars_;
      in_frame_ = true;
      frame_.clear();
      continue;
    }
    if (!in_frame_) {
      if (b == 'U' && config_.baud_reply != 0) Send({config_.baud_reply}, now);
      continue;
    }
    if (b == 0x0D) {
      in_frame_ = false;
      // A shorter frame is dropped unanswered.
      if (frame_.size() == 4) {
        TakeWord(static_cast<uint16_t>(std::stoul(frame_, nullptr, 16)), now);
      }
      frame_.clear();
    } else if (std::isxdigit(b) && frame_.size() < 4) {
      frame_.push_back(static_cast<char>(b));
    } else {
      // A fifth digit or a foreign character abandons the frame.
      in_frame_ = false;
      frame_.clear();
    }
  }
}

void SimMcUnit::TakeWord(uint16_t word, int64_t now) {
  words_.push_back(word);
  // Data words of an open stream come first: their values may look like commands.
  if (mode_ == Mode::Reload && (word & 0x8000)) {
    // Bit 15 only marks data: 0x9234 stores and echoes 0x1234. Past the end nothing is stored, yet
    // the address advances and the echo is sent.
    const uint16_t value = word & 0x7FFF;
    if (program_address_ < TargetProgram.size()) {
      TargetProgram[program_address_] = value & 0x3FFF;
      ProgramWritten[program_address_] = true;
    }
    ++program_address_;
    Reply(value, now);
    return;
  }
  if (mode_ == Mode::Data && (word & 0x8000)) {
    const uint8_t value = static_cast<uint8_t>(word);
    if (data_address_ < TargetEeprom.size()) {
      TargetEeprom[data_address_] = value;
      EepromWritten[data_address_] = true;
    }
    ++data_address_;
    // The byte comes back under a fixed high byte: 0x80A5 stores 0xA5 and answers 0x3FA5.
    Reply(static_cast<uint16_t>(0x3F00 | value), now);
    return;
  }
  // Here words below 0x4000 are contents, so the start-address range further down cannot apply in
  // this mode.
  if (mode_ == Mode::IcdWrite && word < 0x4000) {
    if (icd_address_ < UnitMemory.size()) {
      UnitMemory[icd_address_] = word;
      UnitWritten[icd_address_] = true;
    }
    UnitWriteOrder.push_back(icd_address_);
    ++icd_address_;
    Reply(word, now);
    return;
  }
  switch (word) {
    case 0x6300: Reply(word, now); return;
    case 0x6356: mode_ = Mode::IcdSetup; Reply(word, now); return;
    case 0x6365: mode_ = Mode::IcdWrite; Reply(word, now); return;
    case 0x6308:
      // The unit starts the firmware it took.
      mode_ = Mode::Idle;
      Reply(word, now);
      // Checked after the reply is queued, so this echo still goes out. The count covers all unit
      // writes since construction, repeats included.
      if (faults_.mute_after_unit_words >= 0 &&
          UnitWriteOrder.size() >= static_cast<size_t>(faults_.mute_after_unit_words)) {
        faults_.mute = true;
      }
      return;
    case 0x7005: mode_ = Mode::ReloadSetup; Reply(word, now); return;
    case 0x7006: mode_ = Mode::DataSetup; Reply(word, now); return;
    case 0x7001: mode_ = Mode::Idle; Reply(word, now); return;
    case 0x7020: Reply(config_.target_id, now); return;
    case 0x7000: Reply(config_.status, now); return;
    case 0x7F00: Reply(config_.firmware_version, now); return;
    default: break;
  }
  if (word >= 0x2000 && word < 0x4000) {
    // A stream's start address.
    if (mode_ == Mode::ReloadSetup || mode_ == Mode::Reload) {
      // 0x2100 selects word 0x0100; a further address while streaming moves the position.
      program_address_ = word & 0x1FFF;
      mode_ = Mode::Reload;
    } else if (mode_ == Mode::DataSetup || mode_ == Mode::Data) {
      data_address_ = word & 0x00FF;
      mode_ = Mode::Data;
    }
    Reply(word, now);
    return;
  }
  if (word >= 0x4000 && word < 0x6300) {
    // Sets the address in whatever mode is active: 0x6100 gives 0x2100. Up to 0x22FF can result,
    // beyond the unit's memory, hence the bounds check when writing.
    icd_address_ = word & 0x3FFF;
    Reply(word, now);
    return;
  }
  // A word the unit does not know gets no answer.
}

}  // namespace jx::dbg::sim
