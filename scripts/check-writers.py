#!/usr/bin/env python3
"""Checks that every place in the deliverables that writes or creates a file is a known one.

    check-writers.py               every writer outside the save routine is listed with its reason
    check-writers.py --list        prints every writer found, listed or not
    check-writers.py --self-test   the check finds each kind of writer

The suite replaces a user's file in one way only, the save routine (common/paths/
jx_replacing_file.h): a temporary file beside the target renamed over it, links of the user's own
followed and other users' refused, FIFOs and devices written in place without waiting, folders
refused, every temporary removed. A writer that opens a file by itself bypasses all of that.

This check reads every source and header of the deliverables (the tests, fuzz targets and
benchmarks are not: their files are named *_test*, *_testing*, *_fuzz*, or lie in tests/,
bench/ and common/testsupport/) and finds each place that opens a file for writing or creates
one: fopen and its kin with a mode that writes, ofstream and fstream, open with O_WRONLY, O_RDWR,
O_CREAT, O_TRUNC or O_APPEND, mkstemp and the other temporary-file makers, rename, link,
symlink, mkfifo, mknod, truncate and mkdir, their std::filesystem and Qt forms, Qt's write modes,
QSaveFile, QTemporaryFile, QSettings, a printer's or PDF writer's output file, a saved image, a
child process's output file, a socket bound to a name, and every change of a mode or an owner
(chmod and its kin, std::filesystem::permissions, Qt's setPermissions). The save routine's own
files are not read.

Every place found outside the routine must be listed in scripts/writers-allowed.txt, one line
each: the file, a piece of the line's code, and the reason it is safe (a private temporary by
mkstemp, a lock file in the user's own 0700 folder, a program that is not installed ...). A
place that is not listed fails the check, and so does a line of the list that no longer names a
place (the list is kept true). Exits with 1 when anything failed.

A line may end with what the system-call trace of the programs (scripts/trace-writers.py)
accepts of it: "| at: REGEX", the files this place writes (a write there of any other file
fails the trace), or "| writes: REGEX", files a library writes for the suite there (Qt's own
state file), which the trace accepts whatever code of the library writes them.
"""
import argparse
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import source_scan  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ALLOWED = os.path.join("scripts", "writers-allowed.txt")
# The save routine itself.
ROUTINE = ("common/paths/jx_replacing_file.cpp", "common/paths/jx_replacing_file.h", "common/paths/jx_temporaries.cpp")

# Each kind of writer: a name and a pattern over the code (comments and texts blanked).
KINDS = [
    ("a stream that writes", re.compile(r"(?<![\w])(?:std::)?(?:basic_)?(?:ofstream|fstream)\b")),
    ("open with a writing flag", re.compile(r"\bO_(?:WRONLY|RDWR|CREAT|TRUNC|APPEND)\b")),
    ("a temporary-file maker", re.compile(
        r"(?<![\w.>])(?:::)?(?:mkstemps?|mkostemps?|mkdtemp|tmpfile|tmpnam|tempnam|mktemp)\s*\(")),
    ("a call that makes or moves a name", re.compile(
        r"(?<![\w.>:])(?:::)?(?:rename|renameat2?|link|linkat|symlink|symlinkat|mkfifo|mkfifoat|mknod|mknodat|creat|"
        r"truncate|mkdir|mkdirat)\s*\(")),
    ("a file-system call that makes or moves a name", re.compile(
        r"\b(?!std::)\w+::(?:rename|copy|copy_file|copy_symlink|create_directory|create_directories|create_hard_link|"
        r"create_symlink|create_directory_symlink|resize_file|link|mkpath|mkdir)\s*\(")),
    ("a Qt write mode", re.compile(r"\b(?:QIODevice|QFile|QIODeviceBase)::(?:WriteOnly|ReadWrite|Append|Truncate|NewOnly)\b")),
    ("a Qt writer of files", re.compile(
        r"\b(?:QSaveFile|QTemporaryFile|QTemporaryDir|QSettings|QLockFile|QLocalServer|QImageWriter|QPdfWriter)\b")),
    ("a printer's output file", re.compile(r"\bsetOutputFileName\s*\(")),
    ("a saved image", re.compile(r"\b(?:grab\(\)|QImage\b.*|QPixmap\b.*|QPicture\b.*)\.save\s*\(")),
    ("a child process's output file", re.compile(r"\.(?:stdout_file|stderr_file)\s*=(?!=)")),
    ("a socket bound to a name", re.compile(r"(?<![\w.>])(?:::)?bind\s*\([^;]*sockaddr")),
    ("a call that changes a mode or an owner", re.compile(
        r"(?<![\w.>:])(?:::)?(?:chmod|fchmod|fchmodat|lchmod|chown|fchown|fchownat|lchown)\s*\(")),
    ("a file-system call that changes a mode", re.compile(r"\b\w+::permissions\s*\(|\bsetPermissions\s*\(")),
]
# fopen and its kin write with a mode holding 'w', 'a' or '+'; a mode that is no text is taken
# as one that writes.
_FOPEN = re.compile(r"(?<![\w.>])(?:std::)?(?:fopen|freopen|fdopen|fopen64)\s*\(")
_MODE = re.compile(r'"([^"\\\n]*)"\s*\)')


