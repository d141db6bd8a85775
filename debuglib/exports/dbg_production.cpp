// The factory tests of the debugger unit (some with a test fixture on a serial port of its
// own) and the operations of the production programmer: sockets, status display, button,
// production mode and the programmer's own fixture test.
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "common/ini/jx_ini.h"
#include "debuglib/exports/dbg_library.h"
#include "debuglib/exports/operation_support.h"
#include "debuglib/protocol/icd_exceptions.h"

namespace jx::dbg {

using namespace ops;

namespace {

using SignalRecord = std::array<uint8_t, 6>;

// One step of the pattern test: the six bytes handed to CmdSetSignalStates and the answer the
// fixture must then give. The answer is compared whole, so it has to keep its five characters, the
// star included, to match what FixturePatternTest reads.
struct FixtureRow {
  SignalRecord record;
  const char* answer;
};

// The rows of the fixture test for each unit type (the revision's top three bits).
const std::vector<FixtureRow>& FixtureRows(int type) {
  // The lists are static because the function hands out references to them; a local list would be
  // gone before the caller's loop ran.
  static const std::vector<FixtureRow> list_a = {{{0x2F, 0x00, 0x81, 0x00, 0x06, 0x30}, "*HLUL"},
                                                 {{0x2F, 0x00, 0x81, 0x00, 0x04, 0x0A}, "*LHDP"},
                                                 {{0x0B, 0x02, 0x98, 0x04, 0x04, 0x01}, "*DUHH"},
                                                 {{0x2F, 0x02, 0x80, 0x00, 0x04, 0x1B}, "*HHHP"},
                                                 {{0x0B, 0x02, 0x98, 0x20, 0x04, 0x20}, "*UDLL"}};
  static const std::vector<FixtureRow> list_b = {{{0x0B, 0x00, 0x99, 0x24, 0x06, 0x02}, "*UUUP"},
                                                 {{0x0F, 0x00, 0x91, 0x20, 0x06, 0x20}, "*ULUL"},
                                                 {{0x2B, 0x02, 0x88, 0x04, 0x04, 0x00}, "*LULH"},
                                                 {{0x2F, 0x02, 0x80, 0x00, 0x04, 0x20}, "*LLLL"}};
  static const std::vector<FixtureRow> none;
  // Types 6 and 7 fall to the empty list, so for them the pattern test asks the fixture nothing.
  // Revision 0xC0, for example, gives type 6.
  switch (type) {
    case 0: case 1: case 2: case 4: return list_a;
    case 3: case 5: return list_b;
    default: return none;
  }
}

// Mask for byte 1 of the reported signal states, the byte the RTS test looks at.
constexpr uint8_t kB4 = 0x10;
constexpr const char* kNotEnoughData = "The test fixture did not provide enough data";

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// What the fixture answered, as the failure texts quote it.
std::string AnswerText(const std::string& answer) {
  return answer.empty() ? std::string(kNotEnoughData)
                        : "The test fixture provided an incorrect response: " + answer;
}

}  // namespace

// The ini file is read anew on each call, so a changed port takes effect at the next test. A
// failure to open leaves as an EICDException starting with "Could not set up COMM port: ", and
// KorvoProductionTest looks for exactly that text. The caller owns the returned port and closes it
// by letting it go.
std::unique_ptr<TIcdTransport> TDebuggerLibrary::OpenFixture(const std::string& ini_name, const std::string& section,
                                                             int fallback, const std::string& hint) {
  const IniFile ini(HostFile(ini_name));
  const int port = static_cast<int>(ini.ReadInteger(section, "Port", fallback));
  try {
    // A configured opener replaces the serial port altogether. It is called inside the try so that
    // its failures get the same prefix and hint.
    if (config_.OpenFixturePort) return config_.OpenFixturePort(port, 9600);
    auto com = std::make_unique<TComPort>(port_tracker_, serial_ports_);
    com->SetPortNumber(port);
    com->SetBaudRate(9600);
    com->SetOpen(true);
    return com;
  } catch (const EICDException& e) {
    throw EICDException("Could not set up COMM port: " + e.Message() + hint);
  } catch (const std::exception& e) {
    throw EICDException("Could not set up COMM port: " + std::string(e.what()) + hint);
  }
}

// Runs one numbered test. A false return comes with a text in error. The result string counts only
// when result_set is true, which is test 2 alone, and the current and analog outputs are written
// only by tests 8, 6 and 7. Except in test 1, exceptions from the unit's commands are not caught
// here and reach the caller.
bool TDebuggerLibrary::TestProduction(uint8_t test, uint8_t revision, std::string& result, bool& result_set,
                                      uint8_t& current, uint8_t& analog0, uint8_t& analog1, std::string& error) {
  result_set = false;
  switch (test) {
    case 1:
      try {
        // The link is dropped first so that the probe and EnsureLink have to bring it up afresh. A
        // failure in any of the three steps gives the same text.
        holder_.ResetLink();
        link_.ProbeFirmwareMode();
        EnsureLink();
      } catch (const std::exception&) {
        error = "The device did not reset correctly";
        return false;
      }
      return true;
    case 2:
      result = commands_.CmdGetFirmwareVersion(500);
      result_set = true;
      return true;
    case 3: {
      TIcdTransport& device = holder_.Device();
      commands_.CmdSetSignalStates({0xFF, 0xDF, 0x99, 0x00, 0xFF, 0x40});
      device.SetRTS(false);
      // B4 is the inverse of RTS: clearing RTS must set the bit, and setting RTS must clear it.
      // Both levels are checked, since a stuck line would pass one of them.
      if (!(commands_.CmdReportSignalStates()[1] & kB4)) {
        error = "B4 did not reflect RTS when set high";
        return false;
      }
      device.SetRTS(true);
      if (commands_.CmdReportSignalStates()[1] & kB4) {
        error = "B4 did not reflect RTS when set low";
        return false;
      }
      return true;
    }
    case 4: {
      TIcdTransport& device = holder_.Device();
      // The two records of this test differ only in their fifth byte: 0x00 must show CTS on, 0xFF
      // must show it off.
      commands_.CmdSetSignalStates({0xFF, 0xDF, 0x99, 0x00, 0x00, 0x40});
      if (!device.GetCTS()) {
        error = "CTS did not reflect B5 when set to high";
        return false;
      }
      commands_.CmdSetSignalStates({0xFF, 0xDF, 0x99, 0x00, 0xFF, 0x40});
      if (device.GetCTS()) {
        error = "CTS did not reflect B5 when set to low";
        return false;
      }
      return true;
    }
    case 5: return FixturePatternTest(revision, error);
    case 6:
      // The reading is stored before it is judged, so the host gets the value of a failed test
      // too. 164 is the lowest that passes.
      analog0 = commands_.CmdReportSignalStates()[3];
      if (analog0 <= 163) {
        error = "Analog input 0 (" + std::to_string(analog0) + ") was not in range";
        return false;
      }
      return true;
    case 7: {
      commands_.CmdProgrammingVoltageOn(false);
      commands_.CmdSetTargetAccess(0, 0);
      clock_.SleepMs(500);
      const auto states = commands_.CmdReportSignalStates();
      // The voltage goes off before the reading is judged, so an out-of-range value does not leave
      // it on. The report itself has to be taken while it is still on.
      commands_.CmdProgrammingVoltageOff();
      analog1 = states[4];
      if (analog1 <= 89) {
        error = "Analog input 1 (" + std::to_string(analog1) + ") was not in range";
        return false;
      }
      return true;
    }
    case 8: return FixtureCurrentTest(current, error);
    default: error = "This test is not supported in this DLL"; return false;
  }
}

bool TDebuggerLibrary::FixturePatternTest(uint8_t revision, std::string& error) {
  // The type is the top three bits, 0 to 7: 0x41 gives 2 and 0xA5 gives 5. It picks the rows and
  // is also the digit sent to the fixture.
  const int type = revision >> 5;
  const std::vector<FixtureRow>& rows = FixtureRows(type);
  if (!Prefixed("Could not set the programming voltage: ", error, [&] {
        commands_.CmdProgrammingVoltageOn(false);
        commands_.CmdSetTargetAccess(0, 0);
      })) {
    return false;
  }
  clock_.SleepMs(1000);
  std::unique_ptr<TIcdTransport> fixture = OpenFixture("ICDK.INI", "Production Tests", 2, ". Try modifying ICDK.INI.");
  const int answer_wait = config_.SerialBuild ? 1000 : 10000;
  for (size_t i = 0; i < rows.size(); ++i) {
    // The record must be in force before the fixture is asked, because the answer describes the
    // signals at that moment; hence the pause between the two.
    commands_.CmdSetSignalStates(rows[i].record);
    clock_.SleepMs(500);
    fixture->WriteByte(static_cast<uint8_t>('0' + type));
    if (!config_.SerialBuild) clock_.SleepMs(500);
    const std::string answer = Text(holder_.ReadCount(*fixture, 5, answer_wait));
    // Anything beyond the five characters is dropped here, or it would be read as the start of the
    // next row's answer.
    fixture->PurgeRx();
    // The first mismatch ends the test. The row number in the text counts from 0, and the type is
    // added only outside the serial build.
    if (answer != rows[i].answer) {
      error = AnswerText(answer) + " for test #" + std::to_string(i) + " the response should have been " +
              rows[i].answer + (config_.SerialBuild ? "" : " rev" + std::to_string(type));
      return false;
    }
  }
  // A failure to switch the voltage off fails the test even when all rows matched.
  return Prefixed("Could not turn off the programming voltage: ", error,
                  [&] { commands_.CmdProgrammingVoltageOff(); });
}

bool TDebuggerLibrary::FixtureCurrentTest(uint8_t& current, std::string& error) {
  std::unique_ptr<TIcdTransport> fixture = OpenFixture("ICDK.INI", "Production Tests", 2, ". Try modifying ICDK.INI.");
  fixture->WriteByte('C');
  if (!config_.SerialBuild) clock_.SleepMs(500);
  // Waiting for a single byte tells a silent fixture from one that answers; the rest of the
  // answer, whose length varies, is then drained until nothing is waiting.
  std::string answer = Text(holder_.ReadCount(*fixture, 1, 1000));
  if (answer.empty()) {
    error = "The test fixture did not respond to command \"C\"";
    return false;
  }
  while (fixture->HasData()) answer += static_cast<char>(fixture->ReadByte());
  fixture.reset();
  // The answer is a decimal count followed by its line end.
  int count = 0;
  const char* first = answer.data();
  // The last two characters are left out as the line end, so "250\r\n" parses "250". Shorter
  // answers give an empty range instead of a pointer before the start, and the size check below
  // rejects them. Requiring the parse to stop at last also rejects digits followed by other text.
  const char* last = answer.data() + (answer.size() >= 2 ? answer.size() - 2 : 0);
  const auto [end, code] = std::from_chars(first, last, count);
  if (answer.size() < 3 || code != std::errc() || end != last) {
    error = AnswerText(answer);
    return false;
  }
  // A higher count means less current: 250 gives 6/256 * 2475 = 58.0, so 58 mA, and 128 gives
  // 1237.5, rounded to 1238.
  const double milliamps = std::nearbyint((1.0 - count / 256.0) * 4.95 / 2.0 * 1000.0);
  const long value = static_cast<long>(milliamps);
  // The byte saturates: a current above 255 mA must not read as a small one.
  current = static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
  // The limit is applied to the full value, not to the saturated byte. The highest passing current
  // is 120 mA in the serial build and 140 mA otherwise.
  const bool out_of_range = config_.SerialBuild ? value > 120 : value >= 141;
  if (out_of_range) {
    error = "The current(C=" + answer + " " + std::to_string(value) + " ma) is not in range";
    return false;
  }
  return true;
}

// --- The production programmer ---------------------------------------------------------------

bool TDebuggerLibrary::KorvoSetTarget(uint8_t socket, uint16_t target, std::string&) {
  EnsureLink();
  // The socket is either a plain number or a letter counted from A. The letter's case picks the
  // Vpp argument: 'H' gives socket 7 with 4, 'c' gives socket 2 with 3, and the plain number 2
  // gives socket 2 with 4.
  uint8_t number = socket;
  uint8_t vpp = 4;
  if (socket >= 'A' && socket <= 'Z') {
    number = static_cast<uint8_t>(socket - 'A');
  } else if (socket >= 'a' && socket <= 'z') {
    number = static_cast<uint8_t>(socket - 'a');
    vpp = 3;
  }
  commands_.CmdKorvoSetVpp(vpp);
  // The target number goes out low byte first: 500 (0x01F4) is sent as 0xF4, 0x01.
  commands_.CmdKorvoSetPinout(number, static_cast<uint8_t>(target), static_cast<uint8_t>(target >> 8));
  return true;
}

bool TDebuggerLibrary::KorvoDeactivate(uint8_t socket, std::string&) {
  EnsureLink();
  // The socket is sent as given; the letters KorvoSetTarget accepts are not translated here.
  commands_.CmdKorvoDeactivate(socket);
  return true;
}

bool TDebuggerLibrary::KorvoSetStatus(uint8_t status, std::string&) {
  EnsureLink();
  commands_.CmdKorvoSetStatus(status);
  return true;
}

bool TDebuggerLibrary::KorvoButtonControl(uint8_t mode, std::string&) {
  EnsureLink();
  commands_.CmdKorvoButtonControl(mode);
  return true;
}

bool TDebuggerLibrary::KorvoProduction(std::string&) {
  EnsureLink();
  commands_.CmdSetTargetAccess(0, 0);
  commands_.CmdToggleClockData();
  return true;
}

bool TDebuggerLibrary::KorvoButtonPressed(uint8_t& pressed, std::string&) {
  // Cleared first so that the early return and a missing report both read as not pressed. Unlike
  // its neighbours, this operation does not call EnsureLink.
  pressed = 0;
  // A run waiting for its halt owns the link: a packet read here could be its halt report.
  if (run_active_) return true;
  // The unit's status byte says released with 1: the host is given 1 minus it (0 released, 1 for
  // the usual press, 255 for a status of 2), or 0 when no report came.
  uint8_t status = 1;
  if (link_.ReadButtonReport(status)) pressed = static_cast<uint8_t>(1 - status);
  return true;
}

bool TDebuggerLibrary::KorvoProductionTest(std::string& error) {
  std::unique_ptr<TIcdTransport> fixture;
  try {
    EnsureLink();
    fixture = OpenFixture("JXW.INI", "KORVO Production Tests", 1, ". Try modifying JXW.INI.");
  } catch (const EICDException& e) {
    const std::string message = e.Message();
    // The try covers both the link and the port. OpenFixture's text already carries the prefix and
    // hint and is kept; a failure of EnsureLink gets them added here, so the host sees one form
    // for both.
    error = message.rfind("Could not set up COMM port: ", 0) == 0
                ? message
                : "Could not set up COMM port: " + message + ". Try modifying JXW.INI.";
    return false;
  }
  // The fixture must echo this byte before any socket is driven.
  fixture->WriteByte('E');
  if (Text(holder_.ReadCount(*fixture, 1, 1000)) != "E") {
    error = "Korvo Test Fixture didnot echo properly,make sure it is conencted properly";
    return false;
  }
  // Sockets 0 to 16 are the fixture's letters A to Q. Socket 3, for example, is asked as "TD" and
  // must answer "TD1". The first wrong answer ends the test.
  for (int socket = 0; socket <= 16; ++socket) {
    // The two bytes are target 500, low byte first, as KorvoSetTarget would send it. The pinout
    // has to be chosen and configured before the fixture is asked about the socket.
    commands_.CmdKorvoSetPinout(static_cast<uint8_t>(socket), 0xF4, 0x01);
    commands_.CmdSetTargetAccess(0, 0);
    commands_.CmdKorvoConfigurePinout();
    clock_.SleepMs(500);
    const char letter = static_cast<char>('A' + socket);
    fixture->WriteString({'T', static_cast<uint8_t>(letter)});
    clock_.SleepMs(500);
    const std::string answer = Text(holder_.ReadCount(*fixture, 3, 10000));
    fixture->PurgeRx();
    const std::string expected = std::string("T") + letter + "1";
    if (answer != expected) {
      error = AnswerText(answer) + " for test T" + letter + " the response should have been " + expected;
      return false;
    }
  }
  return true;
}

}  // namespace jx::dbg
