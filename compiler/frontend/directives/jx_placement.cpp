#include "compiler/frontend/directives/jx_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/directives/jx_directive_errors.h"
#include "compiler/frontend/directives/jx_rom_memory.h"
#include "compiler/frontend/source/jx_diagnostics.h"
#include "common/picfloat/jx_picfloat.h"

namespace jx::fe {

namespace {

constexpr uint8_t kExpectingIdentifier = 22;
constexpr uint8_t kExpectingBrace = 27;
constexpr uint8_t kBitsOutOfRange = 29;
constexpr uint8_t kExpectingEquals = 75;
constexpr uint8_t kConstantOrVariable = 79;
constexpr uint8_t kExpectComma = 89;
constexpr uint8_t kExpectingDot = 96;
constexpr uint8_t kInvalidOrg = 111;

constexpr uint8_t kTokIdent = 41, kTokNumber = 42, kTokFloat = 43, kTokString = 44,
                  kTokAssign = 55, kTokPlus = 64, kTokLBrace = 83, kTokRBrace = 84,
                  kTokColon = 86, kTokComma = 87, kTokDot = 88;

std::string Hex(uint64_t v, size_t digits) {
  static const char* hex = "0123456789ABCDEF";
  std::string s;
  do {
    s.insert(s.begin(), hex[v & 15]);
    v >>= 4;
  } while (v);
  while (s.size() < digits) s.insert(s.begin(), '0');
  return s;
}

// A bit number read in full, at most UINT32_MAX: past 15 it is refused, never wrapped.
uint32_t WholeBitNumber(uint64_t n) { return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n); }

// Register (or offset) and bit of a float literal written as register.bit. A register beyond
// 64 bits stays at the largest value. One or two fraction digits are read from the literal's
// value; three or more are taken as written (FRACTION), so that r.100 or r.255 is bit 100 or
// 255, not the bit its first digit would give.
void SplitRegisterBit(double x, uint32_t fraction_digits, uint64_t fraction, uint64_t& reg,
                      uint32_t& bit) {
  const double whole = std::trunc(x + 0.06);
  reg = whole >= 18446744073709551616.0 ? UINT64_MAX : static_cast<uint64_t>(whole);
  if (fraction_digits > 2)
    bit = WholeBitNumber(fraction);
  else if (fraction_digits == 2)
    bit = static_cast<uint32_t>(std::trunc((x - std::trunc(x + 0.006) + 0.006) * 100));
  else
    bit = static_cast<uint32_t>(std::trunc((x - std::trunc(x + 0.06) + 0.06) * 10));
}

}  // namespace

PlacementRules PlacementRulesOf(const CoreTraits& traits) {
  PlacementRules rules;
  rules.byte_addressed_rom = traits.build == CoreBuild::kJxh;
  rules.ram_range_end = traits.build == CoreBuild::kJxh ? 0x1000 : 0x400;
  rules.program_word_max = traits.build == CoreBuild::kJxh ? 0xFFFF : traits.build == CoreBuild::kJxm ? 0x3FFF : 0xFFF;
  return rules;
}

uint8_t PlacementDirectives::Peek() const { return ctx_.tok.code; }

uint8_t PlacementDirectives::Take(uint32_t* value) {
  uint8_t code, status;
  uint32_t v;
  GetToken(ctx_, code, v, status);
  if (value) *value = v;
  return code;
}

bool PlacementDirectives::PeekWord(const char* word) const {
  // DEFAULT and AUTO are keywords of C; other words are names.
  const uint8_t keyword = KeywordCode(ctx_, word);
  if (keyword != 0) return Peek() == keyword;
  if (Peek() != kTokIdent) return false;
  std::string text = ctx_.names.NameText(static_cast<uint16_t>(ctx_.tok.value));
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text == word;
}

bool PlacementDirectives::LookaheadIsWide() const {
  return Peek() == kTokNumber && ctx_.tok.number_full > UINT32_MAX;
}

