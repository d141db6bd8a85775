/*
 * Carries out the directive words of the source: Handle either does the whole work of a directive
 * or leaves a token code and value for the reader of the next token. The directives done here read
 * the rest of their text, change the compile context or what DirectiveServices points to (device
 * model, fuses, interrupt tables, HEX comment lines), and report errors after setting a tag with
 * the detail. Install has to run before directives can reach Handle, and ResetForCompile restores
 * the defaults for the next compile. #DEVICE must select a part before its options are taken, and
 * #USE and #TASK lock the device against a later #DEVICE.
 */
#include "compiler/frontend/directives/jx_directive_unit.h"

#include <exception>

#include "common/paths/jx_paths.h"
#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/directives/jx_directive_errors.h"
#include "compiler/frontend/directives/jx_rom_memory.h"
#include "compiler/frontend/source/jx_lexer.h"
#include "devicedb/jx_devdb.h"

namespace jx::fe {

namespace {

// These are internal codes that pick a row of the error table; the number printed in the .err file
// comes from that row. Code 90, for instance, is printed as 103.
constexpr uint8_t kInvalidDirective = 4;
constexpr uint8_t kDeviceLocked = 18;
constexpr uint8_t kUnknownDevice = 19;
constexpr uint8_t kNotConstant = 21;
constexpr uint8_t kUnknownType = 28;
constexpr uint8_t kExpectingAnEquals = 38;
constexpr uint8_t kOptionInvalid = 86;
constexpr uint8_t kUseParameterRange = 87;
constexpr uint8_t kLibraryNotFound = 88;
constexpr uint8_t kExtraCharacters = 91;
constexpr uint8_t kDeviceRequired = 113;
constexpr uint8_t kHighIntsRequired = 132;
constexpr uint8_t kMoreInfo = 146;
constexpr uint8_t kNoIcd = 148;

// Takes off blanks and tabs but leaves other white space such as a carriage return. Text made of
// blanks alone ends with a equal to b and gives an empty string.
std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

// Blanks go everywhere, inside quotes too, so the #USE and #TASK parsers get text without any.
std::string WithoutBlanks(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '\t') out.push_back(c);
  return out;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// A device option whose value is a number in any notation, such as the 0x01 a header's TRUE
// expands to, carries it in decimal: ICD=0x01 is ICD=1.
std::string WithDecimalValue(const std::string& word) {
  // Text without '=', with a value that is no number (ICD=TRUE) or with a negative one is returned
  // as written. The npos test has to come first, since equals + 1 would otherwise wrap to 0 and
  // the whole word would be parsed.
  const size_t equals = word.find('=');
  int64_t value = 0;
  if (equals == std::string::npos || !ParseDirectiveInteger(word.substr(equals + 1), value) || value < 0)
    return word;
  return word.substr(0, equals + 1) + std::to_string(value);
}

// The cast matters where char is signed: a byte from 0x80 up would be negative and count as a
// control character. A tab does count.
bool HasControlCharacter(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20) return true;
  return false;
}

}  // namespace

// The forwarding callbacks look into services_ when they are called, not when they are made. The
// owner may therefore fill in the services after constructing this unit, as the test fixture does.
DirectiveUnit::DirectiveUnit(CompileContext& ctx, DirectiveServices& services,
                             BuildCoreRules rules)
    : ctx_(ctx), services_(services), build_(ctx, build_services_, rules) {
  build_services_.init_rom_segments = [this] {
    if (services_.init_rom_segments) services_.init_rom_segments();
  };
  build_services_.import_coff_module = [this](const std::string& file,
                                              const std::string& duplicates) {
    // An import without an importer raises an Ecerror that names the file, so the missing service
    // does not pass as a successful import.
    if (!services_.import_coff_module) throw Ecerror(13, file);
    services_.import_coff_module(file, duplicates);
  };
}

// The context keeps a callback that holds this object's address, so the unit must stay alive and
// in place for as long as the context may meet directives.
void DirectiveUnit::Install() {
  ctx_.host.directive = [this](CompileContext&, const std::string& word) { return Handle(word); };
}

// #TYPE can clear the address-of setting, and without this reset the change would carry over into
// the next compile. The member and the service are set together here and in #TYPE so that they
// agree.
void DirectiveUnit::ResetForCompile() {
  build_.ResetForCompile();
  address_of_is_byte_pointer_ = true;
  if (services_.set_address_of_is_byte_pointer) services_.set_address_of_is_byte_pointer(true);
}

// Reads up to the end of the line. Directives that have no use for the text still call it to move
// past their own line.
std::string DirectiveUnit::ReadLine(bool expand) {
  std::string text;
  ReadDirectiveText(ctx_, text, "\n", expand);
  return text;
}

void DirectiveUnit::LockDevice() {
  if (services_.model) services_.model->LockDevice();
}

