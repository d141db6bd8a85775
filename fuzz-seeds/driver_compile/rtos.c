/*
 * Runs two cooperative tasks: producer queues flag values and signals sem, while consumer waits on
 * both.
 */
#include <18F452.h>
#use delay(clock=4000000)
#use rtos(timer=2, minor_cycle=1ms, statistics)
unsigned int8 flag, sem, stats[10];
#task(rate=1ms, max=100us, queue=4)
void consumer(void) {
  unsigned int8 c;
  if (rtos_msg_poll() > 1) rtos_yield();
  c = rtos_msg_read();
  rtos_await(flag > c);
  rtos_wait(sem);
}
#task(rate=2ms, max=200us)
void producer(void) {
  /* The old flag is sent before the increment: message 3 leaves flag at 4, which meets consumer's
     flag > c. */
  rtos_msg_send(consumer, flag++);
  rtos_signal(sem);
  if (rtos_overrun(consumer)) rtos_disable(consumer);
  rtos_stats(consumer, stats);
  if (flag == 20) rtos_terminate();
  rtos_enable(consumer);
}
void main() {
  /* Control comes back here only after rtos_terminate, which producer calls when flag is 20. */
  rtos_run();
}