int64_t PlacementDirectives::Constant(uint8_t& status) {
  // A number of more than 32 bits would be taken by its low bits: another address.
  const uint32_t wide_before = ctx_.tok.wide_numbers - (LookaheadIsWide() ? 1 : 0);
  int64_t v = 0;
  if (services_.constant_expression) {
    v = services_.constant_expression(ctx_, status);
  } else if (Peek() != kTokNumber) {
    status = kNumberExpected;
    return 0;
  } else {
    uint32_t n = 0;
    Take(&n);
    v = n;
  }
  const uint32_t wide_after = ctx_.tok.wide_numbers - (LookaheadIsWide() ? 1 : 0);
  if (status == kNoError && wide_after != wide_before) {
    SetInternalErrorTag(ctx_, "a number of more than 32 bits");
    status = kOutOfRange;
  }
  return v;
}

uint8_t PlacementDirectives::Compile(uint8_t token) {
  directive_at_ = ctx_.tok.scanning;  // the pseudo-token, still the look-ahead
  switch (token) {
    case 98:
    case 99:
    case 100: return Locate(token);
    case 101: return Rom();
    case 102: return FillRom();
    case 103: return Reserve();
    case 104: return Org();
    default: return 36;
  }
}

uint8_t PlacementDirectives::ReserveByte(uint64_t address) {
  std::string why;
  if (services_.model) {
    why = services_.model->ReserveRamByteOrSayWhy(address);
  } else {
    why = Hex(address, 3) + (address < rules_.ram_range_end ? " is reserved by the compiler" : " is out of the RAM range");
  }
  if (why.empty()) return kNoError;
  SetInternalErrorTag(ctx_, why);
  return kOutOfRange;
}

uint8_t PlacementDirectives::CheckDataAddress(uint64_t address) {
  if (!services_.model || services_.model->HoldsDataAddress(address)) return kNoError;
  SetInternalErrorTag(ctx_, services_.model->OutOfRamRangeText(address));
  return kOutOfRange;
}

// ---- #BIT, #BYTE, #LOCATE ------------------------------------------------------------------

uint8_t PlacementDirectives::Locate(uint8_t token) {
  const bool is_bit = token == 98;
  Take();
  uint32_t name = 0;
  if (Peek() != kTokIdent) return kExpectingIdentifier;
  Take(&name);
  if (Peek() != kTokAssign) return kExpectingEquals;
  Take();

  // ADDRESS: a numeric location with all its bits (a number of more than 32 bits included).
  uint64_t address = 0, offset = 0;
  uint32_t base = 0, bit = 0;
  bool bit_given = false;
  if (Peek() == kTokFloat) {
    const double x = PicFloatToReal(ctx_.tok.value);
    const uint32_t digits = ctx_.tok.fraction_digits;
    const uint64_t fraction = ctx_.tok.fraction_value;
    Take();
    SplitRegisterBit(x, digits, fraction, address, bit);
    bit_given = true;
  } else if (Peek() == kTokNumber) {
    address = ctx_.tok.number_full;
    Take();
    if (Peek() == kTokPlus) {
      Take();
      if (Peek() != kTokNumber) return kNumberExpected;
      const uint64_t n = ctx_.tok.number_full;
      Take();
      address = address > UINT64_MAX - n ? UINT64_MAX : address + n;
    }
  } else if (Peek() == kTokIdent) {
    Take(&base);
    if (Peek() == kTokPlus) {
      Take();
      if (Peek() == kTokFloat) {
        const double x = PicFloatToReal(ctx_.tok.value);
        const uint32_t digits = ctx_.tok.fraction_digits;
        const uint64_t fraction = ctx_.tok.fraction_value;
        Take();
        SplitRegisterBit(x, digits, fraction, offset, bit);
        bit_given = true;
        if (is_bit && offset > 31) {
          SetInternalErrorTag(ctx_, std::to_string(offset) + " is not 0..31");
          return kOutOfRange;
        }
      } else if (Peek() == kTokNumber) {
        offset = ctx_.tok.number_full;
        Take();
      } else {
        return kNumberExpected;
      }
    }
  } else {
    return kConstantOrVariable;
  }

  if (is_bit && !bit_given) {
    if (Peek() == kTokFloat) {
      // ".n" scanned as a number below 1: its fraction is the bit (three digits or more as
      // written).
      const double x = PicFloatToReal(ctx_.tok.value);
      const uint32_t digits = ctx_.tok.fraction_digits;
      const uint64_t fraction = ctx_.tok.fraction_value;
      Take();
      bit = digits > 2 ? WholeBitNumber(fraction)
                       : static_cast<uint32_t>(std::lround(x * (digits == 2 ? 100 : 10)));
    } else if (Peek() == kTokDot) {
      Take();
      if (Peek() != kTokNumber) return kNumberExpected;
      bit = WholeBitNumber(ctx_.tok.number_full);
      Take();
    } else {
      return kExpectingDot;
    }
    bit_given = true;
  }
  if (is_bit && bit > 15) return kBitsOutOfRange;

  // A fixed location must be a register of the part: the byte of a #BIT (a bit number of 8 to
  // 15 names the next byte), the first byte of a #BYTE or #LOCATE, the other bytes below.
  if (base == 0) {
    const uint64_t first = is_bit ? address + bit / 8 : address;
    if (const uint8_t s = CheckDataAddress(first); s != kNoError) return s;
  }
  // The offset over another variable (a bit offset for #BIT) goes on in one byte; a larger one
  // is refused before it could wrap.
  const uint64_t value64 = base == 0 ? (is_bit ? address * 8 + bit : address)
                           : is_bit  ? (offset > UINT32_MAX ? UINT64_MAX : bit + offset * 8)
                                     : offset;
  if (base != 0 && value64 > UINT32_MAX) {
    SetInternalErrorTag(ctx_, std::to_string(value64) + " is not 0..255");
    return kOutOfRange;
  }
  const uint32_t value = static_cast<uint32_t>(value64);

  uint8_t status = kNoError;
  uint16_t size = 1;
  if (services_.locate_identifier)
    size = services_.locate_identifier(is_bit, static_cast<uint16_t>(name),
                                       static_cast<uint16_t>(base), status, value);
  if (status != kNoError) return status;
  if (base != 0) {
    // Where the name lands over the other variable is known once that one is placed.
    if (!is_bit) overlays_.push_back({ctx_.ids.FindInScope(static_cast<uint16_t>(name), true), directive_at_});
    return kNoError;
  }
  if (!is_bit && services_.model) {
    const std::string why = services_.model->PlacedObjectProblem(address, size);
    if (!why.empty()) {
      SetInternalErrorTag(ctx_, why);
      return kOutOfRange;
    }
  }
  if (token == 100) {
    for (uint32_t k = 0; k < size; ++k) {
      uint8_t s = ReserveByte(address + k);
      if (s != kNoError) return s;
    }
    if (size > 0) reserved_.push_back({static_cast<uint32_t>(address), static_cast<uint32_t>(address + size - 1), directive_at_});
  }
  return kNoError;
}

