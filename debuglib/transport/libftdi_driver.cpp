/*
 * Drives FTDI chips through libftdi1, whose calls are looked up at run time, and answers with the
 * FT_ status codes of the driver interface. The constructor fills a table of function pointers;
 * api_ stays null when a step of that fails, and the driver is then unavailable. ListCount builds
 * the device list that the index-based calls use, while Open and OpenEx turn a device into a
 * numbered handle with an ftdi_context of its own. Received bytes go from the chip into the
 * handle's pending buffer and from there to Read. A failed data transfer is remembered on the
 * handle, and GetStatus hands it on.
 */
#include "debuglib/transport/libftdi_driver.h"

#include <dlfcn.h>
#include <ftdi.h>
#include <libusb.h>

#include <algorithm>
#include <cstring>

namespace jx::dbg {

// The libftdi1 calls the driver uses, resolved by name.
struct LibFtdiDriver::Api {
  // decltype takes the signature from ftdi.h without referring to the symbol at link time. A call
  // added to this table also needs its Bind in BindAll, or its pointer stays null.
  decltype(&ftdi_new) new_context;
  decltype(&ftdi_free) free_context;
  decltype(&ftdi_usb_find_all) find_all;
  decltype(&ftdi_list_free) list_free;
  decltype(&ftdi_usb_get_strings) get_strings;
  decltype(&ftdi_usb_open_dev) open_dev;
  decltype(&ftdi_usb_open_desc) open_desc;
  decltype(&ftdi_usb_close) close;
  decltype(&ftdi_read_data) read_data;
  decltype(&ftdi_write_data) write_data;
  decltype(&ftdi_set_baudrate) set_baudrate;
  decltype(&ftdi_set_line_property2) set_line_property2;
  decltype(&ftdi_setflowctrl) setflowctrl;
  decltype(&ftdi_setflowctrl_xonxoff) setflowctrl_xonxoff;
  decltype(&ftdi_setdtr) setdtr;
  decltype(&ftdi_setrts) setrts;
  decltype(&ftdi_poll_modem_status) poll_modem_status;
  decltype(&ftdi_tciflush) tciflush;
  decltype(&ftdi_tcoflush) tcoflush;
  decltype(&ftdi_set_latency_timer) set_latency_timer;
  decltype(&ftdi_read_eeprom) read_eeprom;
  decltype(&ftdi_eeprom_decode) eeprom_decode;
  decltype(&ftdi_get_eeprom_value) get_eeprom_value;
  decltype(&ftdi_eeprom_get_strings) eeprom_get_strings;
};

namespace {

// The unit maker's product ids; the other FTDI devices follow them in the device list.
constexpr int kUnitProducts[] = {0xF9D0, 0xF9D1, 0xF9D2};

// Fn is deduced from the table member, so the untyped address from dlsym gets the signature
// declared there. A name that is not found leaves fn null and yields false.
template <typename Fn>
bool Bind(void* library, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(dlsym(library, name));
  return fn != nullptr;
}

// The chain stops at the first name that does not resolve and leaves the later pointers null, so a
// table that gave false must not be called through.
bool BindAll(void* library, LibFtdiDriver::Api& api) {
  return Bind(library, "ftdi_new", api.new_context) && Bind(library, "ftdi_free", api.free_context) &&
         Bind(library, "ftdi_usb_find_all", api.find_all) && Bind(library, "ftdi_list_free", api.list_free) &&
         Bind(library, "ftdi_usb_get_strings", api.get_strings) &&
         Bind(library, "ftdi_usb_open_dev", api.open_dev) && Bind(library, "ftdi_usb_open_desc", api.open_desc) &&
         Bind(library, "ftdi_usb_close", api.close) && Bind(library, "ftdi_read_data", api.read_data) &&
         Bind(library, "ftdi_write_data", api.write_data) && Bind(library, "ftdi_set_baudrate", api.set_baudrate) &&
         Bind(library, "ftdi_set_line_property2", api.set_line_property2) &&
         Bind(library, "ftdi_setflowctrl", api.setflowctrl) &&
         Bind(library, "ftdi_setflowctrl_xonxoff", api.setflowctrl_xonxoff) &&
         Bind(library, "ftdi_setdtr", api.setdtr) && Bind(library, "ftdi_setrts", api.setrts) &&
         Bind(library, "ftdi_poll_modem_status", api.poll_modem_status) &&
         Bind(library, "ftdi_tciflush", api.tciflush) && Bind(library, "ftdi_tcoflush", api.tcoflush) &&
         Bind(library, "ftdi_set_latency_timer", api.set_latency_timer) &&
         Bind(library, "ftdi_read_eeprom", api.read_eeprom) && Bind(library, "ftdi_eeprom_decode", api.eeprom_decode) &&
         Bind(library, "ftdi_get_eeprom_value", api.get_eeprom_value) &&
         Bind(library, "ftdi_eeprom_get_strings", api.eeprom_get_strings);
}

// libftdi reports failures as negative numbers whose meaning differs from call to call; a
// rejected value is a parameter error, everything else an I/O error, which makes the
// transport's connection check try to reopen the unit.
uint32_t IoStatus(int result) { return result < 0 ? FT_IO_ERROR : FT_OK; }

// The scan is bounded by the buffer size, so a text that fills the buffer without a closing zero
// is still read within it.
std::string Text(const char* buffer, size_t size) { return std::string(buffer, strnlen(buffer, size)); }

}  // namespace

LibFtdiDriver::LibFtdiDriver(const std::string& library) {
  // RTLD_NOW resolves the library's own undefined functions here, so a missing one shows as a
  // failed load and not in the middle of a later call. RTLD_LOCAL keeps its symbols out of the
  // lookups of libraries loaded afterwards.
  library_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library_) return;
  auto* api = new Api{};
  // On failure library_ stays set, so the destructor still unloads the library although api_ is
  // null.
  if (!BindAll(library_, *api)) {
    delete api;
    return;
  }
  api_ = api;
  // This context serves the searches and string reads; opened devices get their own. If it cannot
  // be made, the table is dropped again, because api_ being set promises a usable list_context_ to
  // the other methods.
  list_context_ = api_->new_context();
  if (!list_context_) {
    delete api_;
    api_ = nullptr;
  }
}

