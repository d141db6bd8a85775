/*
 * Turns one logged byte string into readable log text. Decode chooses by the first byte: frame
 * starts go to Packet, single-byte signals get a fixed phrase, user-stream bytes go to UserStream,
 * and the rest is dumped as hex. Packet takes its description from HostPacket or UnitPacket,
 * depending on who sent the bytes, and then appends the checksum verdict. Nothing is kept between
 * calls, so a string must hold a complete frame to be described in full. The exact blanks, tabs
 * and line ends are compared literally by the tests.
 */
#include "debuglib/protocol/log_decoder.h"

#include "debuglib/protocol/access_codes.h"
#include "debuglib/protocol/packet.h"

namespace jx::dbg {
namespace {

// The log text uses CR LF on every platform, so plain "\n" must not be mixed in.
constexpr const char* EOL = "\r\n";

// One logged byte string seen as a frame: start, Len, Code, payload p0.., checksum.
struct FrameView {
  // A reference, not a copy: the view must not outlive the bytes it was made from.
  const Bytes& bytes;
  // Counts the whole frame, not the payload. Start, Len, Code and checksum take four bytes, so a
  // test for 8 below means four payload bytes.
  size_t N() const { return bytes.size(); }
  // Payload byte 0 sits at frame index 3. The Dump calls below take frame indexes instead, so
  // payload byte 3 is p(3) here but index 6 there.
  uint8_t p(size_t i) const { return ByteAt(bytes, 3 + i); }
  // Index of the last payload byte (the byte before the checksum).
  size_t LastPayload() const { return N() >= 2 ? N() - 2 : 0; }
};

// Each byte from index FROM to index TO (inclusive) as two digits and a blank.
std::string Dump(const Bytes& bytes, size_t from, size_t to) {
  std::string text;
  // Stops at TO or at the end of the bytes, whichever comes first, and gives an empty text when
  // FROM lies beyond TO. A write frame without data relies on this: with 6 bytes the data would
  // start at index 5, but the last payload byte is index 4.
  for (size_t i = from; i <= to && i < bytes.size(); ++i) text += Hex2(bytes[i]) + " ";
  return text;
}

// The empty case is handled apart because size() - 1 would wrap around to a huge index.
std::string DumpAll(const Bytes& bytes) { return bytes.empty() ? "" : Dump(bytes, 0, bytes.size() - 1); }

std::string H(uint8_t b) { return Hex2(b); }

// Addresses travel low byte first and are printed high byte first: payload 00 10 00 becomes
// 001000.
std::string Address3(const FrameView& f) { return "\tAddress: " + H(f.p(2)) + H(f.p(1)) + H(f.p(0)); }
std::string Address2(const FrameView& f) { return "\tAddress: " + H(f.p(1)) + H(f.p(0)); }

// "\tData:", EOL, a tab and the dump from frame index FROM to the last payload byte.
std::string DataTail(const FrameView& f, size_t from) {
  return std::string("\tData:") + EOL + "\t" + Dump(f.bytes, from, f.LastPayload());
}

// Fields of a write with a 2-byte address (0x45 and the commands decoded like it).
std::string Write2(const FrameView& f) {
  // Six bytes are the four of the frame plus the two of the address; whatever follows from index 5
  // up to the checksum is data.
  return f.N() >= 6 ? Address2(f) + EOL + DataTail(f, 5) : "";
}
// Fields of a read with a 2-byte address and a count (0x46 and the like).
std::string Read2(const FrameView& f) {
  // The size must match exactly, since a read has no variable part. With any other size the caller
  // shows just the command's title.
  return f.N() == 7 ? EOL + Address2(f) + EOL + "\tCount: " + H(f.p(2)) + EOL : "";
}
// Fields of a write with a 3-byte address (0x42 and the like).
std::string Write3(const FrameView& f) {
  // The data starts at index 6, after three address bytes: payload 00 10 00 12 34 gives address
  // 001000 and data 12 34.
  return f.N() >= 7 ? Address3(f) + EOL + DataTail(f, 6) : "";
}
// Fields of a read with a 3-byte address and a count (0x34, 0x44).
std::string Read3(const FrameView& f) {
  // Payload 00 10 00 10 makes a frame of 8 bytes and prints address 001000 and count 10, which is
  // hex like the other dumped values.
  return f.N() == 8 ? EOL + Address3(f) + EOL + "\tCount: " + H(f.p(3)) + EOL : "";
}
// Fields of a one-byte command argument shown under LABEL.
std::string OneByte(const FrameView& f, const char* label) {
  return f.N() == 5 ? EOL + std::string(label) + H(f.p(0)) + EOL : "";
}

// Describes a frame sent by the host. Fixed layouts compare the frame size with ==, layouts ending
// in data with >=; when the size does not fit, the title stands alone and the fields are left out.
// Packet has already made sure that a code byte exists.
std::string HostPacket(const FrameView& f) {
  const uint8_t code = ByteAt(f.bytes, 2);
  const size_t n = f.N();
  switch (code) {
    case 0x10: return "Report firmware version ";
    case 0x11:
      // The inner parentheses build a std::string first; EOL and the label are both plain
      // character pointers and cannot be added to each other. The same grouping recurs below.
      return "Change baud rate " +
             (n == 5 ? EOL + ("\tBaud rate: " + std::to_string(BaudRateFromCode(f.p(0)))) + EOL : "");
    // 64 test bytes plus the four frame bytes make 68, so the test data occupies indexes 3 to 66.
    case 0x12: return "Test RS232 Link " + (n == 68 ? EOL + Dump(f.bytes, 3, 66) : "");
    case 0x14: {
      std::string text = "Set signal states ";
      if (n == 10) {
        static const char* const kNames[6] = {"\tPort A Tris: ", "\tPort B Tris: ", "\tPort C Tris: ",
                                              "\tPort A Data: ", "\tPort B Data: ", "\tPort C Data: "};
        text += EOL;
        for (size_t i = 0; i < 6; ++i) text += kNames[i] + H(f.p(i)) + EOL;
      }
      return text;
    }
    case 0x15: return "Report signal states ";
    case 0x16: return "Test Target ";
    case 0x17:
      // This address is a single byte, so the data already starts at index 4.
      return "Write to the ICD data EEPROM " +
             (n >= 5 ? "\tAddress: " + H(f.p(0)) + EOL + DataTail(f, 4) : "");
    case 0x18:
      return "Read from the ICD data EEPROM " +
             (n == 6 ? EOL + ("\tAddress: " + H(f.p(0))) + EOL + "\tCount: " + H(f.p(1)) + EOL : "");
    case 0x19: return std::string("gets hardware revision from bootloader") + EOL;
    case 0x1A: return std::string("gets supported target family") + EOL;
    case 0x1B: return std::string("gets maximum supported packet size") + EOL;
    case 0x1C: return std::string("toggle clk and data pins") + EOL;
    case 0x20:
      return std::string("Set korvo pinout and vdd ") + EOL +
             (n == 7 ? EOL + ("\tPinout: " + H(f.p(0))) + EOL + "\tlsb vdd: " + H(f.p(1)) + EOL +
                           "\tlsb vdd: " + H(f.p(2)) + EOL
                     : "");
    case 0x21: return std::string("Korvo deactivate ") + EOL + OneByte(f, "\tstatus: ");
    case 0x22: return std::string("Set korvo vpp ") + EOL + OneByte(f, "\tvpp: ");
    case 0x23: return std::string("Korvo Set Status ") + EOL + OneByte(f, "\tstatus: ");
    case 0x24: return std::string("Korvo read target vdd ") + EOL + OneByte(f, "\tsource: ");
    case 0x25: {
      std::string text = std::string("Korvo Button Control ") + EOL;
      if (n == 5) {
        text += EOL;
        if (f.p(0) == 0) text += std::string("status:disabled") + EOL;
        if (f.p(0) == 1) text += std::string("status:enabled") + EOL;
      }
      return text;
    }
    case 0x26: return std::string("configure the set pinout(vp,clk,data,vdd to 5)") + EOL;
    case 0x31: return "Start firmware reload ";
    case 0x32:
      // Unlike DataTail, this dump runs up to index n - 1 and so ends with the checksum: payload
      // 00 01 AA BB shows address AA0100 and data BB 27, where 27 is the checksum. The tests
      // expect this.
      return "Write to ICD ROM " +
             (n >= 6 ? Address3(f) + EOL + "\tData:" + EOL + "\t" + Dump(f.bytes, 6, n - 1) : "");
    case 0x33: return std::string("Firmware reload is finished ") + EOL;
    case 0x34: return "Read from the ICD ROM " + Read3(f);
    case 0x3A: return std::string("Erase ICD ROM ") + EOL + Read3(f);
    case 0x40: {
      std::string text = std::string("Turn on progamming voltage ") + EOL;
      // An argument other than 0 or 1 adds no line; the title is still shown.
      if (n == 5 && f.p(0) == 0) text += std::string("std icd-k running at 5 volts") + EOL;
      if (n == 5 && f.p(0) == 1) text += std::string("icdk-3v running at 3 volts") + EOL;
      return text;
    }
    case 0x41: return "Set target ROM access " + (n == 5 ? EOL + AccessCodeName(f.p(0)) + EOL : "");
    case 0x42: return "Write to the target ROM " + Write3(f);
    case 0x43: {
      std::string text = "Erase the target ";
      if (n == 5) {
        static const char* const kKinds[3] = {"Program space", "EEPROM data", "Bulk erase"};
        text += EOL;
        // The bound check keeps an unlisted type from indexing past the table; type 5, for
        // instance, prints the fallback text.
        text += f.p(0) < 3 ? kKinds[f.p(0)] : "Unknown erase type";
        text += EOL;
      }
      return text;
    }
    case 0x44: return "Read from the target ROM " + Read3(f);
    case 0x45: return "Write to the target data EEPROM " + Write2(f);
    case 0x46: return "Read from the target data EEPROM " + Read2(f);
    case 0x47: return "Turn off programming voltage ";
    case 0x50: return "Hold the target in reset ";
    case 0x51: return "Release the target from reset ";
    case 0x52: return "Reset the target into the debugger ";
    case 0x53: return "Halt the target ";
    case 0x54:
      return "Continue " +
             (n == 8 ? EOL + Address3(f) + EOL + "\tUserstream: " + H(f.p(3)) + EOL : "");
    case 0x55: return "Single step the target";
    case 0x56: return "Check the debugger ";
    case 0x60: return "Debugger read RAM " + Read2(f);
    case 0x61: return "Debugger write RAM " + Write2(f);
    case 0x62: return "Debugger read target data EEPROM " + Read2(f);
    case 0x63: return "Debugger write target data EEPROM " + Write2(f);
    case 0x64: return "Debugger writes to target ROM" + Write3(f);
    case 0x65:
      return "Debugger reads from target ROM" +
             (n == 8 ? Address3(f) + EOL + "\tCount: " + H(f.p(3)) + EOL : "");
    case 0x66: return "Debugger reads target speed";
    case 0x67:
      return "Debugger reads target stack" +
             (n == 7 ? Address2(f) + EOL + "\tCount:" + H(f.p(2)) + EOL : "");
    case 0x68: return "Debugger writes target stack" + Write2(f);
    case 0xB0: return std::string("Start firmware") + EOL;
    case 0xB2: {
      std::string text = "Set target ";
      if (n == 7) {
        static const char* const kChips[3] = {"PIC16", "PIC18", "DSPIC"};
        text += EOL;
        text += f.p(0) < 3 ? kChips[f.p(0)] : "Unknown chip type";
        // The third byte is printed in decimal, unlike most fields here: payload 01 28 0C gives
        // PIC18, the name of access code 40, and 12.
        text += EOL + AccessCodeName(f.p(1)) + EOL + std::to_string(f.p(2)) + EOL;
      }
      return text;
    }
    // An unlisted code still leaves its whole frame in the log, start byte and checksum included.
    default: return "Unknown Response " + DumpAll(f.bytes) + EOL;
  }
}

std::string VersionLines(const FrameView& f) {
  // Seven bytes mean three payload bytes, of which the first two are shown.
  return f.N() == 7 ? EOL + ("\tMajor version number: " + H(f.p(0))) + EOL +
                          "\tMinor version number: " + H(f.p(1)) + EOL
                    : "";
}

std::string BootloaderLines(const FrameView& f) {
  // Reads three payload bytes without checking the size; both callers test for a frame of 7 bytes
  // first.
  return "\tMajor version: " + H(f.p(0)) + EOL + "\tMinor version number: " + H(f.p(1)) + EOL +
         "\tHardware revision: " + H(f.p(2)) + EOL;
}

// Unit replies that carry a 3-byte address and data (0x38, 0xC4).
std::string AddressedData3(const FrameView& f) {
  return f.N() >= 7 ? EOL + Address3(f) + EOL + DataTail(f, 6) : "";
}
// Unit replies that carry a 2-byte address and data (0xE2, 0xE6).
std::string AddressedData2(const FrameView& f) {
  return f.N() >= 6 ? EOL + Address2(f) + EOL + DataTail(f, 5) : "";
}

// The counterpart of HostPacket for frames sent by the unit. It needs its own table, because a
// code is looked up only among the replies known for this direction and falls to the default
// otherwise.
std::string UnitPacket(const FrameView& f) {
  const uint8_t code = ByteAt(f.bytes, 2);
  const size_t n = f.N();
  switch (code) {
    case 0x38: return "ICD read ICD ROM " + AddressedData3(f);
    case 0x90: return "Report ICD firmware version " + VersionLines(f);
    case 0x91:
      return "Change baud rate " +
             (n == 5 ? EOL + ("\tBaud rate: " + std::to_string(BaudRateFromCode(f.p(0)))) + EOL : "");
    case 0x92: {
      std::string text = "Test RS232 link ";
      // The reply is one byte longer than the host's test packet: a verdict byte at index 3 comes
      // before the 64 echoed bytes at indexes 4 to 67.
      if (n == 69) {
        text += EOL;
        if (f.p(0) == 0) text += std::string("\tData is good") + EOL;
        if (f.p(0) == 1) text += std::string("\tData is bad") + EOL;
        text += "\t" + Dump(f.bytes, 4, 67);
      }
      return text;
    }
    case 0x95: {
      std::string text = "Signal States ";
      if (n == 9) {
        static const char* const kNames[5] = {"\tPort A: ", "\tPort B: ", "\tPort C: ", "\tAI   0: ",
                                              "\tAI   1: "};
        text += EOL;
        for (size_t i = 0; i < 5; ++i) text += kNames[i] + H(f.p(i)) + EOL;
      }
      return text;
    }
    // A known reply with nothing to say. The empty text keeps it out of the default branch, so the
    // log line is just the tab that Packet adds.
    case 0x96: return "";
    case 0x97:
      // The two speed bytes arrive low byte first and are shown high byte first with a blank
      // between: 10 03 prints as 03 10.
      return std::string("ICD reads target speed ") + EOL +
             (n == 6 ? "\tSpeed: " + H(f.p(1)) + " " + H(f.p(0)) + EOL : "");
    case 0xA0:
      return "KORVO button pressed " + (n == 5 ? EOL + ("\tstatus: " + H(f.p(0))) + EOL + "\t" : "");
    case 0xA1: return "Report KORVO firmware version " + VersionLines(f);
    case 0xA2:
      return "KORVO reads target VDD " +
             (n == 6 ? EOL + ("\thvdd,lvdd: " + H(f.p(1)) + H(f.p(0))) + EOL + "\t" : "");
    case 0xB1: return "Firmware needs reloading ";
    case 0xC4: return "ICD read target ROM " + AddressedData3(f);
    case 0xD0: {
      std::string text = "Target status ";
      if (n == 8) {
        text += EOL;
        if (f.p(0) == 0) text += std::string("\tTarget halted") + EOL;
        if (f.p(0) == 1) text += std::string("\tTarget running") + EOL;
        // The status byte comes first and the program counter follows it, low byte first: payload
        // 00 12 34 00 means halted at 003412. The counter is printed for an unlisted status too.
        text += "\tCurrent PC: " + H(f.p(3)) + H(f.p(2)) + H(f.p(1)) + EOL;
      }
      return text;
    }
    // Spelled out instead of calling AddressedData2, which would put a line end before the
    // address; here the address follows the title on the same line.
    case 0xE0: return "ICD reads target RAM " + (n >= 6 ? Address2(f) + EOL + DataTail(f, 5) : "");
    case 0xE1:
      return std::string("KORVO bootloader hardware version ") + EOL +
             (n == 7 ? EOL + BootloaderLines(f) : "");
    case 0xE2: return "ICD reads target data EEPROM " + AddressedData2(f);
    case 0xE3:
      return "ICD EEPROM data " +
             (n >= 5 ? EOL + ("\tAddress: " + H(f.p(0))) + EOL + DataTail(f, 4) : "");
    case 0xE4: return "ICD Bootloader hardware revision " + (n == 7 ? EOL + BootloaderLines(f) : "");
    case 0xE5: {
      std::string text = std::string("ICD reads supported target family") + EOL;
      if (n >= 5) {
        switch (f.p(0)) {
          case 1: text += std::string("\tPIC16") + EOL; break;
          case 2: text += std::string("\tPIC18") + EOL; break;
          case 3: text += std::string("\tPIC16 and PIC18") + EOL; break;
          case 7: text += std::string("\tPIC16,PIC18 and DSPIC") + EOL; break;
          // This branch adds no line end of its own, so the tab from Packet follows directly on
          // the text.
          default: text += "\tunknown target family"; break;
        }
      }
      return text;
    }
    case 0xE6: return "ICD reads stack " + AddressedData2(f);
    case 0xE7:
      return std::string("ICD reads maximum supported packet size ") + EOL +
             (n >= 5 ? "\tPacket Size: " + H(f.p(0)) + EOL : "");
    case 0xFF: return "The ICD unit is in the wrong mode ";
    default: return "Unknown Response " + DumpAll(f.bytes) + EOL;
  }
}

// Step 2 of the decoding: a frame with its description, a tab and the checksum verdict.
std::string Packet(const Bytes& bytes, bool host) {
  const FrameView f{bytes};
  std::string text;
  // Codes sit at index 2, so at least three bytes are needed before a table can be consulted. The
  // checksum test below still runs on shorter strings.
  if (bytes.size() <= 2) {
    text = "Packet length is too short ";
  } else {
    text = (host ? HostPacket(f) : UnitPacket(f)) + "\t";
  }
  uint8_t sum = 0;
  // The checksum is the XOR of the bytes after the start byte and before the checksum itself. For
  // 04 02 53 51 that is 02 ^ 53 = 51, a match. Len is merely one of the summed bytes here; it is
  // not compared with the real size.
  for (size_t i = 1; i + 1 < bytes.size(); ++i) sum ^= bytes[i];
  // back() requires at least one byte, which Decode ensures by returning early on empty input. The
  // bad frame is dumped whole after its description, so the raw bytes can be checked against the
  // decoded fields.
  if (bytes.back() != sum) text += std::string("*** BAD CS *** ") + EOL + EOL + "\t\t\t\t\t" + DumpAll(bytes);
  return text;
}

std::string UserStream(const Bytes& bytes, bool host) {
  if (bytes.size() < 2) return "Packet length is too short ";
  std::string text = "User Stream ";
  // Host bytes get the title alone. For the unit, the second byte chooses the kind, and any value
  // other than 1 to 3 counts as display data.
  if (!host) {
    text += EOL;
    switch (bytes[1]) {
      case 1: text += "\tRequest data "; break;
      case 2: text += "\tPush data "; break;
      case 3: text += "\tPop data "; break;
      default: text += "\tDisplay data "; break;
    }
    text += EOL + DumpAll(bytes) + EOL;
  }
  return text;
}

// HOST tells which side sent the bytes, and it alone selects the packet table; either start byte
// is accepted from either side.
std::string Decode(const Bytes& bytes, bool host) {
  if (bytes.empty()) return "";
  std::string text;
  switch (bytes[0]) {
    case kStartUnit:
    case kStartHost: text = Packet(bytes, host); break;
    case kNak: text = "Packet not accepted "; break;
    case kAck: text = "Packet accepted "; break;
    case kDone: text = host ? "Acknowledgment " : "Acknowledgement "; break;
    case kUserStream: text = UserStream(bytes, host); break;
    default:
      // The two sides differ in layout: for the host the dump follows on the same line, for the
      // unit it starts on a new one.
      text = host ? std::string("Unknown data: ") : std::string("\tUnknown data: ") + EOL;
      text += DumpAll(bytes) + EOL;
      break;
  }
  // Adds the closing line end that the header promises. Texts that already end with one therefore
  // leave a blank line behind them in the log.
  return text + EOL;
}

}  // namespace

std::string DecodeHostBytes(const Bytes& bytes) { return Decode(bytes, true); }
std::string DecodeUnitBytes(const Bytes& bytes) { return Decode(bytes, false); }

}  // namespace jx::dbg
