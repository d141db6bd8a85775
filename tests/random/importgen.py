#!/usr/bin/env python3
"""Random C programs with imported assembler modules, for the import tester (importtest.py).

Each program is deterministic from its seed and target part. It imports one to three modules
(written here, assembled by gpasm) with data in udata sections, in shared RAM (udata_shr on the
14-bit parts, udata_acs on the PIC18) and initialised data (idata), and code in several sections:
each module's entry routine adds to its variables, reads its initial data and calls a helper in
its own section, in a second section of its own (PAGESEL on the 14-bit parts) and in another
module, so that modules call each other both ways; BANKSEL selects every variable's bank. The C
program writes module variables, calls the entries from main and from functions that #ORG ranges
put in other pages, and reads the variables back; reserved #ORG ranges and filler words push the
modules' sections into other pages. With -DJX_HOST the same file is a host program (the modules
replayed in C) that prints the checksum over every global; without it, it leaves the checksum in
`crc` and writes 0xA5 into `done`.

    importgen.py SEED [--target 16f877a|16f887|18f452]
"""

import argparse
import sys

from generate import Rng
from spread import PARTS as SPREAD_PARTS, PROLOGUE, Slots

TARGETS = ("16f877a", "16f887", "18f452")


class Module:
    """One module's names and what its routines do, for the assembler text and the host replay."""

    def __init__(self, index):
        self.name = "m%d" % index
        self.index = index
        self.udata = []      # variables of udata sections: [[names of one section], ...]
        self.shared = []     # variables of the shared section
        self.idata = []      # (name, initial value)
        self.adds = {}       # variable -> constant the entry adds
        self.calls = []      # the modules whose helper the entry calls, in order
        self.second_section = False  # the helper stands in a code section of its own
        self.helper_var = None
        self.entry_reads = None  # the idata variable whose value the entry adds to a variable
        self.fill = 0
        self.pads = []       # per udata section: bytes reserved behind its variables
        self.helper_fill = 0  # filler words behind the helper

    def variables(self):
        return [v for section in self.udata for v in section] + self.shared + [n for n, _ in self.idata]

    def globals(self):
        return self.variables() + [self.name + "_entry", self.name + "_inc"]