// The order matters: open devices are closed first, then the device lists are released while the
// context they were found with still exists, then that context goes. dlclose comes last because
// the table's pointers lead into the library.
LibFtdiDriver::~LibFtdiDriver() {
  if (api_) {
    for (auto& entry : handles_) {
      api_->close(entry.second.context);
      api_->free_context(entry.second.context);
    }
    FreeList();
    api_->free_context(list_context_);
    delete api_;
  }
  if (library_) dlclose(library_);
}

// The pointers in devices_ are borrowed from these lists, which hold the references on them, so
// both are emptied together. Indexes handed out earlier mean nothing afterwards.
void LibFtdiDriver::FreeList() {
  for (ftdi_device_list* list : lists_) api_->list_free(&list);
  lists_.clear();
  devices_.clear();
}

// Rebuilds the device list from scratch, so an index is good only until the next call. With one
// 0xF9D1 unit and one plain 0x6001 adapter attached, the unit gets index 0 and the adapter index
// 1, whichever was plugged in first.
uint32_t LibFtdiDriver::ListCount(uint32_t& count) {
  count = 0;
  if (!api_) return FT_OTHER_ERROR;
  FreeList();
  auto add = [&](int vendor, int product) {
    ftdi_device_list* list = nullptr;
    if (api_->find_all(list_context_, &list, vendor, product) < 0) return false;
    // The list is kept, not freed here, because devices_ points at the devices it holds.
    lists_.push_back(list);
    for (ftdi_device_list* item = list; item; item = item->next) {
      // A device can turn up in more than one search; comparing the libusb_device pointers keeps
      // it at its first position and counts it once.
      if (std::find(devices_.begin(), devices_.end(), item->dev) == devices_.end()) devices_.push_back(item->dev);
    }
    return true;
  };
  bool ok = true;
  // add stands before ok in the expression, so a failed search does not keep the later ones from
  // running.
  for (int product : kUnitProducts) ok = add(0x0403, product) && ok;
  ok = add(0, 0) && ok;  // libftdi's default FTDI product ids
  // The count covers what the successful searches found, even when the status reports an error.
  count = static_cast<uint32_t>(devices_.size());
  return ok ? FT_OK : FT_IO_ERROR;
}

// The index refers to the list of the last ListCount, which must have run before; this method does
// not build the list itself. On failure text keeps its old value.
uint32_t LibFtdiDriver::ListSerialNumber(uint32_t index, std::string& text) {
  if (!api_ || index >= devices_.size()) return FT_DEVICE_NOT_FOUND;
  char serial[256] = {};
  const int r = api_->get_strings(list_context_, devices_[index], nullptr, 0, nullptr, 0, serial, sizeof serial);
  if (r < 0) return FT_DEVICE_NOT_OPENED;
  text = Text(serial, sizeof serial);
  return FT_OK;
}

