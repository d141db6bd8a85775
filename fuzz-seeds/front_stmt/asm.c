/*
 * Inline PIC assembly mixes a labelled loop, bit, table-read, move and call instructions, then a
 * second block opened with ASIS, before returning to C.
 */
#asm
/* BNZ comes back here while the zero flag is clear; the CALL just before it means the flag is
   whatever the called routine leaves. */
loop: ADDWF x,W
 BSF x,3
 TBLRD*+
 MOVFF x,y
 LFSR 1,0x123
 CALL 0x100
 BNZ loop
 RETURN 1
#endasm
#asm ASIS
 NOP
#endasm
return p;
