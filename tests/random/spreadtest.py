#!/usr/bin/env python3
"""Placement tester: page-spread programs (spread.py) compiled by Tavc, every CALL, GOTO and
branch of the HEX file read back with gpdasm and followed to its target, and the program run in
gpsim against the checksum the host computes.

    spreadtest.py --seeds 0-199 --target 16f505 -j 4

A call must reach a function's entry (the .sym file names them all: the program's functions,
tables and library routines, the modules' globals) directly or through a call stub (page-select
words and a GOTO to the entry); a jump or branch must land on a word of the program. The page
bits in force at each word are followed from the code itself (the 12-bit core's STATUS bits,
the 14-bit core's PCLATH). The PIC18F8722, which gpsim does not simulate, is compiled and read
back only. A failing seed prints its program, its modules and what went wrong.
"""

import argparse
import collections
import multiprocessing
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import spread  # noqa: E402
import toolchain  # noqa: E402
from difftest import parse_seeds  # noqa: E402

SIMULATED = {"12f509", "16f505", "16f877a", "16f887", "18f452", "18f4620"}
LINE = re.compile(r"^([0-9a-f]+):\s+([0-9a-f]{3,4})(?:\s+(\S+)(?:\s+(.*?))?)?\s*$")
ROM_SYMBOL = re.compile(r"^([0-9A-F]{4,6})  (\S+)\s*$")
BRANCHES = {"bra", "bc", "bnc", "bz", "bnz", "bn", "bnn", "bov", "bnov"}


def rom_symbols(sym_text):
    """Name -> program address of the .sym file."""
    return {m.group(2): int(m.group(1), 16) for m in (ROM_SYMBOL.match(l) for l in sym_text.splitlines()) if m}


# What the program placed, by the names the generator gives it.
KINDS = [("functions", re.compile(r"F\d+$")), ("tables", re.compile(r"TB\d+$")),
         ("RTOS tasks", re.compile(r"(T\d+|STOPPER)$")), ("module routines", re.compile(r"M\d+_(ENTRY|INC)$"))]


