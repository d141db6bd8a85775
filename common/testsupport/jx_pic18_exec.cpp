/*
 * Runs a PIC18 program inside the test process, one instruction per step, and hands back chosen
 * RAM bytes. RunPic18 takes the HEX file in two forms: ReadHex gives the raw bytes for table
 * reads, and gpdasm's listing is parsed into a map from address to mnemonic and operands. Executor
 * then steps through that map until the done byte holds its value, the program stops, an error is
 * set or the step budget is spent. RAM and core registers share one array, with Read and Write
 * handling the few addresses that have side effects.
 */
#include "common/testsupport/jx_pic18_exec.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <utility>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"

namespace jx::test {

namespace {

// One decoded program word: the mnemonic and its operands as gpdasm wrote them.
struct Decoded {
  std::string op;
  // Kept in listing order, such as f, d, a for a byte operation; jumps and calls hold the target's
  // byte address, which is loaded into pc_ unchanged.
  std::vector<uint32_t> args;
};

// Data addresses of the core registers. The three top-of-stack bytes must stay consecutive, as
// Read and Write derive a shift from their distance to kTosl.
constexpr uint32_t kStatus = 0xFD8, kWreg = 0xFE8, kBsr = 0xFE0, kPcl = 0xFF9, kPclath = 0xFFA,
                   kPclatu = 0xFFB, kTblptrl = 0xFF6, kTblptrh = 0xFF7, kTblptru = 0xFF8, kTablat = 0xFF5,
                   kProdl = 0xFF3, kProdh = 0xFF4, kStkptr = 0xFFC, kTosl = 0xFFD, kTosh = 0xFFE, kTosu = 0xFFF;
constexpr uint8_t kC = 0x01, kDc = 0x02, kZ = 0x04, kOv = 0x08, kN = 0x10;

// The program bytes of an Intel HEX file (extended linear addresses kept).
bool ReadHex(const std::string& path, std::map<uint32_t, uint8_t>& bytes, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  uint32_t base = 0;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Unlike HexBytes, this passes over lines that are not records instead of failing; only a
    // record shorter than its own byte count is an error.
    if (line.empty() || line[0] != ':' || line.size() < 11) continue;
    auto byte = [&line](size_t k) { return static_cast<uint32_t>(std::stoul(line.substr(1 + 2 * k, 2), nullptr, 16)); };
    const uint32_t count = byte(0), address = byte(1) << 8 | byte(2), type = byte(3);
    if (line.size() < 11 + 2 * count) {
      error = "short HEX record: " + line;
      return false;
    }
    if (type == 4) base = (byte(4) << 8 | byte(5)) << 16;
    if (type == 0)
      for (uint32_t k = 0; k < count; ++k) bytes[base + address + k] = static_cast<uint8_t>(byte(4 + k));
  }
  return true;
}

// The state of one run: RAM, program counter and return stack all start at zero or empty. The
// request is held by reference and must outlive the object.
class Executor {
 public:
  Executor(const Pic18Request& request, std::map<uint32_t, Decoded> code, std::map<uint32_t, uint8_t> rom)
      : request_(request), code_(std::move(code)), rom_(std::move(rom)) {}

  Pic18Result Run() {
    Pic18Result result;
    // The end is looked for before each step, so a program that finishes in 10 steps needs a
    // max_steps of at least 11.
    for (result.steps = 0; result.steps < request_.max_steps; ++result.steps) {
      if (!error_.empty()) break;
      // A done_address of 0 turns this test off. Any other value indexes the RAM array directly
      // and so must be below 0x1000.
      if (request_.done_address != 0 && ram_[request_.done_address] == request_.done_value) {
        result.ok = true;
        break;
      }
      // Stopping counts as success even when the done byte was never seen, so a caller that cares
      // must check the RAM it asked for.
      if (stopped_) {
        result.ok = true;
        break;
      }
      Step();
    }
    if (!result.ok && error_.empty()) error_ = "the program did not finish";
    result.error = error_;
    result.pc = pc_;
    for (uint32_t a : request_.ram) result.ram[a] = ram_[a & 0xFFF];
    return result;
  }

 private:
  uint8_t& W() { return ram_[kWreg]; }
  bool Flag(uint8_t f) { return (ram_[kStatus] & f) != 0; }
  void SetFlag(uint8_t f, bool on) { ram_[kStatus] = static_cast<uint8_t>(on ? ram_[kStatus] | f : ram_[kStatus] & ~f); }
  // Only the low 8 bits count, so callers may pass a wide sum: 0x100 sets Z.
  void SetZN(uint32_t r) {
    SetFlag(kZ, (r & 0xFF) == 0);
    SetFlag(kN, (r & 0x80) != 0);
  }

