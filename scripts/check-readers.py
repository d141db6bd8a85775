#!/usr/bin/env python3
"""Checks that every place in the deliverables that reads a file by its name is a known one.

    check-readers.py               every reader outside the read routine is listed with its reason
    check-readers.py --list        prints every reader found, listed or not
    check-readers.py --self-test   the check finds each kind of reader

The suite reads a file whose name comes from outside (a user, a source, a settings or project
file) in one way only, the read routine (common/paths/jx_reading_file.h): opened without
waiting, refused when it is no regular file (a FIFO, a device such as /dev/zero, a folder),
naming what it is, and read no further than the bound of its format. A reader that opens a file
by itself bypasses all of that: a FIFO holds it for ever, /dev/zero fills its memory.

This check reads every source and header of the deliverables (the tests, fuzz targets and
benchmarks are not: their files are named *_test*, *_testing*, *_fuzz*, *_fixture*, or lie in
tests/, bench/ and common/testsupport/) and finds each place that opens a file to read it:
std::ifstream and std::fstream, fopen and its kin with a mode that reads, open() without
O_WRONLY, mmap, Qt's file reads (QFile, a read mode, QTextStream, a picture loaded by name,
QSettings), a library's own reader of a named file (libarchive's archive_read_open_filename,
dlopen), and ReadFileBytes, the tests' reader. The read routine's own files are not read.

Every place found outside the routine must be listed in scripts/readers-allowed.txt, one line
each: the file, a piece of the line's code, and the reason it is safe (a folder opened to lock
it, a serial port, a program that is not installed ...). A place that is not listed fails the
check, and so does a line of the list that no longer names a place (the list is kept true).
Exits with 1 when anything failed.
"""
import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import source_scan  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ALLOWED = os.path.join("scripts", "readers-allowed.txt")
# The read routine itself.
ROUTINE = ("common/paths/jx_reading_file.cpp", "common/paths/jx_reading_file.h")

# Each kind of reader: a name and a pattern over the code (comments and texts blanked).
KINDS = [
    ("a stream that reads", re.compile(r"(?<![\w])(?:std::)?(?:basic_)?(?:ifstream|fstream)\b")),
    ("open of a name without O_WRONLY", re.compile(r"(?<![\w.>])(?:::)?open(?:at|64)?\s*\((?![^;]*\bO_WRONLY\b)")),
    ("a mapped file", re.compile(r"(?<![\w.>])(?:::)?mmap\s*\(")),
    ("a Qt file read", re.compile(
        r"\bQFile\b(?!\s*::\s*(?:encodeName|decodeName)\b)|"
        r"\b(?:QIODevice|QFile|QIODeviceBase)::ReadOnly\b|\bQTextStream\b|\bQImageReader\b|\bQSettings\b|"
        r"\b(?:QPixmap|QImage|QIcon|QMovie)\b(?:\s+\w+)?\s*[({]\s*(?:Latin1|QString|QStringLiteral|tr)\b|"
        r"\b(?:pixmap|image|picture)\w*\s*(?:\.|->)\s*load\s*\(")),
    ("a library's reader of a named file", re.compile(
        r"\b(?:archive_read_open_filename|archive_read_open_filenames|archive_read_open_file|dlopen|xmlReadFile)\s*\(")),
    ("the tests' reader", re.compile(r"(?<![\w.>:])(?:jx::)?ReadFileBytes\s*\(")),
]
# fopen and its kin read with a mode holding 'r' or '+'; a mode that is no text is taken as one
# that reads.
_FOPEN = re.compile(r"(?<![\w.>])(?:std::)?(?:fopen|freopen|fopen64)\s*\(")
_MODE = re.compile(r'"([^"\\\n]*)"\s*\)')


def find_readers(root, relative):
    """(line number, kind, code of the line) of each reader in the file RELATIVE."""
    code, with_texts = source_scan.code_lines(source_scan.read_source(root, relative))
    found = []
    for number, line in enumerate(code, 1):
        if line.lstrip().startswith("#"):
            continue
        # A call's flags may stand on the next line.
        joined = line + " " + (code[number] if number < len(code) else "")
        kinds = []
        for name, pattern in KINDS:
            found_at = pattern.search(joined if name.startswith("open") else line)
            if found_at and found_at.start() < len(line):
                kinds.append(name)
        for m in _FOPEN.finditer(line):
            mode = _MODE.search(with_texts[number - 1], m.end())
            if mode is None or re.search(r"[r+]", mode.group(1)):
                kinds.append("fopen with a mode that reads")
                break
        for kind in kinds:
            found.append((number, kind, source_scan.squeeze(with_texts[number - 1])))
    return found


