// A status LED, driven high while the program runs. The project wizard names the pin it
// chose LED in the project's header.
void led_init() {
   output_high(LED);
}