  uint32_t Fsr(int n) const {
    const uint32_t low = n == 0 ? 0xFE9 : n == 1 ? 0xFE1 : 0xFD9;
    // The FSR is 12 bits wide: a low byte of 0x34 and a high byte of 0x02 give 0x234.
    return (ram_[low] | (ram_[low + 1] & 0x0F) << 8) & 0xFFF;
  }
  void SetFsr(int n, uint32_t v) {
    const uint32_t low = n == 0 ? 0xFE9 : n == 1 ? 0xFE1 : 0xFD9;
    ram_[low] = static_cast<uint8_t>(v);
    ram_[low + 1] = static_cast<uint8_t>((v >> 8) & 0x0F);
  }

  // The file register an instruction's operand names: the indirect registers step their FSR
  // once per instruction.
  uint32_t Resolve(uint32_t address) {
    // Each FSR's INDF address has its four variants just below it, so the distance picks the mode:
    // 0xFEE is one below 0xFEF and means POSTINC0.
    static const uint32_t indf[3] = {0xFEF, 0xFE7, 0xFDF};
    for (int n = 0; n < 3; ++n) {
      if (address > indf[n] || address < indf[n] - 4) continue;
      const uint32_t fsr = Fsr(n);
      switch (indf[n] - address) {
        case 0: return fsr;                                   // INDF
        case 1: SetFsr(n, (fsr + 1) & 0xFFF); return fsr;     // POSTINC
        case 2: SetFsr(n, (fsr - 1) & 0xFFF); return fsr;     // POSTDEC
        case 3: SetFsr(n, (fsr + 1) & 0xFFF); return (fsr + 1) & 0xFFF;  // PREINC
        // W is a signed offset here: 0xFF addresses the byte before the one FSR points to.
        default: return (fsr + static_cast<int8_t>(W())) & 0xFFF;        // PLUSW
      }
    }
    return address;
  }
  uint32_t FileAddress(uint32_t f, uint32_t a) {
    // With a = 1 the bank comes from BSR: bank 2 and f = 0x20 give 0x220. With a = 0 and a split
    // of 0x80, 0x20 stays 0x020 and 0xD8 becomes 0xFD8.
    const uint32_t address = a ? (ram_[kBsr] & 0x0F) << 8 | f : (f >= request_.access_split ? 0xF00 | f : f);
    return Resolve(address);
  }
  uint8_t Read(uint32_t address) {
    // Reading PCL latches the upper bytes of the program counter, which a later write to PCL uses.
    // Step has already moved pc_ on, so the value is the next instruction's address.
    if (address == kPcl) {
      ram_[kPclath] = static_cast<uint8_t>(pc_ >> 8);
      ram_[kPclatu] = static_cast<uint8_t>(pc_ >> 16);
      return static_cast<uint8_t>(pc_);
    }
    if (address == kTosl || address == kTosh || address == kTosu) {
      const uint32_t tos = stack_.empty() ? 0 : stack_.back();
      return static_cast<uint8_t>(tos >> (8 * (address - kTosl)));
    }
    // The depth is taken from the stack itself, not from the RAM array.
    if (address == kStkptr) return static_cast<uint8_t>(stack_.size());
    return ram_[address];
  }
  void Write(uint32_t address, uint32_t value) {
    const uint8_t v = static_cast<uint8_t>(value);
    if (address == kPcl) {
      ram_[kPcl] = v;
      // A computed jump: with PCLATH at 0x12 and PCLATU at 0, writing 0x35 goes to 0x1234, as the
      // mask clears bit 0 to keep to whole words.
      pc_ = (uint32_t{ram_[kPclatu]} << 16 | uint32_t{ram_[kPclath]} << 8 | v) & 0x1FFFFE;
      jumped_ = true;
      return;
    }
    if (address >= kTosl && address <= kTosu) {
      if (stack_.empty()) return;
      const uint32_t shift = 8 * (address - kTosl);
      // Swaps one byte of the return address: 0x12 written to the middle byte of 0x000034 makes it
      // 0x001234.
      stack_.back() = (stack_.back() & ~(0xFFu << shift)) | uint32_t{v} << shift;
      return;
    }
    ram_[address] = v;
  }