// Without a device model the set is empty (0), and name lookups and priority lists are then
// checked against that.
uint64_t DirectiveUnit::InterruptSet() const {
  return services_.model ? services_.model->GetDeviceInterruptSet() : 0;
}

// Returns true when the word is known, even if the directive then reported an error; false tells
// the caller that the word is not handled here. Words are compared exactly, so they must arrive in
// upper case.
bool DirectiveUnit::Handle(const std::string& word) {
  auto token = [this](uint8_t code, uint32_t value = 0) {
    ctx_.tok.code = code;
    ctx_.tok.value = value;
  };
  // The order of the tests matters for INT_GLOBAL and INT_DEFAULT: they must come before the INT_
  // prefix test, which would look them up as interrupt names. They carry the fixed values 255 and
  // 254 in place of a table slot.
  if (word == "DEVICE") DirectiveDevice();
  else if (word == "USE") DirectiveUseLine();
  else if (word == "FUSES") DirectiveFuses();
  else if (word == "HEXCOMMENT") DirectiveHexComment();
  else if (word == "SERIALIZE") DirectiveSerialize();
  else if (word == "IGNORE_WARNINGS") DirectiveIgnoreWarnings();
  else if (word == "TYPE") DirectiveType();
  else if (word == "CASE") DirectiveCase();
  else if (word == "LIST") DirectiveList(true);
  else if (word == "NOLIST") DirectiveList(false);
  else if (word == "ID") DirectiveId();
  else if (word == "ZERO_RAM") {
    token(tk::kNothing);
    ctx_.settings.zero_ram = true;
  } else if (word == "OPT") DirectiveOpt();
  else if (word == "RESERVE") token(dtok::kReserve);
  else if (word == "TASK") DirectiveTask();
  else if (word == "BANK1") token(dtok::kBank1);
  else if (word == "ROM") token(dtok::kRom);
  else if (word == "FILL_ROM") token(dtok::kFillRom);
  else if (word == "ORG") token(dtok::kOrg);
  else if (word == "IMPORT") build_.DirectiveImport();
  else if (word == "EXPORT") build_.DirectiveExport();
  else if (word == "BUILD") build_.DirectiveBuild();
  else if (word == "ASM") {
    // The reader's mode changes while the directive is handled, so the source text after #ASM is
    // already read in assembler mode; #ENDASM switches back in the same way.
    ctx_.reader.assembler_mode = true;
    token(dtok::kAsm, 0);
  } else if (word == "ENDASM") {
    ctx_.reader.assembler_mode = false;
    token(dtok::kEndAsm);
  } else if (word.compare(0, 6, "CDEBUG") == 0) DirectiveCdebug(word);
  else if (word == "SEPARATE") token(dtok::kSeparate);
  else if (word == "INLINE") token(dtok::kInline);
  else if (word == "BIT") token(dtok::kBit);
  else if (word == "BYTE") token(dtok::kByte);
  else if (word == "LOCATE") token(dtok::kLocate);
  else if (word == "INT_GLOBAL") token(dtok::kIntHandler, 255);
  else if (word == "INT_DEFAULT") token(dtok::kIntHandler, 254);
  else if (word.compare(0, 4, "INT_") == 0) NamedInterrupt(word.substr(4));
  else if (word == "PRIORITY") DirectivePriority();
  else return false;
  return true;
}

// ---- #DEVICE -------------------------------------------------------------------------------

