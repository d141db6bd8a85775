/* Declares functions and arrays built on function pointers, some taking further function pointers. */
typedef char (*fn)(char);
char run(char a, long (*h)(char, char), fn k, char (*g)(char), int b);
/* Matches the prototype because fn is the same type as the written-out form. */
char run(char a, long (*h)(char, char), char (*k)(char), fn g, int b) { }
char (*table[3])(char); char (*grid[2][3])(char, char (*)(char));
char nest(char (*outer)(char (*inner)(char), char), char x) { }
