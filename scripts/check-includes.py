#!/usr/bin/env python3
"""Checks that every header and source of the suite includes what it uses.

    check-includes.py [--only PATTERN] [--fix]              every file's standard names
    check-includes.py --self-test                           the check finds each kind of fault
    check-includes.py --compile BUILD_DIR [--sources] [-j N] [--only PATTERN]

A precompiled header hides a missing #include: a unit that uses std::llround without <cmath>
compiles as long as the precompiled header brings <cmath> in, and fails with a compiler whose
other headers do not bring it along. Which standard header includes which differs between
compilers and their versions, so a unit must name each standard header it uses itself.

The first form reads every header and source of the tree (in a second or two) and reports each
name of the standard library (std::llround, std::vector, uint8_t ...) used without an
#include of a header that declares it, in the file or, for a source, in its own header
(foo.cpp and foo.h). The table of names is scripts/std_headers.py.

With --compile, each header is compiled on its own instead (-fsyntax-only, no precompiled
header, twice in one unit so a missing include guard shows as well), with the flags of a unit
of its folder from BUILD_DIR's compile_commands.json; with --sources also every unit that was
built with a precompiled header. This finds every kind of missing #include, at the cost of a
compile of each file.

Prints each failure and exits with 1 when there was one. --fix adds the missing #include lines
to each file's block of standard includes.
"""
import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Folders whose headers are not units of the suite's own.
SKIP_PREFIXES = ("build/", "fuzz-seeds/", ".git/")


def tracked_files(*patterns):
    if not os.path.isdir(os.path.join(ROOT, ".git")) and not os.path.isfile(os.path.join(ROOT, ".git")):
        # Not a checkout (the self-test's tree): every file with one of the endings.
        endings = tuple(p.lstrip("*") for p in patterns)
        found = []
        for folder, _, names in os.walk(ROOT):
            for name in names:
                if name.endswith(endings):
                    found.append(os.path.relpath(os.path.join(folder, name), ROOT))
        return sorted(f for f in found if not f.startswith(SKIP_PREFIXES))
    out = subprocess.run(["git", "-C", ROOT, "ls-files", *patterns], capture_output=True, text=True, check=True)
    return [h for h in out.stdout.split() if not h.startswith(SKIP_PREFIXES)]


def tracked_headers():
    return tracked_files("*.h")


# --- the reading check -------------------------------------------------------------------------

_COMMENT_OR_TEXT = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
_RAW_TEXT = re.compile(r'R"([^(\s]*)\(.*?\)\1"', re.S)
_INCLUDE = re.compile(r'^\s*#\s*include\s*([<"][^>"]+[>"])', re.M)
_STD_NAME = re.compile(r'(?<![\w:])(?:::)?std::(\w+)')
_FIXED_WIDTH = re.compile(r'(?<![\w:])(u?int(?:8|16|32|64)_t)\b')


def strip_text(text):
    """TEXT without comments and string and character literals (kept: #include lines)."""
    includes = _INCLUDE.findall(text)
    text = _RAW_TEXT.sub('""', text)
    text = _COMMENT_OR_TEXT.sub(lambda m: " " if m.group(0).startswith("/") else '""', text)
    return text, includes


def read_file(relative):
    with open(os.path.join(ROOT, relative), encoding="latin-1") as f:
        return f.read()


def standard_includes(includes):
    return {i for i in includes if i.startswith("<")}


def resolve_include(including, name, known):
    """The tracked file that #include "NAME" in INCLUDING reads, or None."""
    for candidate in (os.path.normpath(os.path.join(os.path.dirname(including), name)), os.path.normpath(name)):
        if candidate in known:
            return candidate
    return None


_STD_LINE = re.compile(r'^#include <[a-z_]+(\.h)?>\s*$')


def add_includes(relative, headers):
    """Adds #include lines for HEADERS to the file's block of standard includes, in order."""
    path = os.path.join(ROOT, relative)
    with open(path, encoding="latin-1", newline="") as f:
        lines = f.read().split("\n")
    block = [i for i, line in enumerate(lines) if _STD_LINE.match(line) and not line.startswith("#include <Q")]
    new = ["#include " + h for h in headers]
    if block:
        # The first run of standard includes, kept in order.
        first = block[0]
        last = first
        while last + 1 < len(lines) and _STD_LINE.match(lines[last + 1]):
            last += 1
        run = sorted(set(lines[first:last + 1] + new), key=lambda line: line.lower())
        lines[first:last + 1] = run
    else:
        # After the file's own header (a source) or #pragma once (a header), as a block of its own.
        at = 0
        for i, line in enumerate(lines):
            if line.startswith("#pragma once") or line.startswith("#include"):
                at = i + 1
                break
        lines[at:at] = [""] + new
    with open(path, "w", encoding="latin-1", newline="") as f:
        f.write("\n".join(lines))


