// A stand-in for libftdi1 (built as libftdi1.so.2 for tests that put its folder first on
// LD_LIBRARY_PATH): one FTDI device with the debugger unit's ids and strings, whose serial line
// is the terminal named by JX_FAKE_FTDI_PTY (a pseudo-terminal served by the simulated unit).
// JX_FAKE_FTDI_DESCRIPTION overrides the unit's description. The terminal is opened at the first
// transfer or line change and kept open for the life of the process, as the wire to the unit is.
// Modem lines cannot travel over a pseudo-terminal: when JX_FAKE_FTDI_LINES names the unit
// server's FIFO, each change of DTR or RTS is written there as a line ("D1", "D0", "R1", "R0").
// A terminal whose server went away is an unplugged unit: reads fail, and it is found no more.
#include <cstdio>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <ftdi.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

namespace {

int g_fd = -1;
int g_lines = -1;
// The unit's server closed its end of the terminal: the device is unplugged.
bool g_unplugged = false;
// Any non-null address stands for the one device.
int g_device_tag;
libusb_device* const kDevice = reinterpret_cast<libusb_device*>(&g_device_tag);
libusb_device_handle* const kHandle = reinterpret_cast<libusb_device_handle*>(&g_device_tag);

const char* Env(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

std::string Description() { return Env("JX_FAKE_FTDI_DESCRIPTION", "TAV ICD-V40"); }
const char* kSerial = "FAKE0001";

void SendLine(char line, int state) {
  if (g_lines < 0) return;
  const char text[3] = {line, static_cast<char>(state ? '1' : '0'), '\n'};
  // A unit that went away leaves the FIFO without a reader. A USB device that is gone fails the
  // call, it raises no SIGPIPE in the host: the signal is held back for this write and taken.
  sigset_t pipe_signal, before;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
  if (write(g_lines, text, sizeof text) < 0 && errno == EPIPE) {
    const timespec none{0, 0};
    while (sigtimedwait(&pipe_signal, nullptr, &none) == SIGPIPE) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

bool Line() {
  if (g_fd >= 0) return true;
  if (const char* lines = Env("JX_FAKE_FTDI_LINES", ""); *lines && g_lines < 0) {
    g_lines = open(lines, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  }
  const char* path = Env("JX_FAKE_FTDI_PTY", "");
  if (!*path) return false;
  g_fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (g_fd < 0) return false;
  termios tio{};
  if (tcgetattr(g_fd, &tio) == 0) {
    cfmakeraw(&tio);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    tcsetattr(g_fd, TCSANOW, &tio);
  }
  return true;
}

void Copy(char* to, int size, const std::string& text) {
  if (!to || size <= 0) return;
  std::snprintf(to, static_cast<size_t>(size), "%s", text.c_str());
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) ftdi_context* ftdi_new(void) {
  auto* context = static_cast<ftdi_context*>(std::calloc(1, sizeof(ftdi_context)));
  if (context) {
    context->usb_read_timeout = 5000;
    context->usb_write_timeout = 5000;
  }
  return context;
}

__attribute__((visibility("default"))) void ftdi_free(ftdi_context* context) { std::free(context); }

__attribute__((visibility("default"))) int ftdi_usb_find_all(ftdi_context*, ftdi_device_list** list, int vendor,
                                                             int product) {
  *list = nullptr;
  if (vendor != 0x0403 || product != 0xF9D0 || g_unplugged) return 0;
  auto* item = static_cast<ftdi_device_list*>(std::calloc(1, sizeof(ftdi_device_list)));
  if (!item) return -3;
  item->dev = kDevice;
  *list = item;
  return 1;
}

__attribute__((visibility("default"))) void ftdi_list_free(ftdi_device_list** list) {
  while (list && *list) {
    ftdi_device_list* next = (*list)->next;
    std::free(*list);
    *list = next;
  }
}

__attribute__((visibility("default"))) int ftdi_usb_get_strings(ftdi_context*, libusb_device* device,
                                                                char* manufacturer, int manufacturer_len,
                                                                char* description, int description_len, char* serial,
                                                                int serial_len) {
  if (device != kDevice) return -1;
  Copy(manufacturer, manufacturer_len, "TAV");
  Copy(description, description_len, Description());
  Copy(serial, serial_len, kSerial);
  return 0;
}

__attribute__((visibility("default"))) int ftdi_usb_open_dev(ftdi_context* context, libusb_device* device) {
  if (device != kDevice || g_unplugged) return -3;
  context->usb_dev = kHandle;
  return 0;
}

__attribute__((visibility("default"))) int ftdi_usb_open_desc(ftdi_context* context, int vendor, int product,
                                                              const char* description, const char* serial) {
  if (vendor != 0x0403 || product != 0xF9D0 || g_unplugged) return -3;
  if ((description && Description() != description) || (serial && std::strcmp(serial, kSerial) != 0)) return -3;
  context->usb_dev = kHandle;
  return 0;
}

__attribute__((visibility("default"))) int ftdi_usb_close(ftdi_context* context) {
  context->usb_dev = nullptr;
  return 0;
}

__attribute__((visibility("default"))) int ftdi_read_data(ftdi_context* context, unsigned char* buffer, int size) {
  if (!context->usb_dev) return -666;
  if (!Line()) return 0;
  const ssize_t n = read(g_fd, buffer, static_cast<size_t>(size));
  if (n < 0) return errno == EAGAIN || errno == EINTR ? 0 : -1;
  if (n == 0) {
    pollfd pfd{g_fd, POLLIN, 0};
    if (poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR)) != 0) g_unplugged = true;
  }
  // libusb's answer for a device that is gone (LIBUSB_ERROR_NO_DEVICE).
  constexpr int kNoDevice = -4;
  if (g_unplugged) return kNoDevice;
  return static_cast<int>(n);
}

__attribute__((visibility("default"))) int ftdi_write_data(ftdi_context* context, const unsigned char* buffer,
                                                           int size) {
  if (!context->usb_dev) return -666;
  if (!Line()) return size;
  int sent = 0;
  for (int idle = 0; sent < size && idle < 1000;) {
    const ssize_t n = write(g_fd, buffer + sent, static_cast<size_t>(size - sent));
    if (n > 0) {
      sent += static_cast<int>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return -1;  // the unit went away: libftdi's "usb bulk write failed"
    } else {
      ++idle;
      usleep(1000);
    }
  }
  return sent;
}

__attribute__((visibility("default"))) int ftdi_set_baudrate(ftdi_context* context, int rate) {
  if (rate <= 0) return -1;
  context->baudrate = rate;
  return 0;
}

__attribute__((visibility("default"))) int ftdi_set_line_property2(ftdi_context*, ftdi_bits_type, ftdi_stopbits_type,
                                                                   ftdi_parity_type, ftdi_break_type) {
  return 0;
}

__attribute__((visibility("default"))) int ftdi_setflowctrl(ftdi_context*, int) { return 0; }
__attribute__((visibility("default"))) int ftdi_setflowctrl_xonxoff(ftdi_context*, unsigned char, unsigned char) {
  return 0;
}
__attribute__((visibility("default"))) int ftdi_setdtr(ftdi_context* context, int state) {
  if (!context->usb_dev) return -2;
  Line();
  SendLine('D', state);
  return 0;
}

__attribute__((visibility("default"))) int ftdi_setrts(ftdi_context* context, int state) {
  if (!context->usb_dev) return -2;
  Line();
  SendLine('R', state);
  return 0;
}

__attribute__((visibility("default"))) int ftdi_poll_modem_status(ftdi_context*, unsigned short* status) {
  *status = 0;
  return 0;
}

__attribute__((visibility("default"))) int ftdi_tciflush(ftdi_context*) {
  if (g_fd >= 0) tcflush(g_fd, TCIFLUSH);
  return 0;
}

__attribute__((visibility("default"))) int ftdi_tcoflush(ftdi_context*) {
  if (g_fd >= 0) tcflush(g_fd, TCOFLUSH);
  return 0;
}

__attribute__((visibility("default"))) int ftdi_set_latency_timer(ftdi_context*, unsigned char) { return 0; }
__attribute__((visibility("default"))) int ftdi_read_eeprom(ftdi_context*) { return 0; }
__attribute__((visibility("default"))) int ftdi_eeprom_decode(ftdi_context*, int) { return 0; }

__attribute__((visibility("default"))) int ftdi_get_eeprom_value(ftdi_context*, enum ftdi_eeprom_value name,
                                                                 int* value) {
  switch (name) {
    case VENDOR_ID: *value = 0x0403; return 0;
    case PRODUCT_ID: *value = 0xF9D0; return 0;
    default: return -1;
  }
}

__attribute__((visibility("default"))) int ftdi_eeprom_get_strings(ftdi_context*, char* manufacturer,
                                                                   int manufacturer_len, char* product,
                                                                   int product_len, char* serial, int serial_len) {
  Copy(manufacturer, manufacturer_len, "TAV");
  Copy(product, product_len, Description());
  Copy(serial, serial_len, kSerial);
  return 0;
}

}  // extern "C"
