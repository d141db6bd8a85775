#!/usr/bin/env python3
"""Reduces a failing random program to a small one that fails the same way.

    reduce.py --seed 17 --mode plain [--target 16f887] [--levels 0,9] [-o small.c]
    reduce.py --file prog.c [--levels 0] [-o small.c]

The failure kept is the one the program shows at the start: a checksum that differs from the
host's at one of the levels, or an internal error (the same tag), or a compiler crash. Every
candidate must still build and run cleanly on the host (UndefinedBehaviorSanitizer, no use of an
uninitialized variable), so the reduced program stays a valid test. Passes, repeated until none
helps: deletion of line runs and of whole brace blocks, then replacement of parenthesized
subexpressions by one of their inner operands or by 0 or 1.
"""

import argparse
import multiprocessing
import os
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import generate  # noqa: E402
import toolchain  # noqa: E402


def failure_tag(outcome):
    """The compiler's first message without file, line and numbers: "Expression too complex",
    "Internal Error - Contact TAV  LABEL SCR=" and the like."""
    for line in outcome.detail.splitlines():
        m = re.search(r"prog\.c \d+ : (.*)$", line)
        if m:
            return re.sub(r"-?\d+", "", m.group(1)).strip()
    return outcome.failure


class Oracle:
    """Decides whether a candidate program still shows the failure."""

    def __init__(self, tavc, levels, work):
        self.tavc = tavc
        self.levels = levels
        self.work = work
        self.kind = None
        self.tag = None

    def describe(self, source, want=None):
        """Returns (kind, tag) of SOURCE's failure, or (None, None) when it passes or is invalid.
        With WANT, a (kind, tag) pair, the host is built only when the target shows that failure."""
        folder = tempfile.mkdtemp(dir=self.work)
        try:
            target = {}
            for level in self.levels:
                target[level] = toolchain.run_target(source, os.path.join(folder, "y%d" % level), self.tavc, level)
            failed = [o for o in target.values() if o.failure is not None]
            if failed:
                found = (failed[0].failure, failure_tag(failed[0]))
                if want is not None and found != want:
                    return None, None
                host = toolchain.run_host(source, os.path.join(folder, "host"))
                if host.failure is not None:
                    return None, None
                return failed[0].failure, failure_tag(failed[0])
            if want is not None and want[0] != "mismatch":
                return None, None
            host = toolchain.run_host(source, os.path.join(folder, "host"))
            if host.failure is not None:
                return None, None
            if not re.fullmatch(r"[0-9a-f]{8}", host.value or ""):
                return None, None
            if any(o.value != host.value for o in target.values()):
                return "mismatch", "mismatch"
            return None, None
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def interesting(self, source):
        kind, tag = self.describe(source, (self.kind, self.tag))
        return kind == self.kind and tag == self.tag


_ORACLE = None


def _init_worker(oracle):
    global _ORACLE
    _ORACLE = oracle


def _check(source):
    return _ORACLE.interesting(source)