void DirectiveUnit::DirectiveDevice() {
  // Takes the line word by word: a word without '=' names the part, a word with '=' is an option
  // for the part already selected. A bad word is reported and the loop goes on, so one line can
  // give several errors.
  DeviceModel* model = services_.model;
  ctx_.tok.code = tk::kNothing;
  if (model && model->IsDeviceLocked()) {
    ReportTokenError(ctx_, kDeviceLocked, kAtScanningToken);
  } else {
    SkipBlanks(ctx_);
    std::string text = ReadLine(true);
    // The extra text is joined to the first #DEVICE that is not locked and then cleared, so a
    // second #DEVICE does not apply it again. Nothing is put between the two texts, so a
    // separating blank must be part of one of them.
    text += ctx_.settings.extra_device_text;
    ctx_.settings.extra_device_text.clear();
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
      text.pop_back();
    text = ToUpperAscii(text);

    bool first = true;
    // The body runs at least once, so a #DEVICE with nothing after it goes through the same checks
    // as a part name instead of passing silently.
    while (first || !text.empty()) {
      first = false;
      // Words are split at blanks, and further blanks are removed so that they do not make empty
      // words. From "A  B=1" the first pass takes "A", leaves " B=1" and trims that to "B=1".
      size_t blank = text.find(' ');
      std::string word = text.substr(0, blank);
      text = blank == std::string::npos ? std::string() : text.substr(blank + 1);
      size_t keep = 0;
      while (keep < text.size() && text[keep] == ' ') ++keep;
      text.erase(0, keep);

      if (word.find('=') == std::string::npos) {
        // A compile has one part. A second name is refused, but the options after it still apply
        // to the part selected first.
        if (model && model->IsDeviceSelected()) {
          ReportTokenError(ctx_, kDeviceLocked, kAtScanningToken);
          continue;
        }
        // A damaged database is named with what is wrong with it.
        std::string damage;
        bool selected = false;
        try {
          selected = model && model->SelectDevice(word);
        } catch (const DeviceDbError& e) {
          damage = e.what();
        }
        if (!damage.empty()) {
          // The part is not unknown: the database cannot be read. The message is the one every
          // program that reads the database gives.
          CloseTokenLength(ctx_);
          ctx_.tok.error = ctx_.tok.scanning;
          SetInternalErrorTag(ctx_, damage);
          ReportTokenError(ctx_, kUnknownDevice, kDetailOnly);
          continue;
        }
        if (!selected) {
          // Two messages are made, first the path of the database and then the word that was not
          // found. The tag is set again before the second one, so each pair of calls must stay
          // together.
          std::string path = services_.device_file_name ? services_.device_file_name() : "";
          SetInternalErrorTag(ctx_, "Device database: " + Quoted(path));
          ReportError(ctx_, kMoreInfo, kAtScanningToken);
          SetInternalErrorTag(ctx_, Quoted(word));
          ReportTokenError(ctx_, kUnknownDevice, kAtScanningToken);
          continue;
        }
        ctx_.tok.code = tk::kNothing;
        // A part of another family is reported but stays selected, so the options after it on the
        // line are still checked against it.
        if (model->GetDeviceFamily() != model->GetBuildFamily()) {
          std::string family;
          DeviceModel::FamilyName(model->GetDeviceFamily(), family);
          SetInternalErrorTag(ctx_, "  -- Try " + family);
          ReportTokenError(ctx_, kUnknownDevice, kAtScanningToken);
        }
        // Set-up for the part is skipped once a class 1 message has been counted, which includes
        // those from earlier in the source.
        if (GetErrorCount(ctx_, 1) == 0) {
          if (services_.init_rom_segments) services_.init_rom_segments();
          if (services_.fuses && services_.isa_device && services_.rom_output)
            services_.fuses->InitFusesForDevice(*services_.isa_device,
                                                services_.rom_output->Runs());
          if (services_.register_device_builtins)
            services_.register_device_builtins(GetCurrentLine(ctx_));
          SetDeviceMacroValue(ctx_, model->GetCDeviceId());
        }
      } else {
        if (!model || !model->IsDeviceSelected()) {
          ReportTokenError(ctx_, kDeviceRequired, kAtScanningToken);
          continue;
        }
        // The conversion must come before the ICD test: ICD=0x01 has become ICD=0X01 by the
        // upper-casing and is turned into ICD=1 here, so the comparison below catches it.
        word = WithDecimalValue(word);
        if ((word == "ICD=TRUE" || word == "ICD=1") && model->GetIcdStyleNumber() == 0) {
          ReportTokenError(ctx_, kNoIcd, kAtScanningToken);
          continue;
        }
        // There are three outcomes: an error code is reported as it is, a word that was neither
        // applied nor given an error is reported as extra characters, and an applied option goes
        // on to the set-up below.
        DeviceOptionResult result = model->ApplyDeviceOptions(word);
        if (result.error != 0) {
          ReportTokenError(ctx_, result.error, kAtScanningToken);
        } else if (!result.applied) {
          ReportTokenError(ctx_, kExtraCharacters, kAtScanningToken);
        } else {
          ctx_.tok.code = tk::kNothing;
          // The ROM segments are set up again after each option taken, so that they follow the
          // model's present state and not the one from when the part was selected.
          if (GetErrorCount(ctx_, 1) == 0 && services_.init_rom_segments)
            services_.init_rom_segments();
        }
      }
    }
  }
  // The debugger's own fuses, whatever the line said; their status is not reported.
  if (model && model->IsIcdMode() && services_.fuses && services_.isa_device) {
    std::string forced = model->GetIcdForcedFuses();
    // The forced list can start with a comma because #FUSES appends it to the user's text. Here it
    // stands alone, so the comma is removed.
    if (!forced.empty() && forced[0] == ',') forced.erase(0, 1);
    codegen::IsaStatus ignored;
    services_.fuses->ApplyFuses(forced, *services_.isa_device, ignored);
  }
}

// ---- Option directives ----------------------------------------------------------------------

void DirectiveUnit::DirectiveCase() {
  ctx_.tok.code = tk::kNothing;
  // The text is not used; reading it moves past the rest of the line.
  ReadLine(true);
  ctx_.names.SwitchCaseOn(ctx_.settings.setup_name_count, ctx_.macros.getenv_id);
}