  uint32_t Add(uint32_t a, uint32_t b, uint32_t carry) {
    const uint32_t r = a + b + carry;
    SetFlag(kC, r > 0xFF);
    SetFlag(kDc, (a & 0xF) + (b & 0xF) + carry > 0xF);
    // Signed overflow means that both operands have the same sign and the result has the other:
    // 0x7F + 0x01 = 0x80 sets OV, N and DC but not C.
    SetFlag(kOv, (~(a ^ b) & (a ^ r) & 0x80) != 0);
    SetZN(r);
    return r & 0xFF;
  }
  // a - b - borrow, the carry set when nothing was borrowed.
  uint32_t Sub(uint32_t a, uint32_t b, uint32_t borrow) {
    // Signed arithmetic lets a borrow show as a negative result: 0x00 - 0x01 gives -1, so C is
    // cleared and 0xFF is returned.
    const int r = static_cast<int>(a) - static_cast<int>(b) - static_cast<int>(borrow);
    SetFlag(kC, r >= 0);
    SetFlag(kDc, static_cast<int>(a & 0xF) - static_cast<int>(b & 0xF) - static_cast<int>(borrow) >= 0);
    SetFlag(kOv, ((a ^ b) & (a ^ static_cast<uint32_t>(r)) & 0x80) != 0);
    SetZN(static_cast<uint32_t>(r));
    return static_cast<uint32_t>(r) & 0xFF;
  }

  void Call(uint32_t target, uint32_t return_to, bool fast) {
    // The PIC18 return stack has 31 levels; a deeper call ends the run with an error.
    if (stack_.size() >= 31) {
      error_ = "return stack overflow at " + Hex(pc_);
      return;
    }
    stack_.push_back(return_to);
    // There is a single shadow set, so a second fast call before the return overwrites the first
    // one's values.
    if (fast) shadow_ = {W(), ram_[kStatus], ram_[kBsr]};
    pc_ = target;
    jumped_ = true;
  }
  void Return(bool fast) {
    if (stack_.empty()) {
      error_ = "return with an empty stack at " + Hex(pc_);
      return;
    }
    pc_ = stack_.back();
    stack_.pop_back();
    if (fast) {
      W() = shadow_[0];
      ram_[kStatus] = shadow_[1];
      ram_[kBsr] = shadow_[2];
    }
    jumped_ = true;
  }

  static std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", v);
    return text;
  }

  uint32_t Tblptr() const {
    return (uint32_t{ram_[kTblptru]} << 16 | uint32_t{ram_[kTblptrh]} << 8 | ram_[kTblptrl]) & 0x3FFFFF;
  }
  void SetTblptr(uint32_t v) {
    ram_[kTblptrl] = static_cast<uint8_t>(v);
    ram_[kTblptrh] = static_cast<uint8_t>(v >> 8);
    ram_[kTblptru] = static_cast<uint8_t>((v >> 16) & 0x3F);
  }
  uint8_t RomByte(uint32_t address) const {
    auto it = rom_.find(address);
    // Addresses the HEX file leaves out read as 0xFF, like erased flash.
    return it == rom_.end() ? 0xFF : it->second;
  }