CHECK = source_scan.Check(
    "check-readers", ("reader", "readers"), ALLOWED, ROUTINE, find_readers,
    "A file a user names is read through the read routine (common/paths/jx_reading_file.h), or the "
    "reader is listed with why it is safe.")

SELF_TEST_FILES = {
    "app/readers.cpp": """#include <fstream>
#include <cstdio>
// std::ifstream in a comment is no reader, nor "fopen(" in a text.
void F(const char* path) {
  std::ifstream in(path);
  std::FILE* f = std::fopen(path, "rb");
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  int lock = open(path,
                  O_RDWR | O_CREAT, 0600);
  void* map = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
  QFile file(name);
  QPixmap picture(Latin1(path));
  QSettings settings(name, QSettings::IniFormat);
  archive_read_open_filename(a, path, 10240);
  void* library = dlopen(path, RTLD_NOW);
  auto bytes = ReadFileBytes(path);
  std::FILE* any = std::fopen(path, mode);
  const char* text = "std::ifstream in(path)";
}
""",
    "app/writer.cpp": """#include <cstdio>
void G(const char* path) {
  std::FILE* f = std::fopen(path, "wb");
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int later = open(path,
                   O_WRONLY | O_APPEND);
  QPixmap swatch(12, 12);
  std::string name = QFile::encodeName(text).toStdString();
  auto bytes = ReadNamedFile(path, bounds::kHex);
  file.open(QIODevice::WriteOnly);
}
""",
    "app/readers_test.cpp": "void T() { std::ifstream in(\"x\"); }\n",
    "tests/t.cpp": "void T() { std::ifstream in(\"x\"); }\n",
    "app/testing/t.cpp": "void T() { auto b = ReadFileBytes(\"x\"); }\n",
}
# A piece of each reader's line (the last: "fopen(path, mode)").
SELF_TEST_PIECES = ["ifstream in(path)", "\"rb\"", "O_RDONLY | O_CLOEXEC", "int lock = open(path,", "mmap(",
                    "QFile file", "QPixmap picture", "QSettings settings", "archive_read_open_filename", "dlopen(",
                    "ReadFileBytes(path)", "mode);"]
SELF_TEST_KINDS = ["a stream that reads", "fopen with a mode that reads", "open of a name without O_WRONLY",
                   "open of a name without O_WRONLY", "a mapped file", "a Qt file read", "a Qt file read",
                   "a Qt file read", "a library's reader of a named file", "a library's reader of a named file",
                   "the tests' reader", "fopen with a mode that reads"]


def self_test():
    """Finds each kind of reader in a small tree; a list that names them all passes, one that
    misses one or names a reader no more fails."""
    lists = {
        "every reader listed": ("app/readers.cpp | `*` | the self-test's readers\n", 0),
        "every reader listed by its code": ("".join(
            "app/readers.cpp | `{}` | reason {}\n".format(piece, n) for n, piece in enumerate(SELF_TEST_PIECES)), 0),
        "one reader not listed": ("".join(
            "app/readers.cpp | `{}` | reason {}\n".format(piece, n) for n, piece in enumerate(SELF_TEST_PIECES[1:])), 1),
        "an entry that names nothing": ("app/readers.cpp | `*` | all\napp/writer.cpp | `open(` | gone\n", 1),
        "an entry without its reason": ("app/readers.cpp | `*` |\n", 1),
    }
    return CHECK.self_test(SELF_TEST_FILES, "app/readers.cpp", SELF_TEST_KINDS, ["app/writer.cpp"],
                           ["app/readers.cpp", "app/writer.cpp"], lists, source_scan.quiet)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--list", action="store_true", help="print every reader found, listed or not")
    parser.add_argument("--self-test", action="store_true", help="check that the check finds each kind of reader")
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    return CHECK.run(ROOT, args.list)


if __name__ == "__main__":
    sys.exit(main())