void DirectiveUnit::DirectiveList(bool on) {
  AddScratchAnnotation(ctx_, on ? "X1" : "X0");
  ctx_.tok.code = tk::kNothing;
  ReadLine(true);
  // The flag changes after the directive's line has been read, so that line is still read under
  // the old setting.
  ctx_.reader.list_flag = on ? ' ' : 'N';
}

void DirectiveUnit::DirectiveOpt() {
  ctx_.tok.code = tk::kNothing;
  std::string text = ReadLine(true);
  int64_t value = 0;
  if (!ParseDirectiveInteger(Trim(text), value)) {
    ReportTokenError(ctx_, kInvalidDirective, kAtScanningToken);
    return;
  }
  // The level is cut to its low 16 bits, so 65537 sets level 1. Without the service the number is
  // checked but has no effect.
  if (services_.set_opt_level) services_.set_opt_level(static_cast<uint16_t>(value & 0xFFFF));
}

// Has three forms, tried in this order: the exact text &!=*INT, DEFAULT= with a type name, and a
// list of sizes such as INT=16, LONG=32. The first two return before the list is parsed.
void DirectiveUnit::DirectiveType() {
  ctx_.tok.code = tk::kNothing;
  uint8_t status = kNoError;
  std::string text = ToUpperAscii(ReadLine(true));
  size_t lead = 0;
  while (lead < text.size() && (text[lead] == ' ' || text[lead] == '\t')) ++lead;
  text.erase(0, lead);
  if (text == "&!=*INT") {
    address_of_is_byte_pointer_ = false;
    if (services_.set_address_of_is_byte_pointer) services_.set_address_of_is_byte_pointer(false);
    return;
  }
  size_t def = text.find("DEFAULT=");
  if (def != std::string::npos) {
    // The 8 is the length of "DEFAULT=". Everything after it is one name, already in upper case;
    // an empty name sets the default back to 0.
    std::string rest = Trim(text.substr(def + 8));
    if (rest.empty()) {
      if (services_.ids) services_.ids->SetDefaultTypemod(0);
      return;
    }
    uint16_t name = ctx_.names.LookupName(true, rest);
    bool known = services_.ids && name != 0 && services_.ids->IsTypemodName(name, false);
    if (known) services_.ids->SetDefaultTypemod(name);
    else ReportTokenError(ctx_, kUnknownType, kAtScanningToken);
    return;
  }
  while (!text.empty()) {
    // Blanks and commas both separate items. From "INT=16, LONG=32" the first item is "INT=16";
    // the next pass drops ", " and takes "LONG=32".
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == ',')) ++i;
    text.erase(0, i);
    if (text.empty()) break;
    size_t end = text.find_first_of(" ,");
    std::string item = text.substr(0, end);
    text = end == std::string::npos ? std::string() : text.substr(end);
    size_t eq = item.find('=');
    if (eq == std::string::npos) {
      status = kExpectingAnEquals;
      continue;
    }
    std::string name = item.substr(0, eq), size = item.substr(eq + 1);
    uint8_t code = 0;
    if (size == "1") code = tk::kKwInt1;
    else if (size == "8") code = tk::kKwInt8;
    else if (size == "16") code = tk::kKwInt16;
    else if (size == "32") code = tk::kInt32Type;
    // Sizes other than 1, 8, 16 and 32 leave code at 0, which marks the item as bad.
    if (code == 0) {
      status = kNotConstant;
      continue;
    }
    // Once an item has failed, no later one is applied, but those before it stay in force. "INT=8
    // X LONG=16" sets INT, fails at X and leaves LONG alone. The rest is still scanned, and the
    // single report at the end carries the last status set.
    if (status != kNoError) continue;
    if (name == "INT") ctx_.tok.int_code = code;
    else if (name == "LONG") ctx_.tok.long_code = code;
    else if (name == "SHORT") ctx_.tok.short_code = code;
    else status = kUnknownType;
  }
  if (status != kNoError) ReportTokenError(ctx_, status, kAtScanningToken);
}

