#!/usr/bin/env python3
"""RTOS tester: random RTOS programs (generate_rtos.py) compiled by Tavc and run in gpsim until the
stopper task ends the scheduler; every global, every task's state byte, cycles per run, cycle
counter, queue indexes and queued bytes, and the current-task byte must be what the model of the
schedule and of the task built-ins computes.

    rtostest.py --seeds 0-99 --target 16f877a --levels 0,9 -j 4

A program whose code or variables do not fit the part ("Out of ROM", "Not enough RAM") is counted
as too large, not as a failure. A failing seed prints its program, the model's values and the
target's, byte by byte.
"""

import argparse
import multiprocessing
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import generate_rtos  # noqa: E402
import toolchain  # noqa: E402
from difftest import parse_seeds  # noqa: E402

TOO_LARGE = ("Out of ROM", "Not enough RAM", "not enough RAM")


def describe(value):
    if isinstance(value, int):
        return "%d" % value
    return " ".join("--" if b is None else "%02X" % b for b in value)


def check(job):
    """One seed at the given levels: (seed, source, verdict, details) with verdict "ok",
    "too large" or "failed"."""
    seed, target, levels, tavc, work = job
    program = generate_rtos.generate(seed, target)
    source = program.source()
    expected, passes = program.run_model()
    part = generate_rtos.PARTS[target]
    folder = tempfile.mkdtemp(prefix="rtos_%s_%d_" % (target, seed), dir=work)
    details = []
    verdict = "ok"
    try:
        for level in levels:
            failed, base = toolchain.compile_target(source, os.path.join(folder, "y%d" % level), tavc, level,
                                                    part["option"])
            if failed is not None:
                if failed.failure == "refused" and any(t in failed.detail for t in TOO_LARGE):
                    return seed, source, "too large", [failed.detail.strip()[:200]]
                details.append("level %d: %r" % (level, failed))
                verdict = "failed"
                continue
            names = [(name, size) for name, (size, _) in expected.items()]
            run = toolchain.read_registers(base, part["processor"], names, timeout=120)
            if run.failure is not None:
                details.append("level %d: %r" % (level, run))
                verdict = "failed"
                continue
            for (name, (size, want)), got in zip(expected.items(), run.value):
                if isinstance(want, int):
                    if got != want:
                        details.append("level %d: %s is %d, the model says %d" % (level, name, got, want))
                        verdict = "failed"
                    continue
                got_bytes = [(got >> (8 * k)) & 0xFF for k in range(size)]
                if any(w is not None and w != g for w, g in zip(want, got_bytes)):
                    details.append("level %d: %s is %s, the model says %s" % (
                        level, name, describe(got_bytes), describe(want)))
                    verdict = "failed"
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    if verdict == "ok":
        details.append("%d passes" % passes)
    return seed, source, verdict, details


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seeds", default="0-49", help="seeds as ranges, e.g. 0-99,250")
    parser.add_argument("--target", choices=sorted(generate_rtos.PARTS), default="18f452")
    parser.add_argument("--levels", default="0,9", help="optimizer levels")
    parser.add_argument("--tavc", default=os.environ.get("JX_TAVC") or toolchain.default_tavc())
    parser.add_argument("-j", "--jobs", type=int, default=max(1, (os.cpu_count() or 2) - 2))
    parser.add_argument("--quiet", action="store_true", help="do not print the programs of failing seeds")
    args = parser.parse_args()
    if not args.tavc or not os.path.exists(args.tavc):
        print("no staged Tavc (give --tavc or JX_TAVC)")
        return 77
    if not shutil.which("gpsim"):
        print("gpsim is not installed")
        return 77
    args.tavc = os.path.abspath(args.tavc)
    levels = [int(x) for x in args.levels.split(",")]
    work = tempfile.mkdtemp(prefix="rtostest_")
    jobs = [(seed, args.target, levels, args.tavc, work) for seed in parse_seeds(args.seeds)]
    counts = {"ok": 0, "too large": 0, "failed": 0}
    try:
        with multiprocessing.Pool(args.jobs) as pool:
            for seed, source, verdict, details in pool.imap(check, jobs):
                counts[verdict] += 1
                if verdict == "failed":
                    print("seed %d (%s): FAILED" % (seed, args.target))
                    for line in details:
                        print("  " + line)
                    if not args.quiet:
                        print(source)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%s: %d ok, %d too large, %d failed" % (args.target, counts["ok"], counts["too large"], counts["failed"]))
    return 1 if counts["failed"] else 0


if __name__ == "__main__":
    sys.exit(main())
