#!/usr/bin/env python3
"""Return-stack tester: call chains at the stack's limit (chains.py) compiled by Tavc, the
compiler's figure and its refusal compared with the levels the generator built, and the levels
the program takes read back in gpsim from every instruction it runs.

    chaintest.py --seeds 0-199 --target 16f877a -j 4

A chain the part's stack holds must compile; the list file's "Stack:" line must give main's
levels and the interrupt's as the generator counts them (at optimizer level 9; at levels 15 and
16 the PIC18 code may call a shared instruction sequence, one level more, which the list file
must count); in gpsim the program must give its values, and the deepest return-stack level it
reaches must be the generator's (a handler's run on top of main's deepest function included) and
never above the list file's figure. A chain one level past the stack must be refused with error
162 (error 160 when an RTOS task starts it), naming its levels.

The depth is read from gpsim's trace of the run: each CALL or RCALL the program goes on at the
target of pushes a return address, each RETURN or RETLW it goes on at that address from pops it
(RETFIE the interrupt's), an entry at the interrupt vector from elsewhere pushes one. A return
that goes elsewhere is not taken as one: the levels then differ, and the values with them.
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

import chains  # noqa: E402
import toolchain  # noqa: E402
from difftest import parse_seeds  # noqa: E402

TRACE = re.compile(r"0x([0-9A-F]{16}) p\w+ 0x([0-9A-F]+) 0x[0-9A-F]+ (\S+)([^\n]*)")
# The target a jump or call names: "goto\t0x0035", "rcall\t$-0xff4\t;(0x00004)".
TARGET = re.compile(r"\(0x([0-9a-fA-F]+)\)|0x([0-9a-fA-F]+)")
CALLS = ("call", "rcall")
RETURNS = ("return", "retlw", "retfie")
# Instructions the trace holds per chunk between two cycle breaks: gpsim's trace buffer keeps a
# few thousand entries (instructions and register writes), so it is read every CHUNK cycles.
CHUNK = 400


def trace(base, processor, cycles, names):
    """Runs BASE.hex for CYCLES cycles; the instructions it ran (program address, mnemonic) in
    order, and the bytes of NAMES (symbol, size) after the run (None when one is missing)."""
    with open(base + ".sym", errors="replace") as f:
        symbols = toolchain.read_symbols(f.read())
    if any(name not in symbols for name, _ in names):
        return None, None
    addresses = [symbols[name] + k for name, size in names for k in range(size)]
    script = base + ".stc"
    with open(script, "w") as f:
        for c in range(CHUNK, cycles + CHUNK, CHUNK):
            f.write("break c %d\nrun\ntrace %d\n" % (c, CHUNK + 50))
        f.write("".join("reg(0x%x)\n" % a for a in addresses) + "quit\n")
    run = subprocess.run(["gpsim", "-i", "-S", "disable", "-p", processor, "-c", script, base + ".hex"],
                         capture_output=True, text=True, timeout=600)
    # Each dump repeats what the buffer still holds; an instruction is one (cycle, address)
    # pair. Two instructions may carry one cycle (the one a break stopped before and the next),
    # so the pairs keep the order they were first listed in. The line after a break's message
    # names the instruction to come, which an interrupt may yet put off: it is not taken.
    steps = {}
    after_break = False
    for line in run.stdout.splitlines():
        m = None if after_break else TRACE.search(line)
        after_break = line.startswith("cycle break:")
        if not m:
            continue
        key = (int(m.group(1), 16), int(m.group(2), 16))
        if key in steps:
            continue
        target = None
        if m.group(3) in CALLS + ("goto", "bra"):
            found = TARGET.findall(m.group(4))
            if found:
                target = int(found[-1][0] or found[-1][1], 16)
        steps[key] = (len(steps), m.group(3), target)
    values = [int(v, 16) for v in re.findall(r"\] = \$([0-9A-Fa-f]+) = 0b", run.stdout)]
    if len(values) != len(addresses):
        return None, None
    out, at = [], 0
    for _, size in names:
        out.append(sum(values[at + k] << (8 * k) for k in range(size)))
        at += size
    ordered = sorted(steps.items(), key=lambda item: (item[0][0], item[1][0]))
    return [(address, op, target) for (_, address), (_, op, target) in ordered], out


def same_address(a, b, pic18):
    """A call's target as gpsim prints it (the operand: without the 14-bit core's PCLATH page
    bits or the 12-bit core's page bits) against the address the program went on at."""
    if a is None or b is None:
        return False
    return a == b if pic18 else (a & 0x7FF) == (b & 0x7FF) or (a & 0xFF) == (b & 0xFF) and a < 0x200


