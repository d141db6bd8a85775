/*
 * Places variables, ROM data and code through directives alone.
 */
#device PIC18F452 HIGH_INTS=1
#fuses HS,NOWDT
#build(reset=0x200:0x2ff, interrupt=0x208)
#int_timer0 fast noclear
#priority timer0
/* 3 is binary 0011, so f, which is bit 3 of v, starts at 0. */
int v = 3;
#bit f = v.3
#locate w = 0x40
#reserve 0x50:0x52
#rom 0x1000 = {1, "ab"}
#org 0x2000, 0x20FF default
#serialize(dataee=0x10,binary=2,prompt="x")