def reading_check(only, fix=False):
    from std_headers import HEADERS_OF  # beside this script

    files = tracked_files("*.h", "*.cpp", "*.cc", "*.c", "*.inc")
    known = set(files)
    texts, direct_std, direct_own = {}, {}, {}
    for f in files:
        text, includes = strip_text(read_file(f))
        texts[f] = text
        direct_std[f] = standard_includes(includes)
        direct_own[f] = [r for r in (resolve_include(f, i[1:-1], known) for i in includes if i.startswith('"')) if r]

    # The standard headers a file includes itself or through the suite's own headers (never
    # through other standard headers: what those bring along differs between compilers).
    reachable = {}

    def closure(f):
        if f in reachable:
            return reachable[f]
        reachable[f] = set()  # a cycle adds nothing
        have = set(direct_std[f])
        for g in direct_own[f]:
            have |= closure(g)
        reachable[f] = have
        return have

    failures = []
    for f in files:
        if only not in f or f.endswith(".inc"):
            continue
        text = texts[f]
        have = closure(f)
        missing = {}
        for name in sorted(set(_STD_NAME.findall(text))):
            wanted = HEADERS_OF.get(name)
            if wanted and not have.intersection(wanted):
                missing.setdefault(wanted[0], []).append("std::" + name)
        fixed = sorted(set(_FIXED_WIDTH.findall(text)))
        if fixed and not have.intersection({"<cstdint>", "<stdint.h>", "<cinttypes>", "<inttypes.h>"}):
            missing.setdefault("<stdint.h>" if f.endswith(".c") else "<cstdint>", []).extend(fixed)
        for header, used in sorted(missing.items()):
            failures.append("{}: uses {} without #include {}".format(f, ", ".join(used[:4]), header))
        if fix and missing:
            add_includes(f, sorted(missing))
    for line in failures:
        print("check-includes: " + line)
    checked = sum(1 for f in files if only in f and not f.endswith(".inc"))
    print("check-includes: {} files read, {} missing includes".format(checked, len(failures)))
    return 1 if failures else 0


def clean_arguments(arguments):
    """The unit's compiler arguments without output, input and precompiled-header options."""
    result = []
    skip = 0
    i = 0
    while i < len(arguments):
        a = arguments[i]
        if skip:
            skip -= 1
        elif a in ("-o", "-MF", "-MT", "-MQ"):
            skip = 1
        elif a in ("-c", "-MD", "-MMD", "-Winvalid-pch", "-fpch-instantiate-templates"):
            pass
        elif a == "-Xclang" and i + 1 < len(arguments) and arguments[i + 1] in ("-include-pch", "-include"):
            # -Xclang -include-pch -Xclang FILE, -Xclang -include -Xclang FILE
            skip = 3
        elif a == "-include" and i + 1 < len(arguments) and "cmake_pch" in arguments[i + 1]:
            skip = 1
        elif a.startswith("-include") and "cmake_pch" in a:
            pass
        elif a.startswith("-fsanitize") or a.startswith("-fprofile") or a.startswith("-fcoverage"):
            pass  # changes nothing a declaration needs, costs time
        elif a.startswith("-g"):
            pass
        elif a.startswith("-O"):
            pass
        else:
            result.append(a)
        i += 1
    return result


def entry_arguments(entry):
    if "arguments" in entry:
        return list(entry["arguments"])
    return shlex.split(entry["command"])


def uses_pch(arguments):
    return any("cmake_pch" in a for a in arguments)


def load_database(build):
    with open(os.path.join(build, "compile_commands.json")) as f:
        database = json.load(f)
    units = []
    for entry in database:
        source = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        relative = os.path.relpath(source, ROOT)
        if relative.startswith(".."):
            continue
        units.append((relative, entry["directory"], entry_arguments(entry)))
    return units


def flags_for_headers(units):
    """For each folder, the flags of one of its C++ units; the flags of units that include
    a header by name win, so a header is checked with the include folders its users have."""
    by_folder = {}
    for relative, directory, arguments in units:
        if not relative.endswith((".cpp", ".cc")):
            continue
        folder = os.path.dirname(relative)
        by_folder.setdefault(folder, []).append((relative, directory, arguments))
    return by_folder


def pick_unit(header, by_folder, includers):
    unit = includers.get(header)
    if unit:
        return unit
    folder = os.path.dirname(header)
    while True:
        if folder in by_folder:
            return by_folder[folder][0]
        if not folder:
            break
        folder = os.path.dirname(folder)
    # Any unit: its flags name the tree's root as an include folder.
    for units in by_folder.values():
        return units[0]
    return None


def find_includers(headers, units):
    """Maps a header to a C++ unit that includes it by its path from the root."""
    wanted = {h: '"' + h + '"' for h in headers}
    found = {}
    for relative, directory, arguments in units:
        if not relative.endswith((".cpp", ".cc")):
            continue
        try:
            with open(os.path.join(ROOT, relative), encoding="latin-1") as f:
                text = f.read()
        except OSError:
            continue
        if "#include" not in text:
            continue
        for h, quoted in wanted.items():
            if h not in found and quoted in text:
                found[h] = (relative, directory, arguments)
    return found


