#!/usr/bin/env python3
"""Import tester: programs with imported gpasm modules (importgen.py) compiled by Tavc, run in
gpsim against the checksum the host computes, every CALL, GOTO and branch of the HEX file read
back with gpdasm and followed to its target (as the placement tester does), and every global a
module defines looked up in the three outputs that name it: the .sym file, the .cod file (read by
gpvc) and the COFF file of a second compile with +DF (read by gpvo). Each must name it, at one
address.

    importtest.py --seeds 0-99 --target 16f877a --levels 0,9 -j 4

The generator keeps every program within its part, so a program the compiler refuses (a section
the linker finds no room for among them) is a failure. A failing seed prints its program, its
modules and what went wrong.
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

import importgen  # noqa: E402
import spread  # noqa: E402
import spreadtest  # noqa: E402
import toolchain  # noqa: E402
from difftest import parse_seeds  # noqa: E402

COD_SYMBOL = re.compile(r"^(\S+) = ([0-9a-fA-F]+), type = ")
COFF_SYMBOL = re.compile(r"^\d{4} (\S+)\s+(\S+)\s+0x([0-9a-fA-F]+)\s+\S+\s+\S+\s+C_EXT\b")


def cod_symbols(path):
    """Name -> value of the .cod file's long symbol table, as gpvc reads it."""
    run = subprocess.run(["gpvc", "-s", path], capture_output=True, text=True, timeout=60)
    found = collections.defaultdict(set)
    for line in run.stdout.splitlines():
        m = COD_SYMBOL.match(line.strip())
        if m:
            found[m.group(1)].add(int(m.group(2), 16))
    return found


def coff_symbols(path):
    """Name -> values of the COFF file's external symbols, as gpvo reads them."""
    run = subprocess.run(["gpvo", "-t", path], capture_output=True, text=True, timeout=60)
    found = collections.defaultdict(set)
    for line in run.stdout.splitlines():
        m = COFF_SYMBOL.match(line)
        if m:
            found[m.group(1)].add(int(m.group(3), 16))
    return found


def sym_symbols(base):
    """Name -> values of the .sym file: RAM addresses and program addresses."""
    with open(base + ".sym", errors="replace") as f:
        text = f.read()
    found = collections.defaultdict(set)
    for name, address in toolchain.read_symbols(text).items():
        found[name].add(address)
    for name, address in spreadtest.rom_symbols(text).items():
        found[name].add(address)
    return found


def compare_outputs(names, sym, cod, coff):
    """Problems: a module global missing from an output, or given two addresses."""
    problems = []
    for name in (n.upper() for n in names):
        values = {"sym": sym.get(name, set()), "cod": cod.get(name, set()), "coff": coff.get(name, set())}
        missing = [k for k, v in values.items() if not v]
        if missing:
            problems.append("%s missing from the %s" % (name, " and ".join(missing)))
            continue
        every = set().union(*values.values())
        if len(every) != 1:
            problems.append("%s: %s" % (name, ", ".join("%s %s" % (k, "/".join("%X" % a for a in sorted(v)))
                                                        for k, v in values.items())))
    return problems


def verdict(host, target):
    """The generator keeps every program within its part (see importgen.py): a refused program is
    a failure, a section the linker finds no room for among them."""
    if host.failure is not None:
        return "generator (%s)" % host.failure
    if target.failure is not None:
        return target.failure
    if target.value != host.value:
        return "mismatch"
    return None


def check(job):
    """One seed at one level: (seed, level, source, modules, host outcome, target outcome, calls
    read back, module symbols compared)."""
    seed, target, level, tavc, work = job
    part = spread.PARTS[target]
    source, modules, names = importgen.generate(seed, target)
    folder = tempfile.mkdtemp(prefix="%s_%d_%d_" % (target, seed, level), dir=work)
    try:
        host = toolchain.run_host(source, os.path.join(folder, "host"))
        failed, base = spreadtest.compile_target(source, modules, os.path.join(folder, "t"), tavc, part, level)
        if failed:
            return seed, level, source, modules, host, failed, 0, 0
        failed, coff_base = spreadtest.compile_target(source, modules, os.path.join(folder, "c"), tavc, part, level,
                                                      ("+DF",))
        if failed:
            return seed, level, source, modules, host, failed, 0, 0
        symbols = spreadtest.rom_symbols(open(base + ".sym", errors="replace").read())
        with open(base + ".lst", errors="replace") as f:
            data = spreadtest.data_words(f.read())
        page_words = {14: 0x800, 16: 0x10000}[part["family"]]
        checker = spreadtest.Checker(part["family"], spreadtest.disassemble(base + ".hex", part["processor"], data),
                                     set(symbols.values()), page_words)
        checker.run()
        problems = checker.problems[:20]
        problems += compare_outputs(names, sym_symbols(base), cod_symbols(base + ".cod"),
                                    coff_symbols(coff_base + ".cof"))
        if problems:
            return seed, level, source, modules, host, toolchain.Outcome(failure="target", detail="\n".join(problems)), \
                checker.checked, len(names)
        return seed, level, source, modules, host, toolchain.run_gpsim(base, "p" + part["processor"]), checker.checked, \
            len(names)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seeds", default="0-19", help="seeds as ranges, e.g. 0-99,250")
    parser.add_argument("--target", choices=importgen.TARGETS, default="16f877a")
    parser.add_argument("--levels", default="0,9", help="optimizer levels, e.g. 0,9")
    parser.add_argument("--tavc", default=os.environ.get("JX_TAVC") or toolchain.default_tavc())
    parser.add_argument("-j", "--jobs", type=int, default=max(1, (os.cpu_count() or 2) - 2))
    parser.add_argument("--quiet", action="store_true", help="do not print the programs of failing seeds")
    args = parser.parse_args()
    if not args.tavc or not os.path.exists(args.tavc):
        parser.error("no staged Tavc found; pass --tavc PATH")
    for tool in ("gpsim", "gpasm", "gpdasm", "gpvc", "gpvo"):
        if not shutil.which(tool):
            print("%s is not installed" % tool, file=sys.stderr)
            return 77
    levels = [int(level) for level in args.levels.split(",") if level]
    work = tempfile.mkdtemp(prefix="jx_import_")
    jobs = [(seed, args.target, level, os.path.abspath(args.tavc), work)
            for seed in parse_seeds(args.seeds) for level in levels]
    failures = collections.defaultdict(list)
    calls = symbols = 0
    try:
        with multiprocessing.Pool(args.jobs) as pool:
            for seed, level, source, modules, host, target, checked, compared in pool.imap(check, jobs):
                calls += checked
                symbols += compared
                kind = verdict(host, target)
                if kind is None:
                    continue
                failures[kind].append("%d@%d" % (seed, level))
                toolchain.print_failure("seed %d, %s at +Y%d: %s" % (seed, args.target, level, kind), host, target,
                                        source, modules, args.quiet)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d programs for the %s, %d failed; %d calls, jumps and branches read back, %d module symbols "
          "compared in .sym, .cod and COFF" % (len(jobs), args.target.upper(), sum(len(v) for v in failures.values()),
                                               calls, symbols))
    for kind, seeds_failed in sorted(failures.items()):
        print("  %s: %d (%s)" % (kind, len(seeds_failed), " ".join(seeds_failed[:20])))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
