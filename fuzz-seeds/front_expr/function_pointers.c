/* Declares functions that take or return char and pass function pointers to one another, then
   calls them through arrays, struct members and nested arguments, with the result of one call
   often feeding the next. */
typedef char (*fn)(char); char apply(fn f, char v); char run(char (*f)(char), char v); char twice(char v);
/* r is a 2 by 2 array of pointers, so r[i][1] is already callable without a further dereference. */
char o; char i; fn t[3]; fn g; struct hs { char a; fn h; } s, *ps; char (*r[2][2])(char);
/* Without a dereference the element is called directly, which C treats the same as the (*t[i])
   form below. */
t[i](5);
(*t[i])(o);
(t[2])(o);
/* The inner call through ps runs first, and its char result is the argument of the call through s. */
s.h(ps->h(3));
/* The inner apply yields a char that becomes the second argument of the outer one, while twice
   itself is passed and not called here. */
o = apply(t[i], apply(twice, o + 1));
/* r[i][1] is called with 2 before run is entered; s.h is only handed over as a pointer. */
o = run(s.h, r[i][1](2));
