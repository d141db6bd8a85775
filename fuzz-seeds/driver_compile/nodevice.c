/* Declares a global ahead of the #device line, before a chip is chosen. */
int x;
#device PIC16F877A