class Reducer:
    def __init__(self, oracle, jobs, verbose):
        self.oracle = oracle
        self.jobs = jobs
        self.verbose = verbose
        self.pool = multiprocessing.Pool(jobs, initializer=_init_worker, initargs=(oracle,))
        self.tests = 0

    def first_interesting(self, candidates):
        """Index of the first interesting candidate (tried in parallel batches), or None."""
        for start in range(0, len(candidates), self.jobs):
            batch = candidates[start:start + self.jobs]
            self.tests += len(batch)
            results = self.pool.map(_check, batch)
            for i, ok in enumerate(results):
                if ok:
                    return start + i
        return None

    def log(self, text):
        if self.verbose:
            print(text, file=sys.stderr)
            sys.stderr.flush()

    # ----- line and block deletion -----

    def delete_lines(self, lines):
        protected = self.protected(lines)
        chunk = max(1, len(lines) // 4)
        while chunk >= 1:
            progress = True
            while progress:
                progress = False
                spans = [(i, min(i + chunk, len(lines))) for i in range(0, len(lines), chunk)]
                spans = [s for s in spans if not any(p in range(*s) for p in protected)]
                candidates = ["\n".join(lines[:a] + lines[b:]) + "\n" for a, b in spans]
                # Later spans first: the program's tail (test_main's hashing) reduces best last.
                order = list(range(len(candidates)))
                hit = self.first_interesting([candidates[k] for k in order])
                if hit is not None:
                    a, b = spans[order[hit]]
                    lines = lines[:a] + lines[b:]
                    protected = self.protected(lines)
                    progress = True
                    self.log("  deleted lines %d-%d, %d lines left (%d tests)" % (a + 1, b, len(lines), self.tests))
            chunk //= 2
        return lines

    def delete_blocks(self, lines):
        """Deletes a line that opens a brace together with everything up to its closing line, or
        keeps the block's body and drops only its head and closing lines."""
        changed = True
        while changed:
            changed = False
            protected = self.protected(lines)
            blocks = [(a, b) for a, b in self.blocks(lines) if not any(a <= p <= b for p in protected)]
            candidates = []
            spans = []
            for a, b in blocks:
                candidates.append("\n".join(lines[:a] + lines[b + 1:]) + "\n")
                spans.append(("drop", a, b))
                inner = lines[a + 1:b]
                if not lines[b].strip().startswith("}") or lines[b].strip() != "}":
                    continue
                candidates.append("\n".join(lines[:a] + inner + lines[b + 1:]) + "\n")
                spans.append(("unwrap", a, b))
            hit = self.first_interesting(candidates)
            if hit is not None:
                how, a, b = spans[hit]
                if how == "drop":
                    lines = lines[:a] + lines[b + 1:]
                else:
                    lines = lines[:a] + lines[a + 1:b] + lines[b + 1:]
                changed = True
                self.log("  %s block %d-%d, %d lines left (%d tests)" % (how, a + 1, b + 1, len(lines), self.tests))
        return lines

    @staticmethod
    def blocks(lines):
        out = []
        stack = []
        for i, line in enumerate(lines):
            code = line.split("//")[0]
            for ch in code:
                if ch == "{":
                    stack.append(i)
                elif ch == "}" and stack:
                    a = stack.pop()
                    if a != i:
                        out.append((a, i))
        # Inner blocks first: they are the cheapest to lose.
        out.sort(key=lambda s: s[1] - s[0])
        return out

    @staticmethod
    def protected(lines):
        """Lines the reduction must keep: the preprocessor frame, the two main functions and the
        stores that give a local structure's members their values (the host's check for
        uninitialized variables does not see a member read before it is set)."""
        keep = set()
        for i, line in enumerate(lines):
            if line.startswith("#") or re.match(r"  ls\d+\.\w+ = [^;]*;$", line):
                keep.add(i)
        # The prologue up to the checksum variable and both main functions.
        if "u32 crc;" in lines:
            keep.update(range(lines.index("u32 crc;") + 1))
        starts = [i for i, line in enumerate(lines) if line == "#ifdef JX_HOST"]
        if len(starts) >= 2:
            keep.update(range(starts[-1], len(lines)))
        return keep

    # ----- expression simplification -----

    def simplify_expressions(self, lines):
        changed = True
        while changed:
            changed = False
            protected = self.protected(lines)
            for index in range(len(lines)):
                line = lines[index]
                if index in protected:
                    continue
                replacements = self.line_replacements(line)
                if not replacements:
                    continue
                candidates = ["\n".join(lines[:index] + [r] + lines[index + 1:]) + "\n" for r in replacements]
                hit = self.first_interesting(candidates)
                if hit is not None:
                    lines[index] = replacements[hit]
                    changed = True
                    self.log("  line %d: %s (%d tests)" % (index + 1, lines[index].strip()[:100], self.tests))
        return lines

    @staticmethod
    def groups(text):
        """Balanced parenthesized groups of TEXT as (start, end) with text[end] == ')'."""
        out = []
        stack = []
        for i, ch in enumerate(text):
            if ch == "(":
                stack.append(i)
            elif ch == ")" and stack:
                out.append((stack.pop(), i))
        return out

    CAST = re.compile(r"\((?:u8|s8|u16|s16|u32|s32)\)$")

    def line_replacements(self, line):
        """Shorter versions of LINE, largest groups first: a parenthesized group replaced by one
        of its direct inner groups (with the cast in front of that group, so every operation
        keeps the cast the generator gave it), or by 0 or 1."""
        out = []
        groups = self.groups(line)
        groups.sort(key=lambda g: g[0] - g[1])
        for a, b in groups:
            if self.CAST.match(line[a:b + 1]):
                continue
            # Only the operand of a cast or a whole condition is replaced: the cast (or the test
            # against 0) keeps the value's width whatever the operand becomes, so the program
            # stays within the generator's rules.
            before = line[:a].rstrip()
            if not (re.search(r"\((?:u8|s8|u16|s16|u32|s32)\)$", before) or
                    re.search(r"\b(?:if|while)$", before)):
                continue
            inner = [g for g in groups if a < g[0] and g[1] < b and
                     not any(a < h[0] < g[0] and g[1] < h[1] < b for h in groups)]
            for c, d in inner:
                if self.CAST.match(line[c:d + 1]):
                    continue
                m = re.search(r"\((?:u8|s8|u16|s16|u32|s32)\)$", line[a + 1:c])
                start = a + 1 + m.start() if m else c
                new = line[:a] + line[start:d + 1] + line[b + 1:]
                if new != line:
                    out.append(new)
            for const in ("0", "1"):
                new = line[:a] + const + line[b + 1:]
                if new != line and len(new) < len(line):
                    out.append(new)
        seen = set()
        unique = []
        for r in out:
            if r not in seen and r != line:
                seen.add(r)
                unique.append(r)
        return unique

    def reduce(self, source):
        lines = source.rstrip("\n").split("\n")
        size = None
        while size != len("\n".join(lines)):
            size = len("\n".join(lines))
            lines = self.delete_blocks(lines)
            lines = self.delete_lines(lines)
            lines = self.simplify_expressions(lines)
        return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seed", type=int)
    parser.add_argument("--mode", choices=["plain", "muldiv"], default="plain")
    parser.add_argument("--target", choices=sorted(generate.TARGETS), default="18f452")
    parser.add_argument("--file", help="a program to reduce instead of a seed's")
    parser.add_argument("--levels", default="0,9")
    parser.add_argument("--tavc", default=os.environ.get("JX_TAVC") or toolchain.default_tavc())
    parser.add_argument("-j", "--jobs", type=int, default=max(1, (os.cpu_count() or 2) - 2))
    parser.add_argument("-o", "--output", help="where to write the reduced program (default: standard output)")
    parser.add_argument("-q", "--quiet", action="store_true")
    args = parser.parse_args()
    if args.file:
        with open(args.file) as f:
            source = f.read()
    elif args.seed is not None:
        source = generate.generate(args.seed, args.mode, args.target)
    else:
        parser.error("give --seed or --file")
    if not args.tavc or not os.path.exists(args.tavc):
        parser.error("no staged Tavc found; pass --tavc PATH")

    work = tempfile.mkdtemp(prefix="jx_reduce_")
    try:
        oracle = Oracle(os.path.abspath(args.tavc), [int(x) for x in args.levels.split(",")], work)
        oracle.kind, oracle.tag = oracle.describe(source)
        if oracle.kind is None:
            print("the program does not fail", file=sys.stderr)
            return 1
        print("reducing a program that fails with: %s%s" % (oracle.kind, " " + oracle.tag if oracle.tag else ""),
              file=sys.stderr)
        reducer = Reducer(oracle, args.jobs, not args.quiet)
        small = reducer.reduce(source)
        reducer.pool.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if args.output:
        with open(args.output, "w") as f:
            f.write(small)
    else:
        sys.stdout.write(small)
    return 0


if __name__ == "__main__":
    sys.exit(main())
