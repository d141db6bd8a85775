#!/usr/bin/env python3
"""Random call chains at the hardware return stack's limit, for the return-stack tester.

Each program (deterministic from its seed and part) is one chain of functions, each calling the
next once at run time, whose return-stack levels the generator knows: a `#separate` function
called from two places takes a level, one called from one place is entered by a jump and takes
none, an `#inline` one takes none, a call through a function pointer takes one, and a library
routine at the leaf (a 16-bit division) one more. The chain starts at main, or at an RTOS task
(entered by the scheduler's jump, at the level of the function that holds `rtos_run()`); on the
14-bit and PIC18 parts a timer interrupt handler may run a chain of its own, on top of main's
deepest function, which waits there for it. The seed chooses how deep the whole is: exactly
the part's stack, one level past it, or well below.

    chains.py SEED [--target 12f509|16f505|16f877a|18f452] [--meta]

writes the program (with --meta the generator's expectations instead, as Python literals: the
levels of main's part and the interrupt's, which root starts the chain, the value main leaves in
`acc` and the handler in `hacc`).
"""

import argparse
import sys

from generate import Rng

# Per part: Tavc's core option, gpsim's name, the header lines, the return stack's levels, the
# clock, the RTOS's timer and minor cycle and the task's rate in ms (the PIC18's timer 0 counts
# 65536 cycles at least: its 8-bit timer 2 keeps the run short), whether it has interrupts (and
# timer 0's setting for them), the
# most functions a chain may have, and the width of the values (the 12-bit parts' few bytes of
# RAM hold the frames of a chain of bytes).
PARTS = {
    "12f509": dict(option="+FB", processor="p12f509", header="12F509", lines=["#device *=8", "#fuses INTRC,NOWDT"],
                   stack=2, clock=4000000, rtos="timer=0, minor_cycle=1ms", rate=1, interrupts=False, longest=4, bits=8),
    "16f505": dict(option="+FB", processor="p16f505", header="16F505", lines=["#device *=8", "#fuses INTRC_IO,NOWDT"],
                   stack=2, clock=4000000, rtos="timer=0, minor_cycle=1ms", rate=1, interrupts=False, longest=5, bits=8),
    "16f877a": dict(option="+FM", processor="p16f877a", header="16F877A", lines=["#fuses HS,NOWDT,NOLVP"],
                    stack=8, clock=20000000, rtos="timer=0, minor_cycle=1ms", rate=1, interrupts=True, longest=14, bits=16,
                    timer="RTCC_INTERNAL | RTCC_DIV_1"),
    "18f452": dict(option="+FH", processor="p18f452", header="18F452", lines=["#fuses HS,NOWDT,NOLVP"],
                   stack=31, clock=20000000, rtos="timer=2, minor_cycle=500us", rate=1, interrupts=True, longest=40,
                   bits=16,
                   timer="RTCC_INTERNAL | RTCC_DIV_1 | RTCC_8_BIT"),
}

# How a function of the chain is called, and the levels that takes.
LEVELS = {"twice": 1, "once": 0, "inline": 0, "pointer": 1}


