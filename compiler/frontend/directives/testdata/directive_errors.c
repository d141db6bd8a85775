/*
 * Gives the compiler one directive per line, several with unknown names such as nosuch, then a
 * single plain declaration.
 */
#device PIC18F452
#device PIC18F4520
#device SPEED=9
#type int=12
#type byte=8
#ignore_warnings 150
#opt fast
#int_timer0 fast
#int_nosuch
#priority nosuch
#fuses HS,NOSUCH
#build(reset=0x10000)
#build(speed=1)
#export(coff)
#import(file=missing.o)
#serialize(file="a")
#use rs232(baud=9600)
#task(rate=1ms)
#error/warning careful
#error stop here
#nosuch
int x;
