"""Builds and runs one random program on both sides: the host compiler with UndefinedBehaviorSanitizer
(the expected checksum) and Tavc for the program's part (its #device line) run in gpsim (the
target's checksum)."""

import os
import re
import shutil
import subprocess
import sys

HOST_FLAGS = ["-DJX_HOST", "-O1", "-Wno-everything", "-Werror=uninitialized", "-Werror=return-type",
              "-Werror=int-conversion", "-Werror=incompatible-pointer-types", "-fwrapv", "-fsanitize=undefined",
              "-fno-sanitize-recover=all", "-fno-sanitize=alignment"]
MAX_CYCLES = 40_000_000
DONE_MARKER = 0xA5
# Tavc's core option and gpsim's processor name of each part a program may name.
PARTS = {"PIC18F452": ("+FH", "p18f452"), "PIC16F887": ("+FM", "p16f887"), "PIC16F877A": ("+FM", "p16f877a"),
         "PIC16F505": ("+FB", "p16f505")}


def part_of(source):
    """The part of SOURCE's first #device line (or device header) that names one (the PIC18F452
    when none does)."""
    for m in re.finditer(r"^(?:#device\s+(PIC\w+)|#include\s+<(\w+)\.h>)", source, re.M):
        part = (m.group(1) or "PIC" + m.group(2)).upper()
        if part in PARTS:
            return part
    return "PIC18F452"


class Outcome:
    """What one side gave: a checksum, or the kind of failure and its text."""

    def __init__(self, value=None, failure=None, detail=""):
        self.value = value        # the checksum as 8 hexadecimal digits
        self.failure = failure    # None, "host-ub", "host-error", "refused", "internal", "crash", "no-finish", "sim"
        self.detail = detail

    def __repr__(self):
        return self.value if self.failure is None else "%s: %s" % (self.failure, self.detail.strip()[:300])


def find_host_compiler():
    for name in ("clang", "gcc", "cc"):
        path = shutil.which(name)
        if path:
            return path
    raise RuntimeError("no host C compiler")