// ---- #ROM, #FILL_ROM -----------------------------------------------------------------------

uint8_t PlacementDirectives::Rom() {
  if (const uint8_t s = RequireBuild(); s != kNoError) return s;
  Take();
  bool bytes = false;
  if (Peek() == KeywordCode(ctx_, "INT") && Peek() != 0) {
    bytes = true;
    Take();
  }
  uint8_t status = kNoError;
  int64_t start = Constant(status);
  if (status != kNoError) return status;
  if (Peek() != kTokAssign) return kExpectingEquals;
  Take();
  if (Peek() != kTokLBrace) return kExpectingBrace;
  Take();

  const uint64_t first = rules_.byte_addressed_rom ? static_cast<uint64_t>(start)
                                                   : static_cast<uint64_t>(start) * 2;
  std::vector<uint8_t> data;
  auto store = [&](uint32_t value) { data.push_back(static_cast<uint8_t>(value)); };
  while (status == kNoError && Peek() != kTokRBrace) {
    if (Peek() == tk::kEndOfFile) {
      status = kExpectComma;
      break;
    }
    if (Peek() == kTokString) {
      std::string text = ctx_.tok.text;
      Take();
      // A string continued on the next literal was appended to this one.
      while (Peek() == kTokString && ctx_.tok.string_continues) {
        text = ctx_.tok.text;
        Take();
      }
      for (size_t k = 0; k <= text.size(); ++k) {
        uint32_t c = k < text.size() ? static_cast<unsigned char>(text[k]) : 0;
        store(c);
        if (!rules_.byte_addressed_rom) store(0);
      }
    } else {
      int64_t v = Constant(status);
      if (status != kNoError) break;
      store(static_cast<uint32_t>(v) & 0xFF);
      if (!bytes) store((static_cast<uint32_t>(v) >> 8) & 0xFF);
    }
    if (status != kNoError) break;
    if (Peek() == kTokComma) Take();
    else if (Peek() != kTokRBrace) status = kExpectComma;
  }
  if (status == kNoError) Take();  // '}'
  if (!rules_.byte_addressed_rom && bytes && (data.size() % 2) != 0) store(0);
  const uint64_t next = first + data.size();

  // Data the part cannot hold, or that would give a byte a second value, is not stored.
  uint8_t refused = CheckRomData(start, first, data.size());
  // Nor data over the reset vector, which the compile writes itself: it is said here, with the
  // address, instead of as a placement conflict once the whole program is read.
  if (refused == kNoError && next > first) {
    uint32_t reset_first, reset_last;
    ResetVector(reset_first, reset_last);
    const uint64_t first_word = first / 2, last_word = (next - 1) / 2;
    if (reset_first <= reset_last && first_word <= reset_last && last_word >= reset_first) {
      SetInternalErrorTag(ctx_, "#ROM data at " + ProgramAddressText(std::max<uint64_t>(first_word, reset_first)) +
                                    " would overwrite the reset vector at " + ProgramAddressText(reset_first) +
                                    "-" + ProgramAddressText(reset_last));
      refused = kInvalidOrg;
    }
  }
  if (refused != kNoError) return status != kNoError ? status : refused;

  codegen::RomByteRuns* runs = services_.rom_output ? &services_.rom_output->Runs() : nullptr;
  for (uint64_t k = 0; k < data.size() && runs; ++k) {
    codegen::IsaStatus s;
    runs->AddRomByteRun(static_cast<uint32_t>(first + k), data[k], s);
    if (!s.ok()) {
      if (status == kNoError) status = s.code;
      break;
    }
  }

  // The program words that hold the data become a finished segment, so no code goes over them.
  // Data beyond program memory (data EEPROM, ID and configuration words) takes no segment.
  uint64_t program_words = services_.model ? services_.model->GetRomSize() : 0;
  if (program_words == 0) program_words = UINT64_MAX;  // no device to tell
  if (next > first && first / 2 < program_words) {
    const uint32_t first_word = static_cast<uint32_t>(first / 2);
    const uint32_t last_word = static_cast<uint32_t>(std::min((next - 1) / 2, program_words - 1));
    bool opened = !services_.org_range || services_.org_range(first_word, last_word);
    if (opened) {
      Took(first_word, last_word, "#ROM data");
      if (services_.finish_org_segment) services_.finish_org_segment();
    } else if (status == kNoError) {
      // Data over another segment would be lost in the HEX file: reported like #ORG.
      status = OrgConflict(first_word, last_word);
    }
  }
  return status;
}

