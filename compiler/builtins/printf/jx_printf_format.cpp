// printf, fprintf and sprintf: the format compiled into output calls.
#include <algorithm>
#include <utility>

#include "compiler/builtins/printf/jx_printf.h"
#include "compiler/builtins/printf/jx_printf_routines.h"
#include "compiler/builtins/serial/jx_serial.h"
#include "compiler/builtins/services/jx_handler_support.h"
#include "compiler/builtins/strings/jx_string_output.h"
#include "compiler/builtins/writer/jx_routine_support.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/codegen/ir/jx_ir_hold.h"
#include "compiler/codegen/ir/jx_ir_types.h"
#include "compiler/codegen/ir/jx_ir_values.h"
#include "compiler/codegen/ir/jx_prc.h"
#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins {

using namespace jx::ir;
namespace op = jx::codegen::op;
using jx::fe::Ecerror;

std::string PrintfKey(BuiltinLibrary& lib, uint16_t out) {
  StreamTable& streams = lib.Use().serial;
  if (streams.current == 0 || out != streams.Current().putc_routine) return Dec(out);
  // Streams of the same baud rate and pins share a key, but not their routines.
  const Rs232Stream& s = streams.Current();
  auto& owners = lib.Use().formats.key_owner;
  const auto [it, added] = owners.emplace(s.stream_key, s.serial);
  return it->second == s.serial ? s.stream_key : s.stream_key + "_S" + Dec(s.serial);
}

namespace {

// FSR (FSR0 on the PIC18) to the RAM address sprintf stores its next character at.
void PointAtSprintfString(BuiltinLibrary& lib, CodeWriter& w) {
  w.Move(NewOpAddrTyped(lib.Core().reg.fsr, kTypeBytePointer),
         NewOpVarTyped(lib.Use().formats.sprintf_string_var, kTypeBytePointer));
}

}  // namespace

uint16_t MakeSprintfRoutine(BuiltinLibrary& lib) {
  bool is_new = false;
  const uint16_t name = RoutineName(lib, "SPRINTF", is_new);
  if (!is_new) return name;
  const uint16_t p = DeclareRoutine(lib, name, 1, kTypeByte);
  const bool pic18 = lib.Core().pic18;
  const uint16_t var = lib.Use().formats.sprintf_string_var;
  const uint16_t var_type = lib.Model().PointerBytes() == 2 ? kTypeWord : kTypeByte;
  EXPR_RECORD code;
  InitFunctionCode(code);
  {
    CodeWriter w(code, lib.Core(), lib.Context().labels);
    // Each character and a 0 behind it: the text is terminated however the output ends.
    PointAtSprintfString(lib, w);
    w.Move(NewOpW(), CodeWriter::Var(p));
    w.Move(w.Indirect(), NewOpW());
    w.Outside([&] {
      EmitUnaryOp(code, kInc, NewOpAddrTyped(lib.Core().reg.fsr, pic18 ? 0x800A : kTypeByte));
    });
    w.I(op::CLRF, w.Indirect());
    w.Outside([&] { EmitUnaryOp(code, kInc, NewOpVarTyped(var, var_type)); });
  }
  DefineRoutine(lib, name, 1, code, 0);
  return name;
}

namespace {

// The output of the current stream (a stream argument or #USE RS232 set it); without one the
// call cannot print.
uint16_t CurrentOutput(BuiltinLibrary& lib) {
  const StreamTable& streams = lib.Use().serial;
  if (streams.current == 0) throw Ecerror(kErrStdoutUndefined, "");
  return streams.Current().putc_routine;
}

// The conversion state of one "%" item.
struct Item {
  uint32_t width = 100;  // 100: none given
  uint32_t precision = 6;
  bool is_long = false;
  bool zero = false;
  bool plain = true;
};

class FormatCompiler {
 public:
  FormatCompiler(BuiltinLibrary& lib, EXPR_RECORD& code, uint16_t out, std::vector<OPERAND>& args,
                 size_t format)
      : lib_(lib), code_(code), out_(out), args_(args), format_(format) {}

  // False when the output may be empty: the format has no text of its own and no conversion
  // but %s, or it is text in RAM.
  bool Compile();

