// jxprobe: loads a part from devices.dat the way the compiler does, applies #device option
// words, and prints what the device model answers, a summary of the RAM map and the interrupt
// labels of the part.
//
//   jxprobe [--db FILE] [--core jxh|jxm|jxb] PART [OPTION ...]
//
// The database defaults to the staged tree's utils/devices.dat; the core defaults to the build
// that compiles the part's family. Options are #device words such as "*=16" or "ICD=TRUE",
// given as separate arguments or as one text separated by blanks or commas.
#include <cctype>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "common/interrupts/jx_interrupts.h"
#include "compiler/frontend/device/jx_device_model.h"

namespace {

// Turns the command line into words, the first being the part and the rest options, and prints a
// report on the resulting device model. main picks the core traits, resets the model, selects the
// part and applies the options in order before printing, so the report shows their combined
// effect. The printers take the model as const and write to stdout, while complaints go to stderr.
// The exit status is 0 on success, 1 for a missing part, a failed option or an exception, and 2
// for usage.
void Line(const char* name, long long value) { std::printf("%-26s %lld\n", name, value); }
void Hex(const char* name, unsigned long long value) { std::printf("%-26s 0x%llX\n", name, value); }
void Text(const char* name, const std::string& value) {
  std::printf("%-26s \"%s\"\n", name, value.c_str());
}

int Usage() {
  std::fprintf(stderr, "usage: jxprobe [--db FILE] [--core jxh|jxm|jxb] PART [OPTION ...]\n");
  return 2;
}

void PrintRamMap(const jx::DeviceModel& model) {
  const int size = model.Traits().ram_map_size;
  // CopyRamMap gets a bare pointer and no length, so the buffer must have the core's full map
  // size.
  std::vector<uint8_t> map(size);
  model.CopyRamMap(map.data());
  int free_bytes = 0;
  std::printf("RAM map (%d bytes), free ranges:\n", size);
  for (int a = 0; a < size;) {
    // A zero byte counts as free; any other value ends a range.
    if (map[a] != 0) {
      ++a;
      continue;
    }
    // b ends on the last free byte, so both printed ends are inclusive: a free run from 020 to 07F
    // prints (96).
    int b = a;
    while (b + 1 < size && map[b + 1] == 0) ++b;
    std::printf("  %03X-%03X  (%d)\n", a, b, b - a + 1);
    free_bytes += b - a + 1;
    // b + 1 is either a used byte or the end of the map, so the scan always moves forward.
    a = b + 1;
  }
  Line("free bytes", free_bytes);
}

void PrintAccessors(const jx::DeviceModel& m) {
  // Printed as it stands if FamilyName does not set a name.
  std::string family_name = "?";
  jx::DeviceModel::FamilyName(m.GetDeviceFamily(), family_name);
  Text("name", m.GetDeviceName());
  Line("family", m.GetDeviceFamily());
  Text("family compiler", family_name);
  Line("C device id", m.GetCDeviceId());
  Hex("MPLAB id", m.GetMplabDeviceId());
  Line("pointer bits", m.PointerBits());
  Line("pointer bytes", m.PointerBytes());
  Line("stack levels", m.StackLimit());
  Line("ICD mode", m.IsIcdMode());
  Line("ICD style", m.GetIcdStyleNumber());
  Text("ICD forced fuses", m.GetIcdForcedFuses());
  Line("emulator mode", m.IsEmulatorMode());
  Line("high ints", m.HighInts());
  Line("ADC resolution", m.GetAdcResolution());
  Hex("scratch address", m.GetScratchAddress());
  Hex("access bank split", m.GetAccessBankSplit());
  Line("ROM words", m.GetRomSize());
  Line("ROM pages", m.GetRomPageCount());
  Line("ROM address type", m.GetRomAddressType());
  Hex("ROM top word", m.GetRomTopWord());
  // The size is held in units of 16 bytes, so a value of 16 prints as 256.
  Line("data EEPROM bytes", m.GetDataEepromSize16() * 16);
  Line("data EEPROM kind", m.GetDataEepromKind());
  Line("flash access kind", m.GetFlashAccessKind());
  Line("flash write size", m.GetFlashWriteSize());
  Line("flash erase size", m.GetFlashEraseSize());
  Line("UART", m.DeviceHasUart());
  Line("UART 2", m.DeviceHasUart2());
  Line("SPI", m.DeviceHasSpi());
  Line("I2C master", m.DeviceHasI2cMaster());
  Line("USB", m.DeviceHasUsb());
  Line("CAN", m.DeviceHasCan());
  Line("PSP", m.DeviceHasPsp());
  Line("TRIS registers", m.DeviceHasTris());
  Line("port E", m.DeviceHasPortE());
  for (int n = 1; n <= 5; ++n)
    if (m.DeviceHasCcp(n)) {
      std::string label = "CCP" + std::to_string(n) + " control";
      Hex(label.c_str(), m.GetCcpControlAddress(n));
      label = "CCP" + std::to_string(n) + " pins";
      Text(label.c_str(), m.GetCcpPinText(n));
    }
  Line("ADC channels", m.GetAdcChannelCount());
  Hex("ADCON0", m.GetAdcon0Address());
  Hex("ADCON1", m.GetAdcon1Address());
  Hex("ADRESL", m.GetAdreslAddress());
  Hex("ADRESH", m.GetAdreshAddress());
  std::string code;
  // The same string serves both ADC queries, so each result has to be printed before the next call
  // overwrites it.
  const uint64_t clock = m.GetAdcClockSelectBits(code);
  std::printf("%-26s 0x%llX \"%s\"\n", "ADC clock select", static_cast<unsigned long long>(clock), code.c_str());
  const uint64_t pins = m.GetAdcPinSelectBits(code);
  std::printf("%-26s 0x%llX \"%s\"\n", "ADC pin select", static_cast<unsigned long long>(pins), code.c_str());
  Text("voltage ref", m.GetVrefKindText());
  Hex("CMCON", m.GetCmconAddress());
  Hex("GIE bit", m.GetGieBitAddress());
  // The upper-case letter asks for the main clock pin, not the alternative one.
  Hex("SSP clock pin bit", m.GetSspPin('C'));
  std::string ports;
  for (const jx::CorePort& port : m.Traits().ports) {
    std::string pins_text;
    for (int bit = 0; bit < 8; ++bit)
      if (m.PortPinExists(port.address, bit)) pins_text += static_cast<char>('0' + bit);
    // The ports come from the core's table, so those without pins on this part are left out. A
    // port with pins 0, 1 and 5 shows as "015".
    if (pins_text.empty()) continue;
    std::printf("port %c %-19s 0x%03X TRIS 0x%03X LAT 0x%03X\n", port.letter, pins_text.c_str(),
                port.address, m.TrisAddressOfLetter(port.letter), m.LatAddressOfPort(port.address));
  }
  Line("config words", m.GetConfigWordCount());
  std::string fuses;
  // Each name brings its own leading blank, so a text with fuses starts with one.
  for (const std::string& name : m.FuseSlotNames()) fuses += " " + name;
  Text("fuses", fuses);
}

void PrintInterrupts(const jx::DeviceModel& m) {
  const char letter = jx::interrupts::FamilyLetterOfCode(m.GetDeviceFamily());
  const uint64_t set = m.GetDeviceInterruptSet();
  std::printf("interrupts (list %c):\n", letter);
  // Bit numbers double as positions in the label list, and those start at 1, so bit 0 is not
  // looked at. Stopping at 63 keeps the shift defined for a 64-bit value.
  for (int position = 1; position <= 63; ++position) {
    if (!((set >> position) & 1)) continue;
    const std::string label = jx::interrupts::InterruptLabel(letter, position);
    // A set bit without a label is still listed, with a question mark, so the gap shows.
    std::printf("  %2d %s\n", position, label.empty() ? "?" : label.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string db_path = std::string(JX_STAGE_DIR) + "/utils/devices.dat";
  std::string core;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--db" && i + 1 < argc) {
      db_path = argv[++i];
    } else if (arg == "--core" && i + 1 < argc) {
      core = argv[++i];
    } else if (arg == "-h" || arg == "--help") {
      // Help takes the same route as misuse: text on stderr and status 2.
      return Usage();
    } else {
      // An option text may hold several words: "*=16 ICD=TRUE" or "*=16,ICD=TRUE".
      std::string word;
      // The added blank flushes the last word. Empty words are dropped, so "*=16,,ICD=TRUE" gives
      // just two.
      for (char c : arg + ' ') {
        if (c == ' ' || c == ',' || c == '\t') {
          if (!word.empty()) words.push_back(word);
          word.clear();
        } else {
          word += c;
        }
      }
    }
  }
  // Tests the words and not argc, so arguments made only of blanks or commas also end here.
  if (words.empty()) return Usage();
  try {
    jx::DeviceDb db(db_path);
    jx::TDeviceRecord record;
    std::string part = words[0];
    // toupper is undefined for negative values other than EOF, hence the cast to unsigned char.
    for (char& c : part) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (core.empty()) {
      // The database also holds records that are not parts, such as debugger styles, so finding
      // the name is not enough. With --core given, this lookup is skipped and SelectDevice below
      // reports a missing part.
      if (!db.FindDevice(part, record) || !record.IsDeviceName()) {
        std::fprintf(stderr, "jxprobe: %s is not in %s\n", part.c_str(), db_path.c_str());
        return 1;
      }
      // Any family other than PIC18 and 14-bit falls to jxb.
      core = record.Family() == jx::kFamilyPic18 ? "jxh" : record.Family() == jx::kFamily14Bit ? "jxm" : "jxb";
    }
    const jx::CoreTraits* traits = core == "jxh"   ? &jx::JxhTraits()
                                   : core == "jxm" ? &jx::JxmTraits()
                                   : core == "jxb" ? &jx::JxbTraits()
                                                   : nullptr;
    // An unknown --core value leaves the pointer null and must stop here, before it is
    // dereferenced.
    if (!traits) return Usage();
    jx::DeviceModel model(*traits, db);
    // The order matters: reset, select the part, then apply the options to that selected part.
    model.ResetDeviceState();
    if (!model.SelectDevice(part)) {
      std::fprintf(stderr, "jxprobe: %s is not in %s\n", part.c_str(), db_path.c_str());
      return 1;
    }
    int status = 0;
    for (size_t i = 1; i < words.size(); ++i) {
      std::string word = words[i];
      for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      const jx::DeviceOptionResult result = model.ApplyDeviceOptions(word);
      // An error number takes precedence; a word that raises no error but changes nothing also
      // counts as a failure. The loop goes on either way, so each bad word is named and the report
      // still prints, with status 1 at the end.
      if (result.error) {
        std::fprintf(stderr, "jxprobe: %s: error %d\n", word.c_str(), result.error);
        status = 1;
      } else if (!result.applied) {
        std::fprintf(stderr, "jxprobe: %s: no option applied\n", word.c_str());
        status = 1;
      }
    }
    std::printf("core build %s\n", traits->name);
    PrintAccessors(model);
    PrintRamMap(model);
    PrintInterrupts(model);
    return status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "jxprobe: %s\n", e.what());
    return 1;
  }
}