uint32_t LibFtdiDriver::ListDescription(uint32_t index, std::string& text) {
  if (!api_ || index >= devices_.size()) return FT_DEVICE_NOT_FOUND;
  char description[256] = {};
  // The description is the only string asked for; null with size 0 skips the manufacturer and the
  // serial number.
  const int r =
      api_->get_strings(list_context_, devices_[index], nullptr, 0, description, sizeof description, nullptr, 0);
  if (r < 0) return FT_DEVICE_NOT_OPENED;
  text = Text(description, sizeof description);
  return FT_OK;
}

// Takes ownership of an opened context, which Close or the destructor later closes and frees.
// Numbers count upwards and are not given out again after a Close, so a stale handle is not
// mistaken for a newer device.
uint32_t LibFtdiDriver::Adopt(ftdi_context* context, FtHandle& handle) {
  // A short latency makes a read that finds nothing return at once, as the queue status of a
  // driver that keeps reading in the background would.
  api_->set_latency_timer(context, kLatencyMs);
  handle = next_handle_++;
  handles_[handle].context = context;
  return FT_OK;
}

uint32_t LibFtdiDriver::Open(int index, FtHandle& handle) {
  handle = kNoFtHandle;
  if (!api_) return FT_OTHER_ERROR;
  // The list is built here only when it is empty, so an index chosen from an earlier ListCount
  // keeps its meaning. The status is ignored: devices found by a partly failed search can still be
  // opened.
  if (devices_.empty()) {
    uint32_t count = 0;
    ListCount(count);
  }
  if (index < 0 || static_cast<size_t>(index) >= devices_.size()) return FT_DEVICE_NOT_FOUND;
  ftdi_context* context = api_->new_context();
  if (!context) return FT_INSUFFICIENT_RESOURCES;
  // Until Adopt takes the context it belongs to this method, so a failed open has to free it.
  if (api_->open_dev(context, devices_[static_cast<size_t>(index)]) < 0) {
    api_->free_context(context);
    return FT_DEVICE_NOT_OPENED;
  }
  return Adopt(context, handle);
}

// Opens by serial number or description without using the device list. The flag is checked before
// a context is made, so a bad flag leaves nothing to release.
uint32_t LibFtdiDriver::OpenEx(const std::string& key, uint32_t flag, FtHandle& handle) {
  handle = kNoFtHandle;
  if (!api_) return FT_OTHER_ERROR;
  if (flag != FT_OPEN_BY_SERIAL_NUMBER && flag != FT_OPEN_BY_DESCRIPTION) return FT_INVALID_PARAMETER;
  ftdi_context* context = api_->new_context();
  if (!context) return FT_INSUFFICIENT_RESOURCES;
  const char* description = flag == FT_OPEN_BY_DESCRIPTION ? key.c_str() : nullptr;
  const char* serial = flag == FT_OPEN_BY_SERIAL_NUMBER ? key.c_str() : nullptr;
  // Only the unit maker's products are tried, in table order, with the same context; the first
  // match wins. Other FTDI devices can be opened by index but not by this call.
  for (int product : kUnitProducts) {
    if (api_->open_desc(context, 0x0403, product, description, serial) == 0) return Adopt(context, handle);
  }
  api_->free_context(context);
  return FT_DEVICE_NOT_FOUND;
}

// Entries come only from Adopt, so a handle that is found also proves that api_ is set, and
// callers need no check of their own. The pointer stays valid until Close erases the entry.
LibFtdiDriver::Device* LibFtdiDriver::Find(FtHandle handle) {
  auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : &it->second;
}

uint32_t LibFtdiDriver::Close(FtHandle handle) {
  Device* device = Find(handle);
  if (!device) return FT_INVALID_HANDLE;
  api_->close(device->context);
  api_->free_context(device->context);
  // Erasing the entry also discards received bytes that were never read, and it ends the validity
  // of device.
  handles_.erase(handle);
  return FT_OK;
}

// Counts the bytes ready for Read. libftdi has no queue to ask, so an empty pending buffer is
// refilled by a real read of up to 4096 bytes; while bytes are pending the chip is not touched,
// and more may be waiting there than is reported.
uint32_t LibFtdiDriver::GetQueueStatus(FtHandle handle, uint32_t& rx_bytes) {
  rx_bytes = 0;
  Device* device = Find(handle);
  if (!device) return FT_INVALID_HANDLE;
  if (device->pending.empty()) {
    uint8_t buffer[4096];
    const int r = api_->read_data(device->context, buffer, sizeof buffer);
    if (r == LIBUSB_ERROR_TIMEOUT) {
      // Nothing arrived within the read time-out: an empty queue.
    } else if (r < 0) {
      // The mark is not cleared by later successful transfers; it lasts as long as the handle.
      device->lost = FT_IO_ERROR;
      return FT_IO_ERROR;
    } else {
      device->pending.insert(device->pending.end(), buffer, buffer + r);
    }
  }
  rx_bytes = static_cast<uint32_t>(device->pending.size());
  return FT_OK;
}