def tracked_files():
    return source_scan.tracked_files(ROOT, ROUTINE)


def find_writers(relative):
    """(line number, kind, code of the line) of each writer in the file RELATIVE."""
    code, with_texts = source_scan.code_lines(source_scan.read_source(ROOT, relative))
    found = []
    for number, line in enumerate(code, 1):
        if line.lstrip().startswith("#"):
            continue
        kinds = [name for name, pattern in KINDS if pattern.search(line)]
        for m in _FOPEN.finditer(line):
            mode = _MODE.search(with_texts[number - 1], m.end())
            if mode is None or re.search(r"[wa+]", mode.group(1)):
                kinds.append("fopen with a mode that writes")
                break
        for kind in kinds:
            found.append((number, kind, source_scan.squeeze(with_texts[number - 1])))
    return found


_TRACED = re.compile(r"^(.*?)\s+\|\s+(at|writes):\s*(\S.*)$")


def traced_part(reason):
    """(reason, kind, pattern) of a reason that may end with "| at: REGEX" or "| writes: REGEX"
    (kind and pattern None without)."""
    traced = _TRACED.match(reason)
    if not traced:
        return reason, None, None
    return traced.group(1).strip(), traced.group(2), traced.group(3).strip()


def read_allowed(path):
    """The list at PATH (ROOT's scripts/writers-allowed.txt): its entries (line number, file or
    folder, code, reason) and its faults. A reason keeps its trace part (traced_part splits it
    off), which must follow a reason and be a regular expression."""
    root = os.path.dirname(os.path.dirname(path))
    entries, faults = source_scan.read_allowed(root, os.path.relpath(path, root), "writers")
    kept = []
    for entry in entries:
        number, where, piece, reason = entry
        line = "{} | `{}` | {}".format(where, piece, reason)
        text, _, pattern = traced_part(reason)
        if re.match(r"(at|writes):", text):
            faults.append("{}:{}: not \"file | `code` | reason\": {}".format(ALLOWED, number, line))
            continue
        if pattern is not None:
            try:
                re.compile(pattern)
            except re.error as e:
                faults.append("{}:{}: the trace's pattern is no regular expression ({}): {}".format(
                    ALLOWED, number, e, line))
                continue
        kept.append(entry)
    return kept, faults


CHECK = source_scan.Check(
    "check-writers", ("writer", "writers"), ALLOWED, ROUTINE, lambda root, relative: find_writers(relative),
    "A writer goes through the save routine (common/paths/jx_replacing_file.h) or is listed with why "
    "it is safe.", read_list=lambda root: read_allowed(os.path.join(root, ALLOWED)))


def run_check(list_all=False):
    return CHECK.run(ROOT, list_all)


