"""Builds and runs one random program on both sides: the host compiler with UndefinedBehaviorSanitizer
(the expected checksum) and Tavc for the program's part (its #device line) run in gpsim (the
target's checksum)."""

import os
import re
import shutil
import subprocess

HOST_FLAGS = ["-DJX_HOST", "-O1", "-Wno-everything", "-Werror=uninitialized", "-Werror=return-type",
              "-Werror=int-conversion", "-Werror=incompatible-pointer-types", "-fwrapv", "-fsanitize=undefined",
              "-fno-sanitize-recover=all", "-fno-sanitize=alignment"]
MAX_CYCLES = 40_000_000
DONE_MARKER = 0xA5
# Tavc's core option and gpsim's processor name of each part a program may name.
PARTS = {"PIC18F452": ("+FH", "p18f452"), "PIC16F887": ("+FM", "p16f887"), "PIC16F877A": ("+FM", "p16f877a"),
         "PIC16F505": ("+FB", "p16f505")}


def part_of(source):
    """The part of SOURCE's first #device line that names one (the PIC18F452 when none does)."""
    for m in re.finditer(r"^#device\s+(PIC\w+)", source, re.M):
        if m.group(1).upper() in PARTS:
            return m.group(1).upper()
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


def run_host(source, folder, compiler=None):
    os.makedirs(folder, exist_ok=True)
    src = os.path.join(folder, "host.c")
    exe = os.path.join(folder, "host")
    with open(src, "w") as f:
        f.write(source)
    compiler = compiler or find_host_compiler()
    build = subprocess.run([compiler] + HOST_FLAGS + [src, "-o", exe], capture_output=True, text=True)
    if build.returncode != 0:
        return Outcome(failure="host-error", detail=build.stdout + build.stderr)
    env = dict(os.environ, UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=0")
    try:
        run = subprocess.run([exe], capture_output=True, text=True, timeout=60, env=env)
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


def compile_target(source, folder, tavc, level, option=None):
    """Compiles with Tavc (OPTION, else the core option of the program's part); returns (outcome
    or None on success, the files' base path)."""
    os.makedirs(folder, exist_ok=True)
    base = os.path.join(folder, "prog")
    with open(base + ".c", "w") as f:
        f.write(source)
    for ext in (".hex", ".err", ".sym"):
        if os.path.exists(base + ext):
            os.remove(base + ext)
    try:
        run = subprocess.run([tavc, option or PARTS[part_of(source)][0], "+Y=%d" % level, "prog.c"], cwd=folder,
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
    with open(base + ".sym", errors="replace") as f:
        symbols = read_symbols(f.read())
    if "CRC" not in symbols or "DONE" not in symbols:
        return Outcome(failure="sim", detail="CRC or DONE missing from the symbol file")
    crc, done = symbols["CRC"], symbols["DONE"]
    script = base + ".stc"
    with open(script, "w") as f:
        f.write("break w 0x%x\nbreak c %d\nrun\n" % (done, MAX_CYCLES))
        f.write("".join("reg(0x%x)\n" % a for a in [done, crc, crc + 1, crc + 2, crc + 3]))
        f.write("quit\n")
    try:
        run = subprocess.run(["gpsim", "-i", "-S", "disable", "-p", processor, "-c", script, base + ".hex"],
                             capture_output=True, text=True, timeout=120)
    except subprocess.TimeoutExpired:
        return Outcome(failure="sim", detail="gpsim did not finish")
    values = [int(m, 16) for m in re.findall(r"\] = \$([0-9A-Fa-f]+) = 0b", run.stdout)]
    if len(values) != 5:
        return Outcome(failure="sim", detail=run.stdout[-2000:])
    if values[0] != DONE_MARKER:
        return Outcome(failure="no-finish", detail="DONE is 0x%02X after the run" % values[0])
    return Outcome(value="%02x%02x%02x%02x" % (values[4], values[3], values[2], values[1]))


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
