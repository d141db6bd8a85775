/*
 * Combines port-mode directives with a main that passes literal numbers straight to built-ins.
 */
#device PIC18F452
#use fixed_io(E_outputs=31776)
#use fast_io(Z)
#use standard_io(
#use delay(clock=20000000)
#use fixed_io(B_outputs=0x1F)
void main() { output_high(99999); enable_interrupts(5); bit_set(x, 40); }
