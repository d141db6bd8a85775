#device PIC18F452 ICD=1 *=16
#device ADC=10
#error/warning w
#error e