def placed_by_half(symbols, half):
    """Counter of (kind, page half) over the generated names."""
    counts = collections.Counter()
    for name, address in symbols.items():
        for kind, pattern in KINDS:
            if pattern.match(name):
                counts[(kind, address // half)] += 1
    return counts


def disassemble(hex_path, processor, data):
    """Address -> (mnemonic, operands) of every word gpdasm reads as an instruction; the DATA
    words (the PIC18's table bytes) are left out: gpdasm reads them as instructions too."""
    run = subprocess.run(["gpdasm", "-p", "p" + processor, hex_path], capture_output=True, text=True, timeout=60)
    words = {}
    for line in run.stdout.splitlines():
        m = LINE.match(line)
        if m and int(m.group(1), 16) not in data:
            words[int(m.group(1), 16)] = (m.group(3), m.group(4) or "")
    return words


def data_words(lst_text):
    """The addresses the list file shows as DATA."""
    return {int(m.group(1), 16) for m in (re.match(r"^([0-9A-F]{4,5}):  DATA", l) for l in lst_text.splitlines()) if m}


def operand(text, k=0):
    parts = [p.strip() for p in text.split(",")]
    return int(parts[k], 16) if k < len(parts) and parts[k] else None


class Checker:
    """Follows the page bits through the code and checks every call and jump of one program."""

    def __init__(self, family, words, entries, page_words):
        self.family = family
        self.words = words
        self.entries = entries
        self.page = page_words
        self.checked = 0
        self.problems = []

    def code(self, address):
        return address in self.words and self.words[address][0] is not None

    def resolve(self, bits, value, width):
        return None if bits is None else (bits << width) | value

    def reaches_entry(self, target, bits):
        """TARGET is an entry, or a stub whose page-select words and GOTO lead to one."""
        if target in self.entries:
            return True
        at = target
        for _ in range(4):
            if at not in self.words or self.words[at][0] is None:
                return False
            name, ops = self.words[at]
            if name in ("bsf", "bcf") and bits is not None:
                reg, bit = operand(ops, 0), operand(ops, 1)
                page_bits = self.page_bit(reg, bit)
                if page_bits is None:
                    return False
                bits = bits | (1 << page_bits) if name == "bsf" else bits & ~(1 << page_bits)
                at += 1
                continue
            if name == "goto":
                width = 9 if self.family == 12 else 11
                return self.resolve(bits, operand(ops) & ((1 << width) - 1), width) in self.entries
            return False
        return False

    def page_bit(self, reg, bit):
        """The page bit a bsf/bcf names (0 or 1), or None."""
        if self.family == 12 and reg == 3 and bit in (5, 6):
            return bit - 5
        if self.family == 14 and reg == 0x0A and bit in (3, 4):
            return bit - 3
        return None

    def run(self):
        if self.family == 16:
            self.run_pic18()
        else:
            self.run_paged()

    def run_pic18(self):
        bra_targets = {}
        for at in self.entries:
            if at in self.words and self.words[at][0] == "bra":
                bra_targets[operand(self.words[at][1])] = at
        for at, (name, ops) in sorted(self.words.items()):
            if name in ("call", "rcall"):
                target = operand(ops)
                self.checked += 1
                if target not in self.entries and target not in bra_targets:
                    self.problems.append("%06x: %s %06x reaches no function's entry" % (at, name, target))
            elif name == "goto" or name in BRANCHES:
                target = operand(ops)
                self.checked += 1
                if not self.code(target):
                    self.problems.append("%06x: %s %06x lands on no word of the program" % (at, name, target))

    def run_paged(self):
        width = 9 if self.family == 12 else 11
        call_width = 8 if self.family == 12 else 11
        bits, w = None, None
        previous, skip = None, False
        for at, (name, ops) in sorted(self.words.items()):
            here = at // self.page
            if name is None:
                continue
            reg = operand(ops, 0) if ops and name not in ("call", "goto") else None
            # Where code is entered (a function, a page's first word, behind a jump, a computed
            # jump or a return) the page bits are the word's own page.
            if at in self.entries or at % self.page == 0 or previous in ("goto", "retlw", "return", "retfie", "pcl") \
                    or (previous is None and bits is None):
                bits = here
            skipped, skip = skip, name in ("btfsc", "btfss", "decfsz", "incfsz")
            previous = "pcl" if reg == 2 and name in ("movwf", "addwf") and not ops.endswith(", 0x0") else name
            if name == "movlw":
                w = operand(ops)
                continue
            if name in ("bsf", "bcf"):
                page_bit = self.page_bit(reg, operand(ops, 1))
                if page_bit is not None and bits is not None:
                    # Behind a skip the bit may or may not change.
                    bits = None if skipped else bits | (1 << page_bit) if name == "bsf" else bits & ~(1 << page_bit)
                continue
            if self.family == 14 and reg == 0x0A and name in ("movwf", "clrf"):
                bits = 0 if name == "clrf" else (None if w is None else (w >> 3) & 3)
                continue
            if self.family == 12 and reg == 3 and name in ("andwf", "movwf", "clrf", "iorwf", "xorwf"):
                bits = bits & (w >> 5) if name == "andwf" and bits is not None and w is not None else None
                continue
            if name in ("call", "goto"):
                value = operand(ops)
                if bits is None:
                    continue
                if name == "call":
                    target = self.resolve(bits, value & ((1 << call_width) - 1), width)
                    self.checked += 1
                    if not self.reaches_entry(target, bits):
                        self.problems.append("%04x: call %04x reaches no function's entry" % (at, target))
                else:
                    target = self.resolve(bits, value & ((1 << width) - 1), width)
                    self.checked += 1
                    if not self.code(target):
                        self.problems.append("%04x: goto %04x lands on no word of the program" % (at, target))
            if name not in ("movwf",) and name is not None and name not in ("nop",):
                # Any other instruction may leave W changed.
                if name.endswith("lw") or name in ("movf", "clrw", "swapf", "addwf", "andwf", "iorwf",
                                                   "xorwf", "subwf", "comf", "decf", "incf", "rlf", "rrf"):
                    w = None


def compile_target(source, modules, folder, tavc, part, level, extra=()):
    """Assembles the modules and compiles the program (with the options EXTRA); (outcome or None
    on success, base path)."""
    os.makedirs(folder, exist_ok=True)
    for name, text in modules:
        with open(os.path.join(folder, name + ".asm"), "w") as f:
            f.write(text)
        run = subprocess.run(["gpasm", "-c", "-C", "-o", name + ".o", name + ".asm"], cwd=folder,
                             capture_output=True, text=True)
        if run.returncode != 0:
            return toolchain.Outcome(failure="generator", detail="gpasm: " + run.stdout + run.stderr), None
    failed, base = toolchain.compile_target(source, folder, tavc, level, part["option"], extra)
    return (failed, None) if failed else (None, base)


def check(job):
    """One seed: (seed, source, modules, host outcome, target outcome, calls checked, what was
    placed in each page half)."""
    seed, target, level, tavc, work = job
    part = spread.PARTS[target]
    source, modules, ranges = spread.generate(seed, target)
    folder = tempfile.mkdtemp(prefix="%s_%d_" % (target, seed), dir=work)
    try:
        host = toolchain.run_host(source, os.path.join(folder, "host"))
        failed, base = compile_target(source, modules, os.path.join(folder, "t"), tavc, part, level)
        if failed:
            return seed, source, modules, host, failed, 0, collections.Counter()
        with open(base + ".sym", errors="replace") as f:
            symbols = rom_symbols(f.read())
        entries = set(symbols.values())
        placed = placed_by_half(symbols, part["half"])
        page_words = {12: 0x200, 14: 0x800, 16: 0x10000}[part["family"]]
        with open(base + ".lst", errors="replace") as f:
            data = data_words(f.read())
        checker = Checker(part["family"], disassemble(base + ".hex", part["processor"], data), entries, page_words)
        checker.run()
        # What an #ORG holds stands in its range.
        for name, (first, last) in sorted(ranges.items()):
            if name in symbols and not first <= symbols[name] <= last:
                checker.problems.append("%s at %X, outside its #ORG range %X-%X" % (name, symbols[name], first, last))
        if checker.problems:
            return seed, source, modules, host, toolchain.Outcome(failure="target", detail="\n".join(checker.problems[:20])), \
                checker.checked, placed
        if target not in SIMULATED:
            return seed, source, modules, host, toolchain.Outcome(value=host.value), checker.checked, placed
        return seed, source, modules, host, toolchain.run_gpsim(base, "p" + part["processor"]), checker.checked, placed
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def verdict(host, target):
    if host.failure is not None:
        return "generator (%s)" % host.failure
    if target.failure == "refused":
        # A module section the linker finds no room for is as much too large as a function.
        if "Out of ROM" in target.detail or "Not enough memory in the target to reallocate" in target.detail:
            return "too large"
        if "Not enough RAM for all variables" in target.detail:
            return "no room"
    if target.failure is not None:
        return target.failure
    if target.value != host.value:
        return "mismatch"
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seeds", default="0-49", help="seeds as ranges, e.g. 0-99,250")
    parser.add_argument("--target", choices=sorted(spread.PARTS), default="16f505")
    parser.add_argument("--level", type=int, default=9, help="optimizer level")
    toolchain.add_run_options(parser)
    args = parser.parse_args()
    skipped = toolchain.missing_tool(parser, args, ("gpsim", "gpasm", "gpdasm"))
    if skipped:
        return skipped
    seeds = parse_seeds(args.seeds)
    work = tempfile.mkdtemp(prefix="jx_spread_")
    jobs = [(seed, args.target, args.level, os.path.abspath(args.tavc), work) for seed in seeds]
    failures = collections.defaultdict(list)
    skipped = collections.Counter()
    calls = 0
    placed = collections.Counter()
    try:
        with multiprocessing.Pool(args.jobs) as pool:
            for seed, source, modules, host, target, checked, where in pool.imap(check, jobs):
                calls += checked
                placed.update(where)
                kind = verdict(host, target)
                if kind in ("too large", "no room"):
                    skipped[kind] += 1
                    continue
                if kind is None:
                    continue
                failures[kind].append(seed)
                toolchain.print_failure("seed %d, %s: %s" % (seed, args.target, kind), host, target, source, modules,
                                        args.quiet)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d programs for the %s, %d failed; %d calls, jumps and branches read back" %
          (len(jobs), args.target.upper(), sum(len(v) for v in failures.values()), calls))
    part = spread.PARTS[args.target]
    halves = (part["memory"] + part["half"] - 1) // part["half"]
    print("  placed in page halves 0..%d:" % (halves - 1))
    for kind, _ in KINDS:
        print("    %-16s %s" % (kind, " ".join("%4d" % placed[(kind, h)] for h in range(halves))))
    for kind, count in sorted(skipped.items()):
        print("  not run, %s: %d" % (kind, count))
    for kind, seeds_failed in sorted(failures.items()):
        print("  %s: %d (%s)" % (kind, len(seeds_failed), " ".join(map(str, seeds_failed[:20]))))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