 private:
  uint8_t Char(uint32_t i) const {
    return static_cast<uint8_t>(lib_.Memory().const_table_value(table_, static_cast<uint16_t>(i)));
  }
  void Literal(uint32_t first, uint32_t last) {
    if (last < first) return;
    EmitConstStringOutput(lib_, code_, out_, table_, first, last);
    printed_ = true;
  }
  void PadField(Item& item, uint32_t n, uint8_t pad) {
    if (item.width == 0) item.width = n;
    if (item.width > n) {
      EmitRepeatedChar(lib_, code_, out_, pad, item.width - n);
      item.width = n;
    }
  }
  const OPERAND& Argument() const { return args_[next_]; }
  uint32_t Size(const OPERAND& op) const { return TypeSize(lib_.Env().types, op.VType); }
  void Call(uint16_t routine, const OPERAND& first, const OPERAND& second = NewOpNone()) {
    CallRoutine(lib_, code_, routine, first, second);
  }
  // The control byte of the 16- and 32-bit routines, passed in the pointer register.
  void PassControl(uint32_t control) {
    CodeWriter w(code_, lib_.Core(), lib_.Context().labels);
    w.Literal(op::MOVLW, static_cast<uint8_t>(control));
    w.I(op::MOVWF, w.Pointer());
  }
  void Convert(uint8_t letter, Item item);
  void Hex(Item& item, bool lower);

