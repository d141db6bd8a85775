#!/usr/bin/env python3
"""Runs a program of the suite under a system-call trace and judges every file it wrote.

    trace-writers.py run DIR -- PROGRAM ARGS...   runs PROGRAM (and every process it starts) under
                                                  strace, the trace into the new folder DIR; ends
                                                  as the program ends (its exit status)
    trace-writers.py attach DIR PID               traces the running process PID (its threads, and
                                                  the processes it starts) from now on, until it
                                                  ends; for a program whose start would cost the
                                                  trace too much (a desktop program loads a
                                                  hundred libraries and as many fonts, and every
                                                  file it opens costs the trace a stack)
    trace-writers.py judge DIR [--name NAME] [--build FOLDER] [--run-folder FOLDER] [--expect REGEX]...
                                                  judges the trace in DIR: prints the table of the
                                                  files written, exits with 1 when a write is
                                                  outside the rules below or an expected file was
                                                  not written
    trace-writers.py --self-test                  the judge finds each kind of writer

A source scan (scripts/check-writers.py) cannot see what a library writes for the suite nor a
call it does not know; the trace sees every write the programs make. Each write, truncation,
change of mode or owner, rename, link and new name or folder that a traced process made is one of
  - the save routine's own (a frame of common/paths/jx_replacing_file.cpp or jx_temporaries.cpp
    is on its stack);
  - one of the routine's temporary files (".NAME.~jxXXXXXXXX", or a file in such a folder: the
    file the routine hands a writer by name), renamed or linked only to another such name;
  - a place scripts/writers-allowed.txt lists: the innermost frame of the suite's code on the
    stack is a line that the list names (and the file written matches the line's "at:"
    pattern, when it has one); or a file a library writes for the suite that a line's "writes:"
    pattern names;
or it fails the judge. The stack of each call comes from strace -k; its frames are read with
addr2line, from the program itself or from its debug file beside the build (build/<x>/debug,
found by its build id).
"""
import argparse
import importlib.util
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The calls traced: every one that writes, truncates, changes a mode or an owner, or makes, moves
# or links a name; fcntl's and dup's duplicates keep the folders a descriptor names known. (Not
# execve: strace 6.1 loses its footing on one with -k in a process forked from several threads.)
TRACED = ("open,openat,openat2,creat,truncate,ftruncate,fallocate,chmod,fchmod,fchmodat,chown,fchown,"
          "fchownat,lchown,rename,renameat,renameat2,link,linkat,symlink,symlinkat,mkdir,mkdirat,mknod,mknodat,"
          "fcntl,dup,dup2,dup3")
WRITE_FLAGS = ("O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND")
TEMPORARY = re.compile(r"^\..+\.~jx[A-Za-z0-9]{8}$")
# Devices that keep nothing written to them (a child's output thrown away, the terminal).
NO_FILE = re.compile(r"^/dev/(null|tty|pts/\d+)$")


