#!/usr/bin/env python3
"""Differential tester: generates random programs, computes each one's checksum with the host
compiler and with Tavc + gpsim at the given optimizer levels, and reports every difference,
every internal error and every program the compiler refuses.

    difftest.py --seeds 0-1999 --mode both --levels 0,9 -j 4 [--target 16f887]
    difftest.py --seeds 0-99 --mode isr --target 16f877a

The isr mode runs the programs of generate_isr.py: a timer interrupt handler and main that use
the same routines; the host runs the handler as many times as the target did.

A failing seed prints its program and both values; the exit status is 1 when any seed failed.
"""

import argparse
import collections
import multiprocessing
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import generate  # noqa: E402
import generate_isr  # noqa: E402
import toolchain  # noqa: E402


def parse_seeds(text):
    seeds = []
    for part in text.split(","):
        if "-" in part:
            lo, hi = part.split("-", 1)
            seeds += range(int(lo), int(hi) + 1)
        elif part:
            seeds.append(int(part))
    return seeds


def check(job):
    """Runs one seed in one mode; returns (seed, mode, source, host outcome, {level: outcome}).
    In the isr mode the host runs once per level (the handler as often as the target ran it) and
    its outcome is a {level: outcome} too."""
    seed, mode, target_part, levels, tavc, work, kind, layout = job
    folder = tempfile.mkdtemp(prefix="%s_%d_" % (mode, seed), dir=work)
    try:
        target = {}
        if mode == "isr":
            source = generate_isr.generate(seed, target_part, kind, layout)
            host = {}
            for level in levels:
                host[level], target[level] = toolchain.run_isr(source, folder, tavc, level)
        else:
            source = generate.generate(seed, mode, target_part)
            host = toolchain.run_host(source, os.path.join(folder, "host"))
            for level in levels:
                target[level] = toolchain.run_target(source, os.path.join(folder, "y%d" % level), tavc, level)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return seed, mode, source, host, target


def verdict(host, target):
    """The kind of failure of a seed, "too large" when its code does not fit the part, or None when
    every level gave the host's checksum."""
    if isinstance(host, dict):
        # One host run per level; a level whose target run failed has none.
        for level, outcome in target.items():
            kind = verdict(host[level] or toolchain.Outcome(value=outcome.value), {level: outcome})
            if kind is not None:
                return kind
        return None
    if host.failure is not None:
        return "generator (%s)" % host.failure
    for outcome in target.values():
        if outcome.failure == "refused" and "Out of ROM" in outcome.detail:
            return "too large"
    # The frames of the called routines (the library's division among them) lie above their
    # callers' frames, which lie above the globals: on the 12-bit part's banks of 16 bytes a
    # program may find no room there although lower banks have free bytes.
    for outcome in target.values():
        if outcome.failure == "refused" and "Not enough RAM for all variables" in outcome.detail:
            return "no room"
    for outcome in target.values():
        if outcome.failure is not None:
            return outcome.failure
    for outcome in target.values():
        if outcome.value != host.value:
            return "mismatch"
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seeds", default="0-99", help="seeds as ranges, e.g. 0-99,250")
    parser.add_argument("--mode", choices=["plain", "muldiv", "both", "isr"], default="both")
    parser.add_argument("--levels", default="0,9", help="optimizer levels, comma separated")
    parser.add_argument("--target", choices=sorted(set(generate.TARGETS) | set(generate_isr.PARTS)), default="18f452",
                        help="the target part")
    toolchain.add_run_options(parser)
    parser.add_argument("--kind", choices=generate_isr.KINDS, help="isr mode: every statement of this kind")
    parser.add_argument("--layout", choices=generate_isr.LAYOUTS, help="isr mode on the PIC18F452: this interrupt layout")
    args = parser.parse_args()
    skipped = toolchain.missing_tool(parser, args)
    if skipped:
        return skipped

    levels = [int(x) for x in args.levels.split(",")]
    modes = ["plain", "muldiv"] if args.mode == "both" else [args.mode]
    if args.target not in (generate_isr.PARTS if args.mode == "isr" else generate.TARGETS):
        parser.error("the %s mode does not run on the %s" % (args.mode, args.target))
    work = tempfile.mkdtemp(prefix="jx_random_")
    # Seed by seed, each in every mode: a run cut short has covered both modes alike.
    jobs = [(seed, mode, args.target, levels, os.path.abspath(args.tavc), work, args.kind, args.layout)
            for seed in parse_seeds(args.seeds) for mode in modes]
    failures = {}
    too_large = []
    no_room = []
    try:
        with multiprocessing.Pool(args.jobs) as pool:
            for done, (seed, mode, source, host, target) in enumerate(pool.imap(check, jobs), 1):
                if done % 100 == 0:
                    print("... %d of %d programs" % (done, len(jobs)), file=sys.stderr, flush=True)
                kind = verdict(host, target)
                if kind is None:
                    continue
                if kind == "too large":
                    # A function or the whole program beyond the part's program memory: no fault.
                    too_large.append("%s:%d" % (mode, seed))
                    continue
                if kind == "no room":
                    no_room.append("%s:%d" % (mode, seed))
                    continue
                failures.setdefault(kind, []).append("%s:%d" % (mode, seed))
                print("=== seed %d, mode %s: %s" % (seed, mode, kind))
                if isinstance(host, dict):
                    for level, outcome in host.items():
                        print("    host for level %d: %r" % (level, outcome))
                else:
                    print("    host: %r" % host)
                for level, outcome in target.items():
                    print("    target at level %d: %r" % (level, outcome))
                if not args.quiet:
                    print(source)
                sys.stdout.flush()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d programs, %d failed" % (len(jobs), sum(len(v) for v in failures.values())))
    skipped = collections.Counter(entry.split(":")[0] for entry in too_large + no_room)
    per_mode = collections.Counter(job[1] for job in jobs)
    print("  run in the simulator: %s" % ", ".join("%s %d" % (mode, per_mode[mode] - skipped[mode]) for mode in modes))
    if too_large:
        print("  not run, too large for the part: %d (%s)" % (len(too_large), " ".join(too_large[:20])))
    if no_room:
        print("  not run, variables beyond the part's RAM: %d (%s)" % (len(no_room), " ".join(no_room[:20])))
    for kind, seeds in sorted(failures.items()):
        print("  %s: %d (%s)" % (kind, len(seeds), " ".join(seeds[:20]) + (" ..." if len(seeds) > 20 else "")))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