def stack_levels(steps, pic18, interrupts):
    """The deepest return-stack level the run reached, and the resets it went through."""
    vectors = ({0x08, 0x18} if pic18 else {0x04}) if interrupts else set()
    unit = 2 if pic18 else 1
    stack, deepest, problems = [], 0, []
    for k in range(len(steps) - 1):
        pc, op, target = steps[k]
        following = steps[k + 1][0]
        # gpsim also lists a skipped instruction, and words that do not run around a computed
        # jump (a write to PCL): a call counts when the program went on at its target, a return
        # when it went on where the last call would return (RETFIE: where the interrupt came).
        width = 2 * unit if pic18 and op == "call" else unit
        # Where the program goes on from this instruction when no interrupt comes between (None:
        # the next word, or the one after when it skips).
        leads = None
        if op in CALLS and following != pc + width and same_address(target, following, pic18):
            stack.append(pc + width)
            leads = target
        elif op in RETURNS and stack and (stack[-1] == following or (stack[-1] is None and op == "retfie")):
            stack.pop()
            leads = following
        elif op in ("goto", "bra") and following != pc + unit:
            leads = target
        sequential = following - pc in (unit, 2 * unit, 3 * unit)
        if following in vectors and (following != leads if leads is not None else not sequential):
            stack.append(None)  # an interrupt
        # (The 12-bit parts start at their last word, which leads to word 0.)
        if following == 0 and op not in ("goto", "bra") and pc != steps[0][0]:
            problems.append("a reset after %X" % pc)
            stack = []
        deepest = max(deepest, len(stack))
    return deepest, problems


def listed_stack(lst_text):
    """Main's levels and the interrupt's from the list file's "Stack:" line (None when none)."""
    m = re.search(r"Stack:\s+(\d+) worst case \((\d+) in main \+ (\d+) for interrupts\)", lst_text)
    if m:
        return int(m.group(2)), int(m.group(3))
    m = re.search(r"Stack:\s+(\d+) locations", lst_text)
    return (int(m.group(1)), 0) if m else None