// Works from stored state alone, without a transfer. tx_bytes and events stay 0, and the status is
// that of an earlier failed read or write, even when rx_bytes still counts pending data.
uint32_t LibFtdiDriver::GetStatus(FtHandle handle, uint32_t& rx_bytes, uint32_t& tx_bytes, uint32_t& events) {
  rx_bytes = tx_bytes = events = 0;
  Device* device = Find(handle);
  if (!device) return FT_INVALID_HANDLE;
  rx_bytes = static_cast<uint32_t>(device->pending.size());
  return device->lost;
}

// Hands out what is there without waiting for size bytes: FT_OK with got 0 means nothing arrived.
// With 10 bytes pending, a Read of 4 takes the first 4, and a following Read of 16 returns the
// other 6 without asking the chip.
uint32_t LibFtdiDriver::Read(FtHandle handle, uint8_t* buffer, uint32_t size, uint32_t& got) {
  got = 0;
  Device* device = Find(handle);
  if (!device) return FT_INVALID_HANDLE;
  if (device->pending.empty()) {
    uint32_t waiting = 0;
    const uint32_t status = GetQueueStatus(handle, waiting);
    if (status != FT_OK) return status;
  }
  got = std::min<uint32_t>(size, static_cast<uint32_t>(device->pending.size()));
  std::copy(device->pending.begin(), device->pending.begin() + got, buffer);
  device->pending.erase(device->pending.begin(), device->pending.begin() + got);
  return FT_OK;
}

uint32_t LibFtdiDriver::Write(FtHandle handle, const uint8_t* buffer, uint32_t size, uint32_t& written) {
  written = 0;
  Device* device = Find(handle);
  if (!device) return FT_INVALID_HANDLE;
  const int r = api_->write_data(device->context, buffer, static_cast<int>(size));
  if (r < 0) {
    device->lost = FT_IO_ERROR;
    return FT_IO_ERROR;
  }
  // This may be less than size, so the caller has to compare the two.
  written = static_cast<uint32_t>(r);
  return FT_OK;
}

uint32_t LibFtdiDriver::SetBaudRate(FtHandle handle, uint32_t rate) {
  Device* device = Find(handle);
  if (!device) return FT_INVALID_HANDLE;
  // The upper bound also keeps the conversion to int below from overflowing.
  if (rate == 0 || rate > 12000000) return FT_INVALID_PARAMETER;
  const int r = api_->set_baudrate(device->context, static_cast<int>(rate));
  // -1: the chip cannot make this rate.
  if (r == -1) return FT_INVALID_PARAMETER;
  return IoStatus(r);
}

uint32_t LibFtdiDriver::SetDivisor(FtHandle handle, uint16_t) {
  // libftdi derives the divisor from the rate; the divisor is not a setting of its own there.
  return Find(handle) ? FT_OK : FT_INVALID_HANDLE;
}

// libftdi sets word length, stop bits, parity and break in one call, so the handle remembers them
// all and a change to one sends the rest again. A word length other than 7 becomes 8 bits, and a
// stop_bits value other than 2 becomes one stop bit.
uint32_t LibFtdiDriver::ApplyLine(Device& device) {
  const ftdi_bits_type bits = device.word_length == 7 ? BITS_7 : BITS_8;
  const ftdi_stopbits_type stop = device.stop_bits == 2 ? STOP_BIT_2 : STOP_BIT_1;
  // Values 0 to 4 match libftdi's enumeration from NONE to SPACE; larger ones fall back to no
  // parity.
  const ftdi_parity_type parity = device.parity <= 4 ? static_cast<ftdi_parity_type>(device.parity) : NONE;
  return IoStatus(
      api_->set_line_property2(device.context, bits, stop, parity, device.brk ? BREAK_ON : BREAK_OFF));
}

uint32_t LibFtdiDriver::SetDataCharacteristics(FtHandle handle, uint8_t word_length, uint8_t stop_bits,
                                               uint8_t parity) {
  Device* device = Find(handle);
  if (!device) return FT_INVALID_HANDLE;
  device->word_length = word_length;
  device->stop_bits = stop_bits;
  device->parity = parity;
  return ApplyLine(*device);
}