  void Step() {
    auto it = code_.find(pc_);
    if (it == code_.end()) {
      error_ = "no program word at " + Hex(pc_);
      return;
    }
    const Decoded& d = it->second;
    const std::string& op = d.op;
    const std::vector<uint32_t>& x = d.args;
    // Kept because pc_ moves on before the instruction runs; the error texts and the closing-loop
    // test need the old address.
    const uint32_t here = pc_;
    uint32_t next = pc_ + 2;
    if (op == "call" || op == "goto" || op == "lfsr" || op == "movff") next += 2;
    jumped_ = false;
    bool skip = false;
    auto need = [&](size_t n) {
      // The error ends the run, while the false result lets the caller leave before it touches a
      // missing operand.
      if (x.size() < n) error_ = "operands of '" + op + "' at " + Hex(here) + " missing";
      return x.size() >= n;
    };
    // A byte-oriented operation f, d, a: the result goes to W (d = 0) or back to f.
    auto byte_op = [&](auto fn) {
      if (!need(3)) return;
      // Resolved once and used for both the read and the write, since a second call would step the
      // FSR again.
      const uint32_t at = FileAddress(x[0], x[2]);
      const uint32_t r = fn(uint32_t{Read(at)});
      if (x[1]) Write(at, r);
      else W() = static_cast<uint8_t>(r);
    };
    auto skip_op = [&](auto test) {
      if (!need(2)) return;
      const uint32_t at = FileAddress(x[0], x.back());
      skip = test(uint32_t{Read(at)});
    };
    auto bit_op = [&](auto fn) {
      if (!need(3)) return;
      const uint32_t at = FileAddress(x[0], x[2]);
      // Passes a mask, bit 3 being 0x08, and the address rather than the value, so that a bit test
      // can read without writing.
      fn(at, static_cast<uint8_t>(1u << (x[1] & 7)));
    };
    auto branch = [&](bool taken) {
      if (!need(1)) return;
      if (taken) {
        pc_ = x[0];
        jumped_ = true;
      }
    };
    // Must come before the instruction runs: done afterwards, it would overwrite the target of a
    // jump.
    pc_ = next;
    // An erased word, 0xFFFF, runs as a NOP when the listing gives it as dw; other dw words reach
    // the error at the end.
    if (op == "nop" || op == "clrwdt" || (op == "dw" && !x.empty() && x[0] == 0xFFFF)) {
    } else if (op == "sleep") {
      stopped_ = true;
    } else if (op == "movlw") {
      if (need(1)) W() = static_cast<uint8_t>(x[0]);
    } else if (op == "addlw") {
      if (need(1)) W() = static_cast<uint8_t>(Add(W(), x[0] & 0xFF, 0));
    } else if (op == "sublw") {
      // The literal is the left operand: sublw 0x10 with W at 0x01 leaves 0x0F.
      if (need(1)) W() = static_cast<uint8_t>(Sub(x[0] & 0xFF, W(), 0));
    } else if (op == "andlw" || op == "iorlw" || op == "xorlw") {
      if (!need(1)) return;
      const uint32_t k = x[0] & 0xFF;
      const uint32_t r = op == "andlw" ? W() & k : op == "iorlw" ? W() | k : W() ^ k;
      W() = static_cast<uint8_t>(r);
      SetZN(r);
    } else if (op == "mullw") {
      if (!need(1)) return;
      // The 16-bit product goes to PRODH and PRODL and no flag changes: 0xFF * 0xFF = 0xFE01
      // stores 0xFE and 0x01.
      const uint32_t p = uint32_t{W()} * (x[0] & 0xFF);
      ram_[kProdl] = static_cast<uint8_t>(p);
      ram_[kProdh] = static_cast<uint8_t>(p >> 8);
    } else if (op == "movlb") {
      if (need(1)) ram_[kBsr] = static_cast<uint8_t>(x[0] & 0x0F);
    } else if (op == "lfsr") {
      if (need(2)) SetFsr(static_cast<int>(x[0]), x[1] & 0xFFF);
    } else if (op == "retlw") {
      if (!need(1)) return;
      W() = static_cast<uint8_t>(x[0]);
      Return(false);
    } else if (op == "return" || op == "retfie") {
      Return(!x.empty() && x[0] != 0);
    } else if (op == "call") {
      if (need(1)) Call(x[0], next, x.size() > 1 && x[1] != 0);
    } else if (op == "rcall") {
      if (need(1)) Call(x[0], next, false);
    } else if (op == "goto" || op == "bra") {
      branch(true);
    } else if (op == "bc" || op == "bnc") {
      // Comparing the flag with the mnemonic serves both forms: bc is taken when C is set, bnc
      // when it is clear.
      branch(Flag(kC) == (op == "bc"));
    } else if (op == "bz" || op == "bnz") {
      branch(Flag(kZ) == (op == "bz"));
    } else if (op == "bn" || op == "bnn") {
      branch(Flag(kN) == (op == "bn"));
    } else if (op == "bov" || op == "bnov") {
      branch(Flag(kOv) == (op == "bov"));
    } else if (op == "push") {
      // Calls the following address, which pushes it and carries on in line under the same depth
      // limit as a real call.
      Call(next, next, false);
    } else if (op == "pop") {
      if (stack_.empty()) error_ = "pop with an empty stack at " + Hex(here);
      else stack_.pop_back();
    } else if (op == "movff") {
      if (!need(2)) return;
      // The source is read before the destination is resolved. With FSR0 at 0x100, movff POSTINC0,
      // POSTINC0 copies 0x100 to 0x101 and leaves FSR0 at 0x102.
      const uint8_t v = Read(Resolve(x[0]));
      Write(Resolve(x[1]), v);
    } else if (op == "movwf") {
      if (need(2)) Write(FileAddress(x[0], x[1]), W());
    } else if (op == "clrf" || op == "setf") {
      if (!need(2)) return;
      Write(FileAddress(x[0], x[1]), op == "clrf" ? 0 : 0xFF);
      // Set after the write, so clearing STATUS itself still leaves Z set.
      if (op == "clrf") SetFlag(kZ, true);
    } else if (op == "negf") {
      if (!need(2)) return;
      const uint32_t at = FileAddress(x[0], x[1]);
      Write(at, Sub(0, Read(at), 0));
    } else if (op == "mulwf") {
      if (!need(2)) return;
      const uint32_t p = uint32_t{W()} * Read(FileAddress(x[0], x[1]));
      ram_[kProdl] = static_cast<uint8_t>(p);
      ram_[kProdh] = static_cast<uint8_t>(p >> 8);
    } else if (op == "cpfseq") {
      // The compares are unsigned and change no flags.
      skip_op([&](uint32_t f) { return f == W(); });
    } else if (op == "cpfsgt") {
      skip_op([&](uint32_t f) { return f > W(); });
    } else if (op == "cpfslt") {
      skip_op([&](uint32_t f) { return f < W(); });
    } else if (op == "tstfsz") {
      skip_op([](uint32_t f) { return f == 0; });
    } else if (op == "movf") {
      byte_op([&](uint32_t f) {
        SetZN(f);
        return f;
      });
    } else if (op == "addwf" || op == "addwfc") {
      // The carry is taken before byte_op, because Add replaces it.
      const uint32_t c = op == "addwfc" && Flag(kC) ? 1 : 0;
      byte_op([&](uint32_t f) { return Add(f, W(), c); });
    } else if (op == "subwf" || op == "subwfb") {
      // C is the inverse of a borrow, so a clear C subtracts one more.
      const uint32_t b = op == "subwfb" && !Flag(kC) ? 1 : 0;
      byte_op([&](uint32_t f) { return Sub(f, W(), b); });
    } else if (op == "subfwb") {
      const uint32_t b = Flag(kC) ? 0 : 1;
      byte_op([&](uint32_t f) { return Sub(W(), f, b); });
    } else if (op == "andwf" || op == "iorwf" || op == "xorwf" || op == "comf") {
      byte_op([&](uint32_t f) {
        const uint32_t r = op == "andwf" ? f & W() : op == "iorwf" ? f | W() : op == "xorwf" ? f ^ W() : ~f & 0xFF;
        SetZN(r);
        return r;
      });
    } else if (op == "incf" || op == "decf") {
      byte_op([&](uint32_t f) { return op == "incf" ? Add(f, 1, 0) : Sub(f, 1, 0); });
    } else if (op == "incfsz" || op == "infsnz" || op == "decfsz" || op == "dcfsnz") {
      byte_op([&](uint32_t f) {
        // These leave the flags alone. 0xFF + 1 wraps to 0, on which incfsz skips and infsnz does
        // not.
        const uint32_t r = (op[0] == 'i' ? f + 1 : f - 1) & 0xFF;
        skip = (op == "incfsz" || op == "decfsz") ? r == 0 : r != 0;
        return r;
      });
    } else if (op == "rlcf" || op == "rrcf" || op == "rlncf" || op == "rrncf") {
      byte_op([&](uint32_t f) {
        uint32_t r = 0;
        if (op == "rlcf") {
          // A 9-bit rotation through the carry, whose old value must be used before it is
          // replaced: 0x81 with C clear gives 0x02 and sets C.
          r = (f << 1 | (Flag(kC) ? 1 : 0)) & 0xFF;
          SetFlag(kC, (f & 0x80) != 0);
        } else if (op == "rrcf") {
          r = f >> 1 | (Flag(kC) ? 0x80 : 0);
          SetFlag(kC, (f & 1) != 0);
        } else if (op == "rlncf") {
          // Without the carry the top bit comes straight back in at the bottom: 0x81 gives 0x03.
          r = (f << 1 | f >> 7) & 0xFF;
        } else {
          r = (f >> 1 | f << 7) & 0xFF;
        }
        SetZN(r);
        return r;
      });
    } else if (op == "swapf") {
      byte_op([](uint32_t f) { return (f << 4 | f >> 4) & 0xFF; });
    } else if (op == "bcf") {
      bit_op([&](uint32_t at, uint8_t m) { Write(at, Read(at) & ~m); });
    } else if (op == "bsf") {
      bit_op([&](uint32_t at, uint8_t m) { Write(at, Read(at) | m); });
    } else if (op == "btg") {
      bit_op([&](uint32_t at, uint8_t m) { Write(at, Read(at) ^ m); });
    } else if (op == "btfsc" || op == "btfss") {
      // Skips when the bit's state is the one named: set for btfss, clear for btfsc.
      bit_op([&](uint32_t at, uint8_t m) { skip = ((Read(at) & m) != 0) == (op == "btfss"); });
    } else if (op.rfind("tblrd", 0) == 0) {
      uint32_t p = Tblptr();
      // Only the pre-increment form moves before reading. From 0x100, tblrd+* reads 0x101 and
      // stays there, while tblrd*+ reads 0x100 and leaves 0x101.
      if (op == "tblrd+*") p = (p + 1) & 0x3FFFFF;
      ram_[kTablat] = RomByte(p);
      if (op == "tblrd*+" || op == "tblrd+*") SetTblptr(op == "tblrd*+" ? p + 1 : p);
      else if (op == "tblrd*-") SetTblptr(p - 1);
    } else {
      error_ = "the executor does not run '" + op + "' (at " + Hex(here) + ")";
      return;
    }
    if (!error_.empty()) return;
    // A jump to itself is the program's closing loop.
    if (jumped_) {
      // Only an unconditional jump counts; a conditional branch to itself goes on until its flag
      // changes or the steps run out.
      if (pc_ == here && (op == "bra" || op == "goto")) stopped_ = true;
      return;
    }
    if (skip) {
      // A skip passes over a whole instruction, so the next one's length matters: 4 bytes for a
      // two-word form, otherwise 2.
      auto after = code_.find(pc_);
      const bool two_words = after != code_.end() &&
                             (after->second.op == "call" || after->second.op == "goto" ||
                              after->second.op == "lfsr" || after->second.op == "movff");
      pc_ += two_words ? 4 : 2;
    }
  }

