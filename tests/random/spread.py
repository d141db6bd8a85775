#!/usr/bin/env python3
"""Random programs spread over program pages and page halves, for the placement tester.

Each program is deterministic from its seed and target part. Its functions, file-scope const
tables and RTOS tasks stand under #ORG ranges chosen over every page and page half of the part
(also just below and just above a page boundary), between reserved ranges that cut the free
memory into gaps of many sizes; imported assembler modules (written here, assembled by gpasm)
call their own routines inside a section, across two sections and in another module, and go
wherever the linker finds room for them. Functions call each other directly and through a
function pointer and read the tables with a variable index; the RTOS tasks (when the program has
them) run a few passes, one of them yielding halfway. The program is one C file: with -DJX_HOST
it is a host program (the modules and the RTOS replayed in C) that prints the checksum over every
global; without it, it leaves the checksum in `crc` and writes 0xA5 into `done`.

    spread.py SEED [--target 12f509|16f505|16f877a|16f887|18f452|18f4620|18f8722]
"""

import argparse
import sys

from generate import Rng

# Per part: how Tavc and gputils name it, the header lines, the program memory in #ORG units
# (words on the 12-bit and 14-bit cores, bytes on the PIC18), the page, the slot an #ORG range
# takes, the words no slot may take (reset code, the last word), the return stack levels the
# program may use and its RAM budget.
PARTS = {
    "12f509": dict(option="+FB", header="12F509", processor="12f509", family=12,
                   lines=["#device *=8", "#fuses INTRC,NOWDT"], half=0x100, memory=0x400, page=0x200, slot=0x40,
                   low=0x100, top=0x3FE, deep=False, globals=2, tasks=1, tables=1, functions=(2, 3), modules=(1, 1)),
    "16f505": dict(option="+FB", header="16F505", processor="16f505", family=12,
                   lines=["#device *=8", "#fuses INTRC_IO,NOWDT"], half=0x100, memory=0x400, page=0x200, slot=0x40,
                   low=0x100, top=0x3FE, deep=False, globals=4, tasks=1, tables=2, functions=(3, 5), modules=(1, 2)),
    "16f877a": dict(option="+FM", header="16F877A", processor="16f877a", family=14,
                    lines=["#device *=16", "#fuses HS,NOWDT,NOLVP"], half=0x400, memory=0x2000, page=0x800, slot=0x100,
                    low=0x100, top=0x1FFF, deep=True, globals=6, tasks=2, tables=3, functions=(5, 9), modules=(1, 3)),
    "16f887": dict(option="+FM", header="16F887", processor="16f887", family=14,
                   lines=["#device *=16", "#fuses HS,NOWDT,NOLVP"], half=0x400, memory=0x2000, page=0x800, slot=0x100,
                   low=0x100, top=0x1FFF, deep=True, globals=6, tasks=2, tables=3, functions=(5, 9), modules=(1, 3)),
    "18f452": dict(option="+FH", header="18F452", processor="18f452", family=16,
                   lines=["#fuses HS,NOWDT,NOLVP"], half=0x4000, memory=0x8000, page=0x10000, slot=0x400,
                   low=0x400, top=0x7FFF, deep=True, globals=8, tasks=3, tables=3, functions=(6, 10), modules=(1, 3)),
    "18f4620": dict(option="+FH", header="18F4620", processor="18f4620", family=16,
                    lines=["#fuses HS,NOWDT,NOLVP"], half=0x8000, memory=0x10000, page=0x10000, slot=0x400,
                    low=0x400, top=0xFFFF, deep=True, globals=8, tasks=3, tables=3, functions=(6, 10), modules=(1, 3)),
    "18f8722": dict(option="+FH", header="18F8722", processor="18f8722", family=16,
                    lines=["#fuses HS,NOWDT,NOLVP"], half=0x8000, memory=0x20000, page=0x10000, slot=0x400,
                    low=0x400, top=0x1FFFF, deep=True, globals=8, tasks=3, tables=3, functions=(6, 10), modules=(1, 3)),
}