  BuiltinLibrary& lib_;
  EXPR_RECORD& code_;
  uint16_t out_;
  std::vector<OPERAND>& args_;
  size_t format_;
  uint32_t table_ = 0;
  size_t next_ = 0;
  bool printed_ = false;  // a character is printed whatever the arguments hold
};

bool FormatCompiler::Compile() {
  const OPERAND format = args_[format_];
  next_ = format_ + 1;
  if (format.Kind != kOpStr) {
    // Text in RAM is printed as it stands.
    EmitStringArgument(lib_, code_, out_, format);
    return false;
  }
  table_ = format.Value;
  // A format is compiled: a row of a constant table chosen at run time cannot be one.
  const OPERAND start = ConstStringStart(code_, format);
  if (start.Kind != kOpConst) throw Ecerror(kErrPointerToConstant, "");
  uint32_t i = start.Value;
  const bool compress = format.VType == kTypeBytePointer;
  // No character of the format (the terminator and 0xFF included) equals "none": the run of
  // the first character starts at it, and after a conversion a new run starts.
  constexpr int kNone = 256;
  int previous = kNone;
  uint32_t repeats = 0, pending = i;
  for (;;) {
    uint8_t c = Char(i);
    if (compress) {
      if (c == previous) {
        ++repeats;
        ++i;
        continue;
      }
      if (++repeats >= 3) {
        // A run of equal characters: a loop instead of its copies in program memory.
        const uint32_t start = i - repeats;
        if (start > pending) Literal(pending, start - 1);
        EmitRepeatedChar(lib_, code_, out_, static_cast<uint8_t>(previous), repeats);
        printed_ = true;
        if (lib_.Env().procs)
          lib_.Env().procs->DeleteConstRecords(table_, static_cast<uint16_t>(start),
                                               static_cast<uint16_t>(repeats));
        i = start;
        pending = i;
      }
      repeats = 0;
      previous = c;
    }
    if ((c == '%' || c == 0) && i > pending) Literal(pending, i - 1);
    if (c == 0) return printed_;
    if (c == '%') {
      Item item;
      c = Char(++i);
      if (c == '%') {
        Literal(i, i);
      } else {
        if (c == '0') {
          item.zero = true;
          item.width = 0;
          item.plain = false;
          c = Char(++i);
        }
        if (c >= '1' && c <= '9') {
          item.width = c - '0';
          item.plain = false;
          c = Char(++i);
          if (c >= '0' && c <= '9') {
            item.width = item.width * 10 + (c - '0');
            c = Char(++i);
          }
          if (c == '.') {
            c = Char(++i);
            // A format that ends after the point has no precision digit: the terminator is
            // left for the conversion letter (and refused there), never read past.
            if (c != 0) {
              item.precision = static_cast<uint8_t>(c - '0');
              item.plain = false;
              c = Char(++i);
            }
          }
        }
        if (c == 'l' || c == 'L') {
          item.is_long = true;
          c = Char(++i);
        }
        if (c != 'x' && c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
        if (next_ >= args_.size()) throw Ecerror(kErrPrintfCount, "");
        Convert(c, item);
        // Every conversion but %s prints at least one character.
        printed_ |= c != 'S';
        ++next_;
      }
      pending = i + 1;
      repeats = 0;
      previous = kNone;
    }
    ++i;
  }
}

void FormatCompiler::Convert(uint8_t letter, Item item) {
  const OPERAND& arg = Argument();
  // A string where a conversion prints a value (a character, a number): its type does not fit.
  if (arg.Kind == kOpStr && letter != 'S') throw Ecerror(kErrPrintfType, "");
  const uint32_t size = Size(arg);
  const bool constant = arg.Kind == kOpConst;
  const uint8_t pad = item.zero ? '0' : ' ';
  auto byte_control = [&] {
    if (item.width == 1) item.plain = true;
    const uint32_t mask = item.width == 1 ? 0 : item.width == 2 ? 1 : item.width == 3 ? 3 : 7;
    return mask + 8 * item.plain + 16 * !item.zero;
  };
  switch (letter) {
    case 'C':
      if (item.width == 100) item.width = 1;
      PadField(item, 1, ' ');
      Call(out_, arg);
      return;
    case 'S':
      EmitStringArgument(lib_, code_, out_, arg);
      return;
    case 'U':
      if (!item.is_long) {
        if (arg.VType == kTypeWord) throw Ecerror(kErrPrintfType, "");
        if (item.width == 100) item.width = 0;
        PadField(item, 3, pad);
        Call(MakePrintfUnsigned8Routine(lib_, out_), arg, NewOpConst8(byte_control()));
      } else if (arg.VType == kTypeDWord) {
        if (item.width == 100) item.width = 1;
        PadField(item, 10, pad);
        if (item.width == 0) item.width = 10;
        if (item.width == 1 || item.width == 10) item.plain = false, item.zero = true;
        const uint16_t routine = MakePrintf32Routine(lib_, out_, false);
        PassControl(item.width + 128 * item.plain + 64 * item.zero);
        Call(routine, arg);
      } else if (arg.VType == kTypeWord) {
        if (item.width == 100) item.width = 0;
        PadField(item, 5, pad);
        if (item.width > 5 || item.width == 0) item.width = 5;
        const uint16_t routine = MakePrintf16Routine(lib_, out_, false);
        PassControl((5 - item.width) + 16 * item.plain + 8 * item.zero);
        Call(routine, arg);
      } else {
        throw Ecerror(kErrPrintfType, "");
      }
      return;
    case 'D':
    case 'I':
      if (!item.is_long) {
        if (size != 1 && !constant) throw Ecerror(kErrPrintfType, "");
        if (item.width == 100) item.width = 0;
        else PadField(item, 4, pad);
        Call(MakePrintfSigned8Routine(lib_, out_), arg, NewOpConst8(byte_control()));
      } else {
        if (size == 1 && !constant) throw Ecerror(kErrPrintfType, "");
        if (arg.VType == kTypeDWord || arg.VType == kTypeSDWord) {
          if (item.width == 100) item.width = 1;
          PadField(item, 10, pad);
          if (item.width == 0) item.width = 10;
          if (item.width == 1 || item.width == 10) item.plain = false, item.zero = true;
          const uint16_t routine = MakePrintf32Routine(lib_, out_, true);
          PassControl(item.width + 128 * item.plain + 64 * item.zero);
          Call(routine, arg);
        } else {
          if (item.width == 100) item.width = 0;
          PadField(item, 6, pad);
          if (item.width > 6 || item.width == 0) item.width = 6;
          const uint16_t routine = MakePrintf16Routine(lib_, out_, true);
          PassControl((6 - item.width) + 16 * item.plain + 8 * item.zero);
          Call(routine, arg);
        }
      }
      return;
    case 'x':
    case 'X':
      Hex(item, letter == 'x');
      return;
    case 'E':
    case 'F': {
      if (arg.VType != kTypeFloat) throw Ecerror(kErrPrintfType, "");
      uint32_t word;
      if (letter == 'E') {
        if (item.width == 100) item.width = 8, item.precision = 6;
        word = 512 + item.precision;
      } else {
        if (item.width == 100) {
          item.width = 1;
          item.precision = 6;
        } else {
          const int64_t w = int64_t{item.width} - (item.precision + 1);
          item.width = w < 1 || w > 127 ? 1 : static_cast<uint32_t>(w);
        }
        word = item.width * 256 + item.precision + 128 * item.zero;
      }
      Call(MakePrintfFloatRoutine(lib_, out_, letter == 'F'), arg,
           NewOpConstTyped(word, kTypeDWord));
      return;
    }
    default:
      throw Ecerror(kErrPrintfFormat, "");
  }
}

void FormatCompiler::Hex(Item& item, bool lower) {
  const OPERAND arg = Argument();
  const uint32_t size = Size(arg);
  if (item.width == 100) item.width = 0;
  // A long of four bytes pads to its eight digits.
  PadField(item, !item.is_long ? 2 : size == 4 ? 8 : 4, '0');
  const uint16_t routine = MakePrintfHexRoutine(lib_, out_);
  // Added to a digit 10..15: 'a' - 10 or 'A' - 10.
  const uint8_t letters = lower ? 0x57 : 0x37;
  auto byte_of = [&](uint32_t k) {
    OPERAND b = arg;
    if (arg.Kind == kOpConst) {
      b.Value = (arg.Value >> (8 * k)) & 0xFF;
      b.VType = kTypeByte;
    } else if (arg.Kind == kOpDyn) {
      b.Value = arg.Value + k;
      b.VType = kTypeByte;
    } else {
      b.Offset = static_cast<uint16_t>(arg.Offset + k);
      b.VType = kTypeByte;
    }
    return b;
  };
  auto call = [&](uint32_t k, bool one_digit) {
    Call(routine, byte_of(k), NewOpConst8(letters + (one_digit ? 0x80 : 0)));
  };
  if (!item.is_long || size == 1) {
    call(0, item.width == 1);
  } else if (size == 2) {
    if (item.width > 2) call(1, item.width == 3);
    call(0, item.width == 1);
  } else {
    for (uint32_t k = 4; k-- > 0;) call(k, item.width == 1);
  }
}

}  // namespace

namespace {

// The output code of one format (CompilePrintfFormat without its value record); false when the
// output may be empty.
bool CompileFormatOutput(BuiltinLibrary& lib, EXPR_RECORD& code, uint16_t out,
                         std::vector<OPERAND>& args, size_t format) {
  // Values in W or in the first pseudo register would not survive the output code.
  for (size_t k = 0; k < args.size(); ++k) {
    OPERAND& a = args[k];
    if (a.Kind != kOpW && !(a.Kind == kOpAddr && a.Value == kPseudo1)) continue;
    NewCodeRecord(code);
    code.Last().Dest = a;
    VALUE_DESC saved;
    Status status;
    PopOperand(lib.Env(), code, saved, status);
    if (!status.ok()) throw Ecerror(status.code, status.detail);
    a = saved.Operand;
  }
  return FormatCompiler(lib, code, out, args, format).Compile();
}

}  // namespace

void CompilePrintfFormat(BuiltinLibrary& lib, EXPR_RECORD& code, uint16_t out,
                         std::vector<OPERAND>& args, size_t format) {
  CompileFormatOutput(lib, code, out, args, format);
  EmitValueRecord(code);
}

namespace {

std::vector<OPERAND> Arguments(const BuiltinArgs& args) {
  std::vector<OPERAND> list;
  for (uint8_t k = 0; k < args.Count(); ++k) list.push_back(args[k]);
  return list;
}

}  // namespace

void BuiltinPrintf(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  std::vector<OPERAND> list = Arguments(args);
  if (list.empty()) throw Ecerror(kErrPrintfCount, "");
  if (list[0].Kind == kOpLab) {
    if (list.size() < 2) throw Ecerror(kErrPrintfCount, "");
    CompilePrintfFormat(lib, code, static_cast<uint16_t>(list[0].Value), list, 1);
    return;
  }
  CompilePrintfFormat(lib, code, CurrentOutput(lib), list, 0);
}

void BuiltinFprintf(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  SelectStreamArgument(lib, args[0]);
  std::vector<OPERAND> list = Arguments(args);
  list.erase(list.begin());
  if (list.empty()) throw Ecerror(kErrPrintfCount, "");
  CompilePrintfFormat(lib, code, CurrentOutput(lib), list, 0);
}

void BuiltinSprintf(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  std::vector<OPERAND> list = Arguments(args);
  if (list.size() < 2) throw Ecerror(kErrPrintfCount, "");
  if (list[0].Kind == kOpStr) throw Ecerror(kErrPointerToConstant, "");
  PrintfState& state = lib.Use().formats;
  const uint16_t var_type = lib.Model().PointerBytes() == 2 ? kTypeWord : kTypeByte;
  if (state.sprintf_string_var == 0 && lib.Hooks().declare_internal_variable)
    state.sprintf_string_var =
        lib.Hooks().declare_internal_variable(lib.InternName("@sprintf_string"), 0, var_type);
  OPERAND destination = list[0];
  // The pointer the characters are stored through is kept from the first step to the last:
  // when a handler prints into a string too, it must not come in between.
  Status status;
  const uint8_t hold = lib.Model().GetGieBitAddress() != 0 ? HoldInterrupts(code, lib.Env().types, false, status) : 0;
  if (!status.ok()) throw Ecerror(status.code, status.detail);
  EmitMove(code, NewOpVarTyped(state.sprintf_string_var, var_type), destination);
  const uint16_t routine = MakeSprintfRoutine(lib);
  if (!CompileFormatOutput(lib, code, routine, list, 1)) {
    // Each character stored is followed by a 0, but an empty output stores none: the
    // terminator alone then makes the destination an empty text.
    CodeWriter w(code, lib.Core(), lib.Context().labels);
    PointAtSprintfString(lib, w);
    w.I(op::CLRF, w.Indirect());
  }
  ReleaseInterrupts(code, lib.Env().types, hold);
  EmitValueRecord(code);
}

}  // namespace jx::builtins