class ImportProgram:
    def __init__(self, seed, target):
        self.seed = seed
        self.target = target
        self.part = SPREAD_PARTS[target]
        self.family = self.part["family"]
        self.rng = Rng(seed * 11 + TARGETS.index(target) + 1)
        self.slots = Slots(self.part, self.rng)
        self.modules = []
        self.out = []

    # ----- the modules -----

    def plan_module(self, index, big):
        """A module's names and sizes. Its udata sections have room after their variables (40
        bytes at most, so that the sections of every module fit the banks whatever the order);
        one shared byte; the entry's code section takes filler words up to a third of a 14-bit
        page (BIG: up to a whole page, and a helper section of up to 300 words)."""
        rng = self.rng
        m = Module(index)
        for s in range(rng.between(1, 2)):
            m.udata.append(["%s_u%d%d" % (m.name, s, k) for k in range(rng.between(1, 3))])
            m.pads.append(rng.between(0, 40 - len(m.udata[-1])) if rng.chance(60) else 0)
        if rng.chance(70):
            m.shared = ["%s_s0" % m.name]
        if rng.chance(70):
            m.idata = [("%s_i%d" % (m.name, k), rng.below(256)) for k in range(rng.between(1, 3))]
        for v in m.udata[0] + m.shared:
            if rng.chance(70):
                m.adds[v] = rng.between(1, 200)
        m.helper_var = rng.pick(m.variables())
        if m.idata and rng.chance(70):
            m.entry_reads = (rng.pick([n for n, _ in m.idata]), rng.pick(m.udata[0]))
        if big:
            # Nearly a page, most of page 0's room, or a few hundred words: the sizes at which a
            # best fit leaves gaps of every order.
            m.fill = rng.pick([rng.between(1985, 2005), rng.between(1400, 1800), rng.between(150, 400)])
            m.helper_fill = rng.between(150, 300)
        else:
            m.fill = rng.between(0, 680 if self.family == 14 else 1200) if rng.chance(50) else rng.between(0, 30)
        return m

    def plan_calls(self):
        """Each entry calls its own helper (in its own section or in a second one) and, now and
        then, another module's helper: earlier and later modules alike, so calls go both ways."""
        rng = self.rng
        for m in self.modules:
            m.second_section = rng.chance(60) or m.helper_fill > 0
            calls = [m.name] * rng.between(1, 2)
            others = [o.name for o in self.modules if o is not m]
            calls += [rng.pick(others) for _ in range(rng.between(0, 2) if others else 0)]
            m.calls = [calls.pop(rng.below(len(calls))) for _ in range(len(calls))]

    def banked(self, var, m):
        """The file operand's access bit: the shared variables of the PIC18 are in the access bank."""
        if self.family != 16:
            return ""
        return ", 0" if var in m.shared else ", 1"

    def select(self, var, m):
        """BANKSEL of a variable (the PIC18's access-bank variables need none)."""
        if self.family == 16 and var in m.shared:
            return []
        return ["        banksel %s" % var]

    def assembler(self, m):
        family = self.family
        ret = "return"
        bank0 = ["        bcf     3, 5", "        bcf     3, 6"] if family == 14 else ["        movlb   0"]
        lines = ["        list p=%s" % self.part["processor"],
                 "        global  %s" % ", ".join(m.globals())]
        externs = sorted({"%s_inc" % owner for owner in m.calls if owner != m.name})
        if externs:
            lines.append("        extern  %s" % ", ".join(externs))
        for s, section in enumerate(m.udata):
            lines.append("%s_ud%d  udata" % (m.name, s))
            lines += ["%s  res 1" % v for v in section]
            if m.pads[s]:
                lines.append("%s_pad%d  res %d" % (m.name, s, m.pads[s]))
        if m.shared:
            lines.append("%s_sh   %s" % (m.name, "udata_acs" if family == 16 else "udata_shr"))
            lines += ["%s  res 1" % v for v in m.shared]
        if m.idata:
            lines.append("%s_id   idata" % m.name)
            lines += ["%s  db  0x%02X" % (n, v) for n, v in m.idata]
        lines += ["%s_c    code" % m.name, "%s_entry:" % m.name]
        for v, add in sorted(m.adds.items()):
            lines += self.select(v, m) + ["        movlw   d'%d'" % add, "        addwf   %s, f%s" % (v, self.banked(v, m))]
        if m.entry_reads:
            source, target = m.entry_reads
            lines += self.select(source, m) + ["        movf    %s, w%s" % (source, self.banked(source, m))]
            lines += self.select(target, m) + ["        addwf   %s, f%s" % (target, self.banked(target, m))]
        # PCLATH follows every PAGESEL: each call selects its target's page.
        for owner in m.calls:
            if family == 14:
                lines.append("        pagesel %s_inc" % owner)
            lines.append("        call    %s_inc" % owner)
        lines += bank0 + ["        " + ret]
        if m.fill:
            lines.append("        fill    (%s), d'%d'" % ("nop" if family == 16 else "return", m.fill * (2 if family == 16 else 1)))
        if m.second_section:
            lines.append("%s_k    code" % m.name)
        v = m.helper_var
        lines += ["%s_inc:" % m.name] + self.select(v, m) + ["        incf    %s, f%s" % (v, self.banked(v, m))]
        lines += bank0 + ["        " + ret]
        if m.helper_fill:
            lines.append("        fill    (return), d'%d'" % m.helper_fill)
        lines.append("        end")
        return "\n".join(lines) + "\n"

    def host_replay(self):
        lines = []
        for m in self.modules:
            lines += ["u8 %s;" % v for section in m.udata for v in section]
            lines += ["u8 %s;" % v for v in m.shared]
            lines += ["u8 %s = %d;" % (n, v) for n, v in m.idata]
        for m in self.modules:
            lines.append("void %s_inc(void) { %s++; }" % (m.name, m.helper_var))
        for m in self.modules:
            lines.append("void %s_entry(void) {" % m.name)
            lines += ["  %s = (u8)(%s + %d);" % (v, v, add) for v, add in sorted(m.adds.items())]
            if m.entry_reads:
                source, target = m.entry_reads
                lines.append("  %s = (u8)(%s + %s);" % (target, target, source))
            lines += ["  %s_inc();" % owner for owner in m.calls]
            lines.append("}")
        return lines

    # ----- the program -----

    def org(self):
        slot = self.slots.take()
        if slot is None:
            return []
        return ["#ifndef JX_HOST", "#org 0x%X, 0x%X" % slot, "#endif"]

    def holes(self, count):
        """Reserved ranges that hold no code: the free memory between them is cut into gaps."""
        for _ in range(count):
            slot = self.slots.take()
            if slot is None:
                return
            end = slot[0] + self.rng.between(1, slot[1] - slot[0])
            self.out += ["#ifndef JX_HOST", "#org 0x%X, 0x%X {}" % (slot[0], end), "#endif"]

    def variable_value(self):
        rng = self.rng
        m = rng.pick(self.modules)
        return "(u8)(%s + %d)" % (rng.pick(m.variables()), rng.below(256))

    def generate(self):
        rng = self.rng
        part = self.part
        count = rng.between(1, 3)
        # Modules whose code takes up to a page each (14-bit parts): no range is then reserved
        # and no function #ORG'ed, so pages 1 to 3 stay whole, one for each, and page 0 keeps
        # room for the helpers.
        big = self.family == 14 and rng.chance(40)
        holes = 0 if big else rng.between(0, 3)
        orgs = 0 if big else 3
        self.modules = [self.plan_module(i, big) for i in range(count)]
        self.plan_calls()
        lines = "".join(l + "\n" for l in part["lines"])
        lines += "".join("#import (COFF, FILE=%s.o)\n" % m.name for m in self.modules)
        self.out.append("/* Import program, seed %d, target %s. */" % (self.seed, self.target))
        self.out += PROLOGUE.format(header=part["header"], lines=lines).splitlines()
        self.out += ["#ifdef JX_HOST"] + self.host_replay() + ["#endif"]
        self.out += ["u8 g0, g1;"]
        self.holes(holes)
        functions = []
        for i in range(rng.between(1, 3)):
            name = "f%d" % i
            if orgs > 0 and rng.chance(70):
                orgs -= 1
                self.out += self.org()
            else:
                self.out += ["#ifndef JX_HOST", "#separate", "#endif"]
            body = []
            for _ in range(rng.between(1, 3)):
                m = rng.pick(self.modules)
                choice = rng.below(3)
                if choice == 0:
                    body.append("  %s_entry();" % m.name)
                elif choice == 1:
                    body.append("  %s = %s;" % (rng.pick(m.variables()), self.variable_value()))
                else:
                    body.append("  g%d = (u8)(g%d ^ %s);" % (rng.below(2), rng.below(2), self.variable_value()))
            self.out += ["void %s(void) {" % name] + body + ["}"]
            functions.append(name)
        self.out += ["", "#ifndef JX_HOST", "#separate", "#endif", "void hash_globals(void) {",
                     "  hash_in(g0);", "  hash_in(g1);"]
        self.out += ["  hash_in(%s);" % v for m in self.modules for v in m.variables()] + ["}"]
        self.out += ["", "#ifdef JX_HOST", "int main(void) {", "#else", "void main(void) {", "#endif",
                     "  crc = 0x811C9DC5;"]
        for _ in range(rng.between(3, 8)):
            choice = rng.below(4)
            m = rng.pick(self.modules)
            if choice == 0:
                self.out.append("  %s_entry();" % m.name)
            elif choice == 1:
                self.out.append("  %s();" % rng.pick(functions))
            elif choice == 2:
                self.out.append("  %s = (u8)%d;" % (rng.pick(m.variables()), rng.below(256)))
            else:
                self.out.append("  hash_in(%s);" % self.variable_value())
        self.out.append("  hash_globals();")
        self.out += ["#ifdef JX_HOST", '  printf("%08lx\\n", (unsigned long)crc);', "  return 0;", "#else",
                     "  done = 0xA5;", "  while (1)", "    ;", "#endif", "}"]
        modules = [(m.name, self.assembler(m)) for m in self.modules]
        names = [g for m in self.modules for g in m.globals()]
        return "\n".join(self.out) + "\n", modules, names


def generate(seed, target):
    """The program's C text, its modules [(name, assembler text)] and every global name the
    modules define."""
    return ImportProgram(seed, target).generate()


def main():
    parser = argparse.ArgumentParser(description="Writes a random program with imported modules.")
    parser.add_argument("seed", type=int)
    parser.add_argument("--target", choices=TARGETS, default="16f877a")
    args = parser.parse_args()
    source, modules, _ = generate(args.seed, args.target)
    for name, text in modules:
        sys.stdout.write("/* --- %s.asm ---\n%s*/\n" % (name, text))
    sys.stdout.write(source)


if __name__ == "__main__":
    main()