def run_host(source, folder, compiler=None, args=()):
    """Builds SOURCE in FOLDER with the host compiler and runs it with ARGS. A program already
    built there from the same source is run again without a new build (the isr mode runs one
    program with each level's number of handler runs)."""
    os.makedirs(folder, exist_ok=True)
    src = os.path.join(folder, "host.c")
    exe = os.path.join(folder, "host")
    command = [compiler or find_host_compiler()] + HOST_FLAGS + [src, "-o", exe]
    # What the program in FOLDER was built from: its source and the command.
    stamp = "\0".join(command) + "\0" + source
    built = None
    if os.path.exists(exe) and os.path.exists(exe + ".from"):
        with open(exe + ".from") as f:
            built = f.read()
    if built != stamp:
        for old in (exe, exe + ".from"):
            if os.path.exists(old):
                os.remove(old)
        with open(src, "w") as f:
            f.write(source)
        build = subprocess.run(command, capture_output=True, text=True)
        if build.returncode != 0:
            return Outcome(failure="host-error", detail=build.stdout + build.stderr)
        with open(exe + ".from", "w") as f:
            f.write(stamp)
    env = dict(os.environ, UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=0")
    try:
        run = subprocess.run([exe] + [str(a) for a in args], capture_output=True, text=True, timeout=60, env=env)
    except subprocess.TimeoutExpired:
        return Outcome(failure="host-error", detail="the host program did not finish")
    if "runtime error" in run.stderr or run.returncode != 0:
        return Outcome(failure="host-ub", detail=run.stderr)
    return Outcome(value=run.stdout.strip())


def read_symbols(sym_text):
    """Maps each name of the symbol file to its first RAM address."""
    symbols = {}
    for line in sym_text.splitlines():
        m = re.match(r"([0-9A-Fa-f]{3})(?:-[0-9A-Fa-f]{3})?\s+(\S+)\s*$", line)
        if m:
            symbols.setdefault(m.group(2), int(m.group(1), 16))
    return symbols


def compile_target(source, folder, tavc, level, option=None, extra=()):
    """Compiles with Tavc (OPTION, else the core option of the program's part, and the options
    EXTRA); returns (outcome or None on success, the files' base path)."""
    os.makedirs(folder, exist_ok=True)
    base = os.path.join(folder, "prog")
    with open(base + ".c", "w") as f:
        f.write(source)
    for ext in (".hex", ".err", ".sym"):
        if os.path.exists(base + ext):
            os.remove(base + ext)
    try:
        run = subprocess.run([tavc, option or PARTS[part_of(source)][0], *extra, "+Y=%d" % level, "prog.c"], cwd=folder,
                             capture_output=True, text=True, timeout=120)
    except subprocess.TimeoutExpired:
        return Outcome(failure="crash", detail="Tavc did not finish"), base
    err = ""
    if os.path.exists(base + ".err"):
        with open(base + ".err", errors="replace") as f:
            err = f.read()
    output = run.stdout + run.stderr
    if "Internal Error" in err or "Internal Error" in output:
        return Outcome(failure="internal", detail=err or output), base
    if "runtime error" in output or "Sanitizer" in output or run.returncode < 0:
        return Outcome(failure="crash", detail=output), base
    if run.returncode != 0 or not os.path.exists(base + ".hex"):
        return Outcome(failure="refused", detail=err or output), base
    return None, base


def run_gpsim(base, processor):
    outcome = read_registers(base, processor, [("CRC", 4)], timeout=120)
    if outcome.failure is None:
        outcome.value = "%08x" % outcome.value[0]
    return outcome


def read_registers(base, processor, names, timeout=300):
    """Runs BASE.hex to the completion marker and reads NAMES, each (symbol, bytes); returns an
    Outcome whose value is the list of their values."""
    with open(base + ".sym", errors="replace") as f:
        symbols = read_symbols(f.read())
    missing = [name for name in ["DONE"] + [n for n, _ in names] if name not in symbols]
    if missing:
        return Outcome(failure="sim", detail="%s missing from the symbol file" % " and ".join(missing))
    done = symbols["DONE"]
    script = base + ".stc"
    addresses = [done] + [symbols[name] + k for name, size in names for k in range(size)]
    with open(script, "w") as f:
        f.write("break w 0x%x\nbreak c %d\nrun\n" % (done, MAX_CYCLES))
        f.write("".join("reg(0x%x)\n" % a for a in addresses))
        f.write("quit\n")
    try:
        run = subprocess.run(["gpsim", "-i", "-S", "disable", "-p", processor, "-c", script, base + ".hex"],
                             capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return Outcome(failure="sim", detail="gpsim did not finish")
    values = [int(m, 16) for m in re.findall(r"\] = \$([0-9A-Fa-f]+) = 0b", run.stdout)]
    if len(values) != len(addresses):
        return Outcome(failure="sim", detail=run.stdout[-2000:])
    if values[0] != DONE_MARKER:
        return Outcome(failure="no-finish", detail="DONE is 0x%02X after the run" % values[0])
    result, at = [], 1
    for _, size in names:
        result.append(sum(values[at + k] << (8 * k) for k in range(size)))
        at += size
    return Outcome(value=result)


def run_isr(source, folder, tavc, level):
    """A program of generate_isr.py: the target's run gives main's and the handler's checksums
    and the number of handler runs; the host runs the handler as often. Returns (host outcome,
    target outcome), each valued "main-checksum handler-checksum"."""
    failed, base = compile_target(source, os.path.join(folder, "y%d" % level), tavc, level)
    if failed:
        return None, failed
    target = read_registers(base, PARTS[part_of(source)][1], [("CRC", 4), ("ICRC", 4), ("TICKS", 2)])
    if target.failure is not None:
        return None, target
    crc, icrc, ticks = target.value
    host = run_host(source, os.path.join(folder, "host"), args=[ticks])
    target = Outcome(value="%08x %08x" % (crc, icrc))
    target.runs = ticks
    return host, target


def run_target(source, folder, tavc, level):
    failed, base = compile_target(source, folder, tavc, level)
    if failed:
        return failed
    return run_gpsim(base, PARTS[part_of(source)][1])


def default_tavc():
    """The staged Tavc of a build folder of this checkout, when one exists."""
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    for build in ("build/test", "build/release", "build/debug", "build"):
        path = os.path.join(root, build, "stage", "tavc", "tavc")
        if os.path.exists(path):
            return path
    return None


def add_run_options(parser):
    """The options every tester takes: the Tavc to run, how many programs at once, and whether to
    print the programs of failing seeds."""
    parser.add_argument("--tavc", default=os.environ.get("JX_TAVC") or default_tavc())
    parser.add_argument("-j", "--jobs", type=int, default=max(1, (os.cpu_count() or 2) - 2))
    parser.add_argument("--quiet", action="store_true", help="do not print the programs of failing seeds")


def missing_tool(parser, args, tools=("gpsim",)):
    """Stops on a Tavc that is not there; 77 (the skip code) when one of TOOLS is not installed,
    else None."""
    if not args.tavc or not os.path.exists(args.tavc):
        parser.error("no staged Tavc found; pass --tavc PATH")
    for tool in tools:
        if not shutil.which(tool):
            print("%s is not installed" % tool, file=sys.stderr)
            return 77
    return None


def print_failure(heading, host, target, source, modules=(), quiet=False):
    """Prints a failing program: HEADING, what the host and the target gave, and unless QUIET its
    imported modules (name, text) and its source."""
    print("=== " + heading)
    print("    host: %r" % (host,))
    print("    target: %r" % (target,))
    if not quiet:
        for name, text in modules:
            print("--- %s.asm\n%s" % (name, text))
        print(source)
    sys.stdout.flush()
