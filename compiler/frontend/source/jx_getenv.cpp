/*
 * Answers GETENV("name") while compiling. GetenvCall parses the argument from a CharSource, so the
 * same code serves source text and directive lines, then upper-cases the name and passes it to
 * GetenvValue. That function looks the name up among the device facts and build traits and returns
 * source text, which the caller can scan like anything the user typed. A name it does not know
 * gives 0 and no error.
 */
#include "compiler/frontend/source/jx_getenv.h"

#include "compiler/frontend/context/jx_context.h"

namespace jx::fe {

namespace {

// Takes 64 bits so that doubled, scaled or summed device values are printed without wrapping.
std::string Num(uint64_t v) { return std::to_string(v); }
std::string Flag(bool b) { return b ? "1" : "0"; }

bool IsBlankOrLineEnd(int c) { return c == ' ' || c == '\t' || IsLineEnd(c); }

}  // namespace

// On an error the offending character is not taken, so scanning resumes there: GETENV(STACK)
// reports and then still yields STACK and the closing parenthesis.
bool GetenvCall(CompileContext& ctx, CharSource& src, std::string& text) {
  // Set first, so the caller holds a valid number even when the call is malformed.
  text = "0";
  src.take();  // '('
  while (IsBlankOrLineEnd(src.current())) src.take();
  if (src.current() != '"') {
    ReportTokenError(ctx, 21, kAtScanningToken);
    return false;
  }
  src.take();
  std::string name;
  for (;;) {
    int c = src.current();
    if (c == '"') {
      src.take();
      break;
    }
    // The name must close on its own line: a line end, a tab or the end of the source before the
    // quote is an error. There are no escapes, so the first quote ends the name.
    if (c == kEof || c < 32) {
      ReportTokenError(ctx, 3, kAtScanningToken);
      return false;
    }
    name.push_back(static_cast<char>(src.take()));
  }
  while (src.current() == ' ' || src.current() == '\t') src.take();
  if (src.current() != ')') {
    ReportTokenError(ctx, 26, kAtScanningToken);
    return false;
  }
  src.take();
  // GetenvValue compares with upper-case names only, so "stack" becomes "STACK" here. Only ASCII
  // letters change.
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  GetenvValue(ctx, name, text);
  return true;
}

void GetenvValue(const CompileContext& ctx, const std::string& name, std::string& value) {
  const DeviceFacts& d = ctx.Device();
  const BuildTraits& b = ctx.host.build;
  auto starts = [&](std::string_view prefix) { return name.starts_with(prefix); };
  auto digit_at = [&](size_t k) { return k < name.size() && name[k] >= '0' && name[k] <= '9'; };
  // Stands for every case below that sets nothing, including unknown names and digits out of
  // range.
  value = "0";
  if (starts("FUSE_SET:")) {
    // FuseIsSet gives 2 for a fuse that is set and any value above 0 for one the part knows, so a
    // known but unset fuse answers 0 here and 1 to FUSE_VALID. At most 99 characters after the
    // prefix are used.
    value = Flag(d.FuseIsSet(name.substr(9, 99)) == 2);
  } else if (starts("FUSE_VALID:")) {
    value = Flag(d.FuseIsSet(name.substr(11, 99)) > 0);
  } else if (name == "ID") {
    value = Num(d.GetIdValue() & 0xFFFF);
  } else if (starts("INT:")) {
    // 255 is the lookup's answer for no such interrupt.
    value = Flag(d.FindInterruptByName(name.substr(4)) != 255);
  } else if (name == "DEVICE") {
    value = "\"" + d.DeviceName() + "\"";
  } else if (name == "CLOCK") {
    value = Num(d.ClockHz());
  } else if (name == "SCRATCH") {
    value = Num(d.GetScratchAddress());
  } else if (name == "STACK") {
    value = Num(d.StackLimit());
  } else if (name == "PROGRAM_MEMORY") {
    // The ROM size is in words; a build that counts bytes doubles it, so 16384 becomes 32768.
    value = Num(b.program_memory_in_bytes ? 2ULL * d.GetRomSize() : d.GetRomSize());
  } else if (name == "DATA_EEPROM") {
    // The device gives the size in units of 16, so 16 units answer 256.
    value = Num(16ULL * d.GetDataEepromSize16());
  } else if (name == "SPI") {
    value = Num(d.ModuleValue(DeviceModule::kSpi));
  } else if (name == "USB") {
    value = Num(d.ModuleValue(DeviceModule::kUsb));
  } else if (name == "CAN") {
    value = Num(d.ModuleValue(DeviceModule::kCan));
  } else if (name == "I2C_SLAVE") {
    value = Num(d.ModuleValue(DeviceModule::kI2cSlave));
  } else if (name == "I2C_MASTER") {
    value = Num(d.ModuleValue(DeviceModule::kI2cMaster));
  } else if (name == "PSP") {
    value = Num(d.ModuleValue(DeviceModule::kPsp));
  } else if (name == "AUART") {
    value = Num(d.ModuleValue(DeviceModule::kAddressableUart));
  } else if (name == "LCD") {
    value = Num(d.ModuleValue(DeviceModule::kLcd));
  } else if (name == "COMP") {
    value = Flag(d.GetComparatorKind() > 0);
  } else if (name == "VREF") {
    value = Flag(d.GetVrefKindText() != "None");
  } else if (name == "UART") {
    // Adds the values of both UART modules; widening the first keeps the sum in 64 bits.
    value = Num(static_cast<uint64_t>(d.ModuleValue(DeviceModule::kUart)) +
                d.ModuleValue(DeviceModule::kUart2));
  } else if (name.size() == 4 && starts("CCP") && name[3] >= '1' && name[3] <= '9') {
    // Exactly one digit from 1 to 9 is accepted, so "CCP12" falls through and answers 0.
    value = Num(d.DeviceHasCcp(name[3] - '0'));
  } else if (name == "TIMER0") {
    value = "1";
  } else if (name == "TIMER1") {
    value = Num(d.ModuleValue(DeviceModule::kTimer1));
  } else if (name == "TIMER2") {
    value = Num(d.ModuleValue(DeviceModule::kTimer2));
  } else if (name == "TIMER3") {
    value = Num(d.ModuleValue(DeviceModule::kTimer3));
  } else if (name == "ICD") {
    value = Flag(d.IsIcdMode());
  } else if (name == "ADC_CHANNELS") {
    value = Num(d.GetAdcChannelCount());
  } else if (name == "ADC_RESOLUTION") {
    value = Num(d.GetAdcResolution());
  } else if (name == "READ_PROGRAM") {
    value = Flag(d.GetFlashAccessKind() > 0);
  } else if (name == "FLASH_WRITE_SIZE") {
    value = Num(d.GetFlashWriteSize());
  } else if (name == "FLASH_ERASE_SIZE") {
    value = Num(d.GetFlashEraseSize());
  } else if (name == "BYTES_PER_ADDRESS") {
    value = Num(b.bytes_per_address);
  } else if (name == "BITS_PER_INSTRUCTION") {
    value = Num(b.bits_per_instruction);
  } else if (name.size() == 9 && starts("SFR:CCPR") && digit_at(8)) {
    // Only units 1 to 5 have a control register to ask for; any other digit answers 0.
    int n = name[8] - '0';
    // The answer is the address one above the unit's control register: a control register at 0xFB1
    // gives 0xFB2, or 4018.
    if (n >= 1 && n <= 5) value = Num(static_cast<uint64_t>(d.GetCcpControlAddress(n)) + 1);
  } else if (name.size() == 6 && starts("PIN:") && name[4] >= 'A' && name[4] <= 'K' &&
             name[5] >= '0' && name[5] <= '7') {
    uint32_t port = d.PortAddressOfLetter(name[4]);
    // Port address 0 means the part has no such port, so the pin is not asked for.
    value = Flag(port != 0 && d.PortPinExists(port, name[5] - '0'));
  } else if (name == "VERSION") {
    // Left unquoted so that it scans as a number and can be compared in #if; VERSION_STRING gives
    // the same text as a string literal.
    value = b.version;
  } else if (name == "VERSION_STRING") {
    value = "\"" + b.version + "\"";
  }
}

}  // namespace jx::fe
