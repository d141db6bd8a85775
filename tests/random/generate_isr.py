#!/usr/bin/env python3
"""Random programs whose timer interrupt handler and main use the same routines at once.

Main runs its statements over and over while the timer-0 handler interrupts it and runs its own:
both multiply, divide and take remainders at 8, 16 and 32 bits, compute in float and convert,
shift by a variable count, read constant tables, format numbers with sprintf, call functions of
the program directly and through pointers and read and write the data EEPROM, each on variables
of its own. The routines behind these are shared between the two; what each side computes
must not depend on when the other comes in. Each side hashes its results into a checksum of
its own.

The program is one file: compiled with -DJX_HOST it is a host program that runs main's part,
then the handler's part as many times as its argument says, and prints both checksums; without
it, it is a program for the target part that leaves main's checksum in `crc`, the handler's in
`icrc` and the number of handler runs in `ticks`, and writes 0xA5 into `done` when it has
finished. The handler reloads the timer when it leaves, so that main runs for a while, chosen
by the seed, between two handler runs.

    generate_isr.py SEED [--target 18f452|16f887|16f877a] [--kind KIND] [--layout LAYOUT]

--kind makes every statement of both sides one kind (arith, shift, float, table, sprintf, call,
pointer, eeprom), the seed choosing its types, operators and values: a table of such runs, kind by
kind, shows which routine a fault is in. --layout fixes the PIC18 programs' interrupt layout
(plain, priority, low).
"""

import argparse
import sys

from generate import Rng, U8, S8, U16, S16, U32, S32, literal, typed_const

INT_TYPES = [U8, S8, U16, S16, U32, S32]
UNSIGNED_TYPES = [U8, U16, U32]

# The device lines of each part; the PIC18 programs choose their interrupt layout by the seed.
PARTS = {
    "18f452": ["#include <18F452.h>"],
    "16f887": ["#include <16F887.h>", "#device *=16"],
    "16f877a": ["#include <16F877A.h>"],
}

# The host's form of each sprintf conversion the programs use: (format on the target, the
# host's format, the host's cast of the value, the value's type).
CONVERSIONS = [
    ("%u", "%u", "(unsigned)", U8),
    ("%d", "%d", "(int)", S8),
    ("%x", "%02x", "(unsigned)", U8),
    ("%X", "%02X", "(unsigned)", U8),
    ("%lu", "%u", "(unsigned)", U16),
    ("%ld", "%d", "(int)", S16),
    ("%lx", "%04x", "(unsigned)", U16),
    ("%lu", "%lu", "(unsigned long)", U32),
    ("%ld", "%ld", "(long)", S32),
    ("%lx", "%08lx", "(unsigned long)", U32),
    ("%c", "%c", "(int)", U8),
]

# Float constants whose operations on integers below 2^20 give exact results on both sides.
FLOAT_FACTORS = ["0.5", "0.25", "1.5", "2.5", "4.0", "0.75"]
FLOAT_TERMS = ["0.5", "1.25", "2.0", "3.75", "100.0"]


class Side:
    """Main's or the handler's part: its prefix, its variables and its statements."""

    def __init__(self, prefix, hash_name):
        self.prefix = prefix
        self.hash = hash_name
        self.decls = []
        self.lines = []
        self.names = 0

    def var(self, type_name, init="0", array=0):
        self.names += 1
        name = "%s%d" % (self.prefix, self.names)
        if array:
            self.decls.append("%s %s[%d];" % (type_name, name, array))
        else:
            self.decls.append("%s %s = %s;" % (type_name, name, init))
        return name


