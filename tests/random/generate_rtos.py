#!/usr/bin/env python3
"""Random RTOS programs and the model of what they do, for the RTOS tester (rtostest.py).

Each program is deterministic from its seed and target part. Its tasks have random rates (some
without RATE or MAX, the minor cycle given or left to the rates), byte queues, semaphores,
conditions to await, yields, locals whose values they keep across every point where they give
the processor back, and functions of the program that several tasks (and main) call. A stopper
task ends the scheduler after a number of its runs; main then writes 0xA5 into `done`.

The model computes, from the same description, what the compiled program must leave behind:
the schedule (the minor cycle, the schedule period, each task's period and first cycle, as the
compiler settles them), the scheduler's passes (each task's cycle counter advanced, a due task
entered unless disabled, at its resume point), every task statement (a semaphore not above 0, a
false condition and an empty queue block the task, which tests again each time it is due), and
so every global, every task's state byte, cycle counter, queue indexes and queued bytes.

    generate_rtos.py SEED [--target 18f452|16f877a|16f505] [--model]

--model prints the model's expected values after the program.
"""

import argparse
import math
import sys

from generate import Rng

MS = 10000  # 100-ns units
CLOCK = 4000000

# Per part: Tavc's core option, gpsim's processor, the header lines, the timers the scheduler may
# take and the program's size (tasks beside the stopper, shared functions, largest queue, the
# bytes of the array that moves the frames over bank boundaries, locals per task).
PARTS = {
    "18f452": dict(option="+FH", processor="p18f452", lines=["#include <18F452.h>", "#fuses XT,NOWDT,NOLVP"],
                   timers=[2, 2, 2, 2, 2, 4], tasks=(2, 5), functions=(1, 3), queue=6, pad=(0, 250), multiply=True,
                   locals=3),
    "16f877a": dict(option="+FM", processor="p16f877a", lines=["#include <16F877A.h>", "#fuses XT,NOWDT,NOLVP"],
                    timers=[0, 0, 2, 2, 2, 4], tasks=(2, 4), functions=(1, 3), queue=5, pad=(0, 40), multiply=True,
                    locals=3),
    "16f505": dict(option="+FB", processor="p16f505",
                   lines=["#include <16F505.h>", "#device *=8", "#fuses INTRC_IO,NOWDT"],
                   timers=[0], tasks=(1, 2), functions=(1, 1), queue=3, pad=(0, 2), multiply=False,
                   locals=2),
}


class Refused(Exception):
    """A configuration the compiler refuses (error 87 with this detail)."""


# ---- The schedule ----------------------------------------------------------------------------

class TaskTiming:
    def __init__(self, rate=None, max_=None, queue=0):
        self.rate_default = rate is None
        self.rate = 10000 if rate is None else rate
        self.max_default = max_ is None
        self.max = 0 if max_ is None else max_
        self.queue = queue
        self.first = 0
        self.pending = False


