// A first program for a PIC18 part: counts in RAM and stores the result.
#device PIC18F452

int counter;
int result;

void main() {
   for (counter = 0; counter < 10; counter++)
      result += counter;
   for (;;)
      ;
}