PROLOGUE = """#ifdef JX_HOST
#include <stdint.h>
#include <stdio.h>
typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
#else
#include <{header}.h>
{lines}typedef unsigned int8 u8;
typedef unsigned int16 u16;
typedef unsigned int32 u32;
#endif
u8 done;
u32 crc;
void hash_in(u8 v) {{
  crc = (crc << 5 | crc >> 27) ^ v;
  crc += 0x9E3779B9;
}}
"""


class Slots:
    """The #ORG slots of a part, by page half: a slot is taken once. Half pages are visited in
    turn, so that every one gets its share."""

    def __init__(self, part, rng):
        self.part = part
        self.rng = rng
        half = part["half"]
        self.halves = []
        for start in range(0, part["memory"], half):
            slots = [s for s in range(start, start + half, part["slot"]) if s >= part["low"]
                     and not (part["family"] == 12 and s % part["page"] == 0)]
            # Page 1 and up of the 12-bit parts keep their first slot for the page's call stubs.
            if slots:
                self.halves.append(slots)
        # The 12-bit parts' main (with the RTOS scheduler, when there is one) needs a page half
        # or more: one of the halves beyond page 0's first keeps no slot.
        if part["family"] == 12:
            self.halves.pop(rng.below(len(self.halves)))
        self.turn = rng.below(len(self.halves))

    def take(self, first_half_only=False):
        """A free slot (its first and last address), or None."""
        for _ in range(len(self.halves)):
            slots = self.halves[self.turn]
            self.turn = (self.turn + 1) % len(self.halves)
            if first_half_only and slots and slots[0] % self.part["page"] >= self.part["half"]:
                continue
            if not slots:
                continue
            start = slots.pop(self.rng.below(len(slots)))
            return start, min(start + self.part["slot"] - 1, self.part["top"])
        return None


