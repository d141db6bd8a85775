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
child process's output file and a socket bound to a name. The save routine's own files are not
read.

Every place found outside the routine must be listed in scripts/writers-allowed.txt, one line
each: the file, a piece of the line's code, and the reason it is safe (a private temporary by
mkstemp, a lock file in the user's own 0700 folder, a program that is not installed ...). A
place that is not listed fails the check, and so does a line of the list that no longer names a
place (the list is kept true). Exits with 1 when anything failed.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ALLOWED = os.path.join("scripts", "writers-allowed.txt")
# The save routine itself.
ROUTINE = ("common/paths/jx_replacing_file.cpp", "common/paths/jx_replacing_file.h", "common/paths/jx_temporaries.cpp")
SKIP_PREFIXES = ("build/", "fuzz-seeds/", ".git/", "bench/")
# Tests, their fixtures and support: not part of any deliverable.
NOT_DELIVERED = re.compile(r"(_test|_testing|_fuzz|_fixture)[_.]|(^|/)(tests|testsupport|testing)/")
ENDINGS = (".cpp", ".cc", ".c", ".h")

_COMMENT_OR_TEXT = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
_RAW_TEXT = re.compile(r'R"([^(\s]*)\(.*?\)\1"', re.S)
_COMMENT = re.compile(r'//[^\n]*|/\*.*?\*/', re.S)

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
]
# fopen and its kin write with a mode holding 'w', 'a' or '+'; a mode that is no text is taken
# as one that writes.
_FOPEN = re.compile(r"(?<![\w.>])(?:std::)?(?:fopen|freopen|fdopen|fopen64)\s*\(")
_MODE = re.compile(r'"([^"\\\n]*)"\s*\)')


def tracked_files():
    if not os.path.isdir(os.path.join(ROOT, ".git")) and not os.path.isfile(os.path.join(ROOT, ".git")):
        found = []
        for folder, _, names in os.walk(ROOT):
            for name in names:
                if name.endswith(ENDINGS):
                    found.append(os.path.relpath(os.path.join(folder, name), ROOT))
        files = sorted(found)
    else:
        out = subprocess.run(["git", "-C", ROOT, "ls-files", *("*" + e for e in ENDINGS)],
                             capture_output=True, text=True, check=True)
        files = out.stdout.split()
    return [f for f in files if not f.startswith(SKIP_PREFIXES) and not NOT_DELIVERED.search(f) and f not in ROUTINE]


def blank(match):
    """The match with every character but line ends made a blank, so lines and columns stay."""
    return re.sub(r"[^\n]", " ", match.group(0))


def code_lines(text):
    """TEXT's lines twice: without comments and texts (for the patterns), and without comments
    only (for fopen's mode)."""
    no_comments = _COMMENT.sub(blank, _RAW_TEXT.sub(blank, text))
    code = _COMMENT_OR_TEXT.sub(blank, _RAW_TEXT.sub(blank, text))
    return code.split("\n"), no_comments.split("\n")


def squeeze(text):
    return " ".join(text.split())


def find_writers(relative):
    """(line number, kind, code of the line) of each writer in the file RELATIVE."""
    with open(os.path.join(ROOT, relative), encoding="latin-1") as f:
        text = f.read()
    code, with_texts = code_lines(text)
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
            found.append((number, kind, squeeze(with_texts[number - 1])))
    return found


_ENTRY = re.compile(r"^(\S+)\s+\|\s+`([^`]*)`\s+\|\s*(.*)$")


def read_allowed(path):
    """The list's entries: (line number, file or folder, code, reason); and its faults."""
    entries, faults = [], []
    if not os.path.exists(path):
        return entries, ["{}: the list of writers is missing".format(os.path.relpath(path, ROOT))]
    with open(path, encoding="latin-1") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            entry = _ENTRY.match(line)
            if not entry or not all(part.strip() for part in entry.groups()):
                faults.append("{}:{}: not \"file | `code` | reason\": {}".format(ALLOWED, number, line))
                continue
            entries.append((number, entry.group(1), squeeze(entry.group(2)), entry.group(3).strip()))
    return entries, faults


def matches(entry, relative, code):
    _, where, piece, _ = entry
    in_place = relative == where or (where.endswith("/") and relative.startswith(where))
    return in_place and (piece == "*" or piece in code)


def run_check(list_all=False):
    entries, faults = read_allowed(os.path.join(ROOT, ALLOWED))
    used = set()
    count = 0
    for relative in tracked_files():
        for number, kind, code in find_writers(relative):
            count += 1
            listed = [e for e in entries if matches(e, relative, code)]
            for e in listed:
                used.add(e[0])
            if list_all:
                reason = listed[0][3] if listed else "NOT LISTED"
                print("{}:{}: {}: {}  --  {}".format(relative, number, kind, code, reason))
            if not listed:
                faults.append("{}:{}: {} not listed in {} with its reason: {}".format(
                    relative, number, kind, ALLOWED, code))
    for e in entries:
        if e[0] not in used:
            faults.append("{}:{}: names no writer any more: {} | {}".format(ALLOWED, e[0], e[1], e[2]))
    for fault in faults:
        print("check-writers: " + fault)
    if faults:
        print("check-writers: {} fault(s). A writer goes through the save routine "
              "(common/paths/jx_replacing_file.h) or is listed with why it is safe.".format(len(faults)))
        return 1
    if not list_all:
        print("check-writers: {} writers outside the save routine, each listed with its reason".format(count))
    return 0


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
                    "bind(fd", "mode);"]
SELF_TEST_KINDS = ["a stream that writes", "fopen with a mode that writes", "open with a writing flag",
                   "a temporary-file maker", "a call that makes or moves a name",
                   "a call that makes or moves a name", "a file-system call that makes or moves a name",
                   "a Qt write mode", "a Qt writer of files", "a printer's output file", "a saved image",
                   "a child process's output file", "a socket bound to a name", "fopen with a mode that writes"]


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