SELF_TEST_FILES = {
    "app/writers.cpp": """#include <fstream>
#include <cstdio>
// std::ofstream in a comment is no writer, nor "rename(" in a text.
void F(const char* path) {
  std::ofstream out(path);
  std::FILE* log = std::fopen(path, "ab");
  std::FILE* in = std::fopen(path, "rb");
  int fd = open(path, O_WRONLY | O_CREAT, 0644);
  char name[] = "/tmp/xXXXXXX";
  mkstemp(name);
  rename(path, "other");
  link(path, "other");
  std::filesystem::create_directories(path);
  file.open(QIODevice::WriteOnly);
  QSaveFile saved(path);
  printer.setOutputFileName(path);
  widget.grab().save(path);
  options.stdout_file = path;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  std::FILE* any = std::fopen(path, mode);
  const char* text = "fopen(path, \\"w\\")";
  fchmod(fd, 0700);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}
""",
    "app/reader.cpp": """#include <fstream>
void G(const char* path) {
  std::ifstream in(path);
  int fd = open(path, O_RDONLY);
  std::FILE* f = std::fopen(path, "r");
  if (options.stdout_file == path) return;
}
""",
    "app/writers_test.cpp": "void T() { std::ofstream out(\"x\"); }\n",
    "tests/t.cpp": "void T() { std::ofstream out(\"x\"); }\n",
    "app/testing/t.cpp": "void T() { std::ofstream out(\"x\"); std::copy(a, b, c); }\n",
    "app/copy.cpp": "void C() { std::copy(a, b, c); }\n",
}
# A piece of each writer's line (the last: "fopen(path, mode)").
SELF_TEST_PIECES = ["ofstream out(path)", "\"ab\"", "O_WRONLY | O_CREAT", "mkstemp(", "rename(path", "link(path",
                    "create_directories", "WriteOnly", "QSaveFile", "setOutputFileName", "grab()", "stdout_file",
                    "bind(fd", "mode);", "fchmod(fd", "permissions(path"]
SELF_TEST_KINDS = ["a stream that writes", "fopen with a mode that writes", "open with a writing flag",
                   "a temporary-file maker", "a call that makes or moves a name",
                   "a call that makes or moves a name", "a file-system call that makes or moves a name",
                   "a Qt write mode", "a Qt writer of files", "a printer's output file", "a saved image",
                   "a child process's output file", "a socket bound to a name", "fopen with a mode that writes",
                   "a call that changes a mode or an owner", "a file-system call that changes a mode"]


def self_test():
    """Finds each kind of writer in a small tree; a list that names them all passes, one that
    misses one or names a writer no more fails."""
    global ROOT
    import contextlib
    import io
    with tempfile.TemporaryDirectory() as root:
        for name, text in SELF_TEST_FILES.items():
            os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(root, name), "w") as f:
                f.write(text)
        ROOT = root
        found = [kind for _, kind, _ in find_writers("app/writers.cpp")]
        reader = find_writers("app/reader.cpp")
        if found != SELF_TEST_KINDS or reader or tracked_files() != ["app/copy.cpp", "app/reader.cpp", "app/writers.cpp"] or find_writers("app/copy.cpp"):
            print("check-writers self-test: expected\n  {}\nfound\n  {}\nin the reader: {}\nfiles: {}".format(
                "\n  ".join(SELF_TEST_KINDS), "\n  ".join(found), reader, tracked_files()))
            return 1
        os.makedirs(os.path.join(root, "scripts"))
        lists = {
            "every writer listed": ("app/writers.cpp | `*` | the self-test's writers\n", 0),
            "every writer listed by its code": ("".join(
                "app/writers.cpp | `{}` | reason {}\n".format(piece, n) for n, piece in enumerate(SELF_TEST_PIECES)), 0),
            "one writer not listed": ("".join(
                "app/writers.cpp | `{}` | reason {}\n".format(piece, n) for n, piece in enumerate(SELF_TEST_PIECES[1:])), 1),
            "an entry that names nothing": ("app/writers.cpp | `*` | all\napp/reader.cpp | `open(` | gone\n", 1),
            "an entry without its reason": ("app/writers.cpp | `*` |\n", 1),
            "an entry with what the trace accepts": ("app/writers.cpp | `*` | all | at: ^/tmp/\n", 0),
            "an entry with a bad pattern for the trace": ("app/writers.cpp | `*` | all | writes: (\n", 1),
            "an entry with only what the trace accepts": ("app/writers.cpp | `*` | at: x\n", 1),
        }
        for what, (text, expected) in lists.items():
            with open(os.path.join(root, ALLOWED), "w") as f:
                f.write(text)
            with contextlib.redirect_stdout(io.StringIO()):
                status = run_check()
            if status != expected:
                print("check-writers self-test: {}: status {}, expected {}".format(what, status, expected))
                return 1
    print("check-writers self-test: {} kinds of writer found; the list is kept whole and true".format(len(set(found))))
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--list", action="store_true", help="print every writer found, listed or not")
    parser.add_argument("--self-test", action="store_true", help="check that the check finds each kind of writer")
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    return run_check(args.list)


if __name__ == "__main__":
    sys.exit(main())