def load_check_writers():
    spec = importlib.util.spec_from_file_location("check_writers", os.path.join(ROOT, "scripts", "check-writers.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def strace_command(trace_dir, argv=(), attach=None):
    """The strace command that runs ARGV, or attaches to the running process ATTACH (every thread
    of it, and every process it starts from then on), tracing into TRACE_DIR."""
    command = ["strace", "-ff", "-qq", "-z", "-y", "-s", "0", "-k", "--seccomp-bpf", "-o", os.path.join(trace_dir, "t"),
               "-e", "trace=" + TRACED]
    if attach is not None:
        # (Attached to a process, the filter of --seccomp-bpf cannot be put in place.)
        return [c for c in command if c != "--seccomp-bpf"] + ["-p", str(attach)]
    return command + list(argv)


# ---------------------------------------------------------------------------------------------
# Reading a trace

def split_arguments(text):
    """The top-level arguments of a call's text (between its parentheses)."""
    parts, depth, current, i, quoted = [], 0, [], 0, False
    while i < len(text):
        c = text[i]
        if quoted:
            current.append(c)
            if c == "\\" and i + 1 < len(text):
                current.append(text[i + 1])
                i += 1
            elif c == '"':
                quoted = False
        elif c == '"':
            quoted = True
            current.append(c)
        elif c in "[{(<":
            depth += 1
            current.append(c)
        elif c in "]})>":
            depth -= 1
            current.append(c)
        elif c == "," and depth == 0:
            parts.append("".join(current).strip())
            current = []
        else:
            current.append(c)
        i += 1
    if current or parts:
        parts.append("".join(current).strip())
    return parts


def unquote(text):
    """A quoted text of strace (C escapes) as a string; None for anything else."""
    m = re.match(r'^"(.*)"(\.\.\.)?$', text, re.S)
    if not m:
        return None
    raw = m.group(1)
    out = bytearray()
    i = 0
    while i < len(raw):
        c = raw[i]
        if c == "\\" and i + 1 < len(raw):
            n = raw[i + 1]
            if n == "x":
                out.append(int(raw[i + 2:i + 4], 16))
                i += 4
                continue
            if n.isdigit():
                j = i + 1
                while j < len(raw) and j < i + 4 and raw[j].isdigit():
                    j += 1
                out.append(int(raw[i + 1:j], 8) & 0xFF)
                i = j
                continue
            out += {"n": b"\n", "t": b"\t", "r": b"\r", "v": b"\v", "f": b"\f", "\\": b"\\", '"': b'"'}.get(
                n, n.encode("latin-1"))
            i += 2
            continue
        out += c.encode("latin-1")
        i += 1
    return out.decode("latin-1")


_DESCRIPTOR = re.compile(r"^(AT_FDCWD|-?\d+)<(.*)>$", re.S)


def descriptor(text):
    """(number or "AT_FDCWD", path) of a descriptor strace -y shows with its file; None else."""
    m = _DESCRIPTOR.match(text.strip())
    return (m.group(1), m.group(2)) if m else None


_CALL = re.compile(r"^(\w+)\((.*)\)\s+=\s+(-?\d+|0x[0-9a-f]+)(?:<(.*?)>(?:\(deleted\))?)?(?:\s.*)?$", re.S)
_FRAME = re.compile(r"^ > (\S.*?)\((.*)\) \[(0x[0-9a-f]+)\]$")
_FRAME_BARE = re.compile(r"^ > (\S+) \[(0x[0-9a-f]+)\]$")


class Call:
    def __init__(self, pid, name, args, result, result_path, line):
        self.pid, self.name, self.args, self.result, self.result_path, self.line = pid, name, args, result, result_path, line
        self.frames = []  # (module, address), innermost first


def read_trace(trace_dir):
    """Every call of every process in TRACE_DIR (strace -ff: one file per process), in order."""
    calls = []
    for name in sorted(os.listdir(trace_dir)):
        m = re.match(r"^t\.(\d+)$", name)
        if not m:
            continue
        pid = int(m.group(1))
        with open(os.path.join(trace_dir, name), encoding="latin-1") as f:
            current = None
            for line in f:
                line = line.rstrip("\n")
                if line.startswith(" > "):
                    frame = _FRAME.match(line) or _FRAME_BARE.match(line)
                    if current is not None and frame:
                        current.frames.append((frame.group(1), frame.groups()[-1]))
                    continue
                call = _CALL.match(line)
                if not call:
                    current = None
                    continue
                current = Call(pid, call.group(1), split_arguments(call.group(2)), call.group(3), call.group(4), line)
                calls.append(current)
    return calls


# ---------------------------------------------------------------------------------------------
# What each call writes

class Write:
    def __init__(self, call, kind, path, source=None):
        self.call, self.kind, self.path, self.source = call, kind, path, source
        self.verdict, self.why, self.where = None, "", ""
        self.frames = []  # (function, file, line), innermost first


def written(calls):
    """The writes of CALLS: (call, kind, path, source path of a rename or link)."""
    out = []
    folders = {}  # (pid, descriptor) -> path
    cwd = {}

    def remember(pid, text):
        d = descriptor(text)
        if d and d[0] != "AT_FDCWD":
            folders[(pid, d[0])] = d[1]
        elif d:
            cwd[pid] = d[1]

    def resolve(pid, path, at=None):
        if path is None:
            return None
        m = re.match(r"^/proc/(?:self|\d+)/fd/(\d+)(/.*)?$", path)
        if m and (pid, m.group(1)) in folders:
            return os.path.normpath(folders[(pid, m.group(1))] + (m.group(2) or ""))
        if path.startswith("/"):
            return os.path.normpath(path)
        base = None
        if at is not None:
            d = descriptor(at)
            base = d[1] if d else None
        if base is None:
            base = cwd.get(pid, ".")
        return os.path.normpath(os.path.join(base, path))

    for call in calls:
        pid, a = call.pid, call.args
        for arg in a:
            remember(pid, arg)
        if call.result_path is not None:
            folders[(pid, call.result)] = call.result_path
        name = call.name
        if name in ("open", "openat", "openat2", "creat"):
            flags = a[1] if name == "open" else a[2] if name in ("openat", "openat2") and len(a) > 2 else "O_CREAT|O_TRUNC"
            if name == "creat" or any(f in flags for f in WRITE_FLAGS):
                path = call.result_path or resolve(pid, unquote(a[0] if name in ("open", "creat") else a[1]),
                                                   None if name in ("open", "creat") else a[0])
                kind = "create" if "O_CREAT" in flags or name == "creat" else "open to write"
                if "O_TRUNC" in flags or name == "creat":
                    kind += ", truncate"
                out.append(Write(call, kind, path))
        elif name in ("truncate",):
            out.append(Write(call, "truncate", resolve(pid, unquote(a[0]))))
        elif name in ("ftruncate", "fallocate"):
            d = descriptor(a[0])
            out.append(Write(call, "truncate", d[1] if d else a[0]))
        elif name in ("chmod", "chown", "lchown"):
            out.append(Write(call, "mode change" if name == "chmod" else "owner change", resolve(pid, unquote(a[0]))))
        elif name in ("fchmod", "fchown"):
            d = descriptor(a[0])
            out.append(Write(call, "mode change" if name == "fchmod" else "owner change", d[1] if d else a[0]))
        elif name in ("fchmodat", "fchownat"):
            out.append(Write(call, "mode change" if name == "fchmodat" else "owner change",
                             resolve(pid, unquote(a[1]), a[0])))
        elif name in ("rename", "link"):
            out.append(Write(call, name, resolve(pid, unquote(a[1])), resolve(pid, unquote(a[0]))))
        elif name in ("renameat", "renameat2", "linkat"):
            kind = "link" if name == "linkat" else "rename"
            out.append(Write(call, kind, resolve(pid, unquote(a[3]), a[2]), resolve(pid, unquote(a[1]), a[0])))
        elif name == "symlink":
            out.append(Write(call, "symbolic link", resolve(pid, unquote(a[1]))))
        elif name == "symlinkat":
            out.append(Write(call, "symbolic link", resolve(pid, unquote(a[2]), a[1])))
        elif name in ("mkdir", "mknod"):
            out.append(Write(call, "new folder" if name == "mkdir" else "new node", resolve(pid, unquote(a[0]))))
        elif name in ("mkdirat", "mknodat"):
            out.append(Write(call, "new folder" if name == "mkdirat" else "new node", resolve(pid, unquote(a[1]), a[0])))
    return out


def is_temporary(path):
    """Whether PATH is one of the routine's temporary files or lies in a writer by name's folder."""
    if not path:
        return False
    parts = path.split("/")
    return bool(parts) and (TEMPORARY.match(parts[-1]) is not None or
                            (len(parts) > 1 and TEMPORARY.match(parts[-2]) is not None))


# ---------------------------------------------------------------------------------------------
# The stack's frames as source lines

class Symbolizer:
    def __init__(self, build):
        self.build = build
        self.debug_files = {}
        self.segments = {}
        self.cache = {}
        self.llvm = shutil.which("llvm-symbolizer")
        self.top_folders = {d for d in os.listdir(ROOT) if os.path.isdir(os.path.join(ROOT, d)) and not d.startswith(".")}

    def suite_module(self, module):
        """Whether MODULE (a program or library file) may be the suite's: built in the build
        folder, or a copy of one outside the system's folders (a test's own install tree)."""
        real = os.path.realpath(module)
        if self.build is not None and real.startswith(os.path.realpath(self.build) + os.sep):
            return True
        return not real.startswith(("/usr/", "/lib/", "/lib64/", "/lib32/", "/opt/", "/etc/", "/snap/"))

    def debug_file(self, module):
        if module in self.debug_files:
            return self.debug_files[module]
        found = None
        try:
            sections = subprocess.run(["readelf", "-S", "-W", module], capture_output=True, text=True).stdout
            if ".debug_line" in sections:
                found = module
            else:
                notes = subprocess.run(["readelf", "-n", module], capture_output=True, text=True).stdout
                m = re.search(r"Build ID: ([0-9a-f]+)", notes)
                if m:
                    candidate = os.path.join(self.build, "debug", ".build-id", m.group(1)[:2], m.group(1)[2:] + ".debug")
                    if os.path.exists(candidate):
                        found = candidate
        except OSError:
            found = None
        self.debug_files[module] = found
        return found

    def address(self, module, offset):
        """The address in MODULE's own numbering of OFFSET, a place in its file (what strace -k
        shows): the two differ where a loadable segment does not start at its own offset."""
        if module not in self.segments:
            loads = []
            try:
                headers = subprocess.run(["readelf", "-l", "-W", module], capture_output=True, text=True).stdout
                for m in re.finditer(r"^\s*LOAD\s+(0x[0-9a-f]+)\s+(0x[0-9a-f]+)\s+0x[0-9a-f]+\s+(0x[0-9a-f]+)",
                                     headers, re.M):
                    loads.append((int(m.group(1), 16), int(m.group(2), 16), int(m.group(3), 16)))
            except OSError:
                pass
            self.segments[module] = loads
        for file_offset, address, size in self.segments[module]:
            if file_offset <= offset < file_offset + size:
                return offset - file_offset + address
        return offset

    def symbolize(self, debug, addresses):
        """[(function, file, line), innermost first] for each of ADDRESSES in the file DEBUG."""
        asked = ["0x%x" % a for a in addresses]
        groups = []
        if self.llvm:
            out = subprocess.run([self.llvm, "--obj=" + debug, "--functions=linkage", "--demangle", "--inlining"] + asked,
                                 capture_output=True, text=True).stdout
            for block in out.split("\n\n"):
                lines = [line for line in block.split("\n") if line]
                if not lines:
                    continue
                frames = []
                for i in range(0, len(lines) - 1, 2):
                    m = re.match(r"^(.*):(\d+):\d+$", lines[i + 1])
                    frames.append((lines[i], m.group(1) if m else lines[i + 1], int(m.group(2)) if m else 0))
                groups.append(frames)
        else:
            out = subprocess.run(["addr2line", "-a", "-f", "-i", "-C", "-e", debug] + asked,
                                 capture_output=True, text=True).stdout.split("\n")
            current = None
            for line in out:
                if re.match(r"^0x[0-9a-f]+$", line):
                    current = []
                    groups.append(current)
                elif current is not None and line:
                    current.append(line)
            groups = [[(g[i], *self.place(g[i + 1])) for i in range(0, len(g) - 1, 2)] for g in groups]
        return [[(function, self.relative(file), line) for function, file, line in g] for g in groups]

    @staticmethod
    def place(where):
        where = re.sub(r"\s*\(discriminator \d+\)$", "", where)
        file, _, number = where.rpartition(":")
        return file, int(number) if number.isdigit() else 0

    def resolve(self, wanted):
        """Fills the cache for WANTED: {(module, address)}; each becomes [(function, file, line)],
        innermost first (the inlined calls a frame holds included)."""
        by_module = {}
        for module, address in wanted:
            if (module, address) not in self.cache:
                by_module.setdefault(module, set()).add(address)
        for module, addresses in by_module.items():
            debug = self.debug_file(module) if self.suite_module(module) else None
            if debug is None:
                for address in addresses:
                    self.cache[(module, address)] = []
                continue
            ordered = sorted(addresses)
            # A return address is one past its call.
            places = [max(self.address(module, int(a, 16)) - 1, 0) for a in ordered]
            for address, frames in zip(ordered, self.symbolize(debug, places)):
                self.cache[(module, address)] = frames

    def relative(self, file):
        """FILE as a name in the checkout ("common/paths/x.cpp"); unchanged when it is not the
        suite's."""
        parts = os.path.normpath(file).split(os.sep)
        for i, part in enumerate(parts):
            if part in self.top_folders:
                candidate = "/".join(parts[i:])
                if os.path.exists(os.path.join(ROOT, candidate)):
                    return candidate
        return file

    def frames(self, call):
        out = []
        for module, address in call.frames:
            out.extend(self.cache.get((module, address), []))
        return out


def source_line(relative, number, cache={}):
    if relative not in cache:
        try:
            with open(os.path.join(ROOT, relative), encoding="latin-1") as f:
                cache[relative] = f.read().split("\n")
        except OSError:
            cache[relative] = []
    lines = cache[relative]
    return lines[number - 1] if 0 < number <= len(lines) else ""


# ---------------------------------------------------------------------------------------------
# The judge

def judge(trace_dir, build, name, run_folder=None, expected=()):
    checker = load_check_writers()
    entries, faults = checker.read_allowed(os.path.join(ROOT, checker.ALLOWED))
    traced = []
    for number, where, piece, reason in entries:
        text, kind, pattern = checker.traced_part(reason)
        traced.append((number, where, piece, text, kind, re.compile(pattern) if pattern else None))
    calls = read_trace(trace_dir)
    writes = written(calls)
    symbolizer = Symbolizer(build)
    symbolizer.resolve({f for w in writes for f in w.call.frames})
    routine = set(checker.ROUTINE)
    for w in writes:
        frames = w.frames = symbolizer.frames(w.call)
        suite = [f for f in frames if not f[1].startswith("/") and os.path.exists(os.path.join(ROOT, f[1]))]
        w.where = "{} ({}:{})".format(suite[0][0].split("(")[0], suite[0][1], suite[0][2]) if suite else "no code of the suite"
        if any(f[1] in routine for f in suite):
            w.verdict, w.why = True, "the save routine"
            continue
        if w.path and NO_FILE.match(w.path) and w.kind == "open to write":
            w.verdict, w.why = True, "no file (a device that keeps nothing)"
            continue
        renames = w.kind in ("rename", "link")
        if is_temporary(w.path) and (not renames or is_temporary(w.source)):
            w.verdict, w.why = True, "the routine's temporary (a writer by name's file)"
            continue
        for number, where, piece, text, kind, pattern in traced:
            if kind == "writes" and pattern.search(w.path or ""):
                w.verdict, w.why = True, "listed, a library's writes ({}:{}, {})".format(checker.ALLOWED, number, where)
                break
        if w.verdict:
            continue
        if suite:
            function, relative, line = suite[0]
            code = checker.source_scan.squeeze(source_line(relative, line))
            for number, where, piece, text, kind, pattern in traced:
                if not checker.source_scan.matches((number, where, piece, text), relative, code):
                    continue
                if kind == "at" and not pattern.search(w.path or ""):
                    continue
                w.verdict, w.why = True, "listed ({}:{}, {})".format(checker.ALLOWED, number, where)
                break
        if not w.verdict:
            w.verdict, w.why = False, "OUTSIDE the routine and the list"
    missing = [e for e in expected if not any(re.search(e, w.path or "") for w in writes if w.verdict)]
    return writes, faults, missing


def shown(path, run_folder):
    if path is None:
        return "?"
    if run_folder and (path == run_folder or path.startswith(run_folder.rstrip("/") + "/")):
        path = "<run>" + path[len(run_folder.rstrip("/")):]
    path = re.sub(r"\.~jx[A-Za-z0-9]{8}", ".~jxXXXXXXXX", path)
    path = re.sub(r"(QtProject\.conf)\.[A-Za-z0-9]{6}$", r"\1.XXXXXX", path)
    path = re.sub(r"/#\d+$", "/#N (a file without a name, O_TMPFILE)", path)
    return path


def table(name, writes, run_folder):
    """The rows of the trace table: one per file (temporary names made alike) and verdict."""
    rows = {}
    for w in writes:
        target = shown(w.path, run_folder)
        if w.source:
            target = shown(w.source, run_folder) + " -> " + target
        key = (target, w.verdict, w.why)
        row = rows.setdefault(key, [set(), set()])
        row[0].add(w.kind)
        row[1].add(w.where)
    out = []
    for (target, verdict, why), (kinds, where) in sorted(rows.items()):
        out.append("{} | {} | {} | {}{}".format(name, target, ", ".join(sorted(kinds)), "ok: " if verdict else "FAIL: ",
                                               why if verdict else why + " (at " + "; ".join(sorted(where)) + ")"))
    return out


def main_judge(args):
    writes, faults, missing = judge(args.dir, args.build, args.name, args.run_folder, args.expect)
    for line in table(args.name, writes, args.run_folder):
        print(line)
    status = 0
    for fault in faults:
        print("trace-writers: " + fault)
        status = 1
    for w in writes:
        if not w.verdict:
            print("trace-writers: {}: {} of {} outside the save routine and the list: {}\n    at {}".format(
                args.name, w.kind, w.path, w.call.line, w.where))
            status = 1
    for e in missing:
        print("trace-writers: {}: no file matching {} was written: the run did not reach that writer".format(args.name, e))
        status = 1
    if not writes:
        print("trace-writers: {}: the run wrote nothing".format(args.name))
    return status


def main_run(args):
    if not shutil.which("strace"):
        print("trace-writers: strace is not installed", file=sys.stderr)
        return 127
    os.makedirs(args.dir, exist_ok=True)
    command = strace_command(args.dir, args.argv)
    # A sanitized program's leak check stops the program with ptrace, which a traced one cannot.
    options = os.environ.get("ASAN_OPTIONS", "")
    os.environ["ASAN_OPTIONS"] = (options + ":" if options else "") + "detect_leaks=0"
    os.execvp(command[0], command)


# ---------------------------------------------------------------------------------------------
# Self-test

SELF_TEST_PROGRAM = r"""
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
int main(int argc, char** argv) {
  (void)argc;
  char path[4096];
  /* A file written in place, then its mode changed and renamed: three writes outside the routine. */
  snprintf(path, sizeof path, "%s/in-place.txt", argv[1]);
  int fd = open(path, O_RDWR | O_CREAT, 0644);
  if (fd >= 0) { pwrite(fd, "x", 1, 0); close(fd); }
  chmod(path, 0600);
  char other[4096];
  snprintf(other, sizeof other, "%s/moved.txt", argv[1]);
  rename(path, other);
  /* A temporary file of the routine's naming, renamed to another such name: its own. */
  snprintf(path, sizeof path, "%s/.a.txt.~jxABCDEFGH", argv[1]);
  fd = open(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd >= 0) close(fd);
  snprintf(other, sizeof other, "%s/.b.txt.~jxABCDEFGH", argv[1]);
  rename(path, other);
  /* ... renamed to a name of its own: no longer the routine's. */
  snprintf(path, sizeof path, "%s/b.txt", argv[1]);
  rename(other, path);
  return 0;
}
"""


def self_test():
    if not shutil.which("strace") or not shutil.which("cc"):
        print("trace-writers self-test: strace or cc is missing")
        return 1
    with tempfile.TemporaryDirectory() as work:
        build = os.path.join(work, "build")
        os.makedirs(build)
        source = os.path.join(work, "writer.c")
        with open(source, "w") as f:
            f.write(SELF_TEST_PROGRAM)
        program = os.path.join(build, "writer")
        subprocess.run(["cc", "-g", "-O0", "-o", program, source], check=True)
        run = os.path.join(work, "run")
        os.makedirs(run)
        trace = os.path.join(work, "trace")
        os.makedirs(trace)
        subprocess.run(strace_command(trace, [program, run]), check=True)
        writes, faults, missing = judge(trace, build, "self-test", run)
        kinds = sorted((w.kind, os.path.basename(w.path or ""), bool(w.verdict)) for w in writes)
        expected = sorted([("create", "in-place.txt", False), ("mode change", "in-place.txt", False),
                           ("rename", "moved.txt", False), ("create", ".a.txt.~jxABCDEFGH", True),
                           ("rename", ".b.txt.~jxABCDEFGH", True), ("rename", "b.txt", False)])
        if kinds != expected:
            print("trace-writers self-test: expected\n  {}\nfound\n  {}".format(expected, kinds))
            return 1
        unread = [w.path for w in writes if not any(f[1].endswith("writer.c") and f[0] == "main" for f in w.frames)]
        if unread:
            print("trace-writers self-test: the stack of the writes of {} was not read".format(unread))
            return 1
    print("trace-writers self-test: {} writes judged, each as expected".format(len(expected)))
    return 0


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--self-test":
        return self_test()
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = parser.add_subparsers(dest="command", required=True)
    attach = sub.add_parser("attach", help="trace a running process")
    attach.add_argument("dir")
    attach.add_argument("pid", type=int)
    run = sub.add_parser("run", help="run a program under strace")
    run.add_argument("dir")
    run.add_argument("argv", nargs=argparse.REMAINDER)
    j = sub.add_parser("judge", help="judge a trace")
    j.add_argument("dir")
    j.add_argument("--name", default="run")
    j.add_argument("--build", default=None, help="the build folder whose programs' frames are read")
    j.add_argument("--run-folder", default=None, help="shown as <run> in the table")
    j.add_argument("--expect", action="append", default=[], help="a pattern a written file must match")
    args = parser.parse_args()
    if args.command == "attach":
        if not shutil.which("strace"):
            print("trace-writers: strace is not installed", file=sys.stderr)
            return 127
        os.makedirs(args.dir, exist_ok=True)
        command = strace_command(args.dir, attach=args.pid)
        os.execvp(command[0], command)
    if args.command == "run":
        if args.argv and args.argv[0] == "--":
            args.argv = args.argv[1:]
        return main_run(args)
    return main_judge(args)


if __name__ == "__main__":
    sys.exit(main())