// #ROM data of COUNT bytes from byte FIRST (the address START as written): every byte must lie
// in a memory of the part, and none may have a value already, from an earlier #ROM or from the
// words the compile writes itself after #FUSES or #ID. Without a selected part nothing is known.
uint8_t PlacementDirectives::CheckRomData(int64_t start, uint64_t first, uint64_t count) {
  const DeviceModel* model = services_.model;
  if (count == 0 || model == nullptr || !model->IsDeviceSelected() || model->GetRomSize() == 0)
    return kNoError;
  const PartRomMemories memories(*model);
  auto outside = [&](const std::string& address) {
    SetInternalErrorTag(ctx_, "#ROM address " + address + " is outside the memory of the " +
                                  model->GetDeviceName());
    return kOutOfRange;
  };
  if (start < 0) {
    char text[40];
    std::snprintf(text, sizeof text, "0x%X (%lld)", static_cast<uint32_t>(start),
                  static_cast<long long>(start));
    return outside(text);
  }
  const uint64_t next = first + count;  // FIRST is at most twice a 32-bit constant
  const RomMemory* memory = memories.Holding(first);
  if (memory == nullptr) return outside(memories.AddressText(first));
  while (next > memory->end) {
    const RomMemory* following = memories.Holding(memory->end);
    if (following == nullptr) return outside(memories.AddressText(memory->end));
    memory = following;
  }
  const char* by = "#ROM";
  uint64_t twice = codegen::RomByteRuns::kNoByte;
  if (services_.rom_output) twice = services_.rom_output->Runs().FirstHeldByte(first, next);
  // The words #FUSES and #ID have the compile write: a placement bound without the fuse
  // state could not tell them, so it fails here instead of writing the HEX file twice.
  if (services_.fuses == nullptr) {
    SetInternalErrorTag(ctx_, "#ROM FUSES");
    return kInternal;
  }
  const char* fuse_directive = nullptr;
  const uint64_t written = memories.FirstWrittenByFuses(*services_.fuses, first, next, fuse_directive);
  if (written < twice) {
    twice = written;
    by = fuse_directive;
  }
  if (twice == codegen::RomByteRuns::kNoByte) return kNoError;
  SetInternalErrorTag(ctx_, TwiceGivenText(memories, twice, "#ROM", by));
  return kInvalidOrg;
}