def minor_cycle_of(tasks):
    """The minor cycle the rates give when #USE RTOS names none."""
    mc = 10000000
    for t in tasks:
        if not t.rate_default and t.rate < mc:
            mc = t.rate
    for t in tasks:
        if t.rate_default or t.rate % mc == 0:
            continue
        r = t.rate % mc
        if mc % r == 0:
            mc = r
            continue
        r2 = mc % r
        if mc % r2 != 0:
            raise Refused("Rate not valid: %d" % (t.rate // 10))
        mc = r2
    if mc == 10000000:
        given = [t.max for t in tasks if not t.max_default]
        mc = max([1] + given) if given else 100000
    return mc


def runs_in_cycle(cycles, mc, t, c):
    if c >= cycles or c < t.first:
        return False
    period = t.rate // mc
    return c == t.first if period == 0 else (c - t.first) % period == 0


def settle_schedule(mc, tasks):
    """The schedule period in minor cycles; sets each task's rate, max and first cycle."""
    for t in tasks:
        if not t.rate_default and (t.rate == 0 or t.rate % mc):
            raise Refused("Rate not valid: %d" % (t.rate // 10))
    cycles = max([t.rate for t in tasks if not t.rate_default] + [0]) // mc
    # Doubled until a whole multiple of every task's period, a task without RATE counted with
    # the rate it holds.
    doubled = True
    while doubled:
        doubled = False
        for t in tasks:
            runs = cycles * mc / t.rate
            if runs - math.floor(runs) <= 0.01:
                continue
            cycles *= 2
            doubled = True
            if cycles > 0xFFFF:
                raise Refused("Incompatible rates")
    without_rate = [t for t in tasks if t.rate_default]
    if without_rate:
        if cycles == 0:
            raise Refused("No task gives a RATE")
        share = cycles // len(without_rate)
        if share == 0:
            raise Refused("Too many tasks without RATE")
        for t in without_rate:
            t.rate = mc * share
    without_max = [t for t in tasks if t.max_default]
    for t in without_max:
        t.max = mc // len(without_max)
    for t in tasks:
        t.pending = True
    while True:
        pending = [t.rate for t in tasks if t.pending]
        if not pending:
            break
        shortest = min(pending)
        count = shortest // mc
        for t in tasks:
            if not t.pending or t.rate != shortest:
                continue
            placed = [u for u in tasks if not u.pending]
            best, best_load = 0, None
            for c in range(count):
                load = sum(u.max for u in placed if runs_in_cycle(cycles, mc, u, c))
                if best_load is None or load < best_load:
                    best, best_load = c, load
            t.first = best
            t.pending = False
    return cycles


def timer_accepts(timer, mc, family):
    """Whether the scheduler can tick MC (100-ns units) on TIMER at CLOCK."""
    if timer > 3:
        return True
    cycles = mc * CLOCK // (4 * 10000000)
    eight_bit = timer == 2 or (timer == 0 and family != 16)
    rng = 255 if eight_bit else 65535
    count = cycles // rng
    if count == 0:
        return False
    if timer == 0:
        prescale = 2
        for p in (256, 128, 64, 32, 16, 8, 4):
            if count >= p // 2:
                prescale = p
                break
    elif timer == 2:
        prescale = 16 if count >= 8 else 4 if count >= 2 else 1
    else:
        prescale = 1
        for p in (8, 4, 2):
            if count >= p // 2:
                prescale = p
                break
    return cycles // prescale <= rng + 1


# ---- Expressions -----------------------------------------------------------------------------
# ("c", value), ("v", name), ("op", op, a, b), ("call", function, a, byte), ("read",)

OPS = ["+", "-", "^", "&", "|", "*", "<<", ">>"]


class Program:
    def __init__(self, seed, target):
        self.rng = Rng(seed * 7919 + 17 + 1000003 * sorted(PARTS).index(target))
        self.part = PARTS[target]
        self.target = target
        self.sizes = {}        # global name -> bytes
        self.initial = {}      # global name -> value main gives it
        self.functions = []    # (name, [(op, constant)]) of the shared functions
        self.tasks = []        # dicts: name, timing, locals, body
        self.semaphores = []
        self.flags = []

    # -- values
    def add_global(self, name, size, value):
        self.sizes[name] = size
        self.initial[name] = value & ((1 << (8 * size)) - 1)

    def const(self):
        return ("c", self.rng.pick([0, 1, 2, 3, 7, 0x10, 0x55, 0xFF, 0x100, 0x1234, 0x8001, 0xFFFF,
                                    self.rng.below(0x10000)]))

    def operand(self, names):
        return ("v", self.rng.pick(names)) if names and self.rng.chance(70) else self.const()

    def expr(self, names, depth, calls=True):
        r = self.rng
        if depth == 0 or r.chance(25):
            return self.operand(names)
        if calls and self.functions and r.chance(30):
            f = r.pick(self.functions)[0]
            return ("call", f, self.expr(names, depth - 1, False), r.below(256))
        op = r.pick(OPS if self.part["multiply"] else [o for o in OPS if o != "*"])
        if op in ("<<", ">>"):
            return ("op", op, self.expr(names, depth - 1, calls), ("c", r.below(8)))
        if op == "*":
            return ("op", op, self.expr(names, depth - 1, calls), ("c", r.pick([3, 5, 7, 10, 0x101])))
        return ("op", op, self.expr(names, depth - 1, calls), self.expr(names, depth - 1, calls))

    def c_expr(self, e):
        kind = e[0]
        if kind == "c":
            return "(u16)%d" % e[1]
        if kind == "v":
            return "(u16)%s" % e[1] if self.sizes.get(e[1], 2) == 1 else e[1]
        if kind == "op":
            return "(u16)(%s %s %s)" % (self.c_expr(e[2]), e[1], str(e[3][1]) if e[1] in ("*", "<<", ">>")
                                         else self.c_expr(e[3]))
        if kind == "call":
            return "%s(%s, %d)" % (e[1], self.c_expr(e[2]), e[3])
        if kind == "read":
            return "(u16)rtos_msg_read()"
        raise AssertionError(e)

    # -- the program
    def build(self):
        r, part = self.rng, self.part
        # Shared functions: a parameter pair, a local, a few operations.
        for k in range(r.between(*part["functions"])):
            steps = []
            for _ in range(r.between(1, 3)):
                op = r.pick(["+", "^", "-", "|", "*", "<<"] if part["multiply"] else ["+", "^", "-", "|", "<<"])
                steps.append((op, r.pick([1, 3, 5, 0x0F, 0x33, 0x1234, 0x8000]) if op != "<<" else r.below(4)))
            self.functions.append(("mix%d" % (k + 1), steps))
        self.add_global("pad", 0, 0)
        del self.sizes["pad"], self.initial["pad"]
        self.pad = r.between(*part["pad"])
        self.add_global("sh", 2, r.below(0x10000))
        n_tasks = r.between(*part["tasks"])
        for j in range(r.between(0, 2)):
            self.semaphores.append("s%d" % (j + 1))
            self.add_global("s%d" % (j + 1), 1, r.pick([0, 0, 1]))
        for j in range(r.between(0, 2)):
            self.flags.append("f%d" % (j + 1))
            self.add_global("f%d" % (j + 1), 1, 0)
        self.settle_timing(n_tasks)
        for i, task in enumerate(self.tasks):
            if task["stopper"]:
                continue
            n = i + 1
            self.add_global("n%d" % n, 1, 0)
            self.add_global("a%d" % n, 2, r.below(0x10000))
            if any(t["timing"].queue for t in self.tasks):
                self.add_global("m%d" % n, 1, 0)
        for i, task in enumerate(self.tasks):
            if not task["stopper"]:
                task["body"] = self.task_body(i)
        self.add_global("stop", 1, 0)

    def settle_timing(self, n_tasks):
        r, part = self.rng, self.part
        for _ in range(200):
            unit = r.pick([10 * 1000, 10 * 1000, 20 * 1000, 25 * 1000, 5 * 1000])
            given_mc = r.chance(50)
            timings = []
            for _ in range(n_tasks):
                rate = None if r.chance(12) else unit * r.pick([1, 1, 2, 2, 3, 4, 6, 8])
                max_ = None if r.chance(40) else r.pick([1, 2, 3, 5]) * unit // 10
                queue = r.between(2, part["queue"]) if r.chance(45) else 0
                if rate is None and max_ is None and not queue:
                    max_ = unit // 10  # #TASK takes at least one option
                timings.append(TaskTiming(rate, max_, queue))
            stopper = TaskTiming(unit * r.pick([1, 1, 2]), unit // 10)
            at = r.below(n_tasks + 1)
            timings.insert(at, stopper)
            mc = unit if given_mc else None
            if given_mc and r.chance(20):
                mc = unit // 2
            try:
                if mc is None:
                    mc = minor_cycle_of(timings)
                else:
                    for t in timings:
                        if not t.rate_default and (t.rate < mc or t.rate % mc):
                            raise Refused("rate")
                        if not t.max_default and t.max > mc:
                            raise Refused("max")
                cycles = settle_schedule(mc, timings)
            except Refused:
                continue
            timer = r.pick(part["timers"])
            if not timer_accepts(timer, mc, 16 if self.target == "18f452" else 14):
                continue
            if any(t.rate // mc > 24 for t in timings):
                continue
            self.minor_cycle, self.given_mc, self.cycles, self.timer = mc, given_mc, cycles, timer
            # The first tasks are declared by a #TASK before a prototype at the top (the others by
            # a #TASK before their definition): each task may name those and the ones before it.
            self.declared = r.between(0, len(timings))
            self.stop_runs = r.between(4, 12) if timer <= 3 else 2
            for k, t in enumerate(timings):
                self.tasks.append(dict(name="stopper" if k == at else "task%d" % (k + 1), timing=t,
                                       stopper=k == at, locals=[], body=[]))
            return
        raise RuntimeError("no schedule found")

    def task_body(self, i):
        """Statements of task I: ("inc", name), ("set", name, expr), ("if", (name, mask), [...]),
        ("yield",), ("wait", s), ("signal", s), ("await", cond), ("read", name, expr),
        ("pollread", name), ("send", task, expr, counter), ("enable", task), ("disable", task)."""
        r = self.rng
        n = i + 1
        me = self.tasks[i]
        own = ["a%d" % n, "n%d" % n]
        # The tasks this one may name: those declared before its body (by a #TASK before a
        # prototype at the top, or defined before it).
        named = [k for k, t in enumerate(self.tasks) if (k < i or k < self.declared) and not t["stopper"]]
        queues = [k for k in named if self.tasks[k]["timing"].queue]
        body = [("inc", "n%d" % n)]
        locals_ = []
        for segment in range(r.between(1, 3)):
            assigned = []
            for _ in range(r.between(1, 2)):
                if len(locals_) < self.part["locals"] and (not locals_ or r.chance(60)):
                    local = ("x%d_%d" % (n, len(locals_) + 1), r.pick([2, 2, 1]))
                    locals_.append(local)
                else:
                    local = r.pick(locals_)
                assigned.append(local[0])
                body.append(("set", local[0], self.expr(own + [l for l, _ in locals_ if l in assigned[:-1]], 2)))
            # Something the other tasks see.
            action = r.below(8)
            if action == 0 and self.semaphores:
                body.append(("signal", r.pick(self.semaphores)))
            elif action == 1 and self.flags:
                body.append(("set", r.pick(self.flags), ("c", 1)))
            elif action == 2 and queues:
                to = r.pick(queues)
                body.append(("send", to, self.expr(own + assigned, 1), "m%d" % n))
            elif action == 3:
                body.append(("set", "sh", self.expr(own + assigned + ["sh"], 2)))
            elif action == 4:
                others = [k for k in named if k != i]
                if others:
                    other = r.pick(others)
                    body.append(("if", ("n%d" % n, r.pick([1, 2, 3])),
                                 [(r.pick(["disable", "enable"]), other)]))
            # Where the task gives the processor back, its locals in use on both sides.
            kinds = ["yield", "yield", "ifyield"]
            if self.semaphores:
                kinds.append("wait")
            if self.flags or len(self.tasks) > 2:
                kinds.append("await")
            if me["timing"].queue:
                kinds += ["read", "readexpr", "pollread"]
            kind = r.pick(kinds)
            if kind == "yield":
                body.append(("yield",))
            elif kind == "ifyield":
                body.append(("if", ("n%d" % n, r.pick([1, 2])), [("yield",)]))
            elif kind == "wait":
                body.append(("wait", r.pick(self.semaphores)))
            elif kind == "await":
                if self.flags and r.chance(60):
                    flag = r.pick(self.flags)
                    body.append(("await", ("flag", flag)))
                    body.append(("set", flag, ("c", 0)))
                else:
                    others = [k for k, t in enumerate(self.tasks) if k != i and not t["stopper"]] or [i]
                    body.append(("await", ("ge", "n%d" % (r.pick(others) + 1), r.between(1, 4))))
            elif kind == "read":
                body.append(("read", "a%d" % n, ("op", "+", ("v", "a%d" % n), ("read",))))
            elif kind == "readexpr":
                # The read after a call in the same expression: the call's result waits in the
                # task's own RAM while the task waits for a message.
                parts = [l for l in assigned] or own
                if self.functions:
                    left = ("call", r.pick(self.functions)[0], ("v", r.pick(parts)), r.below(256))
                else:
                    left = self.expr(parts, 1, False)
                body.append(("read", "a%d" % n, ("op", r.pick(["+", "^"]), left, ("read",))))
            else:
                body.append(("pollread", "a%d" % n))
            for name in assigned:
                body.append(("set", "a%d" % n, ("op", r.pick(["+", "^", "-"]), ("v", "a%d" % n), ("v", name))))
        if self.functions and r.chance(60):
            body.append(("set", "a%d" % n, ("op", "+", ("v", "a%d" % n),
                                            ("call", r.pick(self.functions)[0], ("v", "a%d" % n), r.below(256)))))
        me["locals"] = locals_
        for name, size in locals_:
            self.sizes[name] = size
        return body

    # -- the C source
    def source(self):
        part = self.part
        out = list(part["lines"])
        out.append("#use delay(clock=%d)" % CLOCK)
        opts = ["timer=%d" % self.timer]
        if self.given_mc:
            opts.append("minor_cycle=%s" % time_text(self.minor_cycle))
        out.append("#use rtos(%s)" % ", ".join(opts))
        out.append("typedef unsigned int8 u8;")
        out.append("typedef unsigned int16 u16;")
        out.append("u8 done;")
        for name in sorted(self.initial):
            out.append("%s %s;" % ("u8" if self.sizes[name] == 1 else "u16", name))
        if self.pad:
            out.append("u8 pad[%d];" % self.pad)
        for name, steps in self.functions:
            out.append("u16 %s(u16 p, u8 q) {" % name)
            out.append("  u16 t;")
            out.append("  t = (u16)(p + (u16)q);")
            for op, k in steps:
                out.append("  t = (u16)(t %s %s);" % (op, k if op in ("<<", "*") else "(u16)%d" % k))
            out.append("  return t;")
            out.append("}")
        for k, task in enumerate(self.tasks[:self.declared]):
            out += [task_directive(task["timing"]), "void %s(void);" % task["name"]]
        for k, task in enumerate(self.tasks):
            if k >= self.declared:
                out.append(task_directive(task["timing"]))
            out.append("void %s(void) {" % task["name"])
            if task["stopper"]:
                out.append("  stop++;")
                out.append("  if (stop == %d) rtos_terminate();" % self.stop_runs)
            else:
                for name, size in task["locals"]:
                    out.append("  %s %s;" % ("u8" if size == 1 else "u16", name))
                out += self.c_statements(task["body"], "  ")
            out.append("}")
        out.append("void main(void) {")
        for name in sorted(self.initial):
            out.append("  %s = %d;" % (name, self.initial[name]))
        if self.pad:
            out.append("  pad[%d] = 1;" % (self.pad - 1))
        if self.functions:
            out.append("  sh = %s(sh, 9);" % self.functions[0][0])
        out.append("  rtos_run();")
        out.append("  done = 0xA5;")
        out.append("  while (1) ;")
        out.append("}")
        return "\n".join(out) + "\n"

    def c_statements(self, body, indent):
        out = []
        for s in body:
            kind = s[0]
            if kind == "inc":
                out.append("%s%s++;" % (indent, s[1]))
            elif kind == "set":
                cast = "(u8)" if self.sizes.get(s[1], 2) == 1 else ""
                out.append("%s%s = %s(%s);" % (indent, s[1], cast, self.c_expr(s[2])))
            elif kind == "if":
                out.append("%sif ((%s & %d) != 0) {" % (indent, s[1][0], s[1][1]))
                out += self.c_statements(s[2], indent + "  ")
                out.append("%s}" % indent)
            elif kind == "yield":
                out.append("%srtos_yield();" % indent)
            elif kind == "wait":
                out.append("%srtos_wait(%s);" % (indent, s[1]))
            elif kind == "signal":
                out.append("%srtos_signal(%s);" % (indent, s[1]))
            elif kind == "await":
                cond = "%s != 0" % s[1][1] if s[1][0] == "flag" else "%s >= %d" % (s[1][1], s[1][2])
                out.append("%srtos_await(%s);" % (indent, cond))
            elif kind == "read":
                out.append("%s%s = %s;" % (indent, s[1], self.c_expr(s[2])))
            elif kind == "pollread":
                out.append("%sif (rtos_msg_poll() != 0) %s = (u16)(%s + (u16)rtos_msg_read());" % (indent, s[1], s[1]))
            elif kind == "send":
                out.append("%s%s += rtos_msg_send(%s, (u8)(%s));" % (indent, s[3], self.tasks[s[1]]["name"],
                                                                     self.c_expr(s[2])))
            elif kind in ("enable", "disable"):
                out.append("%srtos_%s(%s);" % (indent, kind, self.tasks[s[1]]["name"]))
            else:
                raise AssertionError(s)
        return out

    # -- the model
    def run_model(self, max_passes=10000):
        tasks = self.tasks
        mc = self.minor_cycle
        env = dict(self.initial)
        functions = {name: steps for name, steps in self.functions}

        def call(name, p, q):
            t = (p + q) & 0xFFFF
            for op, k in functions[name]:
                t = apply(op, t, k)
            return t

        if self.functions:
            env["sh"] = call(self.functions[0][0], env["sh"], 9)
        # The scheduler's initialisation.
        info = []
        for t in tasks:
            timing = t["timing"]
            runs = timing.rate // mc
            counter = runs - 1 - timing.first if runs > timing.first else timing.first
            info.append(dict(state=0, runs=runs, counter=counter, pc=0, queue=[0] * timing.queue, w=0, r=0,
                             size=timing.queue))
        program = [flatten(t["body"]) if not t["stopper"] else None for t in tasks]

        def value(e, read_byte=None):
            kind = e[0]
            if kind == "c":
                return e[1] & 0xFFFF
            if kind == "v":
                return env[e[1]]
            if kind == "op":
                return apply(e[1], value(e[2], read_byte), e[3][1] if e[1] in ("*", "<<", ">>")
                             else value(e[3], read_byte))
            if kind == "call":
                return call(e[1], value(e[2], read_byte), e[3])
            if kind == "read":
                return read_byte
            raise AssertionError(e)

        def store(name, v):
            env[name] = v & (0xFF if self.sizes.get(name, 2) == 1 else 0xFFFF)

        def take(k):
            q = info[k]
            byte = q["queue"][q["r"]]
            q["r"] = (q["r"] + 1) % q["size"]
            return byte

        def run_task(k):
            """Runs task K from its resume point; returns "back" or "terminate"."""
            me = info[k]
            if tasks[k]["stopper"]:
                store("stop", env["stop"] + 1)
                return "terminate" if env["stop"] == self.stop_runs else "back"
            code = program[k]
            pc = me["pc"]
            while True:
                if pc >= len(code):
                    me["pc"] = 0
                    return "back"
                s = code[pc]
                kind = s[0]
                if kind == "inc":
                    store(s[1], env[s[1]] + 1)
                elif kind == "set":
                    store(s[1], value(s[2]))
                elif kind == "jz":
                    if env[s[1][0]] & s[1][1] == 0:
                        pc = s[2]
                        continue
                elif kind == "yield":
                    me["pc"] = pc + 1
                    return "back"
                elif kind == "wait":
                    if env[s[1]] == 0:
                        me["state"] |= 1
                        me["pc"] = pc
                        return "back"
                    store(s[1], env[s[1]] - 1)
                    me["state"] &= ~1
                elif kind == "signal":
                    store(s[1], env[s[1]] + 1)
                elif kind == "await":
                    cond = s[1]
                    holds = env[cond[1]] != 0 if cond[0] == "flag" else env[cond[1]] >= cond[2]
                    if not holds:
                        me["state"] |= 8
                        me["pc"] = pc
                        return "back"
                    me["state"] &= ~8
                elif kind == "read":
                    if me["w"] == me["r"]:
                        me["state"] |= 8
                        me["pc"] = pc
                        return "back"
                    me["state"] &= ~8
                    store(s[1], value(s[2], take(k)))
                elif kind == "pollread":
                    if me["w"] != me["r"]:
                        me["state"] &= ~8
                        store(s[1], env[s[1]] + take(k))
                elif kind == "send":
                    to = info[s[1]]
                    byte = value(s[2]) & 0xFF
                    nxt = (to["w"] + 1) % to["size"]
                    if nxt == to["r"]:
                        sent = 0
                    else:
                        to["queue"][to["w"]] = byte
                        to["w"] = nxt
                        sent = 1
                    store(s[3], env[s[3]] + sent)
                elif kind == "enable":
                    info[s[1]]["state"] &= 0x7F
                elif kind == "disable":
                    info[s[1]]["state"] |= 0x80
                else:
                    raise AssertionError(s)
                pc += 1

        ended = False
        passes = 0
        while not ended and passes < max_passes:
            for k in range(len(tasks)):
                me = info[k]
                me["counter"] = (me["counter"] + 1) & 0xFFFF
                if me["counter"] != me["runs"]:
                    continue
                me["counter"] = 0
                if me["state"] & 0x80:
                    continue
                if run_task(k) == "terminate":
                    ended = True
                    break
            passes += 1
            if self.timer > 3:
                ended = True
        if not ended:
            raise RuntimeError("the model's scheduler never ended")
        expected = {}
        for name in sorted(self.initial):
            expected[name.upper()] = (self.sizes[name], env[name])
        expected["@CURRENT_TASK"] = (1, 0xFF)
        for k, t in enumerate(tasks):
            me = info[k]
            timing = t["timing"]
            name = "@TASKINFO%d_2_2_0_%d" % (k + 1, timing.queue + 2 if timing.queue else 0)
            data = [me["state"], me["runs"] & 0xFF, me["runs"] >> 8, me["counter"] & 0xFF, me["counter"] >> 8,
                    None, None]
            if timing.queue:
                data += [me["w"], me["r"]] + me["queue"]
            expected[name] = (len(data), data)
        return expected, passes


def apply(op, a, b):
    if op == "+":
        return (a + b) & 0xFFFF
    if op == "-":
        return (a - b) & 0xFFFF
    if op == "^":
        return a ^ b
    if op == "&":
        return a & b
    if op == "|":
        return a | b
    if op == "*":
        return (a * b) & 0xFFFF
    if op == "<<":
        return (a << b) & 0xFFFF
    if op == ">>":
        return a >> b
    raise AssertionError(op)


def flatten(body):
    """The statements with each if turned into a jump over its block: ("jz", (name, mask), to)."""
    code = []
    for s in body:
        if s[0] == "if":
            inner = flatten(s[2])
            code.append(("jz", s[1], len(code) + 1 + len(inner)))
            code += [relocate(x, len(code)) for x in inner]
        else:
            code.append(s)
    return code


def relocate(s, by):
    return ("jz", s[1], s[2] + by) if s[0] == "jz" else s


def task_directive(t):
    opts = []
    if not t.rate_default:
        opts.append("rate=%s" % time_text(t.rate))
    if not t.max_default:
        opts.append("max=%s" % time_text(t.max))
    if t.queue:
        opts.append("queue=%d" % t.queue)
    return "#task(%s)" % ", ".join(opts)


def time_text(t):
    """A time in 100-ns units as #USE RTOS and #TASK take it."""
    if t % MS == 0:
        return "%dms" % (t // MS)
    return "%dus" % (t // 10)


def generate(seed, target="18f452"):
    program = Program(seed, target)
    program.build()
    return program


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("seed", type=int)
    parser.add_argument("--target", choices=sorted(PARTS), default="18f452")
    parser.add_argument("--model", action="store_true", help="print the model's expected values too")
    args = parser.parse_args()
    program = generate(args.seed, args.target)
    sys.stdout.write(program.source())
    if args.model:
        expected, passes = program.run_model()
        print("// %d passes" % passes)
        for name, (size, value) in expected.items():
            print("// %s = %s" % (name, value if isinstance(value, int) else " ".join(
                "--" if b is None else "%02X" % b for b in value)))


if __name__ == "__main__":
    main()