class Spread:
    def __init__(self, seed, target):
        self.seed = seed
        self.target = target
        self.part = PARTS[target]
        self.rng = Rng(seed * 7 + sorted(PARTS).index(target))
        self.slots = Slots(self.part, self.rng)
        self.out = []
        self.host_only = []
        self.modules = []      # (name, assembler source)
        self.functions = []    # (name, leaf)
        self.tables = []       # (name, values)
        self.globals = []      # (name, type)
        self.tasks = []
        self.ranges = {}       # name -> the #ORG range it must stand in
        self.cycle = "100ms" if self.part["family"] == 16 else "10ms"

    # ----- helpers -----

    def org(self, names, first_half_only=False, block=False):
        """The #ORG line of a slot (target only), or nothing when the slots are used up. What
        NAMES name must stand in the range (the .sym file shows them in upper case)."""
        slot = self.slots.take(first_half_only)
        if slot is None:
            return []
        for name in names:
            self.ranges[name.upper()] = slot
        text = "#org 0x%X, 0x%X%s" % (slot[0], slot[1], " DEFAULT" if block else "")
        return ["#ifndef JX_HOST", text, "#endif"]

    def value(self, locals_, tables=True, depth=0):
        """A u8 expression of globals, locals and (with TABLES) tables, every operation cast to u8."""
        rng = self.rng
        leaves = ["(u8)%d" % rng.below(256)] + list(locals_) + [g for g, t in self.globals if t == "u8"]
        if depth >= 2 or rng.chance(35):
            return rng.pick(leaves)
        kind = rng.below(6)
        if kind == 0 and self.tables and tables:
            name, values = rng.pick(self.tables)
            return "%s[%s & %d]" % (name, self.value(locals_, tables, depth + 1), len(values) - 1)
        if kind == 1:
            return "(u8)(%s >> %d)" % (self.value(locals_, tables, depth + 1), rng.between(1, 7))
        op = rng.pick(["+", "-", "^", "&", "|"])
        return "(u8)(%s %s %s)" % (self.value(locals_, tables, depth + 1), op, self.value(locals_, tables, depth + 1))

    def statement(self, locals_, tables=True):
        rng = self.rng
        target, kind = rng.pick(self.globals)
        if kind == "u16":
            return "%s = (u16)(%s + (u16)%s);" % (target, target, self.value(locals_, tables))
        choice = rng.below(3)
        if choice == 0:
            return "if (%s & %d) %s = %s;" % (self.value(locals_, tables), 1 << rng.below(8), target,
                                              self.value(locals_, tables))
        return "%s = %s;" % (target, self.value(locals_, tables))

    # ----- program parts -----

    def make_globals(self):
        for i in range(self.part["globals"]):
            kind = "u16" if self.part["family"] != 12 and self.rng.chance(30) else "u8"
            self.globals.append(("g%d" % i, kind))
            self.out.append("%s g%d;" % (kind, i))

    def make_holes(self):
        """Reserved ranges that hold no code: the free memory between them is cut into gaps."""
        for _ in range(self.rng.between(1, 3)):
            slot = self.slots.take()
            if slot is None:
                return
            end = slot[0] + self.rng.between(1, slot[1] - slot[0])
            self.out += ["#ifndef JX_HOST", "#org 0x%X, 0x%X {}" % (slot[0], end), "#endif"]

    def make_table(self, index):
        rng = self.rng
        values = [rng.below(256) for _ in range(rng.pick([8, 16]))]
        name = "tb%d" % index
        # A table reads through PCL on the 12-bit core: the first half of a page only. In an
        # #ORG ... DEFAULT block a function follows it.
        block = self.part["family"] != 12 and rng.chance(30)
        names = [name, "f%d" % len(self.functions)] if block else [name]
        org = self.org(names, first_half_only=self.part["family"] == 12, block=block) if rng.chance(80) else []
        block = block and bool(org)
        self.out += org
        self.out.append("const u8 %s[%d] = {%s};" % (name, len(values), ", ".join(map(str, values))))
        self.tables.append((name, values))
        if block:
            # The block's function reads the table too.
            self.make_function(len(self.functions), leaf=True, org=False)
            self.out += ["#ifndef JX_HOST", "#org DEFAULT", "#endif"]

    def make_function(self, index, leaf, org=True):
        rng = self.rng
        name = "f%d" % index
        if org and rng.chance(75):
            self.out += self.org([name])
        elif not self.part["deep"]:
            # Expanded in main, every function called once would outgrow the 12-bit parts' pages.
            self.out += ["#ifndef JX_HOST", "#separate", "#endif"]
        body = []
        params = ["a"]
        local = ["a"]
        # A table is read by a call: on the 12-bit parts (two return levels) a leaf, which a
        # function called from main or a task calls in turn, reads none.
        tables = self.part["deep"] or not leaf
        for _ in range(rng.between(1, 4 if self.part["deep"] else 2)):
            body.append("  " + self.statement(local, tables))
        callees = [f for f, is_leaf in self.functions if is_leaf or self.part["deep"]]
        if not leaf and callees:
            callee = rng.pick(callees)
            body.append("  %s = %s(%s);" % (rng.pick([g for g, t in self.globals if t == "u8"]), callee,
                                             self.value(local, tables)))
        self.out.append("u8 %s(u8 %s) {" % (name, ", u8 ".join(params)))
        self.out += body
        self.out.append("  return %s;" % self.value(local, tables))
        self.out.append("}")
        self.functions.append((name, leaf))

    def make_module(self, index):
        """An assembler module: entry adds a constant and calls inc (in its own section, in a
        second section, or in an earlier module) a few times; host: the same in C."""
        rng = self.rng
        family = self.part["family"]
        name = "m%d" % index
        add = rng.between(1, 50)
        calls = rng.between(1, 3)
        where = rng.pick(["same", "other"] + (["module"] if index > 0 else []))
        inc_owner = "m%d" % rng.below(index) if where == "module" else name
        # A module returns with bank 0 selected, as the compiled code expects after every call.
        bank0 = {12: ["bcf     4, 5"] + (["bcf     4, 6"] if self.target == "16f505" else []),
                 14: ["bcf     3, 5", "bcf     3, 6"], 16: ["movlb   0"]}[family]
        ret = "retlw   0" if family == 12 else "return"
        access = ", 1" if family == 16 else ""
        fill_count = rng.between(0, 20 if family == 12 else 40) * (2 if family == 16 else 1)
        fill_word = "retlw 0" if family == 12 else "nop" if family == 16 else "return"
        lines = ["        list p=%s" % self.part["processor"],
                 "        global  %s_entry, %s_inc, %s_acc" % (name, name, name)]
        if where == "module":
            lines.append("        extern  %s_inc" % inc_owner)
        lines += ["%s_d   udata" % name, "%s_acc  res 1" % name, "%s_c   code" % name, "%s_entry:" % name,
                  "        movlw   d'%d'" % add, "        banksel %s_acc" % name,
                  "        addwf   %s_acc, f%s" % (name, access)]
        for _ in range(calls):
            if where != "same" and family != 16:
                lines.append("        pagesel %s_inc" % inc_owner)
            lines.append("        %s    %s_inc" % (rng.pick(["call", "rcall"]) if family == 16 and where == "same" else "call",
                                                   inc_owner))
        lines += ["        " + b for b in bank0] + ["        " + ret]
        if fill_count:
            lines.append("        fill    (%s), d'%d'" % (fill_word, fill_count))
        if where == "other":
            lines.append("%s_k   code" % name)
        lines += ["%s_inc:" % name, "        banksel %s_acc" % name, "        incf    %s_acc, f%s" % (name, access)]
        lines += ["        " + b for b in bank0] + ["        " + ret, "        end"]
        self.modules.append((name, "\n".join(lines) + "\n"))
        self.host_only += ["u8 %s_acc;" % name, "void %s_inc(void) { %s_acc++; }" % (name, name),
                           "void %s_entry(void) {" % name, "  %s_acc = (u8)(%s_acc + %d);" % (name, name, add)]
        self.host_only += ["  %s_inc();" % inc_owner] * calls
        self.host_only.append("}")
        # inc of an earlier module counts in that module's acc.
        return name

    def make_tasks(self):
        rng = self.rng
        passes = rng.between(2, 4)
        for i in range(rng.between(1, self.part["tasks"])):
            name = "t%d" % i
            self.out += self.org([name]) if rng.chance(60) else []
            yields = rng.chance(50)
            first = [self.statement([]) for _ in range(rng.between(1, 2))]
            second = [self.statement([]) for _ in range(rng.between(1, 2))] if yields else []
            calls = [f for f, _ in self.functions]
            if calls and rng.chance(60):
                first.append("%s = %s(%s);" % (rng.pick([g for g, t in self.globals if t == "u8"]),
                                               rng.pick(calls), self.value([])))
            self.out += ["#ifndef JX_HOST", "#task(rate=%s)" % self.cycle, "void %s(void) {" % name] + ["  " + s for s in first]
            if yields:
                self.out += ["  rtos_yield();"] + ["  " + s for s in second]
            self.out += ["}", "#else"]
            if yields:
                self.out += ["u8 %s_phase;" % name, "void %s(void) {" % name, "  if (%s_phase == 0) {" % name]
                self.out += ["    " + s for s in first] + ["    %s_phase = 1;" % name, "  } else {"]
                self.out += ["    " + s for s in second] + ["    %s_phase = 0;" % name, "  }", "}"]
            else:
                self.out += ["void %s(void) {" % name] + ["  " + s for s in first] + ["}"]
            self.out.append("#endif")
            self.tasks.append(name)
        self.out += ["u8 passes, terminated;", "#ifndef JX_HOST", "#task(rate=%s)" % self.cycle, "#endif",
                     "void stopper(void) {", "  passes++;",
                     "  if (passes == %d) {" % passes,
                     "#ifdef JX_HOST", "    terminated = 1;", "#else", "    rtos_terminate();", "#endif",
                     "  }", "}"]

    def generate(self):
        rng = self.rng
        part = self.part
        family = part["family"]
        rtos = rng.chance(50)
        lines = "".join(l + "\n" for l in part["lines"])
        if rtos:
            # The PIC18's 16-bit timers count a minor cycle of 65536 instruction cycles at least.
            lines += "#use delay(clock=4000000)\n#use rtos(timer=0, minor_cycle=%s)\n" % self.cycle
        modules = [self.make_module(i) for i in range(rng.between(*part["modules"]))] if rng.chance(70) else []
        for name, _ in self.modules:
            lines += "#import (COFF, FILE=%s.o)\n" % name
        self.out.append("/* Page-spread program, seed %d, target %s. */" % (self.seed, self.target))
        self.out += PROLOGUE.format(header=part["header"], lines=lines).splitlines()
        if self.host_only:
            self.out += ["#ifdef JX_HOST"] + self.host_only + ["#endif"]
        self.make_globals()
        self.make_holes()
        for i in range(rng.between(1, part["tables"])):
            self.make_table(i)
        count = rng.between(*part["functions"])
        while len(self.functions) < count:
            # Callers of leaves only on the 12-bit parts: two return levels, main's call and one more.
            self.make_function(len(self.functions), leaf=rng.chance(50) or not self.functions)
        pointer = rng.chance(50)
        if pointer:
            self.out += ["typedef u8 (*fn_t)(u8);", "fn_t fp;"]
        if rtos:
            self.make_tasks()
        self.out += ["", "#ifndef JX_HOST", "#separate", "#endif", "void hash_globals(void) {"]
        for name, kind in self.globals:
            self.out.append("  hash_in(%s);" % name if kind == "u8" else "  hash_in((u8)%s);\n  hash_in((u8)(%s >> 8));" % (name, name))
        self.out += ["  hash_in(%s_acc);" % name for name in modules] + ["}"]
        # The checks run in main itself: main is entered without a call, which leaves the 12-bit
        # parts their second return level for the functions' own calls.
        self.out += ["", "#ifdef JX_HOST", "int main(void) {", "#else", "void main(void) {", "#endif",
                     "  crc = 0x811C9DC5;"]
        for name, _ in self.functions:
            self.out.append("  hash_in(%s((u8)%d));" % (name, rng.below(256)))
        if pointer:
            target = rng.pick(self.functions)[0]
            self.out += ["  fp = %s;" % target, "  hash_in((*fp)((u8)%d));" % rng.below(256)]
        for name in modules:
            self.out.append("  %s_entry();" % name)
        if rtos:
            self.out += ["  passes = 0;", "  terminated = 0;", "#ifdef JX_HOST", "  while (!terminated) {"]
            self.out += ["    %s();" % t for t in self.tasks] + ["    stopper();", "  }", "#else", "  rtos_run();", "#endif"]
        self.out.append("  hash_globals();")
        self.out += ["#ifdef JX_HOST", '  printf("%08lx\\n", (unsigned long)crc);', "  return 0;", "#else",
                     "  done = 0xA5;", "  while (1)", "    ;", "#endif", "}"]
        return "\n".join(self.out) + "\n", self.modules, self.ranges


def generate(seed, target):
    """The program's C text, its modules [(name, assembler text)] and the #ORG range each name
    held by one must stand in {NAME: (first, last)}."""
    return Spread(seed, target).generate()


def main():
    parser = argparse.ArgumentParser(description="Writes a random page-spread program and its modules.")
    parser.add_argument("seed", type=int)
    parser.add_argument("--target", choices=sorted(PARTS), default="16f505")
    args = parser.parse_args()
    source, modules, _ = generate(args.seed, args.target)
    for name, text in modules:
        sys.stdout.write("/* --- %s.asm ---\n%s*/\n" % (name, text))
    sys.stdout.write(source)


if __name__ == "__main__":
    main()
