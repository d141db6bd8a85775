"""A scan of the deliverables' sources for one kind of place (check-readers.py's readers,
check-writers.py's writers): the
sources, their code with comments and texts blanked, a list of allowed places with their reasons,
and the check of every place found against the list.

A check names its kinds of place (a name and a pattern over a line of code), its list
(scripts/<name>-allowed.txt, one line each: "file | `a piece of the line's code` | reason"), the
files of its routine (not read) and its messages.
"""
import os
import re
import subprocess
import sys

SKIP_PREFIXES = ("build/", "fuzz-seeds/", ".git/", "bench/")
# Tests, their fixtures and support: not part of any deliverable.
NOT_DELIVERED = re.compile(r"(_test|_testing|_fuzz|_fixture)[_.]|(^|/)(tests|testsupport|testing)/")
ENDINGS = (".cpp", ".cc", ".c", ".h")

_COMMENT_OR_TEXT = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
_RAW_TEXT = re.compile(r'R"([^(\s]*)\(.*?\)\1"', re.S)
_COMMENT = re.compile(r'//[^\n]*|/\*.*?\*/', re.S)
_ENTRY = re.compile(r"^(\S+)\s+\|\s+`([^`]*)`\s+\|\s*(.*)$")


def tracked_files(root, routine=()):
    """The deliverables' sources and headers below ROOT (relative names), but ROUTINE's."""
    if not os.path.isdir(os.path.join(root, ".git")) and not os.path.isfile(os.path.join(root, ".git")):
        found = []
        for folder, _, names in os.walk(root):
            for name in names:
                if name.endswith(ENDINGS):
                    found.append(os.path.relpath(os.path.join(folder, name), root))
        files = sorted(found)
    else:
        out = subprocess.run(["git", "-C", root, "ls-files", *("*" + e for e in ENDINGS)],
                             capture_output=True, text=True, check=True)
        files = out.stdout.split()
    return [f for f in files if not f.startswith(SKIP_PREFIXES) and not NOT_DELIVERED.search(f) and f not in routine]


def blank(match):
    """The match with every character but line ends made a blank, so lines and columns stay."""
    return re.sub(r"[^\n]", " ", match.group(0))


def code_lines(text):
    """TEXT's lines twice: without comments and texts (for the patterns), and without comments
    only (for a mode given as a text)."""
    no_comments = _COMMENT.sub(blank, _RAW_TEXT.sub(blank, text))
    code = _COMMENT_OR_TEXT.sub(blank, _RAW_TEXT.sub(blank, text))
    return code.split("\n"), no_comments.split("\n")


def squeeze(text):
    return " ".join(text.split())


def read_source(root, relative):
    with open(os.path.join(root, relative), encoding="latin-1") as f:
        return f.read()


def read_allowed(root, allowed, what):
    """The list's entries: (line number, file or folder, code, reason); and its faults. WHAT names
    the places in a fault ("writers")."""
    entries, faults = [], []
    path = os.path.join(root, allowed)
    if not os.path.exists(path):
        return entries, ["{}: the list of {} is missing".format(allowed, what)]
    with open(path, encoding="latin-1") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            entry = _ENTRY.match(line)
            if not entry or not all(part.strip() for part in entry.groups()):
                faults.append("{}:{}: not \"file | `code` | reason\": {}".format(allowed, number, line))
                continue
            entries.append((number, entry.group(1), squeeze(entry.group(2)), entry.group(3).strip()))
    return entries, faults


def matches(entry, relative, code):
    _, where, piece, _ = entry
    in_place = relative == where or (where.endswith("/") and relative.startswith(where))
    return in_place and (piece == "*" or piece in code)


class Check:
    """One check: NAME ("check-readers"), WHAT it finds ("reader", "readers"), its list ALLOWED,
    the files of its ROUTINE, FIND (root, relative -> [(line, kind, code)]) and the ADVICE that
    ends a failed run. READ_LIST (root -> entries, faults), when given, reads the list in place
    of read_allowed (a list whose reasons say more)."""

    def __init__(self, name, what, allowed, routine, find, advice, read_list=None):
        self.name, self.what, self.allowed, self.routine, self.find, self.advice = name, what, allowed, routine, find, advice
        self.read_list = read_list or (lambda root: read_allowed(root, self.allowed, self.what[1]))

    def run(self, root, list_all=False):
        entries, faults = self.read_list(root)
        used = set()
        count = 0
        for relative in tracked_files(root, self.routine):
            for number, kind, code in self.find(root, relative):
                count += 1
                listed = [e for e in entries if matches(e, relative, code)]
                for e in listed:
                    used.add(e[0])
                if list_all:
                    reason = listed[0][3] if listed else "NOT LISTED"
                    print("{}:{}: {}: {}  --  {}".format(relative, number, kind, code, reason))
                if not listed:
                    faults.append("{}:{}: {} not listed in {} with its reason: {}".format(
                        relative, number, kind, self.allowed, code))
        for e in entries:
            if e[0] not in used:
                faults.append("{}:{}: names no {} any more: {} | {}".format(self.allowed, e[0], self.what[0], e[1], e[2]))
        for fault in faults:
            print("{}: {}".format(self.name, fault))
        if faults:
            print("{}: {} fault(s). {}".format(self.name, len(faults), self.advice))
            return 1
        if not list_all:
            print("{}: {} {} outside the routine, each listed with its reason".format(self.name, count, self.what[1]))
        return 0

    def self_test(self, files, finder_file, expected_kinds, clean_files, expected_files, lists, quiet):
        """Finds each kind in a small tree (FILES: name -> text): FINDER_FILE must give
        EXPECTED_KINDS, each of CLEAN_FILES nothing, and the files read must be EXPECTED_FILES;
        then each list of LISTS (what -> (text, status)) must give its status. QUIET: a context
        that keeps the runs' output back."""
        import tempfile
        with tempfile.TemporaryDirectory() as root:
            for name, text in files.items():
                os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
                with open(os.path.join(root, name), "w") as f:
                    f.write(text)
            found = [kind for _, kind, _ in self.find(root, finder_file)]
            clean = [place for name in clean_files for place in self.find(root, name)]
            read = tracked_files(root, self.routine)
            if found != expected_kinds or clean or read != expected_files:
                print("{} self-test: expected\n  {}\nfound\n  {}\nin {}: {}\nfiles: {}".format(
                    self.name, "\n  ".join(expected_kinds), "\n  ".join(found), clean_files, clean, read))
                return 1
            os.makedirs(os.path.join(root, os.path.dirname(self.allowed)), exist_ok=True)
            for what, (text, expected) in lists.items():
                with open(os.path.join(root, self.allowed), "w") as f:
                    f.write(text)
                with quiet():
                    status = self.run(root)
                if status != expected:
                    print("{} self-test: {}: status {}, expected {}".format(self.name, what, status, expected))
                    return 1
        print("{} self-test: {} kinds of {} found; the list is kept whole and true".format(
            self.name, len(set(found)), self.what[0]))
        return 0


def quiet():
    import contextlib
    import io
    return contextlib.redirect_stdout(io.StringIO())


if __name__ == "__main__":
    sys.exit("source_scan.py is a module of check-readers.py and check-writers.py")