uint32_t LibFtdiDriver::SetBreak(FtHandle handle, bool on) {
  Device* device = Find(handle);
  if (!device) return FT_INVALID_HANDLE;
  // Only the break flag changes; the stored line format goes out with it unchanged.
  device->brk = on;
  return ApplyLine(*device);
}

uint32_t LibFtdiDriver::SetFlowControl(FtHandle handle, uint16_t mode, uint8_t xon, uint8_t xoff) {
  Device* device = Find(handle);
  if (!device) return FT_INVALID_HANDLE;
  // The driver's flow-control words are the chip's own.
  if (mode == SIO_XON_XOFF_HS) return IoStatus(api_->setflowctrl_xonxoff(device->context, xon, xoff));
  return IoStatus(api_->setflowctrl(device->context, mode));
}

uint32_t LibFtdiDriver::SetDtr(FtHandle handle, bool on) {
  Device* device = Find(handle);
  if (!device) return FT_INVALID_HANDLE;
  return IoStatus(api_->setdtr(device->context, on ? 1 : 0));
}

uint32_t LibFtdiDriver::SetRts(FtHandle handle, bool on) {
  Device* device = Find(handle);
  if (!device) return FT_INVALID_HANDLE;
  return IoStatus(api_->setrts(device->context, on ? 1 : 0));
}

// A failure here is returned but not remembered on the handle, unlike a failed data transfer.
uint32_t LibFtdiDriver::GetModemStatus(FtHandle handle, uint32_t& status) {
  status = 0;
  Device* device = Find(handle);
  if (!device) return FT_INVALID_HANDLE;
  unsigned short bits = 0;
  const int r = api_->poll_modem_status(device->context, &bits);
  if (r < 0) return FT_IO_ERROR;
  status = bits;
  return FT_OK;
}

uint32_t LibFtdiDriver::Purge(FtHandle handle, uint32_t mask) {
  Device* device = Find(handle);
  if (!device) return FT_INVALID_HANDLE;
  uint32_t status = FT_OK;
  if (mask & FT_PURGE_RX) {
    // Bytes already fetched from the chip belong to the receive queue as well; without this, Read
    // would still deliver data from before the purge.
    device->pending.clear();
    if (api_->tciflush(device->context) < 0) status = FT_IO_ERROR;
  }
  // The transmit side is flushed even when the receive flush failed; either failure makes the
  // result FT_IO_ERROR.
  if ((mask & FT_PURGE_TX) && api_->tcoflush(device->context) < 0) status = FT_IO_ERROR;
  return status;
}

uint32_t LibFtdiDriver::SetTimeouts(FtHandle handle, uint32_t read_ms, uint32_t write_ms) {
  Device* device = Find(handle);
  if (!device) return FT_INVALID_HANDLE;
  // 0 would wait without end in libusb: a transfer is never allowed more than a second then.
  device->context->usb_read_timeout = read_ms > 0 ? static_cast<int>(read_ms) : 1000;
  // The values are only stored in the context, where libftdi picks them up for its later
  // transfers.
  device->context->usb_write_timeout = write_ms > 0 ? static_cast<int>(write_ms) : 1000;
  return FT_OK;
}

// data is reset first and filled only after every step has succeeded, so a failure never leaves it
// half filled.
uint32_t LibFtdiDriver::ReadEeprom(FtHandle handle, FtProgramData& data) {
  data = FtProgramData{};
  Device* device = Find(handle);
  if (!device) return FT_INVALID_HANDLE;
  // The raw image must be read before it can be decoded, and the values and strings below come
  // from the decoded form.
  if (api_->read_eeprom(device->context) < 0 || api_->eeprom_decode(device->context, 0) < 0) return FT_IO_ERROR;
  int vendor = 0, product = 0;
  if (api_->get_eeprom_value(device->context, VENDOR_ID, &vendor) < 0 ||
      api_->get_eeprom_value(device->context, PRODUCT_ID, &product) < 0) {
    return FT_IO_ERROR;
  }
  // The sizes leave room for 32, 64 and 16 characters and a closing zero.
  char manufacturer[33] = {}, description[65] = {}, serial[17] = {};
  if (api_->eeprom_get_strings(device->context, manufacturer, sizeof manufacturer, description, sizeof description,
                               serial, sizeof serial) < 0) {
    return FT_IO_ERROR;
  }
  data.VendorId = static_cast<uint16_t>(vendor);
  data.ProductId = static_cast<uint16_t>(product);
  data.Manufacturer = Text(manufacturer, sizeof manufacturer);
  data.Description = Text(description, sizeof description);
  data.SerialNumber = Text(serial, sizeof serial);
  return FT_OK;
}

}  // namespace jx::dbg