void DirectiveUnit::DirectiveIgnoreWarnings() {
  ctx_.tok.code = tk::kNothing;
  uint8_t status = kNoError;
  std::string text = ToUpperAscii(Trim(ReadLine(true)));
  // Suppression is cleared first, so a second #IGNORE_WARNINGS replaces the first instead of
  // adding to it. NONE and an empty line stop at this point.
  for (uint16_t n = 201; n <= 299; ++n) SetWarningSuppressed(ctx_, n, false);
  if (text == "ALL") {
    for (uint16_t n = 201; n <= 299; ++n) SetWarningSuppressed(ctx_, n, true);
  } else if (text != "NONE" && !text.empty()) {
    // The list ends at its first bad item, and the numbers before that stay suppressed:
    // "203,ABC,204" suppresses 203 but not 204.
    while (!text.empty() && status == kNoError) {
      size_t comma = text.find(',');
      std::string item = text.substr(0, comma);
      text = comma == std::string::npos ? std::string() : text.substr(comma + 1);
      int64_t n = 0;
      if (!ParseDirectiveInteger(Trim(item), n)) {
        status = kNotConstant;
      } else if (n >= 200 && n <= 299) {
        SetWarningSuppressed(ctx_, static_cast<uint16_t>(n), true);
      } else {
        SetInternalErrorTag(ctx_, std::to_string(n) + " is not 200..299");
        status = kOutOfRange;
      }
    }
  }
  if (status != kNoError) ReportTokenError(ctx_, status, kAtScanningToken);
}

void DirectiveUnit::DirectiveFuses() {
  ctx_.tok.code = tk::kNothing;
  std::string text = ReadLine(true);
  DeviceModel* model = services_.model;
  if (model && model->IsIcdMode()) {
    // The debugger's fuses come after those of the line. The text is joined directly, so it relies
    // on the forced list bringing its own leading comma.
    text += model->GetIcdForcedFuses();
    if (model->IcdNeedsNoStvren()) text += ",NOSTVREN";
  }
  // The line has been read by now, so without a fuse state it is passed over with no report.
  if (!services_.fuses || !services_.isa_device) return;
  codegen::IsaStatus status;
  services_.fuses->ApplyFuses(text, *services_.isa_device, status);
  if (!status.ok()) {
    SetInternalErrorTag(ctx_, status.tag);
    ReportTokenError(ctx_, status.code, kAtScanningToken);
    return;
  }
  ReportWordsGivenByRom();
}

// The words the compile writes after #FUSES and #ID (the configuration words, the top word of
// PAR, the ID words) must not have a value from an earlier #ROM: the HEX file would give them
// two.
void DirectiveUnit::ReportWordsGivenByRom() {
  DeviceModel* model = services_.model;
  if (!model || !model->IsDeviceSelected() || !services_.rom_output || !services_.fuses) return;
  const PartRomMemories memories(*model);
  const codegen::RomByteRuns& runs = services_.rom_output->Runs();
  // Holds the lowest clashing byte found so far; kNoByte stands for no clash.
  uint64_t twice = codegen::RomByteRuns::kNoByte;
  const char* by = "#FUSES";
  auto check = [&](bool written, const RomMemory& words, const char* directive) {
    // An area that no directive has written yields twice itself, so the test below is false and
    // nothing changes. If the configuration words clash at byte 40 and the ID words at byte 10,
    // the second replaces the first and the report names #ID.
    const uint64_t held = written ? runs.FirstHeldByte(words.first, words.end) : twice;
    if (held < twice) {
      twice = held;
      by = directive;
    }
  };
  check(services_.fuses->FusesGiven, memories.ConfigBytes(), "#FUSES");
  check(services_.fuses->RomTopWordFlag, memories.TopWordBytes(), "#FUSES PAR");
  check(services_.fuses->IdMode != codegen::kIdNone, memories.IdBytes(), "#ID");
  if (twice == codegen::RomByteRuns::kNoByte) return;
  SetInternalErrorTag(ctx_, TwiceGivenText(memories, twice, "#ROM", by));
  ReportTokenError(ctx_, kInvalidOrgRange, kAtScanningToken);
}

void DirectiveUnit::DirectiveId() {
  ctx_.tok.code = tk::kNothing;
  std::string text = ReadLine(true);
  if (!services_.fuses) return;
  codegen::IsaStatus status;
  // The parse takes what it uses out of text, so whatever is left afterwards is what it could not
  // place.
  services_.fuses->ParseIdDirective(text, status, ctx_.settings.main_source_folder);
  // The parse leaves what the ID words have no place for (a fifth value, anything after
  // CHECKSUM or the file name): it is refused, not dropped.
  if (status.ok() && !Trim(text).empty()) {
    status.code = kExtraCharacters;
    status.tag = " \"" + Trim(text) + "\"";
  }
  if (!status.ok()) {
    SetInternalErrorTag(ctx_, status.tag);
    ReportTokenError(ctx_, status.code, kAtScanningToken);
    return;
  }
  ReportWordsGivenByRom();
}

void DirectiveUnit::DirectiveHexComment() {
  ctx_.tok.code = tk::kNothing;
  // The text is kept as read, without trimming. It goes into the same list as the lines made by
  // #SERIALIZE, in the order of the directives.
  std::string text = ReadLine(true);
  if (services_.rom_output) services_.rom_output->HexCommentLines.push_back(text);
}

// ---- #SERIALIZE ----------------------------------------------------------------------------