class Chain:
    """The functions of one chain: NAMES[i] is called by NAMES[i - 1] (the first by the root)
    as KINDS[i] says; the leaf divides by `d` when LIBRARY."""

    def __init__(self, prefix, kinds, library, rng, mask):
        self.prefix = prefix
        self.kinds = kinds
        self.library = library
        self.mask = mask
        self.names = ["%s%d" % (prefix, i + 1) for i in range(len(kinds))]
        # Each function's constants: added before the call, xored in the other branch, added after.
        self.consts = [(rng.between(1, 200), rng.between(1, mask), rng.between(1, mask)) for _ in kinds]
        self.leaf = (rng.between(1, mask), rng.between(1, mask))

    def levels(self):
        return sum(LEVELS[k] for k in self.kinds) + (1 if self.library else 0)

    def user_levels(self):
        """The levels at the deepest function of the program itself (the library's not counted)."""
        return sum(LEVELS[k] for k in self.kinds)

    def value(self, i, x, d):
        """What function I returns for X (16-bit arithmetic, as the target computes)."""
        if i == len(self.kinds) - 1:
            if self.library:
                return ((x if x & 1 else (x + 1) & self.mask) // d + self.leaf[1]) & self.mask
            return ((x ^ self.leaf[0]) + self.leaf[1]) & self.mask
        a, b, c = self.consts[i]
        # Its body has the form of its call of the next function.
        if self.kinds[i + 1] in ("twice", "pointer"):
            y = self.value(i + 1, (x + a) & self.mask, d) if x & 1 else self.value(i + 1, x ^ b, d)
            return (y + c) & self.mask
        return self.value(i + 1, (x + a) & self.mask, d) ^ c

    def source(self, wait=None):
        """The functions, leaf first (each defined before its caller). WAIT is a statement the
        deepest function of the program runs before its own call or computation."""
        out = []
        # The division is called from two places, so it is entered by a call (a routine called
        # from one place is entered by a jump and takes no level).
        leaf = ["if (x & 1) return x / d + %d;" % self.leaf[1], "return (x + 1) / d + %d;" % self.leaf[1]] \
            if self.library else ["return (x ^ %d) + %d;" % self.leaf]
        count = len(self.kinds)
        for i in reversed(range(count)):
            a, b, c = self.consts[i]
            kind = self.kinds[i]
            name = self.names[i]
            callee = self.names[i + 1] if i + 1 < count else None
            # How this function calls the next (its own kind is how its caller calls it).
            nxt = self.kinds[i + 1] if callee else None
            attribute = {"twice": "#separate", "once": "#separate", "inline": "#inline", "pointer": "#separate"}[kind]
            body = []
            if wait and i == count - 1:
                body.append(wait)
            if callee is None:
                body += leaf
            else:
                call = "(*fp_%s)" % callee if nxt == "pointer" else callee
                if nxt in ("twice", "pointer"):
                    body += ["if (x & 1) y = %s(x + %d);" % (call, a), "else y = %s(x ^ %d);" % (call, b),
                             "return y + %d;" % c]
                else:
                    body += ["y = %s(x + %d);" % (call, a), "return y ^ %d;" % c]
            local = "  val y;\n" if callee else ""
            out.append("%s\nval %s(val x) {\n%s%s}" % (attribute, name, local, "".join("  %s\n" % s for s in body)))
        return out

    def first_call(self, into, a, b):
        """The root's call of the first function with INTO, which takes the result."""
        call = "(*fp_%s)" % self.names[0] if self.kinds[0] == "pointer" else self.names[0]
        if self.kinds[0] in ("twice", "pointer"):
            return ["if (%s & 1) %s = %s(%s + %d);" % (into, into, call, into, a),
                    "else %s = %s(%s ^ %d);" % (into, call, into, b)]
        return ["%s = %s(%s + %d);" % (into, call, into, a)]

    def first_value(self, x, a, b, d):
        if self.kinds[0] in ("twice", "pointer"):
            return self.value(0, (x + a) & self.mask, d) if x & 1 else self.value(0, x ^ b, d)
        return self.value(0, (x + a) & self.mask, d)

    def pointers(self):
        """The pointer variables (one per function a pointer call reaches) and their setting."""
        names = [self.names[i] for i, k in enumerate(self.kinds) if k == "pointer"]
        return ["val (*fp_%s)(val);" % n for n in names], ["fp_%s = %s;" % (n, n) for n in names]


def kinds_for(rng, levels, longest, allowed):
    """Call kinds whose levels add up to LEVELS, with some calls that take none among them. One
    call at most goes through a pointer: a pointer call reaches every function of its type whose
    address is taken, and the chain's functions have one type."""
    kinds = []
    taking = [k for k in allowed if LEVELS[k] == 1]
    free = [k for k in allowed if LEVELS[k] == 0]
    for _ in range(levels):
        kinds.append(rng.pick([k for k in taking if k != "pointer" or "pointer" not in kinds]))
    extra = rng.below(max(1, min(4, longest - len(kinds)) + 1)) if free else 0
    for _ in range(extra):
        kinds.insert(rng.below(len(kinds) + 1), rng.pick(free))
    if not kinds:
        kinds = [rng.pick(free)]
    return kinds


class Program:
    def __init__(self, seed, target):
        self.seed = seed
        self.target = target
        self.part = PARTS[target]
        self.rng = Rng(seed * 11 + sorted(PARTS).index(target))

    def generate(self):
        rng = self.rng
        part = self.part
        stack = part["stack"]
        mask = (1 << part["bits"]) - 1
        # The root: main, an RTOS task, or main with an interrupt handler on top.
        roots = [(4, "main"), (3, "task")] + ([(3, "handler")] if part["interrupts"] else [])
        root = rng.weighted(roots)
        # How deep the whole is: at the stack, one past it, or well below.
        where = rng.weighted([(4, "at"), (3, "past"), (3, "below")])
        total = {"at": stack, "past": stack + 1, "below": rng.between(0, max(0, stack - 2))}[where]
        library = rng.chance(40)
        handler = None
        scheduler = 0
        if root == "handler":
            # The interrupt takes one level; its handler's chain calls twice-called or inline
            # functions (a function called once counts a level in the handler's limit before the
            # code is placed).
            h_levels = rng.between(0, max(0, min(total - 1, stack // 2) - 1)) if total >= 1 else 0
            h_library = rng.chance(30) and h_levels < total - 1
            handler = Chain("h", kinds_for(rng, h_levels, part["longest"] // 2, ["twice", "inline"]), h_library, rng, mask)
            main_levels = max(0, total - 1 - handler.levels())
        elif root == "task":
            # rtos_run() in main, or in a function main calls from two places (one level).
            scheduler = 1 if rng.chance(40) and total >= 1 else 0
            # The scheduler calls a routine of its own, one level below it: the task's chain
            # takes one level at least, so that it is the deepest.
            main_levels = max(1, total - scheduler)
        else:
            main_levels = total
        if library and main_levels == 0:
            library = False
        own = main_levels - (1 if library else 0)
        allowed = ["twice", "once", "inline", "pointer"]
        chain = Chain("c", kinds_for(rng, own, part["longest"], allowed), library, rng, mask)
        d = rng.between(3, 11)
        x0 = rng.between(0, mask)
        a0, b0 = rng.between(1, 200), rng.between(1, mask)

        out = ["/* Call-chain program, seed %d, target %s: %s, %s the stack. */" % (self.seed, self.target, root, where),
               "#include <%s.h>" % part["header"]] + part["lines"]
        if root == "task":
            out += ["#use delay(clock=%d)" % part["clock"], "#use rtos(%s)" % part["rtos"]]
        out += ["typedef unsigned int8 u8;", "typedef unsigned int%d val;" % part["bits"], "val acc, hacc, d;",
                "u8 done, hdone;"]
        pointer_vars, pointer_sets = chain.pointers()
        out += pointer_vars
        wait = None
        if handler:
            out += handler.source()
            out += ["#int_timer0", "void tick(void) {"] + ["  " + s for s in handler.first_call("hacc", 1, 1)]
            out += ["  hdone = 1;", "  disable_interrupts(INT_TIMER0);", "}"]
            # Main's deepest function waits there for the handler.
            wait = "if (!hdone) { enable_interrupts(INT_TIMER0); enable_interrupts(GLOBAL); while (!hdone) ; }"
        out += chain.source(wait)
        main_body = ["d = %d;" % d] + pointer_sets
        if handler:
            main_body += ["hacc = %d;" % x0, "setup_timer_0(%s);" % part["timer"]]
        if root == "task":
            out += ["#task(rate=%dms)" % part["rate"], "void t1(void) {"] + ["  " + s for s in chain.first_call("acc", a0, b0)]
            out += ["  rtos_terminate();", "}"]
            if scheduler:
                out += ["#separate", "void go(void) {", "  rtos_run();", "}"]
                main_body += ["acc = %d;" % x0, "go();", "go();"]
            else:
                main_body += ["acc = %d;" % x0, "rtos_run();"]
            runs = 2 if scheduler else 1
        else:
            main_body += ["acc = %d;" % x0] + chain.first_call("acc", a0, b0)
            runs = 1
        main_body += ["done = 0xA5;", "while (1) ;"]
        out += ["void main(void) {"] + ["  " + s for s in main_body] + ["}"]

        acc = x0
        for _ in range(runs):
            acc = chain.first_value(acc, a0, b0, d)
        meta = dict(target=self.target, root=root, where=where, stack=stack, bytes=part["bits"] // 8,
                    main=chain.levels() + scheduler, user=chain.user_levels() + scheduler,
                    interrupt=(1 + handler.levels()) if handler else 0,
                    handler_user=(1 + handler.user_levels()) if handler else 0,
                    acc=acc, hacc=handler.first_value(x0, 1, 1, d) if handler else None)
        return "\n".join(out) + "\n", meta


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("seed", type=int)
    parser.add_argument("--target", choices=sorted(PARTS), default="18f452")
    parser.add_argument("--meta", action="store_true", help="print the generator's expectations instead")
    args = parser.parse_args()
    source, meta = Program(args.seed, args.target).generate()
    sys.stdout.write(repr(meta) + "\n" if args.meta else source)


if __name__ == "__main__":
    main()