def cycles_for(meta, part):
    if meta["root"] != "task":
        return 12000
    # The scheduler enters the task once its rate has come, once per rtos_run().
    return 3 * (part["clock"] // 4 * part["rate"] // 1000) + 6000


def check_level(source, meta, folder, tavc, level):
    """One compile and run; a list of problems (empty when all holds) and what was measured."""
    part = chains.PARTS[meta["target"]]
    total = meta["main"] + meta["interrupt"]
    failed, base = toolchain.compile_target(source, folder, tavc, level, part["option"])
    if failed and failed.failure != "refused":
        return ["%s: %s" % (failed.failure, failed.detail.strip()[:400])], None
    if total > meta["stack"]:
        if not failed:
            return ["compiled although its %d levels are more than the part's %d" % (total, meta["stack"])], None
        wanted = ("Calls below a task or an uncalled function nest deeper than the part's return stack"
                  if meta["root"] == "task" else "Calls nest deeper than the part's return stack")
        problems = []
        if wanted not in failed.detail:
            problems.append("refused otherwise than with \"%s\": %s" % (wanted, failed.detail.strip()[:400]))
        elif ": %d levels" % total not in failed.detail:
            problems.append("the refusal does not say %d levels: %s" % (total, failed.detail.strip()[:400]))
        return problems, "refused"
    if failed:
        return ["refused although its %d levels fit the part's %d: %s" % (total, meta["stack"], failed.detail.strip()[:400])], None
    problems = []
    with open(base + ".lst", errors="replace") as f:
        listed = listed_stack(f.read())
    if listed is None:
        return ["the list file has no Stack line"], None
    shared = part["option"] == "+FH" and level >= 15
    if not shared and listed != (meta["main"], meta["interrupt"]):
        problems.append("the list file says %d in main + %d for interrupts, the chain takes %d + %d" %
                        (listed + (meta["main"], meta["interrupt"])))
    if shared and (listed[0] not in (meta["main"], meta["main"] + 1) or
                   listed[1] not in (meta["interrupt"], meta["interrupt"] + 1) or sum(listed) > meta["stack"]):
        problems.append("the list file says %d in main + %d for interrupts with shared sequences, the chain takes %d + %d"
                        " and the part has %d" % (listed + (meta["main"], meta["interrupt"], meta["stack"])))
    names = [("DONE", 1), ("ACC", meta["bytes"])] + ([("HACC", meta["bytes"])] if meta["hacc"] is not None else [])
    steps, values = trace(base, part["processor"], cycles_for(meta, part), names)
    if steps is None:
        return problems + ["gpsim did not run it, or a symbol is missing"], None
    if values[0] != 0xA5:
        problems.append("it did not finish (DONE is 0x%02X)" % values[0])
    if values[1] != meta["acc"]:
        problems.append("ACC is 0x%X, the generator's is 0x%X" % (values[1], meta["acc"]))
    if meta["hacc"] is not None and values[2] != meta["hacc"]:
        problems.append("HACC is 0x%X, the generator's is 0x%X" % (values[2], meta["hacc"]))
    measured, odd = stack_levels(steps, part["option"] == "+FH", meta["root"] == "handler")
    problems += odd[:5]
    # The handler comes while main's deepest function of its own waits.
    expected = max(meta["main"], meta["user"] + meta["interrupt"]) if meta["root"] == "handler" else meta["main"]
    if measured > meta["stack"]:
        problems.append("gpsim saw %d levels, the part has %d" % (measured, meta["stack"]))
    if measured > sum(listed):
        problems.append("gpsim saw %d levels, the list file says %d" % (measured, sum(listed)))
    if not shared and measured != expected:
        problems.append("gpsim saw %d levels, the chain takes %d" % (measured, expected))
    if shared and not expected <= measured <= expected + (2 if meta["interrupt"] else 1):
        problems.append("gpsim saw %d levels with shared sequences, the chain takes %d" % (measured, expected))
    return problems, measured


def check(job):
    seed, target, levels, tavc, work = job
    source, meta = chains.Program(seed, target).generate()
    folder = tempfile.mkdtemp(prefix="%s_%d_" % (target, seed), dir=work)
    results = {}
    try:
        for level in levels:
            results[level] = check_level(source, meta, os.path.join(folder, "y%d" % level), tavc, level)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return seed, source, meta, results


def levels_for(target, seed, given):
    """The optimizer levels a seed runs at: GIVEN, or 9, and on the PIC18 every third seed 15."""
    if given:
        return given
    return [9, 15] if target == "18f452" and seed % 3 == 0 else [9]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seeds", default="0-49", help="seeds as ranges, e.g. 0-99,250")
    parser.add_argument("--target", choices=sorted(chains.PARTS), default="16f877a")
    parser.add_argument("--levels", help="optimizer levels, comma separated (default 9, and 15 for every third "
                                         "seed on the PIC18F452)")
    toolchain.add_run_options(parser)
    args = parser.parse_args()
    skipped = toolchain.missing_tool(parser, args)
    if skipped:
        return skipped
    given = [int(x) for x in args.levels.split(",")] if args.levels else None
    work = tempfile.mkdtemp(prefix="jx_chains_")
    jobs = [(seed, args.target, levels_for(args.target, seed, given), os.path.abspath(args.tavc), work)
            for seed in parse_seeds(args.seeds)]
    failed = []
    kinds = collections.Counter()
    try:
        with multiprocessing.Pool(args.jobs) as pool:
            for seed, source, meta, results in pool.imap(check, jobs):
                kinds[(meta["root"], meta["where"])] += 1
                bad = {level: problems for level, (problems, _) in results.items() if problems}
                if not bad:
                    continue
                failed.append(seed)
                print("=== seed %d, %s (%s, %s the stack; main %d + interrupt %d levels, the part %d)" %
                      (seed, args.target, meta["root"], meta["where"], meta["main"], meta["interrupt"], meta["stack"]))
                for level, problems in sorted(bad.items()):
                    for p in problems:
                        print("    at level %d: %s" % (level, p))
                if not args.quiet:
                    print(source)
                sys.stdout.flush()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d programs for the %s, %d failed" % (len(jobs), args.target.upper(), len(failed)))
    for (root, where), count in sorted(kinds.items()):
        print("  %-8s %-6s %d" % (root, where, count))
    if failed:
        print("  failed seeds: %s" % " ".join(map(str, failed[:40])))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
