/* Mixes bit-fields, enums, function pointers and old-style parameters. */
struct s { int a:3; int b; } v; enum e { A, B = 300 };
int f(int a[2][3]);
/* The name list sets the argument order, so a comes first although b is declared first. */
f2(a, b) char *b; int a[2][3]; { int x; { int y; } }
int (*p)(int); typedef int (*h)(int); h q;