def compile_check(job):
    name, directory, command, stdin_text = job
    run = subprocess.run(command, cwd=directory, input=stdin_text, capture_output=True, text=True,
                         errors="replace")
    if run.returncode == 0:
        return None
    lines = (run.stderr or run.stdout).splitlines()
    return name, "\n".join(lines[:12])


SELF_TEST_FILES = {
    # A name used without its header, in code: found.
    "a/round.cpp": "#include <vector>\nlong f(double d) { return std::llround(d); }\n",
    # The header comes through the suite's own header: fine.
    "a/maths.h": "#pragma once\n#include <cmath>\n",
    "a/maths.cpp": '#include "a/maths.h"\nlong g(double d) { return std::llround(d); }\n',
    # Only through another standard header (which brings it along on some compilers): found.
    "b/sort.h": "#pragma once\n#include <vector>\ninline void s(std::vector<int>& v) { std::sort(v.begin(), v.end()); }\n",
    # Named in a comment or a string only: fine.
    "b/text.cpp": '// std::sort would do\nconst char* t = "std::min";\n',
    # A fixed-width type without <cstdint>: found.
    "c/width.h": "#pragma once\n#include <string>\nstruct W { uint16_t w; };\n",
}
SELF_TEST_EXPECTED = [
    "a/round.cpp: uses std::llround without #include <cmath>",
    "b/sort.h: uses std::sort without #include <algorithm>",
    "c/width.h: uses uint16_t without #include <cstdint>",
]


def self_test():
    """Checks a small tree with each kind of finding, then fixes it and checks it again."""
    global ROOT
    import contextlib
    import io
    with tempfile.TemporaryDirectory() as root:
        for name, text in SELF_TEST_FILES.items():
            os.makedirs(os.path.join(root, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(root, name), "w") as f:
                f.write(text)
        ROOT = root
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            status = reading_check("")
        found = [line[len("check-includes: "):] for line in out.getvalue().splitlines()[:-1]]
        ok = status == 1 and found == SELF_TEST_EXPECTED
        if not ok:
            print("check-includes self-test: expected\n  {}\nfound\n  {}".format(
                "\n  ".join(SELF_TEST_EXPECTED), "\n  ".join(found)))
            return 1
        with contextlib.redirect_stdout(io.StringIO()):
            reading_check("", fix=True)
            status = reading_check("")
        if status != 0:
            print("check-includes self-test: the fixed tree still fails")
            return 1
    print("check-includes self-test: {} missing includes found and fixed".format(len(SELF_TEST_EXPECTED)))
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--compile", metavar="BUILD_DIR", help="compile each header on its own")
    parser.add_argument("--fix", action="store_true", help="add the missing standard #include lines")
    parser.add_argument("--self-test", action="store_true", help="check that the check finds each kind of fault")
    parser.add_argument("--sources", action="store_true", help="with --compile: also the units built with a precompiled header")
    parser.add_argument("-j", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--only", default="", help="check only the files whose path holds this text")
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    if not args.compile:
        return reading_check(args.only, args.fix)

    units = load_database(args.compile)
    if not units:
        print("check-includes: the compile database names no unit of the tree", file=sys.stderr)
        return 2
    headers = [h for h in tracked_headers() if args.only in h]
    by_folder = flags_for_headers(units)
    includers = find_includers(headers, units)

    jobs = []
    for header in headers:
        unit = pick_unit(header, by_folder, includers)
        if unit is None:
            continue
        _, directory, arguments = unit
        flags = clean_arguments(arguments[1:])
        # Drop the unit's own source file from its flags.
        flags = [a for a in flags if not a.endswith((".cpp", ".cc", ".c"))]
        text = '#include "{0}"\n#include "{0}"\n'.format(header)
        command = [arguments[0]] + flags + ["-fsyntax-only", "-x", "c++", "-"]
        jobs.append((header, directory, command, text))
    if args.sources:
        for relative, directory, arguments in units:
            if args.only not in relative or not uses_pch(arguments):
                continue
            flags = clean_arguments(arguments[1:])
            flags = [a for a in flags if os.path.normpath(os.path.join(directory, a)) != os.path.join(ROOT, relative)]
            command = [arguments[0]] + flags + ["-fsyntax-only", os.path.join(ROOT, relative)]
            jobs.append((relative, directory, command, None))

    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.j)) as pool:
        for result in pool.map(compile_check, jobs):
            if result:
                failures.append(result)
    for name, text in sorted(failures):
        print("check-includes: {} does not compile on its own:\n{}\n".format(name, text))
    print("check-includes: {} files checked, {} failed".format(len(jobs), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
