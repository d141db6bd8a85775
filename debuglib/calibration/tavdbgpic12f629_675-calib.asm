; The calibration program of the PIC12F629 and PIC12F675, written for this suite. The debugger
; library programs it into the part and releases the part from reset; the unit then sets the
; oscillator calibration register (OSCCAL) and times the program's signal on the programming data
; line (GP0), one period of which lasts 8 instruction cycles, that is 32 oscillator clocks.
; The program never reads the calibration word at 0x3FF: that word may be erased while the
; library calibrates the part.

        list    p=12f675
        errorlevel -302         ; the bank bits are set where a bank-1 register is used

STATUS  equ     0x03
RP0     equ     5
GPIO    equ     0x05
CMCON   equ     0x19
TRISIO  equ     0x85
ANSEL   equ     0x9F            ; PIC12F675 only; unimplemented on the PIC12F629

; Internal oscillator with GP4 and GP5 as ports, no watchdog, power-up timer on, MCLR on,
; brown-out on, no protection. The library keeps the factory's band-gap bits itself.
        __config 0x31E4

        org     0x000
        goto    start

        org     0x004
        retfie

start:
        movlw   0x07
        movwf   CMCON           ; comparator off: GP0 and GP1 are digital
        bsf     STATUS, RP0
        clrf    ANSEL           ; no analog inputs
        movlw   0x3E
        movwf   TRISIO          ; GP0 drives the signal, the other pins stay inputs
        bcf     STATUS, RP0

; One period: GP0 high for 4 cycles, low for 4 (the goto takes two).
loop:
        bsf     GPIO, 0
        nop
        nop
        nop
        bcf     GPIO, 0
        nop
        goto    loop

        end