namespace {

// The word up to the first of STOPS (blanks included); the rest is trimmed at both ends and its
// first character, when there is one, becomes the delimiter and is deleted.
void NextSerialWord(std::string& text, const char* stops, char& delimiter, std::string& word) {
  // With stops "=,)" the text "ID=x,LOG=y" gives the word "ID", the delimiter '=' and the
  // remaining text "x,LOG=y". The delimiter is left alone when nothing follows the word, so a
  // caller that tests it must set it beforehand.
  size_t end = text.find_first_of(stops);
  word = text.substr(0, end);
  text = end == std::string::npos ? std::string() : text.substr(end);
  text = Trim(text);
  if (!text.empty()) {
    delimiter = text[0];
    text.erase(0, 1);
  }
}

// Values that name files keep their letters as written: on a file system where case matters
// an upper-cased name is another file.
enum class SerialValue { kUpperCase, kFileName };

// A quoted value, kept with its quotes and upper-cased unless it names a file; one ',' after
// it goes. False (with the report made) when a quote is missing.
bool ParseSerialString(CompileContext& ctx, std::string& text, std::string& value, SerialValue kind) {
  // The search starts at 1 to step over the opening quote. An empty pair of quotes is accepted,
  // and since the value keeps its quotes it is not an empty string and later counts as given.
  size_t close = text.empty() || text[0] != '"' ? std::string::npos : text.find('"', 1);
  if (close == std::string::npos) {
    SetErrorDetail(ctx, "Expecting \"");
    ReportError(ctx, kOptionInvalid, kAtScanningToken);
    return false;
  }
  const std::string inside = text.substr(1, close - 1);
  value = "\"" + (kind == SerialValue::kFileName ? inside : ToUpperAscii(inside)) + "\"";
  text.erase(0, close + 1);
  if (!text.empty() && text[0] == ',') text.erase(0, 1);
  return true;
}

// Refuses a leading '$' or sign before the general integer parser sees the text. Status is written
// on failure alone, so several calls can share one variable and an early failure is not lost.
int64_t ParseSerialNumber(const std::string& text, uint8_t& status) {
  int64_t value = 0;
  std::string t = Trim(text);
  bool ok = !t.empty() && t[0] != '$' && t[0] != '+' && t[0] != '-' &&
            ParseDirectiveInteger(t, value);
  if (!ok) {
    status = kNumberExpected;
    return 0;
  }
  return value;
}

// Writes the low 32 bits in hexadecimal with at least three digits: 10 gives "00A" and 4096 gives
// "1000". The loop runs once even for 0, which gives "000".
std::string Hex3(int64_t v) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  uint64_t u = static_cast<uint64_t>(v) & 0xFFFFFFFFull;
  do {
    s.insert(s.begin(), digits[u & 15]);
    u >>= 4;
  } while (u);
  while (s.size() < 3) s.insert(s.begin(), '0');
  return s;
}

}  // namespace