  const Pic18Request& request_;
  std::map<uint32_t, Decoded> code_;
  std::map<uint32_t, uint8_t> rom_;
  std::array<uint8_t, 4096> ram_{};
  std::vector<uint32_t> stack_;
  std::array<uint8_t, 3> shadow_{};
  uint32_t pc_ = 0;
  bool jumped_ = false;
  bool stopped_ = false;
  std::string error_;
};

}  // namespace

Pic18Result RunPic18(const Pic18Request& request) {
  Pic18Result result;
  std::map<uint32_t, uint8_t> rom;
  if (!ReadHex(request.hex, rom, result.error)) return result;
  // The listing lands beside the HEX file, so that folder must be writable: prog.hex gives
  // prog.hex.gpdasm.
  const std::string listing = request.hex + ".gpdasm";
  const ToolRun dasm = RunTool({"gpdasm", "-p", request.processor, request.hex}, listing);
  if (!dasm.ok) {
    result.error = "gpdasm failed: " + dasm.output;
    return result;
  }
  // "001234:  0e05  movlw   0x05": the address, the word, the mnemonic and its operands. The
  // second word of a two-word instruction stands alone; run into, it is a NOP.
  static const std::regex line_form(R"(^([0-9a-f]{6}):\s+([0-9a-f]{4})(?:\s+(\S+)\s*(.*))?$)");
  std::map<uint32_t, Decoded> code;
  std::istringstream in(ReadText(listing));
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    // Headings and other lines without this form are passed over.
    if (!std::regex_match(line, m, line_form)) continue;
    const uint32_t address = static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
    Decoded d;
    if (!m[3].matched) {
      // A bare word starting with F, such as f020, is a second word and becomes a NOP; any other
      // becomes a dw without operands, which Step refuses to run.
      d.op = (std::stoul(m[2], nullptr, 16) & 0xF000) == 0xF000 ? "nop" : "dw";
    } else {
      d.op = m[3];
      std::string args = m[4];
      for (char& c : args)
        if (c == ',') c = ' ';
      std::istringstream words(args);
      // Base 0 reads "0x20" as hexadecimal and "1" as decimal, so both kinds of operand can share
      // a line.
      for (std::string w; words >> w;) d.args.push_back(static_cast<uint32_t>(std::stoul(w, nullptr, 0)));
    }
    code[address] = std::move(d);
  }
  return Executor(request, std::move(code), std::move(rom)).Run();
}

}  // namespace jx::test
