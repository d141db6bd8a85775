/* A producer and a consumer RTOS task through the consumer's message queue of 4 bytes (3 bytes
 * fit). The consumer runs every minor cycle: it notes how many bytes wait, then reads one; an
 * empty queue blocks it in the read until it is next due. The producer runs every second cycle
 * and sends three rising values; a send into a full queue fails and the value is tried again
 * next time. The consumer ends the scheduler after nine bytes. The host replays the passes
 * with a queue of its own. */
#ifdef JX_PIC
#use delay(clock=4000000)
#use rtos(timer=2, minor_cycle=1ms)
#else
#define rtos_terminate() (terminated = 1)
static u8 host_queue[4], host_write, host_read;
static u8 rtos_msg_send_host(u8 value) {
  u8 next = (u8)((host_write + 1) % 4);
  if (next == host_read) return 0;
  host_queue[host_write] = value;
  host_write = next;
  return 1;
}
static u8 rtos_msg_poll_host(void) { return (u8)((host_write - host_read) & 3); }
static u8 rtos_msg_read_host(void) {
  u8 value = host_queue[host_read];
  host_read = (u8)((host_read + 1) % 4);
  return value;
}
#define rtos_msg_send(task, value) rtos_msg_send_host(value)
#define rtos_msg_poll() rtos_msg_poll_host()
#define rtos_msg_read() rtos_msg_read_host()
#endif

u8 out[48];
u8 received, sum, next_value, failures, log_length, terminated;

void note(u8 value) {
  if (log_length < 36) out[8 + log_length] = value;
  log_length++;
}

void take(u8 value) {
  sum += value;
  received++;
  note(value);
  if (received == 9) rtos_terminate();
}

#ifdef JX_PIC
#task(rate=1ms, max=200us, queue=4)
#endif
void consumer(void) {
  note(0x80 | rtos_msg_poll());
  take(rtos_msg_read());
}

#ifdef JX_PIC
#task(rate=2ms, max=200us)
#endif
void producer(void) {
  u8 i;
  for (i = 0; i < 3; i++) {
    if (rtos_msg_send(consumer, next_value))
      next_value++;
    else
      failures++;
  }
  note(0x40 | failures);
}

void test_main(void) {
  received = sum = failures = log_length = terminated = 0;
  next_value = 1;
#ifdef JX_PIC
  rtos_run();
#else
  u8 blocked = 0;
  host_write = host_read = 0;
  for (unsigned pass = 0; !terminated; pass++) {
    if (!blocked) note(0x80 | rtos_msg_poll());
    blocked = rtos_msg_poll() == 0;
    if (!blocked) take(rtos_msg_read());
    if (terminated) break;
    if (pass % 2 == 0) producer();
  }
#endif
  out[0] = received;
  out[1] = sum;
  out[2] = failures;
  out[3] = next_value;
  out[4] = log_length;
}