void DirectiveUnit::DirectiveSerialize() {
  ctx_.tok.code = tk::kNothing;
  std::string text;
  // Reads up to a close paren and not to the end of the line, so the option list may run over
  // several lines.
  ReadDirectiveText(ctx_, text, ")", false);
  // The read stops in front of the paren, which is fetched here. At the end of the file nothing is
  // added, and the test of the last character below reports the missing paren.
  if (CurrentChar(ctx_) != kEof) text.push_back(static_cast<char>(GetChar(ctx_)));
  size_t lead = 0;
  while (lead < text.size() && (text[lead] == ' ' || text[lead] == '\t')) ++lead;
  text.erase(0, lead);
  if (text.empty() || text[0] != '(') {
    ReportError(ctx_, kExpectingParen, kAtScanningToken);
    return;
  }
  if (text.back() != ')') {
    ReportError(ctx_, kExpectingCloseParen, kAtScanningToken);
    return;
  }
  text = text.substr(1, text.size() - 2);

  std::string id, file, dataee, string_len, binary_len, listfile, next, prompt, log;
  auto invalid = [this](const std::string& detail) {
    SetErrorDetail(ctx_, detail);
    ReportError(ctx_, kOptionInvalid, kAtScanningToken);
  };
  while (!text.empty()) {
    char delimiter = 0;
    std::string word;
    NextSerialWord(text, "=,)", delimiter, word);
    word = ToUpperAscii(word);
    // An option name must be followed by '='. A name that ends the text leaves the delimiter at 0
    // and is refused here as well.
    if (delimiter != '=') {
      invalid(Quoted(word));
      return;
    }
    // The ID value keeps its letters because it is looked up as a name of the program; the address
    // and the lengths are upper-cased.
    if (word == "ID") NextSerialWord(text, ",)", delimiter, id);
    else if (word == "DATAEE") NextSerialWord(text, ",)", delimiter, dataee), dataee = ToUpperAscii(dataee);
    else if (word == "STRING")
      NextSerialWord(text, ",)", delimiter, string_len), string_len = ToUpperAscii(string_len);
    else if (word == "BINARY")
      NextSerialWord(text, ",)", delimiter, binary_len), binary_len = ToUpperAscii(binary_len);
    else if (word == "FILE") ParseSerialString(ctx_, text, file, SerialValue::kFileName);
    else if (word == "LISTFILE") ParseSerialString(ctx_, text, listfile, SerialValue::kFileName);
    else if (word == "NEXT") ParseSerialString(ctx_, text, next, SerialValue::kUpperCase);
    else if (word == "PROMPT") ParseSerialString(ctx_, text, prompt, SerialValue::kUpperCase);
    else if (word == "LOG") ParseSerialString(ctx_, text, log, SerialValue::kFileName);
    else {
      invalid(Quoted(word));
      return;
    }
  }
  // A line break or other control character would end the comment line in the HEX file.
  for (const std::string* v : {&id, &file, &dataee, &string_len, &binary_len, &listfile, &next,
                               &prompt, &log}) {
    if (HasControlCharacter(*v)) {
      invalid(*v);
      return;
    }
  }
  // Options that supply or ask for a value need a place to put it, either ID or DATAEE. LOG alone
  // passes and gives a BURNTIME line.
  if (id.empty() && dataee.empty() &&
      !(file.empty() && listfile.empty() && next.empty() && prompt.empty())) {
    invalid("A ID=xxx is required");
    return;
  }
  // FILE, LISTFILE and NEXT are rival sources of the number, so at most one may be given; ID and
  // DATAEE are rival destinations.
  if (int(!file.empty()) + int(!listfile.empty()) + int(!next.empty()) > 1 ||
      (!id.empty() && !dataee.empty())) {
    invalid("Incompatible options");
    return;
  }
  // Writes the options in a fixed order, whatever their order in the directive. FILE comes out
  // under the name NEXTFILE.
  auto optional_words = [&](bool with_log) {
    std::string s;
    if (!next.empty()) s += "NEXT=" + next + " ";
    if (!file.empty()) s += "NEXTFILE=" + file + " ";
    if (!listfile.empty()) s += "LISTFILE=" + listfile + " ";
    if (!prompt.empty()) s += "PROMPT=" + prompt + " ";
    if (with_log && !log.empty()) s += "LOG=" + log + " ";
    return s;
  };
  uint8_t status = kNoError;
  std::string line;
  if (!id.empty()) {
    uint16_t name = ctx_.names.LookupName(true, Trim(id));
    uint16_t var = 0;
    if (services_.ids && name != 0) var = services_.ids->FindVariable(name, status);
    if (var == 0) {
      // A failed lookup that gave no status of its own is reported as code 9 with the name as
      // detail; any other status from the lookup is kept.
      if (status == kNoError || status == 9) {
        status = 9;
        SetInternalErrorTag(ctx_, Trim(id));
      }
    } else {
      services_.ids->SetIdentifierAttribute(at::kVol, var);
      // The line starts with the byte 0x1E and the variable's table number, while a line without
      // an ID starts with 0x1F, so the two kinds can be told apart by their first byte.
      line = std::string(1, '\x1E') + std::to_string(var) + " " + optional_words(true);
    }
  } else {
    line = std::string(1, '\x1F') + "BURNTIME ";
    if (!dataee.empty()) {
      int64_t a = ParseSerialNumber(dataee, status);
      std::string kind = " BINARY ";
      // The end address is inclusive. DATAEE=16 with STRING=4 gives 16 + 4 - 1 = 19 and so
      // "010,013 STRING EEPROM ". Without a length the range is the single byte at the start
      // address, and STRING wins when BINARY is given too.
      int64_t end = a;
      if (!string_len.empty()) {
        end = a + ParseSerialNumber(string_len, status) - 1;
        kind = " STRING ";
      } else if (!binary_len.empty()) {
        end = a + ParseSerialNumber(binary_len, status) - 1;
      }
      line += Hex3(a) + "," + Hex3(end) + kind + "EEPROM ";
    }
    line += optional_words(false);
    if (!log.empty()) line += "LOG=" + log + " ";
  }
  // A bad number or an unknown variable ends here, before the line is stored, so no half-built
  // line reaches the HEX comments.
  if (status != kNoError) {
    ReportError(ctx_, status, kAtScanningToken);
    return;
  }
  if (services_.rom_output) services_.rom_output->HexCommentLines.push_back(line);
}

// ---- #USE, #TASK ---------------------------------------------------------------------------