uint8_t PlacementDirectives::FillRom() {
  Take();
  uint8_t status = kNoError;
  int64_t v = Constant(status);
  if (status != kNoError) return status;
  // A value wider than a program word would reach the HEX file as a word the part cannot hold
  // (or by its low bits, another one).
  if (v < 0 || v > rules_.program_word_max) {
    SetInternalErrorTag(ctx_, std::to_string(v) + " is not 0.." + std::to_string(rules_.program_word_max));
    return kOutOfRange;
  }
  if (services_.rom_output) services_.rom_output->SetFillRom(static_cast<int32_t>(v));
  return status;
}

// ---- #RESERVE ------------------------------------------------------------------------------

uint8_t PlacementDirectives::Reserve() {
  Take();
  uint8_t status = kNoError;
  do {
    if (Peek() == kTokComma) Take();
    int64_t start = Constant(status);
    if (status != kNoError) return status;
    int64_t end = start;
    if (Peek() == kTokColon) {
      Take();
      end = Constant(status);
      if (status != kNoError) return status;
    }
    if (end < start) {
      SetInternalErrorTag(ctx_, std::to_string(start) + " is not less than " + std::to_string(end));
      return kOutOfRange;
    }
    // The first byte that cannot be reserved ends the directive, so a wild range stops there.
    for (int64_t a = start; a <= end; ++a) {
      status = ReserveByte(static_cast<uint32_t>(a));
      if (status != kNoError) return status;
    }
    reserved_.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(end), directive_at_});
  } while (Peek() == kTokComma);
  return kNoError;
}

// ---- #ORG ----------------------------------------------------------------------------------

void PlacementDirectives::ResetVector(uint32_t& first, uint32_t& last) const {
  BUILD_CONTROL_RECORD defaults;
  const BUILD_CONTROL_RECORD& b = services_.build ? *services_.build : defaults;
  first = 1;
  last = 0;
  if (b.ResetAddress < 0) return;
  first = static_cast<uint32_t>(b.ResetAddress);
  last = b.ResetEnd == 0 ? first + 3 : b.ResetEnd;
}

bool PlacementDirectives::InResetVector(uint32_t word) const {
  uint32_t first, last;
  ResetVector(first, last);
  return word >= first && word <= last;
}

std::string PlacementDirectives::ProgramAddressText(uint64_t word) const {
  return "0x" + Hex(rules_.byte_addressed_rom ? word * 2 : word, 1);
}

void PlacementDirectives::Took(uint32_t first, uint32_t last, const char* directive) {
  taken_.push_back({first, last, directive_at_, directive});
}

bool PlacementDirectives::DirectiveTaking(uint32_t first, uint32_t last, SourcePosition& where) const {
  for (const TakenWords& t : taken_) {
    if (t.first > last || t.last < first) continue;
    where = t.where;
    return true;
  }
  return false;
}

uint8_t PlacementDirectives::ReportVectorsTaken(bool interrupts) {
  if (services_.build == nullptr) return kNoError;
  struct Vector {
    uint32_t first, last;
    const char* name;
  };
  std::vector<Vector> vectors;
  uint32_t reset_first, reset_last;
  ResetVector(reset_first, reset_last);
  if (reset_first <= reset_last) vectors.push_back({reset_first, reset_last, "reset vector"});
  const BUILD_CONTROL_RECORD& b = *services_.build;
  if (interrupts && b.InterruptAddress >= 0) {
    const uint32_t at = static_cast<uint32_t>(b.InterruptAddress);
    vectors.push_back({at, std::max(at, b.InterruptEnd), "interrupt vector"});
  }
  for (const TakenWords& t : taken_) {
    for (const Vector& v : vectors) {
      if (t.first > v.last || t.last < v.first) continue;
      std::string range = ProgramAddressText(v.first);
      if (v.last != v.first) range += "-" + ProgramAddressText(v.last);
      SetInternalErrorTag(ctx_, std::string(t.directive) + " at " + ProgramAddressText(std::max(t.first, v.first)) +
                                    " would overwrite the " + v.name + " at " + range);
      SetErrorPosition(ctx_, t.where);
      ReportError(ctx_, kInvalidOrg, kAtExplicitPosition);
      return kInvalidOrg;
    }
  }
  return kNoError;
}

