/* Declares types, objects, functions and function pointers in many forms, with no working function
   body. */
typedef unsigned long u16;
struct point { int x; long y; };
typedef struct { u16 a; union { int b; long c; } u; short f; } rec;
struct bits { int lo:3; int hi:4; int full; } flags;
/* RED and GREEN are 0 and 1, but 300 needs more than one byte. */
enum color { RED, GREEN, BLUE = 300 } paint;
rec table[2][3][2][2][2];
int add(int a, int b);
int add(int x, int y) { int t; { char t; } }
long sum(p, q) int p; char *q; { }
int (*op)(int, long);
int (*op2)(int, long);
void rd(int a, int b, int c);
void wr(int a, int b, int c);
/* Accesses to ext objects go through rd and wr, so both must be declared first. */
typemod <,rd,wr,0x100,0x1FF> ext;
ext long far;
