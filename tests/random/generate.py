#!/usr/bin/env python3
"""Random C programs for the differential tester.

Each program is deterministic from its seed and mode, free of undefined behaviour, and written so
that the host compiler (C promotions, wrapping arithmetic) and the target compiler (the dialect's
typing rules) must give the same value: see README.md for the rules the generator keeps to.

The program is one file: compiled with -DJX_HOST it is a host program that prints its checksum;
without it, it is a program for the target part (the PIC18F452, or a 14-bit part) that leaves the
checksum in `crc` and writes 0xA5 into `done` when it has finished.

    generate.py SEED [--mode plain|muldiv] [--target 18f452|16f887]
"""

import argparse
import sys

MASK64 = (1 << 64) - 1


class Rng:
    """SplitMix64: the same numbers on every platform and Python version."""

    def __init__(self, seed):
        self.state = (seed * 0x9E3779B97F4A7C15 + 0x2545F4914F6CDD1D) & MASK64

    def next64(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK64
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK64
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK64
        return z ^ (z >> 31)

    def below(self, n):
        return self.next64() % n

    def between(self, lo, hi):
        return lo + self.below(hi - lo + 1)

    def chance(self, percent):
        return self.below(100) < percent

    def pick(self, seq):
        return seq[self.below(len(seq))]

    def weighted(self, table):
        """TABLE is a list of (weight, value); weights of 0 are never chosen."""
        total = sum(w for w, _ in table)
        n = self.below(total)
        for w, value in table:
            if n < w:
                return value
            n -= w
        raise AssertionError("empty table")


class IntType:
    def __init__(self, name, bits, signed):
        self.name = name
        self.bits = bits
        self.signed = signed

    @property
    def size(self):
        return self.bits // 8

    @property
    def min(self):
        return -(1 << (self.bits - 1)) if self.signed else 0

    @property
    def max(self):
        return (1 << (self.bits - 1)) - 1 if self.signed else (1 << self.bits) - 1

    def wrap(self, value):
        value &= (1 << self.bits) - 1
        if self.signed and value >= 1 << (self.bits - 1):
            value -= 1 << self.bits
        return value

    def __repr__(self):
        return self.name


U8 = IntType("u8", 8, False)
S8 = IntType("s8", 8, True)
U16 = IntType("u16", 16, False)
S16 = IntType("s16", 16, True)
U32 = IntType("u32", 32, False)
S32 = IntType("s32", 32, True)
TYPES = [U8, S8, U16, S16, U32, S32]
SMALL_TYPES = [U8, S8, U16, S16]
UNSIGNED = {8: U8, 16: U16, 32: U32}


def unsigned_of(t):
    return UNSIGNED[t.bits]


def literal(value):
    """A non-negative literal as the program writes it."""
    return str(value) if value < 10 else "0x%X" % value


def typed_const(t, value):
    """A constant of type T: a cast literal, negative values as a negated literal."""
    if value < 0:
        if value == t.min and t.bits == 32:
            return "(%s)0x80000000" % t.name
        return "(%s)-%s" % (t.name, literal(-value))
    return "(%s)%s" % (t.name, literal(value))


class Node:
    """An expression: its text, its type (both compilers agree on its value at this type) and its
    value when every operand is a constant (the target folds it), else None."""

    def __init__(self, text, type_, cval=None, simple=False, dyn=False):
        self.text = text
        self.type = type_
        self.cval = cval
        self.simple = simple  # a variable read or a constant: no code with side effects
        # True when the value surely depends on run-time data: the target cannot fold it to a
        # constant (x * 0, 0 / x and comparisons against out-of-range constants fold).
        self.dyn = dyn


class Var:
    """A scalar variable, array, structure, pointer or bit of the program."""

    def __init__(self, name, kind, type_=None, length=0, struct=None, target=None):
        self.name = name
        # scalar, array, struct, structarray, pointer, structpointer, bit (an int1), bitname (a
        # #bit name of a bit of the u8 scalar BYTE)
        self.kind = kind
        self.type = type_       # scalar or element type (pointers: the pointed-to type)
        self.length = length    # arrays: element count (a power of two)
        self.struct = struct    # StructType of struct variables and structure pointers
        self.target = target    # pointers: "one" (an element or scalar) or "array" (indexable)
        self.writable = True
        self.pointee = None     # local pointers: the object they point at, as an lvalue text
        self.byte = None        # bitname: the u8 global scalar it names a bit of, and the bit
        self.bitno = 0
        self.bitnames = []      # u8 global scalars: the bitname Vars of their bits


class StructType:
    def __init__(self, name, members, bits=None):
        self.name = name
        self.members = members  # [(name, IntType)]; a bit field's type is u8
        self.bits = bits or {}  # bit field member name -> width (1..7)


class LValue:
    """An lvalue of a statement: its text and type (u8 for a bit field or a bit, whose values are
    small), the width of a bit field or bit (None for whole objects) and what it may share memory
    with: ROOT names the object (the variable, or the pointer it is reached through), ALIAS the
    kinds of objects a pointer may reach it as (("T", type) for pointers to scalars, ("S",
    structure, member) for structure pointers), VIA_POINTER tells that it is reached through one,
    and LOCAL that it is a local or a parameter of the function (no callee can see it)."""

    def __init__(self, type_, root, alias=(), via_pointer=False, bits=None, local=False):
        self.text = None
        self.type = type_
        self.root = root
        self.alias = frozenset(alias)
        self.via_pointer = via_pointer
        self.bits = bits
        self.local = local

    def conflicts(self, other):
        """The two may be the same memory (or the same variable): one statement must not change
        one and use the other."""
        if self.root == other.root:
            return True
        return (self.via_pointer or other.via_pointer) and bool(self.alias & other.alias)


class Function:
    def __init__(self, name, ret, params, pure):
        self.name = name
        self.ret = ret          # IntType or None (void)
        self.params = params    # [Var] (scalars and pointers)
        self.pure = pure        # writes no global and nothing through a pointer
        self.cost = 1           # estimated statements run by one call
        self.body = []


class Ctx:
    """What a statement may use: the function, its visible variables, the variable that may take
    a side effect inside the statement's expressions, and loop state."""

    def __init__(self, gen, func):
        self.gen = gen
        self.func = func
        self.locals = []
        self.counters = []
        # The lvalue (an LValue) that one expression of the statement may change, with ++, --, an
        # assignment or a compound assignment used as a value; nothing else in the statement uses
        # what it may share memory with.
        self.side = None
        self.side_used = False
        self.in_loop = 0
        self.nodes = 0          # expression nodes made for the current statement
        self.node_budget = 16
        self.multiplier = 1     # times the current statement runs per call

    def scalars(self):
        pool = [v for v in self.locals + self.func.params if v.kind == "scalar"]
        pool += [v for v in self.gen.globals if v.kind == "scalar"]
        return [v for v in pool if self.side is None or self.side.root != v.name]

    def calls_allowed(self):
        """A callee may read the globals a side effect in the statement changes, before or after
        it: calls inside an expression wait for a statement whose side effect is on a local."""
        return self.side is None or self.side.local


class Generator:
    def __init__(self, seed, mode, target="18f452"):
        self.target = target
        self.rng = Rng(seed * 2 + (1 if mode == "muldiv" else 0))
        self.seed = seed
        self.mode = mode
        self.muldiv = mode == "muldiv"
        self.globals = []
        self.structs = []
        self.functions = []
        self.names = 0
        # The 14-bit core's code for 32-bit operations is long and a function must fit one program
        # page of 2048 words: its programs have shallower expressions and shorter functions.
        self.small = target != "18f452"
        # The 12-bit part: 72 bytes of RAM in 16-byte banks (an object stays inside one bank) and
        # a return stack of two levels, so its programs have few and small variables and
        # functions that call no other function.
        self.tiny = target in TINY_TARGETS
        self.max_depth = 2 if self.tiny else 3 if self.small else 4
        self.counter_names = 0

    # ----- names and declarations -----

    def new_name(self, prefix):
        self.names += 1
        return "%s%d" % (prefix, self.names)

    def random_type(self):
        # The 12-bit core's 32-bit code is long: its programs compute in 8 and 16 bits (the
        # checksum alone is 32 bits wide).
        return self.rng.pick(SMALL_TYPES if self.tiny else TYPES)



    def random_value(self, t):
        r = self.rng.below(10)
        if r == 0:
            return t.min
        if r == 1:
            return t.max
        if r == 2:
            return self.rng.pick([0, 1, -1 if t.signed else 2])
        if r < 6:
            return t.wrap(self.rng.between(-16, 16))
        return t.wrap(self.rng.next64())

    def init_text(self, t):
        return self.init_const(t, self.random_value(t))

    def init_const(self, t, value):
        if value < 0:
            if value == t.min and t.bits == 32:
                return "-2147483647 - 1" if self.rng.chance(30) else "(s32)0x80000000"
            return "-%s" % literal(-value)
        return literal(value)

    def declare_globals(self):
        rng = self.rng
        tiny = self.tiny
        for _ in range(1 if tiny else rng.between(1, 2)):
            members = [("m%d" % i, self.random_type()) for i in range(rng.between(2, 3 if tiny else 4))]
            bits = {}
            if rng.chance(60):
                # Bit fields (u8 : 1..7) among the members: their positions in a byte follow from
                # the widths before them.
                for i in range(rng.between(1, 2 if tiny else 4)):
                    name = "f%d" % i
                    bits[name] = rng.pick([1, 1, 2, 3, 4, 5, 6, 7])
                    members.insert(rng.below(len(members) + 1), (name, U8))
                # A field never crosses a byte: one that would is cut to the bits left (a new
                # byte starts after a full one and after a member that is not a field).
                used = 0
                for m, _ in members:
                    if m not in bits:
                        used = 0
                        continue
                    if used == 8:
                        used = 0
                    bits[m] = min(bits[m], 8 - used)
                    used += bits[m]
            self.structs.append(StructType(self.new_name("t"), members, bits))
        for _ in range(rng.between(3, 5) if tiny else rng.between(5, 9)):
            self.globals.append(Var(self.new_name("g"), "scalar", self.random_type()))
        if rng.chance(40):
            self.globals.append(Var(self.new_name("b"), "bit", U8))
        bytes_ = [v for v in self.globals if v.kind == "scalar" and v.type is U8]
        if bytes_ and rng.chance(40):
            byte = rng.pick(bytes_)
            for bitno in sorted(set(rng.below(8) for _ in range(rng.between(1, 2)))):
                v = Var(self.new_name("n"), "bitname", U8)
                v.byte, v.bitno = byte, bitno
                byte.bitnames.append(v)
                self.globals.append(v)
        for _ in range(1 if tiny else rng.between(1, 3)):
            self.globals.append(Var(self.new_name("a"), "array", self.random_type(),
                                    rng.pick([2, 4] if tiny else [2, 4, 8])))
        for st in self.structs:
            self.globals.append(Var(self.new_name("st"), "struct", struct=st))
            if rng.chance(0 if tiny else 60):
                self.globals.append(Var(self.new_name("sr"), "structarray", struct=st, length=rng.pick([2, 4])))

    def global_text(self, v):
        if v.kind == "scalar" and v.bitnames:
            # The host has no #bit: the byte is a union with a structure of its eight bits.
            init = self.init_text(v.type)
            bits = ", ".join("bit_%d : 1" % i for i in range(8))
            lines = ["#ifdef JX_HOST",
                     "union { u8 v; struct { u8 %s; } b; } %s_u = {%s};" % (bits, v.name, init),
                     "#define %s %s_u.v" % (v.name, v.name)]
            lines += ["#define %s %s_u.b.bit_%d" % (n.name, v.name, n.bitno) for n in v.bitnames]
            lines += ["#else", "u8 %s = %s;" % (v.name, init)]
            lines += ["#bit %s = %s.%d" % (n.name, v.name, n.bitno) for n in v.bitnames]
            return "\n".join(lines + ["#endif"])
        if v.kind == "scalar":
            return "%s %s = %s;" % (v.type.name, v.name, self.init_text(v.type))
        if v.kind == "bit":
            init = self.rng.below(2)
            return ("#ifdef JX_HOST\nstruct { u8 v : 1; } %s_s = {%d};\n#define %s %s_s.v\n#else\n"
                    "int1 %s = %d;\n#endif" % (v.name, init, v.name, v.name, v.name, init))
        if v.kind == "bitname":
            return None
        if v.kind == "array":
            vals = ", ".join(self.init_text(v.type) for _ in range(v.length))
            return "%s %s[%d] = {%s};" % (v.type.name, v.name, v.length, vals)
        if v.kind == "struct":
            return "struct %s %s = %s;" % (v.struct.name, v.name, self.struct_init(v.struct))
        if v.kind == "structarray":
            inits = ", ".join(self.struct_init(v.struct) for _ in range(v.length))
            return "struct %s %s[%d] = {%s};" % (v.struct.name, v.name, v.length, inits)
        raise AssertionError(v.kind)

    def struct_init(self, st):
        return "{" + ", ".join(literal(self.rng.below(1 << st.bits[m])) if m in st.bits else self.init_text(t)
                               for m, t in st.members) + "}"

    # ----- lvalues -----

    def index_text(self, ctx, length, depth):
        """A subscript that stays below LENGTH (a power of two)."""
        rng = self.rng
        if rng.chance(40) or depth <= 0:
            return str(rng.below(length))
        sub = self.expr(ctx, rng.pick([U8, U8, U16, S8]), min(depth, 2))
        return "(u8)(%s) & %d" % (sub.text, length - 1)

    def lvalue_choices(self, ctx, write):
        """Candidates as (weight, (LValue, maker)) where maker(depth) returns the text; none that
        may share memory with the statement's side-effect lvalue."""
        out = []
        func = ctx.func
        pure_write = write and func.pure
        local_vars = ctx.locals + func.params
        # A global a pointer may reach: by its type (scalars, elements, members) and as a member
        # of its structure type.
        def scalar_alias(v, t):
            return [("T", t.name)] if v in self.globals else []

        def add(weight, lv, maker):
            if ctx.side is not None and lv.conflicts(ctx.side):
                return
            out.append((weight, (lv, maker)))

        for v in ctx.scalars():
            if write and not v.writable:
                continue
            if pure_write and v in self.globals:
                continue
            w = 6 if v in self.globals else 8
            add(w, LValue(v.type, v.name, scalar_alias(v, v.type), local=v in local_vars),
                lambda d, v=v: v.name)
        if not pure_write:
            for v in self.globals:
                if v.kind == "bit":
                    add(2, LValue(U8, v.name, bits=1), lambda d, v=v: v.name)
                elif v.kind == "bitname":
                    add(2, LValue(U8, v.byte.name, [("T", "u8")], bits=1), lambda d, v=v: v.name)
        mems = [v for v in local_vars] + ([] if pure_write else self.globals)
        for v in mems:
            local = v in local_vars
            if v.kind == "array":
                add(4, LValue(v.type, v.name, [] if local else [("T", v.type.name)], local=local),
                    lambda d, v=v: "%s[%s]" % (v.name, self.index_text(ctx, v.length, d)))
            elif v.kind in ("struct", "structarray"):
                st = v.struct
                for m, t in st.members:
                    bits = st.bits.get(m)
                    alias = [] if local else [("S", st.name, m)] + ([] if bits else [("T", t.name)])
                    lv = LValue(t, v.name, alias, bits=bits, local=local)
                    if v.kind == "struct":
                        add(2 if bits else 1, lv, lambda d, v=v, m=m: "%s.%s" % (v.name, m))
                    else:
                        add(2 if bits else 1, lv, lambda d, v=v, m=m: (
                            "%s[%s].%s" % (v.name, self.index_text(ctx, v.length, d), m)))
        if not pure_write:
            for v in local_vars:
                if v.kind == "pointer":
                    lv = LValue(v.type, v.name + "*", [("T", v.type.name)], via_pointer=True)
                    if v.target == "array":
                        add(3, lv, lambda d, v=v: "%s[%s]" % (v.name, self.index_text(ctx, v.length, d)))
                    add(3, lv, lambda d, v=v: "*%s" % v.name)
                elif v.kind == "structpointer":
                    st = v.struct
                    for m, t in st.members:
                        bits = st.bits.get(m)
                        alias = [("S", st.name, m)] + ([] if bits else [("T", t.name)])
                        add(2 if bits else 1, LValue(t, v.name + "*", alias, via_pointer=True, bits=bits),
                            lambda d, v=v, m=m: "%s->%s" % (v.name, m))
        return out

    def lvalue(self, ctx, write, depth=1):
        """An LValue with its text, or None."""
        choices = self.lvalue_choices(ctx, write)
        if not choices and write and ctx.side is not None and not ctx.side_used:
            ctx.side = None
            choices = self.lvalue_choices(ctx, write)
        if not choices:
            return None
        lv, maker = self.rng.weighted(choices)
        chosen = LValue(lv.type, lv.root, lv.alias, lv.via_pointer, lv.bits, lv.local)
        chosen.text = maker(depth)
        if not write and chosen.bits == 1:
            # A bit (and a one-bit field) is read as a byte: an operation on the bit itself is
            # done in one bit here (~b is !b).
            chosen.text = "(u8)(%s)" % chosen.text
        return chosen

    # ----- expressions -----

    def const_node(self, t, value=None):
        if value is None:
            value = self.random_value(t)
        lt = U8 if value <= 0xFF else U16 if value <= 0xFFFF else U32
        if value >= 0 and lt.bits == t.bits and self.rng.chance(40):
            # A bare literal is typed by its magnitude (Byte, Word or DWord): written so only
            # where that type is as wide as T.
            return Node(literal(value), lt, value, simple=True)
        return Node(typed_const(t, value), t, value, simple=True)

    def cast(self, t, node):
        """NODE's value converted to T, by a cast when the types differ."""
        if node.type is t:
            return node
        cval = t.wrap(node.cval) if node.cval is not None else None
        return Node("(%s)%s" % (t.name, self.paren(node)), t, cval, simple=node.simple, dyn=node.dyn)

    @staticmethod
    def paren(node):
        text = node.text
        if node.simple and (text.replace("_", "").isalnum() or text.startswith("0x")):
            return text
        return "(" + text + ")"

    def leaf(self, ctx, t, depth):
        rng = self.rng
        table = [(3, "const"), (8, "var")]
        if depth > 0 and self.pure_callees(ctx) and ctx.calls_allowed():
            table.append((2, "call"))
        if ctx.side is not None and not ctx.side_used:
            table.append((3, "side"))
        kind = rng.weighted(table)
        if kind == "var":
            lv = self.lvalue(ctx, write=False, depth=1)
            if lv is not None:
                return self.cast(t, Node(lv.text, lv.type, None, simple=True, dyn=True))
            kind = "const"
        if kind == "call":
            return self.cast(t, self.call_node(ctx, self.rng.pick(self.pure_callees(ctx)), depth - 1))
        if kind == "side":
            ctx.side_used = True
            return self.cast(t, self.side_value(ctx, depth))
        return self.const_node(t)

    @staticmethod
    def step_text(lv):
        """LV as the operand of ++ or -- (*p++ would step the pointer)."""
        return "(%s)" % lv.text if lv.text.startswith("*") else lv.text

    def side_value(self, ctx, depth):
        """The statement's side-effect lvalue changed by ++, --, an assignment or a compound
        assignment, as a value of its type (the value before the step for postfix, else the
        value stored)."""
        rng = self.rng
        lv = ctx.side
        form = rng.weighted([(4, "step"), (2, "assign"), (3, "compound")])
        # The value of a bit is used as a byte (see lvalue).
        frame = "(u8)(%s)" if lv.bits == 1 else "(%s)"
        if form == "step":
            text = rng.pick(["%s++", "%s--", "++%s", "--%s"]) % self.step_text(lv)
            return Node(frame % text, lv.type, dyn=True)
        if form == "assign":
            value = self.expr(ctx, lv.type if rng.chance(70) else self.random_type(), min(depth, 1))
            value = self.stored_value(lv, value)
            return Node(frame % ("%s = %s" % (lv.text, value.text)), lv.type, dyn=value.dyn)
        op, rhs = self.compound_rhs(ctx, lv.type, min(depth, 1))
        return Node(frame % ("%s %s %s" % (lv.text, op, rhs)), lv.type, dyn=True)

    def stored_value(self, lv, node):
        """NODE made fit for a store into LV: a value the target may fold to a constant goes
        into a bit or a one-bit field as 0 or 1 (another constant is an error there)."""
        node = self.convertible(lv.type, node)
        if lv.bits == 1 and not node.dyn:
            cval = node.cval & 1 if node.cval is not None else None
            node = Node("(u8)(%s & 1)" % self.paren(node), U8, cval)
        return node

    def compound_rhs(self, ctx, t, depth):
        """A compound assignment operator for a target of type T and its right operand's text."""
        rng = self.rng
        ops = ["+=", "-=", "&=", "|=", "^=", "<<="]
        if not t.signed:
            ops.append(">>=")
        if self.muldiv:
            ops += ["*=", "*=", "/=", "%="]
        op = rng.pick(ops)
        if op in ("<<=", ">>="):
            count, _ = self.shift_count(ctx, t, 2)
            return op, count
        if op in ("/=", "%="):
            return op, self.divisor(ctx, t, 2).text
        rt = t if rng.chance(60) else self.random_type()
        if op != "*=" and rt.bits < t.bits and rng.chance(50):
            rt = t
        # The operation is done at the wider operand's width: both sides agree.
        return op, self.expr(ctx, rt, depth).text

    def pure_callees(self, ctx):
        if self.tiny and ctx.func.name != "test_main":
            return []
        return [f for f in self.functions if f.pure and f.ret is not None and f is not ctx.func
                and self.functions.index(f) < self.functions.index(ctx.func) and f.cost * ctx.multiplier < 400]

    def call_node(self, ctx, f, depth):
        args = []
        for p in f.params:
            args.append(self.argument(ctx, p, depth))
        return Node("%s(%s)" % (f.name, ", ".join(args)), f.ret, None, dyn=True)

    def argument(self, ctx, p, depth):
        if p.kind == "scalar":
            node = self.expr(ctx, p.type if self.rng.chance(70) else self.random_type(), depth)
            return self.convertible(p.type, node).text
        return self.pointer_value(p)

    def convertible(self, t, node):
        """NODE made fit for an implicit conversion to T (assignment, argument, return)."""
        if node.cval is not None and not (t.min <= node.cval <= t.max):
            return self.cast(t, node)
        # A value the target may fold to a constant is converted by a cast: an implicit
        # conversion of a constant out of the target's range is refused (error 90).
        if node.type is not t and not node.dyn:
            return self.cast(t, node)
        return node

    def wide_enough_types(self, t):
        """Operand type pairs whose operation, cut to T, both compilers compute alike."""
        rng = self.rng
        if rng.chance(55) or (self.tiny and t.bits > 16):
            return t, t
        while True:
            a, b = self.random_type(), self.random_type()
            if max(a.bits, b.bits) >= t.bits:
                return a, b

    def compare_types(self):
        rng = self.rng
        if rng.chance(50):
            t = self.random_type()
            return t, t
        while True:
            a, b = self.random_type(), self.random_type()
            if a.signed == b.signed:
                return a, b
            u, s = (a, b) if not a.signed else (b, a)
            if u.bits < s.bits:
                return a, b

    def binary(self, ctx, t, op, a, b):
        cval = None
        if a.cval is not None and b.cval is not None:
            x, y = a.cval, b.cval
            cval = t.wrap({"+": x + y, "-": x - y, "&": x & y, "|": x | y, "^": x ^ y, "*": x * y}[op])
        if op == "*":
            dyn = (a.dyn and b.dyn) or (a.dyn and b.cval not in (0, None)) or (b.dyn and a.cval not in (0, None))
        else:
            dyn = a.dyn or b.dyn
        return Node("(%s)(%s %s %s)" % (t.name, a.text, op, b.text), t, cval, dyn=dyn)

    def expr(self, ctx, t, depth):
        rng = self.rng
        ctx.nodes += 1
        if depth <= 0 or rng.chance(22) or ctx.nodes > ctx.node_budget:
            return self.leaf(ctx, t, depth)
        d = depth - 1
        table = [(10, "arith"), (3, "neg"), (3, "not"), (2, "lnot"), (5, "shl"), (5, "shr"),
                 (5, "cmp"), (3, "logic"), (3, "cond")]
        if self.muldiv:
            table += [(10, "mul"), (7, "div"), (7, "mod")]
        kind = rng.weighted(table)
        if kind in ("arith", "mul"):
            op = "*" if kind == "mul" else rng.pick(["+", "-", "&", "|", "^", "+", "-"])
            ta, tb = self.wide_enough_types(t)
            return self.binary(ctx, t, op, self.expr(ctx, ta, d), self.expr(ctx, tb, d))
        if kind == "neg":
            a = self.expr(ctx, self.wider_or_same(t), d)
            cval = t.wrap(-a.cval) if a.cval is not None else None
            return Node("(%s)-%s" % (t.name, self.paren(a)), t, cval, dyn=a.dyn)
        if kind == "not":
            a = self.expr(ctx, self.wider_or_same(t), d)
            cval = t.wrap(~a.cval) if a.cval is not None else None
            return Node("(%s)~%s" % (t.name, self.paren(a)), t, cval, dyn=a.dyn)
        if kind == "lnot":
            a = self.expr(ctx, self.random_type(), d)
            cval = (1 if a.cval == 0 else 0) if a.cval is not None else None
            return Node("(%s)!%s" % (t.name, self.paren(a)), t, cval)
        if kind == "shl":
            at = unsigned_of(t) if rng.chance(60) else self.wider_or_same(t)
            a = self.expr(ctx, at, d)
            count, cnt = self.shift_count(ctx, at, d, a.type)
            cval = t.wrap(a.cval << cnt) if a.cval is not None and cnt is not None else None
            return Node("(%s)(%s << %s)" % (t.name, self.paren(a), count), t, cval, dyn=a.dyn)
        if kind == "shr":
            at = rng.pick([U8, U16, U32])
            a = self.expr(ctx, at, d)
            count, cnt = self.shift_count(ctx, at, d, a.type, widened=t.bits > at.bits)
            cval = t.wrap(a.cval >> cnt) if a.cval is not None and cnt is not None else None
            return Node("(%s)(%s >> %s)" % (t.name, self.paren(a), count), t, cval, dyn=a.dyn)
        if kind == "cmp":
            ta, tb = self.compare_types()
            a, b = self.expr(ctx, ta, d), self.expr(ctx, tb, d)
            op = rng.pick(["<", "<=", ">", ">=", "==", "!="])
            cval = None
            if a.cval is not None and b.cval is not None:
                cval = int({"<": a.cval < b.cval, "<=": a.cval <= b.cval, ">": a.cval > b.cval,
                            ">=": a.cval >= b.cval, "==": a.cval == b.cval, "!=": a.cval != b.cval}[op])
            return Node("(%s)(%s %s %s)" % (t.name, a.text, op, b.text), t, cval)
        if kind == "logic":
            a, b = self.condition(ctx, d), self.condition(ctx, d)
            op = rng.pick(["&&", "||"])
            cval = None
            if a.cval is not None and b.cval is not None:
                cval = int(bool(a.cval) and bool(b.cval)) if op == "&&" else int(bool(a.cval) or bool(b.cval))
            return Node("(%s)(%s %s %s)" % (t.name, a.text, op, b.text), t, cval)
        if kind == "cond":
            c = self.condition(ctx, d)
            a, b = self.expr(ctx, t, d), self.expr(ctx, t, d)
            cval = None
            if c.cval is not None:
                cval = a.cval if c.cval else b.cval
            return Node("(%s)(%s ? %s : %s)" % (t.name, c.text, a.text, b.text), t, cval)
        if kind in ("div", "mod"):
            a = self.expr(ctx, t, d)
            b = self.divisor(ctx, t, d)
            op = "/" if kind == "div" else "%"
            cval = None
            if a.cval is not None and b.cval is not None:
                q = abs(a.cval) // abs(b.cval)
                if (a.cval < 0) != (b.cval < 0):
                    q = -q
                cval = t.wrap(q if op == "/" else a.cval - q * b.cval)
            return Node("(%s)(%s %s %s)" % (t.name, a.text, op, b.text), t, cval, dyn=a.dyn)
        raise AssertionError(kind)

    def wider_or_same(self, t):
        return self.rng.pick([x for x in TYPES if x.bits >= t.bits])

    def shift_count(self, ctx, at, depth, left_type=None, widened=False):
        """A shift count for an operand of type AT: (text, constant value or None). A shift is
        typed like other operations, by the larger type of its operands, so a signed count
        is used only where it does not outrank the shifted value's type (LEFT_TYPE). A signed
        count also makes the result signed (an operation with a signed operand is signed), so
        where the result is WIDENED afterwards the count is cast unsigned."""
        rng = self.rng
        limit = 15 if at.bits == 8 else 31
        side = ctx.side
        if side is not None and not ctx.side_used and side.bits is not None and side.bits <= 3 and rng.chance(40):
            # A step of a field of up to three bits (or of a bit) as the count itself: at most 7.
            ctx.side_used = True
            return "(%s)" % (rng.pick(["%s++", "%s--", "++%s", "--%s"]) % self.step_text(side)), None
        if rng.chance(50) or depth <= 0:
            n = rng.between(0, min(limit, at.bits + 1)) if rng.chance(80) else rng.between(0, limit)
            return str(n), n
        mask = rng.pick([limit, 7, 3])
        left_type = left_type or at
        choices = [U8, U8, U8, U16] + ([S8] if TYPES.index(S8) <= TYPES.index(left_type) else [])
        ct = rng.pick(choices)
        sub = self.expr(ctx, ct, min(depth, 2))
        cval = (sub.cval & mask) if sub.cval is not None else None
        if widened and ct.signed:
            ct = unsigned_of(ct)
        return "(%s)(%s & %d)" % (ct.name, sub.text, mask), cval

    def divisor(self, ctx, t, depth):
        """A divisor of type T that is never 0 and, for s32, never -1 (INT_MIN / -1)."""
        rng = self.rng
        r = rng.below(3)
        if r == 0:
            while True:
                value = self.random_value(t)
                if value != 0 and not (t is S32 and value == -1):
                    return Node(typed_const(t, value), t, value, simple=True)
        side_used = ctx.side_used
        lv = self.lvalue(ctx, write=False, depth=1)
        # The divisor names its lvalue twice (tested, then used): an index that changes a
        # variable would test one element and divide by another.
        if lv is None or r == 1 or ctx.side_used != side_used:
            sub = self.expr(ctx, t, min(depth, 2))
            if t.signed:
                return Node("(%s)((%s & 0x3F) + 1)" % (t.name, sub.text), t,
                            ((sub.cval & 0x3F) + 1) if sub.cval is not None else None)
            return Node("(%s)(%s | 1)" % (t.name, sub.text), t,
                        (sub.cval | 1) if sub.cval is not None else None)
        v = self.cast(t, Node(lv.text, lv.type, None, simple=True)).text
        if t is S32:
            return Node("(%s)(%s == 0 || %s == -1 ? %s : %s)" % (t.name, v, v, typed_const(t, 7), v), t)
        return Node("(%s)(%s ? %s : %s)" % (t.name, v, v, typed_const(t, 3)), t)

    def condition(self, ctx, depth):
        """A controlling expression: a value tested against 0."""
        rng = self.rng
        if depth > 0 and rng.chance(45):
            ta, tb = self.compare_types()
            a, b = self.expr(ctx, ta, depth - 1), self.expr(ctx, tb, depth - 1)
            op = rng.pick(["<", "<=", ">", ">=", "==", "!="])
            cval = None
            if a.cval is not None and b.cval is not None:
                cval = int({"<": a.cval < b.cval, "<=": a.cval <= b.cval, ">": a.cval > b.cval,
                            ">=": a.cval >= b.cval, "==": a.cval == b.cval, "!=": a.cval != b.cval}[op])
            return Node("%s %s %s" % (a.text, op, b.text), U8, cval)
        if depth > 0 and rng.chance(25):
            a, b = self.condition(ctx, depth - 1), self.condition(ctx, depth - 1)
            op = rng.pick(["&&", "||"])
            cval = None
            if a.cval is not None and b.cval is not None:
                cval = int(bool(a.cval) and bool(b.cval)) if op == "&&" else int(bool(a.cval) or bool(b.cval))
            return Node("(%s) %s (%s)" % (a.text, op, b.text), U8, cval)
        if depth > 0 and rng.chance(15):
            a = self.condition(ctx, depth - 1)
            return Node("!(%s)" % a.text, U8, None if a.cval is None else int(not a.cval))
        return self.expr(ctx, self.random_type(), depth)

    # ----- pointers -----

    def pointer_value(self, p):
        """The address a pointer variable or parameter P is given: an object of its type."""
        rng = self.rng
        if p.kind == "structpointer":
            objs = [v for v in self.globals if v.kind in ("struct", "structarray") and v.struct is p.struct]
            v = rng.pick(objs)
            if v.kind == "struct":
                return "&" + v.name
            return "&%s[%d]" % (v.name, rng.below(v.length))
        if p.target == "array":
            objs = [v for v in self.globals if v.kind == "array" and v.type is p.type and v.length >= p.length]
            return rng.pick(objs).name
        objs = []
        for v in self.globals:
            if v.kind == "scalar" and v.type is p.type:
                objs.append("&" + v.name)
            elif v.kind == "array" and v.type is p.type:
                objs.append("&%s[%d]" % (v.name, rng.below(v.length)))
            elif v.kind in ("struct", "structarray"):
                for m, t in v.struct.members:
                    if t is p.type and m not in v.struct.bits:
                        objs.append("&%s.%s" % (v.name, m) if v.kind == "struct"
                                    else "&%s[%d].%s" % (v.name, rng.below(v.length), m))
        return rng.pick(objs)

    def new_pointer(self, kind_of_var):
        """A pointer variable or parameter to some global object, or None when none fits."""
        rng = self.rng
        r = rng.below(3)
        if r == 0:
            structs = [v.struct for v in self.globals if v.kind in ("struct", "structarray")]
            st = rng.pick(structs)
            return Var(self.new_name(kind_of_var + "q"), "structpointer", struct=st)
        if r == 1:
            arrays = [v for v in self.globals if v.kind == "array"]
            a = rng.pick(arrays)
            return Var(self.new_name(kind_of_var + "p"), "pointer", a.type, length=a.length, target="array")
        scalars = [v for v in self.globals if v.kind == "scalar"]
        return Var(self.new_name(kind_of_var + "p"), "pointer", rng.pick(scalars).type, target="one")

    @staticmethod
    def pointer_decl(v):
        if v.kind == "structpointer":
            return "struct %s *%s" % (v.struct.name, v.name)
        return "%s *%s" % (v.type.name, v.name)

    # ----- statements -----

    def statement_ctx(self, ctx):
        """Picks the lvalue that this statement's expressions may change (or none)."""
        ctx.side_used = False
        ctx.side = None
        ctx.nodes = 0
        if self.rng.chance(25):
            # Any lvalue the function may write, its subscripts constant.
            ctx.side = self.lvalue(ctx, write=True, depth=0)

    def block(self, ctx, count, depth, indent):
        lines = []
        for _ in range(count):
            lines += self.statement(ctx, depth, indent)
        return lines

    def statement(self, ctx, depth, indent):
        rng = self.rng
        pad = "  " * indent
        self.statement_ctx(ctx)
        table = [(12, "assign"), (8, "compound"), (3, "incdec")]
        callable_ = self.callees(ctx)
        if callable_:
            table.append((4, "call"))
        if depth > 0:
            table += [(6, "if"), (3, "loop"), (2, "switch")]
        if ctx.in_loop:
            table.append((2, "jump"))
        if ctx.func.ret is not None:
            table.append((1, "return"))
        table.append((2, "identity"))
        aliased = [v for v in ctx.locals if v.kind == "pointer" and v.pointee is not None]
        if aliased:
            table.append((3, "alias"))
        kind = rng.weighted(table)
        ctx.func.cost += ctx.multiplier
        if kind == "assign":
            lv = self.lvalue(ctx, write=True, depth=2)
            node = self.expr(ctx, lv.type if rng.chance(60) else self.random_type(), self.max_depth)
            node = self.stored_value(lv, node)
            return [pad + "%s = %s;" % (lv.text, node.text)]
        if kind == "compound":
            lv = self.lvalue(ctx, write=True, depth=1)
            op, rhs = self.compound_rhs(ctx, lv.type, self.max_depth - 1)
            return [pad + "%s %s %s;" % (lv.text, op, rhs)]
        if kind == "incdec":
            lv = self.lvalue(ctx, write=True, depth=1)
            return [pad + rng.pick(["%s++;", "%s--;", "++%s;", "--%s;"]) % self.step_text(lv)]
        if kind == "call":
            f = rng.pick(callable_)
            ctx.func.cost += f.cost * ctx.multiplier
            call = self.call_node(ctx, f, 2)
            targets = [v for v in ctx.scalars() if v.writable and (not ctx.func.pure or v not in self.globals)]
            if f.ret is not None and targets and rng.chance(70):
                v = rng.pick(targets)
                return [pad + "%s = %s;" % (v.name, call.text)]
            return [pad + "%s;" % call.text]
        if kind == "if":
            c = self.condition(ctx, 3)
            lines = [pad + "if (%s) {" % c.text]
            lines += self.block(ctx, rng.between(1, 3), depth - 1, indent + 1)
            if rng.chance(40):
                lines.append(pad + "} else {")
                lines += self.block(ctx, rng.between(1, 3), depth - 1, indent + 1)
            lines.append(pad + "}")
            return lines
        if kind == "loop":
            return self.loop(ctx, depth, indent)
        if kind == "switch":
            return self.switch(ctx, depth, indent)
        if kind == "jump":
            c = self.condition(ctx, 2)
            return [pad + "if (%s)" % c.text, pad + "  %s;" % rng.pick(["break", "continue"])]
        if kind == "identity":
            # A value read from memory with an operation that changes nothing, stored into
            # memory: the folded operation leaves a plain copy between two indirect places.
            lv = self.lvalue(ctx, write=True, depth=2)
            src = self.lvalue(ctx, write=False, depth=2)
            op = rng.pick(["+ 0", "- 0", "* 1", "/ 1", "^ 0", "| 0", "<< 0"])
            node = self.stored_value(lv, Node("(%s)(%s %s)" % (src.type.name, src.text, op), src.type, None, dyn=True))
            return [pad + "%s = %s;" % (lv.text, node.text)]
        if kind == "alias":
            # A store through a pointer into an operand of the stored value itself (no other
            # side effect: the pointer's object is read and written here).
            ctx.side = None
            v = rng.pick(aliased)
            t = v.type
            x = self.cast(t, self.expr(ctx, self.random_type(), 1))
            op = rng.pick(["+", "-", "|", "^", "&", "+"])
            if rng.chance(50):
                value = "(%s)(%s %s %s)" % (t.name, self.paren(x), op, v.pointee)
            else:
                value = "(%s)(%s %s %s)" % (t.name, v.pointee, op, self.paren(x))
            return [pad + "*%s = %s;" % (v.name, value)]
        if kind == "return":
            c = self.condition(ctx, 2)
            node = self.convertible(ctx.func.ret, self.expr(ctx, ctx.func.ret, 3))
            return [pad + "if (%s)" % c.text, pad + "  return %s;" % node.text]
        raise AssertionError(kind)

    def new_counter(self, ctx):
        self.counter_names += 1
        v = Var("i%d" % self.counter_names, "scalar", U8)
        v.writable = False
        ctx.counters.append(v)
        return v

    def loop(self, ctx, depth, indent):
        rng = self.rng
        pad = "  " * indent
        trips = rng.between(1, 5)
        i = self.new_counter(ctx)
        ctx.in_loop += 1
        saved = ctx.multiplier
        ctx.multiplier *= trips
        form = rng.below(3)
        body = self.block(ctx, rng.between(1, 3), depth - 1, indent + 1)
        ctx.multiplier = saved
        ctx.in_loop -= 1
        if form == 0:
            return [pad + "for (%s = 0; %s < %d; %s++) {" % (i.name, i.name, trips, i.name)] + body + [pad + "}"]
        # The counter is set on the loop's first line, so the reducer never keeps a loop whose
        # counter has lost its start value.
        if form == 1:
            return ([pad + "%s = %d; while (%s != 0) {" % (i.name, trips, i.name),
                     pad + "  %s--;" % i.name] + body + [pad + "}"])
        return ([pad + "%s = %d; do {" % (i.name, trips)] + body +
                [pad + "} while (--%s);" % i.name])

    def switch(self, ctx, depth, indent):
        rng = self.rng
        pad = "  " * indent
        t = self.random_type()
        sel = self.expr(ctx, t, 2)
        if rng.chance(50):
            mask = rng.pick([3, 7])
            sel = Node("(%s)(%s & %d)" % (t.name, sel.text, mask), t)
            values = list(range(mask + 1))
        else:
            # Case constants are 16-bit values (-32768..65535) in this dialect.
            values = [v for v in (self.random_value(t) for _ in range(8)) if -32768 <= v <= 65535] or [0]
        cases = sorted(set(rng.pick(values) for _ in range(rng.between(1, 4))))
        lines = [pad + "switch (%s) {" % sel.text]
        for value in cases:
            lines.append(pad + "case %s:" % self.init_const(t, value))
            lines += self.block(ctx, rng.between(1, 2), depth - 1, indent + 1)
            if rng.chance(75):
                lines.append(pad + "  break;")
        if rng.chance(60):
            lines.append(pad + "default:")
            lines += self.block(ctx, 1, depth - 1, indent + 1)
        lines.append(pad + "}")
        return lines

    def callees(self, ctx):
        me = self.functions.index(ctx.func)
        out = []
        if self.tiny and ctx.func.name != "test_main":
            return out
        for f in self.functions[:me]:
            if ctx.func.pure and not f.pure:
                continue
            if f.cost * ctx.multiplier > 300:
                continue
            out.append(f)
        return out

    # ----- functions and the program -----

    def make_function(self, index, pure):
        rng = self.rng
        ret = self.random_type() if (pure or rng.chance(70)) else None
        params = []
        for _ in range(rng.between(0, 2 if self.tiny else 3)):
            params.append(Var(self.new_name("x"), "scalar", self.random_type()))
        if rng.chance(30):
            params.append(self.new_pointer("x"))
        f = Function("f%d" % index, ret, params, pure)
        self.functions.append(f)
        ctx = Ctx(self, f)
        decls = []
        for _ in range(rng.between(1, 2 if self.tiny else 4)):
            v = Var(self.new_name("l"), "scalar", self.random_type())
            ctx.locals.append(v)
            decls.append("  %s %s = %s;" % (v.type.name, v.name, self.init_text(v.type)))
        if rng.chance(0 if self.tiny else 30):
            t = self.random_type()
            v = Var(self.new_name("la"), "array", t, rng.pick([2, 4]))
            ctx.locals.append(v)
            vals = ", ".join(self.init_text(t) for _ in range(v.length))
            decls.append("  %s %s[%d] = {%s};" % (t.name, v.name, v.length, vals))
        setup = []
        if not self.tiny and rng.chance(25):
            # A local structure (bit fields among its members), set member by member.
            st = rng.pick(self.structs)
            v = Var(self.new_name("ls"), "struct", struct=st)
            ctx.locals.append(v)
            decls.append("  struct %s %s;" % (st.name, v.name))
            for m, t in st.members:
                value = literal(rng.below(1 << st.bits[m])) if m in st.bits else self.init_text(t)
                setup.append("  %s.%s = %s;" % (v.name, m, value))
        if not pure and rng.chance(50):
            p = self.new_pointer("l")
            ctx.locals.append(p)
            decls.append("  %s;" % self.pointer_decl(p))
            value = self.pointer_value(p)
            if p.kind == "pointer":
                p.pointee = value[1:] if value.startswith("&") else value + "[0]"
            setup.append("  %s = %s;" % (p.name, value))
        if self.tiny:
            body = self.block(ctx, rng.between(1, 3), 1, 1)
        else:
            body = self.block(ctx, rng.between(2, 4) if self.small else rng.between(3, 8), 2, 1)
        if ret is not None:
            self.statement_ctx(ctx)
            node = self.convertible(ret, self.expr(ctx, ret, self.max_depth))
            body.append("  return %s;" % node.text)
        for c in ctx.counters:
            decls.append("  u8 %s;" % c.name)
        plist = ", ".join(("%s %s" % (p.type.name, p.name)) if p.kind == "scalar" else self.pointer_decl(p)
                          for p in params) or "void"
        head = "%s %s(%s) {" % (ret.name if ret else "void", f.name, plist)
        f.body = [head] + decls + setup + body + ["}"]
        return f

    def generate(self):
        rng = self.rng
        self.declare_globals()
        for i in range(rng.between(2, 3) if self.tiny else rng.between(2, 4) if self.small else rng.between(3, 6)):
            self.make_function(i + 1, pure=rng.chance(40))
        out = []
        out.append("/* Random program, seed %d, mode %s. */" % (self.seed, self.mode))
        device = "".join(l + "\n" for l in TARGETS[self.target])
        if self.tiny:
            device = device.replace("#fuses HS,NOWDT,NOLVP\n", "")
        out += PROLOGUE.replace("#device PIC18F452\n#fuses HS,NOWDT,NOLVP\n", device if self.tiny else
                                "#device PIC18F452\n#fuses HS,NOWDT,NOLVP\n".replace("#device PIC18F452\n", device)).splitlines()
        for st in self.structs:
            out.append("struct %s {" % st.name)
            for m, t in st.members:
                out.append(("  u8 %s : %d;" % (m, st.bits[m])) if m in st.bits else "  %s %s;" % (t.name, m))
            out.append("};")
        for v in self.globals:
            text = self.global_text(v)
            if text is not None:
                out += text.splitlines()
        out.append("")
        out += HASH_FUNCTION.splitlines()
        # On the small target no function is inlined into its only caller (test_main would outgrow
        # a program page).
        separate = ["#ifndef JX_HOST", "#separate", "#endif"] if self.small else []
        for f in self.functions:
            out.append("")
            out += separate + f.body
        out.append("")
        out.append("void test_main(void) {")
        out.append("  crc = 0x811C9DC5;")
        top = Ctx(self, Function("test_main", None, [], False))
        top.func.cost = 0
        self.functions.append(top.func)
        for f in self.functions[:-1]:
            for _ in range(1 if self.tiny else rng.between(1, 2)):
                self.statement_ctx(top)
                call = self.call_node(top, f, 1 if self.tiny else 2).text
                if f.ret is not None:
                    out.append("  hash_in(%s);" % call)
                else:
                    out.append("  %s;" % call)
        hashes = [line for v in self.globals for line in self.hash_lines(v)]
        if not self.small:
            out += ["  " + line for line in hashes]
            out.append("}")
        else:
            # In parts of a few lines each, so that no function outgrows a program page.
            parts = [hashes[i:i + 8] for i in range(0, len(hashes), 8)]
            out += ["  hash_part%d();" % (i + 1) for i in range(len(parts))]
            out.append("}")
            head = out.index("void test_main(void) {")
            for i, part in reversed(list(enumerate(parts))):
                out[head:head] = separate + ["void hash_part%d(void) {" % (i + 1)] + ["  " + line for line in part] + ["}", ""]
        out += EPILOGUE.splitlines()
        return "\n".join(out) + "\n"

    @staticmethod
    def hash_lines(v):
        if v.kind in ("scalar", "bit"):
            return ["hash_in(%s);" % v.name]
        if v.kind == "array":
            return ["hash_in(%s[%d]);" % (v.name, i) for i in range(v.length)]
        if v.kind == "struct":
            return ["hash_in(%s.%s);" % (v.name, m) for m, _ in v.struct.members]
        if v.kind == "structarray":
            return ["hash_in(%s[%d].%s);" % (v.name, i, m) for i in range(v.length) for m, _ in v.struct.members]
        return []


PROLOGUE = """#ifdef JX_HOST
#include <stdint.h>
#include <stdio.h>
typedef uint8_t u8;
typedef int8_t s8;
typedef uint16_t u16;
typedef int16_t s16;
typedef uint32_t u32;
typedef int32_t s32;
#else
#device PIC18F452
#fuses HS,NOWDT,NOLVP
typedef unsigned int8 u8;
typedef signed int8 s8;
typedef unsigned int16 u16;
typedef signed int16 s16;
typedef unsigned int32 u32;
typedef signed int32 s32;
#endif
u8 done;
u32 crc;
"""

# The device lines of each target part: the program is the same for every part (the seed alone
# decides it). The 14-bit part takes 2-byte pointers so that every RAM bank holds variables.
TARGETS = {
    "18f452": ["#device PIC18F452"],
    "16f887": ["#device PIC16F887", "#device *=16"],
    "16f505": ["#device PIC16F505", "#device *=8", "#fuses INTRC_IO,NOWDT"],
}
# The 12-bit parts: programs scaled to their RAM and return stack (see Generator.tiny).
TINY_TARGETS = {"16f505"}

HASH_FUNCTION = """void hash_in(u32 v) {
  crc = (crc << 5 | crc >> 27) ^ v;
  crc += 0x9E3779B9;
}"""

EPILOGUE = """
#ifdef JX_HOST
int main(void) {
  test_main();
  printf("%08lx\\n", (unsigned long)crc);
  return 0;
}
#else
void main(void) {
  test_main();
  done = 0xA5;
  while (1)
    ;
}
#endif"""


def generate(seed, mode="plain", target="18f452"):
    return Generator(seed, mode, target).generate()


def main():
    parser = argparse.ArgumentParser(description="Writes a random C program for the differential tester.")
    parser.add_argument("seed", type=int)
    parser.add_argument("--mode", choices=["plain", "muldiv"], default="plain")
    parser.add_argument("--target", choices=sorted(TARGETS), default="18f452")
    args = parser.parse_args()
    sys.stdout.write(generate(args.seed, args.mode, args.target))


if __name__ == "__main__":
    main()