class IsrGenerator:
    def __init__(self, seed, target, kind=None, layout=None):
        self.rng = Rng(seed * 7 + 3)
        self.kind = kind
        self.layout = layout
        self.seed = seed
        self.target = target
        self.pic18 = target == "18f452"
        # The 14-bit parts' program pages hold 2048 words: fewer and cheaper statements.
        self.small = not self.pic18
        self.functions = []     # shared functions: (name, result type, parameter types, body)
        self.tables = []        # shared constant tables: (name, type, length)
        self.pointer_groups = []  # (pointer type name, [function names]) of the pointer calls
        self.uses_sprintf = False
        self.uses_eeprom = False

    # ----- shared pieces -----

    def value(self, t):
        return self.rng.between(t.min, t.max)

    def shared_function(self):
        """A function both sides call: parameters and a local, a result from a few operations."""
        rng = self.rng
        name = "f%d" % (len(self.functions) + 1)
        t = rng.pick([U8, U16, S16, U32] if self.pic18 else [U8, U16, S16])
        params = [t, rng.pick([U8, t])]
        ops = ["+", "-", "^", "|", "&"] + (["*"] if rng.chance(40) else [])
        body = ["  %s l;" % t.name, "  l = (%s)(a %s %s);" % (t.name, rng.pick(ops), typed_const(t, self.value(t)))]
        for _ in range(rng.between(1, 3)):
            op = rng.pick(ops)
            other = rng.pick(["a", "l", "(%s)b" % t.name, typed_const(t, self.value(t))])
            body.append("  l = (%s)(l %s %s);" % (t.name, op, other))
        if rng.chance(40):
            body.append("  if (b & 1) l = (%s)(l + 1);" % t.name)
        body.append("  return l;")
        self.functions.append((name, t, params, body))
        return self.functions[-1]

    def shared_table(self):
        rng = self.rng
        t = rng.pick([U8, U16, U32, S16])
        length = rng.pick([4, 8, 16])
        name = "tab%d" % (len(self.tables) + 1)
        values = ", ".join(literal(self.value(unsigned_of(t))) for _ in range(length))
        self.tables.append((name, t, length, values))
        return self.tables[-1]

    # ----- statements of one side -----

    def statement(self, side, kind):
        rng = self.rng
        h = side.hash
        if kind == "arith":
            t = rng.pick(INT_TYPES)
            op = rng.pick(["*", "/", "%"])
            a = side.var(t.name, literal(self.value(unsigned_of(t))) if not t.signed else "0")
            step = typed_const(t, self.value(t) | 1)
            side.lines.append("%s = (%s)(%s + %s);" % (a, t.name, a, step))
            if op == "*":
                other = rng.pick([typed_const(t, self.value(t)), a, None])
                if other is None:
                    b = side.var(t.name)
                    side.lines.append("%s = (%s)(%s ^ %s);" % (b, t.name, b, typed_const(t, self.value(t))))
                    other = b
                side.lines.append("%s((%s)(%s * %s));" % (h, t.name, a, other))
                return
            # A divisor that is never 0 (nor -1 for a signed dividend of the lowest value).
            if rng.chance(50):
                k = rng.between(2, min(t.max, 1000))
                divisor = typed_const(t, -k if t.signed and rng.chance(30) else k)
            else:
                b = side.var(t.name)
                mask = rng.pick([0x0F, 0x3F, 0x7F if t.bits > 8 else 0x3F])
                side.lines.append("%s = (%s)((%s & %s) + 2);" % (b, t.name, a, typed_const(t, mask)))
                divisor = b
            side.lines.append("%s((%s)(%s %s %s));" % (h, t.name, a, op, divisor))
        elif kind == "shift":
            t = rng.pick(UNSIGNED_TYPES)
            a = side.var(t.name, literal(self.value(t)))
            n = side.var("u8")
            side.lines.append("%s = (%s)(%s + %s);" % (a, t.name, a, typed_const(t, self.value(t) | 1)))
            side.lines.append("%s = (u8)((%s + %d) & %d);" % (n, n, rng.between(1, 7), t.bits - 1))
            side.lines.append("%s((%s)(%s %s %s));" % (h, t.name, a, rng.pick(["<<", ">>"]), n))
        elif kind == "float":
            x = side.var("s16")
            f = side.var("float")
            side.lines.append("%s = (s16)(%s + %s);" % (x, x, typed_const(S16, rng.between(1, 3000))))
            side.lines.append("%s = (float)%s;" % (f, x))
            op = rng.pick(["+", "-", "*", "/", "<", "conv"])
            if op == "conv":
                w = side.var("s32")
                side.lines.append("%s = (s32)%s * %d;" % (w, x, rng.between(2, 300)))
                side.lines.append("%s = (float)%s;" % (f, w))
                side.lines.append("%s((u32)(s32)(%s * 0.5));" % (h, f))
            elif op == "<":
                g = side.var("float")
                side.lines.append("%s = (float)(s16)(%s ^ %s);" % (g, x, typed_const(S16, rng.between(1, 255))))
                side.lines.append("%s(%s < %s);" % (h, f, g))
            elif op == "/":
                side.lines.append("%s = %s / %s;" % (f, f, rng.pick(["2.0", "4.0", "8.0", "0.5"])))
                side.lines.append("%s((u32)(s32)(%s * 8.0));" % (h, f))
            elif op == "*":
                side.lines.append("%s = %s * %s;" % (f, f, rng.pick(FLOAT_FACTORS)))
                side.lines.append("%s((u32)(s32)(%s * 4.0));" % (h, f))
            else:
                side.lines.append("%s = %s %s %s;" % (f, f, op, rng.pick(FLOAT_TERMS)))
                side.lines.append("%s((u32)(s32)(%s * 4.0));" % (h, f))
        elif kind == "table":
            name, t, length, _ = rng.pick(self.tables) if self.tables and rng.chance(60) else self.shared_table()
            i = side.var("u8")
            side.lines.append("%s = (u8)(%s + %d);" % (i, i, rng.between(1, 9)))
            side.lines.append("%s(%s[%s & %d]);" % (h, name, i, length - 1))
        elif kind == "sprintf":
            self.uses_sprintf = True
            k = rng.below(len(CONVERSIONS))
            t = CONVERSIONS[k][3]
            v = side.var(t.name)
            buf = side.var("char", array=16)
            j = side.var("u8")
            side.lines.append("%s = (%s)(%s + %s);" % (v, t.name, v, typed_const(t, self.value(t) | 1)))
            if CONVERSIONS[k][0] == "%c":
                # A 0 would end the text on both sides.
                side.lines.append("if (%s == 0) %s = 1;" % (v, v))
            side.lines.append("SPRINTF%d(%s, %s);" % (k, buf, v))
            side.lines.append("for (%s = 0; %s[%s] != 0; %s++) %s((u8)%s[%s]);" % (j, buf, j, j, h, buf, j))
        elif kind == "call":
            f = rng.pick(self.functions) if self.functions and rng.chance(60) else self.shared_function()
            name, t, params, _ = f
            a = side.var(params[0].name)
            side.lines.append("%s = (%s)(%s + %s);" % (a, params[0].name, a, typed_const(params[0], self.value(params[0]) | 1)))
            side.lines.append("%s(%s(%s, %s));" % (h, name, a, typed_const(params[1], self.value(params[1]))))
        elif kind == "pointer":
            group = self.pointer_group()
            ptype, members = group
            p = side.var(ptype)
            a = side.var("u8")
            side.lines.append("%s = (u8)(%s + %d);" % (a, a, rng.between(1, 200)))
            side.lines.append("if (%s & 1) %s = %s; else %s = %s;" % (a, p, members[0], p, rng.pick(members)))
            side.lines.append("%s((*%s)(%s, (u8)%d));" % (h, p, a, rng.between(0, 255)))
        elif kind == "eeprom":
            self.uses_eeprom = True
            # Each side reads and writes its own half of the first 32 bytes.
            base = 0 if side.prefix == "m" else 16
            a = side.var("u8")
            v = side.var("u8")
            side.lines.append("%s = (u8)(%s + %d);" % (a, a, rng.between(1, 15)))
            if rng.chance(40):
                side.lines.append("%s = (u8)(%s + %d);" % (v, v, rng.between(1, 255)))
                side.lines.append("write_eeprom(%d + (%s & 15), %s);" % (base, a, v))
                side.lines.append("%s(read_eeprom(%d + (%s & 15)));" % (h, base, a))
            else:
                side.lines.append("%s(read_eeprom(%d + (%s & 15)));" % (h, base, a))
        else:
            raise AssertionError(kind)

    def pointer_group(self):
        """Two shared functions of one pointer type (u8 a, u8 b) -> u8; neither calls the other."""
        if self.pointer_groups:
            return self.pointer_groups[0]
        members = []
        for k in range(2):
            name = "p%d" % (k + 1)
            ops = self.rng.pick(["+", "^", "-"])
            body = ["  u8 l;", "  l = (u8)(a %s b);" % ops, "  l = (u8)(l + %d);" % self.rng.between(1, 200), "  return l;"]
            self.functions.append((name, U8, [U8, U8], body))
            members.append(name)
        self.pointer_groups.append(("pfun", members))
        return self.pointer_groups[0]

    # ----- the program -----

    def generate(self):
        rng = self.rng
        # Every kind runs on every part, calls through a pointer the handler also holds too.
        kinds = [(10, "arith"), (4, "shift"), (4, "float"), (4, "table"), (4, "sprintf"), (4, "call"),
                 (2, "pointer"), (2, "eeprom")]
        main = Side("m", "mhash")
        isr = Side("i", "ihash")
        # The handler uses a few of main's kinds, so that both sides reach the same routines,
        # and maybe one of its own.
        if self.kind:
            kinds = [(1, self.kind)]
        main_kinds = [rng.weighted(kinds) for _ in range(rng.between(2, 4 if self.small else 6))]
        isr_kinds = [rng.pick(main_kinds) for _ in range(rng.between(1, 2))]
        if rng.chance(30):
            isr_kinds.append(rng.weighted(kinds))
        for k in main_kinds:
            self.statement(main, k)
        for k in isr_kinds:
            self.statement(isr, k)
        rounds = rng.between(16, 40)
        gap = rng.between(60, 240)  # instruction cycles main runs between two handler runs
        layout = rng.pick(["plain", "priority", "low"]) if self.pic18 else "plain"
        if self.layout and self.pic18:
            layout = self.layout

        out = ["#ifdef JX_HOST",
               "#include <stdint.h>", "#include <stdio.h>", "#include <stdlib.h>",
               "typedef uint8_t u8;", "typedef int8_t s8;", "typedef uint16_t u16;",
               "typedef int16_t s16;", "typedef uint32_t u32;", "typedef int32_t s32;"]
        if self.uses_eeprom:
            out += ["u8 jx_eeprom[256];",
                    "u8 read_eeprom(u8 a) { return jx_eeprom[a]; }",
                    "void write_eeprom(u8 a, u8 v) { jx_eeprom[a] = v; }"]
        for k, (_, host_format, cast, _) in enumerate(CONVERSIONS):
            out.append("#define SPRINTF%d(b, v) sprintf(b, \"%s\", %s(v))" % (k, host_format, cast))
        out.append("#else")
        out += PARTS[self.target]
        if layout == "low":
            out.append("#device HIGH_INTS=TRUE")
        if layout == "priority":
            out.append("#priority timer1, timer0")
        out.append("#fuses HS,NOWDT,NOLVP")
        out += ["typedef unsigned int8 u8;", "typedef signed int8 s8;", "typedef unsigned int16 u16;",
                "typedef signed int16 s16;", "typedef unsigned int32 u32;", "typedef signed int32 s32;"]
        for k, (target_format, _, _, _) in enumerate(CONVERSIONS):
            out.append("#define SPRINTF%d(b, v) sprintf(b, \"%s\", v)" % (k, target_format))
        out.append("#endif")
        out += ["u8 done;", "u16 ticks;", "u32 crc = 0x811C9DC5, icrc = 0x01000193;", ""]
        out += ["void mhash(u32 v) {", "  crc = (crc << 5 | crc >> 27) ^ v;", "  crc += 0x9E3779B9;", "}"]
        out += ["void ihash(u32 v) {", "  icrc = (icrc << 7 | icrc >> 25) ^ v;", "  icrc += 0x7F4A7C15;", "}", ""]
        for name, t, length, values in self.tables:
            out.append("const %s %s[%d] = {%s};" % (t.name, name, length, values))
        for name, t, params, body in self.functions:
            out.append("%s %s(%s a, %s b) {" % (t.name, name, params[0].name, params[1].name))
            out += body
            out.append("}")
        for ptype, _ in self.pointer_groups:
            out.append("typedef u8 (*%s)(u8, u8);" % ptype)
        out += main.decls + isr.decls + [""]
        out.append("void isr_work(void) {")
        out += ["  " + line for line in isr.lines]
        out.append("}")
        out.append("void main_work(void) {")
        out += ["  " + line for line in main.lines]
        out.append("}")
        out.append("")
        reload = (65536 if self.pic18 else 256) - gap
        out += ["#ifndef JX_HOST",
                "#int_timer0",
                "void timer0_isr(void) {",
                "  isr_work();",
                "  ticks++;",
                "  set_timer0(%d);" % reload,
                "}"]
        if layout == "priority":
            out += ["#int_timer1", "void timer1_isr(void) {", "  ticks++;", "}"]
        out.append("#endif")
        out += ["",
                "#ifdef JX_HOST",
                "int main(int argc, char** argv) {",
                "  long runs = argc > 1 ? atol(argv[1]) : 0;",
                "  u8 r;",
                "  for (r = 0; r < %d; r++) main_work();" % rounds,
                "  while (runs-- > 0) isr_work();",
                "  printf(\"%08lx %08lx\\n\", (unsigned long)crc, (unsigned long)icrc);",
                "  return 0;",
                "}",
                "#else",
                "void main(void) {",
                "  u8 r;",
                "  setup_timer_0(%s);" % ("T0_INTERNAL | T0_DIV_1" if self.pic18 else "RTCC_INTERNAL | RTCC_DIV_1"),
                "  set_timer0(%d);" % reload,
                "  enable_interrupts(INT_TIMER0);"]
        if layout == "priority":
            # A second handler polled first, whose interrupt never comes: the dispatcher is
            # longer, the handler's entry the same.
            out.append("  enable_interrupts(INT_TIMER1);")
        out += ["  enable_interrupts(GLOBAL);",
                "  for (r = 0; r < %d; r++) main_work();" % rounds,
                "  disable_interrupts(GLOBAL);",
                "  done = 0xA5;",
                "  while (1)",
                "    ;",
                "}",
                "#endif"]
        return "\n".join(out) + "\n"


def unsigned_of(t):
    return {8: U8, 16: U16, 32: U32}[t.bits]


KINDS = ["arith", "shift", "float", "table", "sprintf", "call", "pointer", "eeprom"]
LAYOUTS = ["plain", "priority", "low"]


def generate(seed, target="18f452", kind=None, layout=None):
    return IsrGenerator(seed, target, kind, layout).generate()


def main():
    parser = argparse.ArgumentParser(description="Writes a random program whose interrupt handler and main share routines.")
    parser.add_argument("seed", type=int)
    parser.add_argument("--target", choices=sorted(PARTS), default="18f452")
    parser.add_argument("--kind", choices=KINDS)
    parser.add_argument("--layout", choices=LAYOUTS)
    args = parser.parse_args()
    sys.stdout.write(generate(args.seed, args.target, args.kind, args.layout))


if __name__ == "__main__":
    main()
