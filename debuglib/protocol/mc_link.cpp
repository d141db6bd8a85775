/*
 * Speaks the word protocol of the MC family. A command is a 16-bit word sent as "$", four hex
 * digits and a carriage return; the unit answers with two raw bytes, which the host acknowledges.
 * The command sequences are built from SendEcho, where the answer must repeat the word, and
 * SendRead, where any word will do. Memory writes remember the position the unit has reached, so
 * consecutive blocks continue without a new start sequence. Errors collect a prefix from each
 * sequence they pass through.
 */
#include "debuglib/protocol/mc_link.h"

#include <cstdio>

#include "debuglib/protocol/icd_exceptions.h"

namespace jx::dbg {
namespace {

constexpr uint8_t kMcAck = 0x24;  // "$"

// The words of BLOCK, two bytes each, low byte first; a trailing odd byte is left out.
template <typename Each>
void ForEachWord(const memdata& block, Each each) {
  // Writing the test as i + 1 < size avoids size() - 1, which would wrap for an empty block. Bytes
  // FF 3F give the word 3FFF and the first byte FF.
  for (size_t i = 0; i + 1 < block.Data.size(); i += 2) {
    each(static_cast<uint16_t>(block.Data[i] | block.Data[i + 1] << 8), block.Data[i]);
  }
}

}  // namespace

Bytes TMcLink::Frame(uint16_t word) {
  static const char kDigits[] = "0123456789ABCDEF";
  // The word 7F00 becomes the characters $7F00 followed by 0D.
  return {'$', static_cast<uint8_t>(kDigits[(word >> 12) & 0xF]), static_cast<uint8_t>(kDigits[(word >> 8) & 0xF]),
          static_cast<uint8_t>(kDigits[(word >> 4) & 0xF]), static_cast<uint8_t>(kDigits[word & 0xF]), 0x0D};
}

// --- Link level ------------------------------------------------------------------------------

void TMcLink::McSendWord(uint16_t word) {
  TIcdTransport& device = Device();
  device.SetRTS(true);
  // The MC family's traffic goes to the communication log like the packet protocol's.
  const Bytes frame = Frame(word);
  holder_.LogHost(frame);
  device.WriteString(frame);
  // Kept for McReadWord, whose timeout message names the word that went unanswered.
  last_word_ = word;
}

Bytes TMcLink::McReadChars(int count, int timeout_ms) {
  TIcdTransport& device = Device();
  jx::Clock& clock = holder_.Clock();
  const int64_t start = clock.NowMs();
  Bytes got;
  for (;;) {
    // Taken before the idle call and the reading, so the device is looked at once more after the
    // time has run out, even when the idle call itself took long.
    const int64_t pass_start = clock.NowMs();
    holder_.CallIdle();
    while (device.HasData()) {
      // RTS off tells the unit the host is taking a byte.
      device.SetRTS(false);
      got.push_back(device.ReadByte());
      device.SetRTS(true);
      if (static_cast<int>(got.size()) >= count) {
        // A complete read leaves RTS off, while a timeout leaves it as it was after the last byte.
        // McSendWord turns it on again before the next command.
        device.SetRTS(false);
        holder_.LogUnit(got);
        return got;
      }
    }
    if (pass_start - start >= timeout_ms) {
      holder_.LogUnit(got);
      // Bytes of an incomplete answer are logged but not returned, so callers see either COUNT
      // bytes or none.
      return {};
    }
    clock.SleepMs(1);
  }
}

uint16_t TMcLink::McReadWord(int timeout_ms) {
  const Bytes reply = McReadChars(2, timeout_ms);
  if (reply.size() != 2) throw EICDMCNoRsp("The ICD did not respond to a MC command " + Hex4(last_word_));
  holder_.LogHost({kMcAck});
  // The acknowledgement goes out only after both bytes have arrived; a timeout has thrown before
  // this point.
  Device().WriteByte(kMcAck);
  // Answers come high byte first, the opposite of the byte order in a memory block.
  return static_cast<uint16_t>(reply[0] << 8 | reply[1]);
}

void TMcLink::McCheckEcho(uint16_t word, int timeout_ms) {
  uint16_t reply = 0;
  try {
    reply = McReadWord(timeout_ms);
  } catch (const EICDException&) {
    // Thrown anew to name the expected word. In memory writes it differs from the word last sent,
    // which carries an extra top bit.
    throw EICDMCNoRsp("The ICD did not respond to a MC command " + Hex4(word));
  }
  if (reply != word) throw EICDMCBadCommand("The response " + Hex4(reply) + " did not match " + Hex4(word));
}

void TMcLink::SendEcho(uint16_t word, int timeout_ms) {
  McSendWord(word);
  McCheckEcho(word, timeout_ms);
}

void TMcLink::SendRead(uint16_t word, int timeout_ms) {
  McSendWord(word);
  // The answer's value is ignored, but it must still be read and acknowledged before the next word
  // is sent.
  McReadWord(timeout_ms);
}

// --- Command sequences -----------------------------------------------------------------------

void TMcLink::McStartTargetReload(const memdata& block) {
  WithPrefix("Cannot start target reload: ", [&] {
    SendEcho(0x7005);
    SendRead(0x7020);
    SendRead(0x7000, 2000);
    SendEcho(0x7005);
    SendRead(static_cast<uint16_t>(block.Address | 0x2000));
    // Set only after the whole sequence was answered, so a failed start does not pass for a
    // reached position.
    ProgramPosition = block.Address;
  });
}

void TMcLink::McFinishTargetReload() {
  WithPrefix("Cannot finish target reload: ", [&] { SendEcho(0x7001); });
}

void TMcLink::McWriteTargetProgram(const memdata& block) {
  if (block.Data.empty()) return;
  WithPrefix("Cannot write to target program memory: ", [&] {
    // Positions count words, not bytes: four bytes written at 0100 move it to 0102, and a next
    // block at 0102 goes on without a restart. A jump closes the running sequence before opening
    // one at the new address.
    if (block.Address != ProgramPosition) {
      McFinishTargetReload();
      McStartTargetReload(block);
    }
    ForEachWord(block, [&](uint16_t word, uint8_t) {
      // Data words are sent with the top bit set but echoed without it: 3FFF goes out as BFFF and
      // must return as 3FFF.
      McSendWord(word | 0x8000);
      McCheckEcho(word, kWordTimeout);
      ++ProgramPosition;
    });
  });
}

void TMcLink::McStartTargetDataWrite(const memdata& block) {
  WithPrefix("Could not start writting to target data memory: ", [&] {
    DataPosition = block.Address;
    SendRead(0x7000);
    SendEcho(0x7006);
    SendRead(static_cast<uint16_t>(block.Address | 0x2000));
  });
}

void TMcLink::McFinishTargetDataWrite() {
  WithPrefix("Could not finish the write to target data memory: ", [&] { SendEcho(0x7001); });
}

void TMcLink::McWriteTargetData(const memdata& block) {
  WithPrefix("Could not write target data: ", [&] {
    if (block.Address != DataPosition) {
      McFinishTargetDataWrite();
      McStartTargetDataWrite(block);
    }
    // Each data byte travels in the low byte of a word; the word's high byte is never sent.
    ForEachWord(block, [&](uint16_t, uint8_t first) {
      // Byte 41 goes out as 8041 and must come back as 3F41.
      McSendWord(static_cast<uint16_t>(first | 0x8000));
      McCheckEcho(static_cast<uint16_t>(first | 0x3F00), kWordTimeout);
      ++DataPosition;
    });
  });
}

void TMcLink::McStartIcdMemoryWrite(const memdata& block) {
  WithPrefix("Could not start writting to ICD memory: ", [&] {
    SendRead(static_cast<uint16_t>(block.Address | 0x4000));
    SendEcho(0x6356);
    SendEcho(0x6365);
    IcdMemoryPosition = block.Address;
  });
}

void TMcLink::McFinishIcdMemoryWrite() {
  WithPrefix("Could not finish writting to ICD memory: ", [&] { SendEcho(0x6308); });
}

void TMcLink::McWriteIcdMemory(const memdata& block) {
  WithPrefix("Could not write to ICD memory: ", [&] {
    if (block.Address != IcdMemoryPosition) {
      holder_.Delay(100);
      McFinishIcdMemoryWrite();
      holder_.Delay(100);
      McStartIcdMemoryWrite(block);
      holder_.Delay(100);
    }
    ForEachWord(block, [&](uint16_t word, uint8_t) {
      SendEcho(word);
      ++IcdMemoryPosition;
    });
  });
}

void TMcLink::McInitializeIcd(int timeout_ms) {
  WithPrefix("Could not initialize ICD: ", [&] { SendEcho(0x6300, timeout_ms); });
}

std::string TMcLink::McGetFirmwareVersion(int timeout_ms) {
  return WithPrefix("Could not get the firmware version: ", [&] {
    McSendWord(0x7F00);
    const uint16_t word = McReadWord(timeout_ms);
    char text[16];
    // The low byte loses its top bit and is padded to two digits: word 0215 gives "2.15". At most
    // five characters result, well within the buffer.
    std::snprintf(text, sizeof text, "%x.%02x", static_cast<unsigned>(word >> 8), static_cast<unsigned>(word & 0x7F));
    return std::string(text);
  });
}

// --- Baud synchronisation and reset ----------------------------------------------------------

void TMcLink::McChangeBaudRate(int baud) {
  TIcdTransport& device = Device();
  const int old_rate = device.BaudRate();
  device.SetBaudRate(baud);
  device.SetRTS(true);
  bool nothing = true;
  for (int attempt = 0; attempt < 5; ++attempt) {
    holder_.LogHost({'U'});
    device.WriteByte('U');
    const Bytes reply = McReadChars(1, 50);
    if (reply == Bytes{'u'}) {
      // McReadChars turned RTS off after the matching byte; it is set on again for the traffic
      // that follows.
      device.SetRTS(true);
      return;
    }
    // Overwritten on each attempt, so the fifth answer decides which exception is thrown.
    nothing = reply.empty();
  }
  // Restored before throwing, so a failed change leaves the device at the rate it had.
  device.SetBaudRate(old_rate);
  if (nothing) throw EICDnoresponse("No response");
  throw EICDCannotChangeBaudRate("Cannot change the baud rate of MC");
}

// Tries a plain initialisation first and resynchronises only if that fails. Both blocks swallow
// exceptions, so the caller is not told whether the unit came back.
void TMcLink::McReset() {
  try {
    McSendWord(0x6300);
    McCheckEcho(0x6300, 500);
    return;
  } catch (...) {
    // The unit is not at the rate or in the state we expect: resynchronise below.
  }
  try {
    holder_.ResetLink();
    // Passes the current rate: the aim is the exchange of "U" and "u", not a new speed.
    McChangeBaudRate(Device().BaudRate());
    McInitializeIcd(500);
    holder_.Delay(500);
  } catch (...) {
    // A unit that does not come back is met by the next command's own failure.
  }
}

}  // namespace jx::dbg