void DirectiveUnit::DirectiveUseLine() {
  // The lock comes before anything is parsed, so the device stays fixed even when the #USE itself
  // fails.
  LockDevice();
  ctx_.tok.code = tk::kNothing;
  std::string text = WithoutBlanks(ReadLine(true));
  uint8_t status = kNoError;
  // Exceptions end here: an Ecerror is reported with its own code and text, and any other standard
  // exception as an internal error tagged PPUSE, so that neither leaves the directive.
  try {
    if (services_.directive_use) {
      services_.directive_use(text, GetCurrentLine(ctx_));
    } else {
      // The built-in library is not part of this build: no library can be found.
      throw Ecerror(kLibraryNotFound, Quoted(ToUpperAscii(text.substr(0, text.find('(')))));
    }
  } catch (const Ecerror& e) {
    status = e.Code();
    SetErrorDetail(ctx_, e.what());
  } catch (const std::exception&) {
    status = kInternal;
    SetInternalErrorTag(ctx_, "PPUSE");
  }
  if (status != kNoError) ReportTokenError(ctx_, status, kAtScanningToken);
}

void DirectiveUnit::DirectiveTask() {
  LockDevice();
  ctx_.tok.code = tk::kNothing;
  std::string text = WithoutBlanks(ReadLine(true));
  uint8_t status = kNoError;
  if (!(text.size() >= 2 && text[0] == '(')) status = kExpectingParen;
  // The first character goes, so for "(rate=10ms)" the task parser gets "rate=10ms)" with the
  // close paren still in place.
  if (!text.empty()) text.erase(0, 1);
  try {
    if (services_.parse_task) {
      services_.parse_task(text, GetCurrentLine(ctx_));
    } else {
      // Without the built-in library there is no #USE RTOS for a task to belong to.
      throw Ecerror(kUseParameterRange, "\"#USE RTOS must appear before #TASK\"");
    }
  } catch (const Ecerror& e) {
    status = e.Code();
    SetErrorDetail(ctx_, e.what());
  } catch (const std::exception&) {
    status = kInternal;
    SetInternalErrorTag(ctx_, "PPTASK");
  }
  if (status != kNoError) ReportTokenError(ctx_, status, kAtScanningToken);
}

// ---- #CDEBUG, interrupts -------------------------------------------------------------------

void DirectiveUnit::DirectiveCdebug(const std::string& word) {
  // Without a seventh character the value matches no mode and does nothing.
  uint32_t mode = 0xFF;
  // The mode is the digit after the six letters, so CDEBUG3 gives 3; 9 is treated as 8.
  if (word.size() > 6) mode = static_cast<uint8_t>(word[6] - '0');
  if (mode == 9) mode = 8;
  ctx_.tok.code = dtok::kCdebug;
  ctx_.tok.value = mode;
}

void DirectiveUnit::NamedInterrupt(const std::string& name) {
  int slot = services_.interrupts ? services_.interrupts->FindInterruptByName(name, InterruptSet())
                                  : interrupts::kNotFound;
  ctx_.tok.code = dtok::kIntHandler;
  ctx_.tok.value = static_cast<uint32_t>(slot);
  // A missing interrupt table also gives kNotFound, so past this test the table pointer is not
  // null and can be used without a check.
  if (slot == interrupts::kNotFound) {
    ReportTokenError(ctx_, kInvalidDirective, kAtScanningToken);
    return;
  }
  std::string text = Trim(ReadLine(true));
  uint8_t options = 0;
  bool all_taken = true;
  while (!text.empty()) {
    size_t blank = text.find(' ');
    std::string word = ToUpperAscii(text.substr(0, blank));
    text = blank == std::string::npos ? std::string() : text.substr(blank + 1);
    if (word == "FAST") {
      // The options are separate bits, 1 for FAST and 2 for NOCLEAR, so both together give 3. FAST
      // on a part without high interrupts is reported, but the bit stays set.
      options |= 1;
      if (!services_.model || !services_.model->HighInts())
        ReportTokenError(ctx_, kHighIntsRequired, kAtScanningToken);
    } else if (word == "NOCLEAR") {
      options |= 2;
      ctx_.tok.code = dtok::kIntHandler;
      ctx_.tok.value = static_cast<uint32_t>(slot);
    } else {
      all_taken = false;
      break;
    }
  }
  // Flags are stored when all words were known. A line with no words stores 0, which clears flags
  // set for this slot earlier, while an unknown word leaves them as they were.
  if (all_taken) services_.interrupts->SetInterruptFlags(slot, options);
  else ReportTokenError(ctx_, kInvalidDirective, kAtScanningToken);
}

void DirectiveUnit::DirectivePriority() {
  ctx_.tok.code = tk::kNothing;
  std::string text = ToUpperAscii(ReadLine(false));
  // SetInterruptPriorityList returns true on failure, so a missing table and a refused list end in
  // the same report.
  bool failed = !services_.interrupts ||
                services_.interrupts->SetInterruptPriorityList(text, InterruptSet());
  if (failed) ReportTokenError(ctx_, kInvalidDirective, kAtScanningToken);
}

}  // namespace jx::fe
