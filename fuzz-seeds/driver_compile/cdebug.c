/*
 * Feeds the compiler two debug directives and a bare number and string.
 */
#device PIC18F452
#cdebug0
#cdebug1
1 "x" ;