uint8_t PlacementDirectives::ReportReservedBytesNeeded(const std::vector<uint32_t>& bytes) {
  for (const ReservedBytes& r : reserved_) {
    for (uint32_t a : bytes) {
      if (a < r.first || a > r.last) continue;
      SetInternalErrorTag(ctx_, Hex(a, 3) + " is reserved by the compiler");
      SetErrorPosition(ctx_, r.where);
      ReportError(ctx_, kOutOfRange, kAtExplicitPosition);
      return kOutOfRange;
    }
  }
  return kNoError;
}

uint8_t PlacementDirectives::ReportOverlaysOutsideBank(const std::function<std::string(uint16_t id)>& problem) {
  for (const Overlay& o : overlays_) {
    const std::string why = o.id != 0 ? problem(o.id) : std::string();
    if (why.empty()) continue;
    SetInternalErrorTag(ctx_, why);
    SetErrorPosition(ctx_, o.where);
    ReportError(ctx_, kOutOfRange, kAtExplicitPosition);
    return kOutOfRange;
  }
  return kNoError;
}

uint8_t PlacementDirectives::RequireBuild() {
  if (services_.build || !services_.model || !services_.model->IsDeviceSelected()) return kNoError;
  SetInternalErrorTag(ctx_, "#ORG BUILD");
  return kInternal;
}

uint8_t PlacementDirectives::OrgConflict(uint32_t start, uint32_t end) {
  if (services_.report_org_conflict) return services_.report_org_conflict(start, end, "for #org");
  return kInvalidOrg;
}

uint8_t PlacementDirectives::Org() {
  if (services_.model) services_.model->LockDevice();
  if (const uint8_t s = RequireBuild(); s != kNoError) return s;
  Take();
  if (PeekWord("DEFAULT")) {
    if (services_.set_org_block_mode) services_.set_org_block_mode(false);
    Take();
    return kNoError;
  }
  uint8_t status = kNoError;
  int64_t value = Constant(status);
  if (status != kNoError) return status;
  const uint32_t start = static_cast<uint32_t>(rules_.byte_addressed_rom ? value / 2 : value);
  if (Peek() != kTokComma) {
    if (InResetVector(start)) {
      SetInternalErrorTag(ctx_, "Reset vector is at 0x" + Hex(start, 4));
      return kInvalidOrg;
    }
    if (services_.org_segment && !services_.org_segment(start, 0)) return OrgConflict(start, 0);
    Took(start, start, "#ORG");
    if (PeekWord("DEFAULT")) {
      if (services_.set_org_block_mode) services_.set_org_block_mode(true);
      Take();
    }
    return kNoError;
  }
  Take();
  int64_t end_value = Constant(status);
  if (status != kNoError) return status;
  const uint32_t end = static_cast<uint32_t>(rules_.byte_addressed_rom ? end_value / 2 : end_value);
  bool valid = !InResetVector(start) && start <= end;
  if (!valid || (services_.org_range && !services_.org_range(start, end)))
    return OrgConflict(start, end);
  Took(start, end, "#ORG");
  if (PeekWord("AUTO")) {
    Take();
    if (Peek() != kTokAssign) return kExpectingEquals;
    Take();
    int64_t bank = Constant(status);
    if (status != kNoError) return status;
    if (services_.set_org_default_bank) services_.set_org_default_bank(static_cast<uint8_t>(bank + 1));
  }
  if (PeekWord("DEFAULT")) {
    Take();
    if (services_.set_org_block_mode) services_.set_org_block_mode(true);
  }
  if (Peek() == kTokLBrace) {
    Take();
    if (Peek() == kTokRBrace) Take();
    if (services_.close_org_segment) services_.close_org_segment();
  }
  return kNoError;
}

}  // namespace jx::fe
