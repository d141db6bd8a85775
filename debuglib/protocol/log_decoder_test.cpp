/*
 * Checks the decoder's log text character by character, separately for host and unit. Frames are
 * mostly built with the fixture's UnitFrame, which computes the checksum on its own, so a mistake
 * in the library's checksum cannot hide itself. Tables of cases cover the wording and field
 * layouts, a separate test covers the long RS232 reply, and a last one sweeps all codes over short
 * lengths to see that missing fields do no harm.
 */
#include "debuglib/protocol/log_decoder.h"

#include <gtest/gtest.h>

#include "debuglib/protocol/link_fixture_test.h"

namespace jx::dbg {
namespace {

using test::Cat;
using test::UnitFrame;

// Host and unit frames have the same layout, so the unit's frame builder serves here too. A valid
// checksum is always appended; cases that need a wrong one write out their bytes by hand.
Bytes HostCmd(uint8_t code, const Bytes& payload) { return UnitFrame(code, payload, 0x04); }

// The tables fill this by position, so the order of the fields matters.
struct Case {
  // Printed when a comparison fails, to tell which row of the loop it was.
  const char* what;
  Bytes bytes;
  std::string text;
};

TEST(LogDecoder, HostSide) {
  Bytes rs232(64);
  // The values wrap past 255: index 51 gives 255 and index 52 gives 260, stored as 4. All 64 stay
  // distinct, so a shifted or shortened dump would show.
  for (size_t i = 0; i < 64; ++i) rs232[i] = static_cast<uint8_t>(i * 5);
  std::string rs232_dump;
  for (uint8_t b : rs232) rs232_dump += Hex2(b) + " ";
  // The first two rows differ only in the checksum: 02 ^ 53 is 51, so a last byte of 00 brings the
  // bad-checksum mark and a dump of the frame. Rows with a value outside the known range, such as
  // button 7, erase type 5 or access code 13, fix the fallback wording. In the two-byte frame
  // nothing lies between start and checksum, so the sum is 0 and the last byte 01 counts as wrong.
  const Case cases[] = {
      {"halt", {0x04, 0x02, 0x53, 0x51}, "Halt the target \t\r\n"},
      {"halt with a bad checksum", {0x04, 0x02, 0x53, 0x00},
       "Halt the target \t*** BAD CS *** \r\n\r\n\t\t\t\t\t04 02 53 00 \r\n"},
      {"read target ROM", HostCmd(0x44, {0x00, 0x10, 0x00, 0x10}),
       "Read from the target ROM \r\n\tAddress: 001000\r\n\tCount: 10\r\n\t\r\n"},
      {"write target ROM", HostCmd(0x42, {0x00, 0x10, 0x00, 0x12, 0x34}),
       "Write to the target ROM \tAddress: 001000\r\n\tData:\r\n\t12 34 \t\r\n"},
      {"write ICD ROM dumps the checksum too", HostCmd(0x32, {0x00, 0x01, 0xAA, 0xBB}),
       "Write to ICD ROM \tAddress: AA0100\r\n\tData:\r\n\tBB 27 \t\r\n"},
      {"baud rate", HostCmd(0x11, {0x07}), "Change baud rate \r\n\tBaud rate: 250000\r\n\t\r\n"},
      {"baud rate, no rate", HostCmd(0x11, {0x05}), "Change baud rate \r\n\tBaud rate: 0\r\n\t\r\n"},
      {"RS232 test", HostCmd(0x12, rs232), "Test RS232 Link \r\n" + rs232_dump + "\t\r\n"},
      {"signal states", HostCmd(0x14, {1, 2, 3, 4, 5, 6}),
       "Set signal states \r\n\tPort A Tris: 01\r\n\tPort B Tris: 02\r\n\tPort C Tris: 03\r\n"
       "\tPort A Data: 04\r\n\tPort B Data: 05\r\n\tPort C Data: 06\r\n\t\r\n"},
      {"ICD data write", HostCmd(0x17, {0x10, 0xAB}), "Write to the ICD data EEPROM \tAddress: 10\r\n\tData:\r\n\tAB \t\r\n"},
      {"ICD data read", HostCmd(0x18, {0x00, 0x01}),
       "Read from the ICD data EEPROM \r\n\tAddress: 00\r\n\tCount: 01\r\n\t\r\n"},
      {"family", HostCmd(0x1A, {}), "gets supported target family\r\n\t\r\n"},
      {"pinout", HostCmd(0x20, {3, 0xF4, 0x01}),
       "Set korvo pinout and vdd \r\n\r\n\tPinout: 03\r\n\tlsb vdd: F4\r\n\tlsb vdd: 01\r\n\t\r\n"},
      {"button enabled", HostCmd(0x25, {1}), "Korvo Button Control \r\n\r\nstatus:enabled\r\n\t\r\n"},
      {"button 7", HostCmd(0x25, {7}), "Korvo Button Control \r\n\r\n\t\r\n"},
      {"voltage 3 V", HostCmd(0x40, {1}), "Turn on progamming voltage \r\nicdk-3v running at 3 volts\r\n\t\r\n"},
      {"access code", HostCmd(0x41, {64}), "Set target ROM access \r\nDSPIC program only\r\n\t\r\n"},
      {"access code unknown", HostCmd(0x41, {13}), "Set target ROM access \r\nUnknown access\r\n\t\r\n"},
      {"bulk erase", HostCmd(0x43, {2}), "Erase the target \r\nBulk erase\r\n\t\r\n"},
      {"erase type 5", HostCmd(0x43, {5}), "Erase the target \r\nUnknown erase type\r\n\t\r\n"},
      {"erase without kind", HostCmd(0x43, {}), "Erase the target \t\r\n"},
      {"EEPROM write", HostCmd(0x45, {0x02, 0x01, 7, 8}),
       "Write to the target data EEPROM \tAddress: 0102\r\n\tData:\r\n\t07 08 \t\r\n"},
      {"RAM read", HostCmd(0x60, {0x20, 0x00, 0x03}), "Debugger read RAM \r\n\tAddress: 0020\r\n\tCount: 03\r\n\t\r\n"},
      {"continue", HostCmd(0x54, {0x34, 0x12, 0x00, 0x01}),
       "Continue \r\n\tAddress: 001234\r\n\tUserstream: 01\r\n\t\r\n"},
      {"debug ROM read", HostCmd(0x65, {0x00, 0x02, 0x00, 0x02}),
       "Debugger reads from target ROM\tAddress: 000200\r\n\tCount: 02\r\n\t\r\n"},
      {"stack read", HostCmd(0x67, {0x00, 0x00, 0x02}), "Debugger reads target stack\tAddress: 0000\r\n\tCount:02\r\n\t\r\n"},
      {"set target", HostCmd(0xB2, {1, 40, 12}), "Set target \r\nPIC18\r\nPIC18Fxx2xx8 program only\r\n12\r\n\t\r\n"},
      {"start firmware", HostCmd(0xB0, {}), "Start firmware\r\n\t\r\n"},
      {"unknown command", HostCmd(0x99, {0x01}), "Unknown Response 04 02 99 01 9A \r\n\t\r\n"},
      {"ACK", {0x06}, "Packet accepted \r\n"},
      {"NAK", {0x05}, "Packet not accepted \r\n"},
      {"done", {0x07}, "Acknowledgment \r\n"},
      {"user stream answer", {0x08, 0x41}, "User Stream \r\n"},
      {"lone user-stream byte", {0x08}, "Packet length is too short \r\n"},
      {"unknown byte", {0x31, 0x32}, "Unknown data: 31 32 \r\n\r\n"},
      {"two-byte frame", {0x04, 0x01}, "Packet length is too short *** BAD CS *** \r\n\r\n\t\t\t\t\t04 01 \r\n"},
  };
  // EXPECT rather than ASSERT, so one wrong row does not keep the later ones from being checked.
  for (const Case& c : cases) EXPECT_EQ(DecodeHostBytes(c.bytes), c.text) << c.what;
}

TEST(LogDecoder, UnitSide) {
  // The target status row shows the byte order: payload 00 12 34 00 is status 0 and program
  // counter 003412. One row uses start byte 03 to show that both start bytes decode alike. Family
  // 4 ends in a tab instead of a line end before it, and the test target reply has no description,
  // leaving only tab and line end. User-stream texts bring their own line end, so theirs close
  // with a blank line.
  const Case cases[] = {
      {"ACK", {0x06}, "Packet accepted \r\n"},
      {"done", {0x07}, "Acknowledgement \r\n"},
      {"target status", UnitFrame(0xD0, {0x00, 0x12, 0x34, 0x00}),
       "Target status \r\n\tTarget halted\r\n\tCurrent PC: 003412\r\n\t\r\n"},
      {"running, 03 start", UnitFrame(0xD0, {0x01, 0x40, 0x00, 0x00}, 0x03),
       "Target status \r\n\tTarget running\r\n\tCurrent PC: 000040\r\n\t\r\n"},
      {"firmware version", UnitFrame(0x90, {0x02, 0x15, 0x00}),
       "Report ICD firmware version \r\n\tMajor version number: 02\r\n\tMinor version number: 15\r\n\t\r\n"},
      {"KORVO loader", UnitFrame(0xE1, {1, 3, 0xA2}),
       "KORVO bootloader hardware version \r\n\r\n\tMajor version: 01\r\n\tMinor version number: 03\r\n"
       "\tHardware revision: A2\r\n\t\r\n"},
      {"ICD loader", UnitFrame(0xE4, {1, 3, 0x41}),
       "ICD Bootloader hardware revision \r\n\tMajor version: 01\r\n\tMinor version number: 03\r\n"
       "\tHardware revision: 41\r\n\t\r\n"},
      {"target ROM", UnitFrame(0xC4, {0x00, 0x10, 0x00, 0xFF, 0x3F}),
       "ICD read target ROM \r\n\tAddress: 001000\r\n\tData:\r\n\tFF 3F \t\r\n"},
      {"RAM", UnitFrame(0xE0, {0x20, 0x00, 1, 2}), "ICD reads target RAM \tAddress: 0020\r\n\tData:\r\n\t01 02 \t\r\n"},
      {"EEPROM", UnitFrame(0xE2, {0x04, 0x00, 0x44}),
       "ICD reads target data EEPROM \r\n\tAddress: 0004\r\n\tData:\r\n\t44 \t\r\n"},
      {"ICD data", UnitFrame(0xE3, {0x00, 0x41}), "ICD EEPROM data \r\n\tAddress: 00\r\n\tData:\r\n\t41 \t\r\n"},
      {"family 7", UnitFrame(0xE5, {7}), "ICD reads supported target family\r\n\tPIC16,PIC18 and DSPIC\r\n\t\r\n"},
      {"family 4", UnitFrame(0xE5, {4}), "ICD reads supported target family\r\n\tunknown target family\t\r\n"},
      {"packet size", UnitFrame(0xE7, {0x40}), "ICD reads maximum supported packet size \r\n\tPacket Size: 40\r\n\t\r\n"},
      {"speed", UnitFrame(0x97, {0x10, 0x03}), "ICD reads target speed \r\n\tSpeed: 03 10\r\n\t\r\n"},
      {"signals", UnitFrame(0x95, {1, 2, 3, 4, 5}),
       "Signal States \r\n\tPort A: 01\r\n\tPort B: 02\r\n\tPort C: 03\r\n\tAI   0: 04\r\n\tAI   1: 05\r\n\t\r\n"},
      {"button", UnitFrame(0xA0, {0}), "KORVO button pressed \r\n\tstatus: 00\r\n\t\t\r\n"},
      {"KORVO vdd", UnitFrame(0xA2, {0xF4, 0x01}), "KORVO reads target VDD \r\n\thvdd,lvdd: 01F4\r\n\t\t\r\n"},
      {"test target", UnitFrame(0x96, {}), "\t\r\n"},
      {"needs reload", UnitFrame(0xB1, {}), "Firmware needs reloading \t\r\n"},
      {"wrong mode", UnitFrame(0xFF, {}), "The ICD unit is in the wrong mode \t\r\n"},
      {"unknown reply", UnitFrame(0x77, {}), "Unknown Response 04 01 77 76 \r\n\t\r\n"},
      {"push data", {0x08, 0x02, 0x08, 0x41}, "User Stream \r\n\tPush data \r\n08 02 08 41 \r\n\r\n"},
      {"request data", {0x08, 0x01}, "User Stream \r\n\tRequest data \r\n08 01 \r\n\r\n"},
      {"display data", {0x08, 0x33}, "User Stream \r\n\tDisplay data \r\n08 33 \r\n\r\n"},
      {"unknown byte", {0x55}, "\tUnknown data: \r\n55 \r\n\r\n"},
      {"empty", {}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeUnitBytes(c.bytes), c.text) << c.what;
}

TEST(LogDecoder, RS232ReplyGoodAndBad) {
  // One verdict byte and 64 echoed bytes. The vector starts out zeroed, so the verdict is 0,
  // meaning good, until it is changed below.
  Bytes payload(65);
  for (size_t i = 1; i < 65; ++i) payload[i] = static_cast<uint8_t>(i);
  std::string dump;
  // Starts at 1 because the verdict byte is shown as words and must not appear in the dump.
  for (size_t i = 1; i < 65; ++i) dump += Hex2(static_cast<uint8_t>(i)) + " ";
  EXPECT_EQ(DecodeUnitBytes(UnitFrame(0x92, payload)), "Test RS232 link \r\n\tData is good\r\n\t" + dump + "\t\r\n");
  // Only the verdict changes. UnitFrame computes the checksum anew, so the second text differs in
  // that one line and carries no bad-checksum mark.
  payload[0] = 1;
  EXPECT_EQ(DecodeUnitBytes(UnitFrame(0x92, payload)), "Test RS232 link \r\n\tData is bad\r\n\t" + dump + "\t\r\n");
}

TEST(LogDecoder, NeverReadsPastShortFrames) {
  // Every code and every length up to a few bytes past its layout, on both sides: no crash,
  // and every text ends with a line end.
  for (int code = 0; code < 256; ++code) {
    // Lengths 1 to 11 run from a lone start byte to one byte more than the ten-byte signal-state
    // command, so its exact-size test is met from below, hit and passed.
    for (size_t n = 1; n < 12; ++n) {
      // The filler stands in for Len, payload and checksum alike. The checksum is therefore wrong
      // for nearly all of these frames, which sends them through the dump of bad frames as well.
      Bytes bytes(n, 0xEE);
      bytes[0] = 0x04;
      // The code has a place only from three bytes on; shorter strings take the too-short path,
      // whatever the code.
      if (n > 2) bytes[2] = static_cast<uint8_t>(code);
      const std::string host = DecodeHostBytes(bytes);
      const std::string unit = DecodeUnitBytes(bytes);
      // Stops the test before substr: with fewer than two characters, size() - 2 would wrap around
      // and substr would throw instead of reporting a failure.
      ASSERT_GE(host.size(), 2u);
      EXPECT_EQ(host.substr(host.size() - 2), "\r\n");
      EXPECT_EQ(unit.substr(unit.size() - 2), "\r\n");
    }
  }
}

}  // namespace
}  // namespace jx::dbg
