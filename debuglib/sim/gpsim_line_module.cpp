// A module that gpsim loads ("module library", then "module load jx_serial_line NAME"): the
// unit's end of the target program's debugger stream, which drives the program's input line with
// the characters the host sends. Its pin "NAME.line" is attached to the program's stream pin
// through a node; it pulls the line up while idle (an open collector with its pull-up, so the
// program drives the same line when it sends) and sends each character written to "NAME.send"
// as a serial character: a start bit, eight data bits from the lowest, a stop bit, each lasting
// "NAME.bit_millicycles" / 1000 instruction cycles. Characters written while one is on its way
// follow it in order. The timing runs on gpsim's cycle counter, so the program receives them
// exactly as it would from a wire at its own clock.
#include <cstdint>
#include <deque>
#include <string>

// (gpsim's headers need the processor declared before its registers.)
#include <gpsim/processor.h>
#include <gpsim/gpsim_time.h>
#include <gpsim/modules.h>
#include <gpsim/stimuli.h>
#include <gpsim/trigger.h>
#include <gpsim/value.h>

namespace {

class SerialLineModule;

// A number that "symbol NAME.x" shows as "x = <decimal>".
class ShownInteger : public Integer {
 public:
  ShownInteger(const char* name, gint64 value, const char* description) : Integer(name, value, description) {}
  std::string toString() override {
    gint64 value = 0;
    get(value);
    return name() + " = " + std::to_string(value);
  }
};

// "NAME.send": each value written is a character for the line.
class SendValue : public Integer {
 public:
  explicit SendValue(SerialLineModule* line) : Integer("send", 0, "a character to send"), line_(line) {}
  void set(gint64 value) override;

 private:
  SerialLineModule* line_;
};

class SerialLineModule : public Module, public TriggerObject {
 public:
  explicit SerialLineModule(const char* name) : Module(name, "the unit's end of the debugger stream") {
    create_pkg(1);
    pin_ = new IO_open_collector("line");
    addSymbol(pin_);
    assign_pin(1, pin_);
    pin_->update_direction(1, true);
    pin_->update_pullup('1', true);
    pin_->putState(true);
    bit_millicycles_ = new ShownInteger("bit_millicycles", 1000000, "instruction cycles per bit, times 1000");
    addSymbol(bit_millicycles_);
    addSymbol(new SendValue(this));
  }

  void Queue(uint8_t c) {
    waiting_.push_back(c);
    if (!sending_) StartNext();
  }

  // Sets the level of the next bit when its time has come.
  void callback() override {
    constexpr int kStopBit = 9;
    const bool high = bit_ == 0 ? false : bit_ <= 8 ? ((current_ >> (bit_ - 1)) & 1) != 0 : true;
    pin_->putState(high);
    ++bit_;
    // The stop bit lasts one bit before the next character may start.
    if (bit_ <= kStopBit + 1) {
      get_cycles().set_break(start_ + BitOffset(bit_), this);
    } else {
      StartNext();
    }
  }

  static Module* Make(const char* name) { return new SerialLineModule(name); }

 private:
  void StartNext() {
    sending_ = !waiting_.empty();
    if (!sending_) return;
    current_ = waiting_.front();
    waiting_.pop_front();
    bit_ = 0;
    start_ = get_cycles().get() + 1;
    get_cycles().set_break(start_, this);
  }

  // Cycles from the start bit's edge to the edge of bit BIT.
  guint64 BitOffset(int bit) const {
    gint64 millicycles = 0;
    bit_millicycles_->get(millicycles);
    if (millicycles < 1000) millicycles = 1000;
    return static_cast<guint64>((bit * millicycles + 500) / 1000);
  }

  IO_open_collector* pin_ = nullptr;
  Integer* bit_millicycles_ = nullptr;
  std::deque<uint8_t> waiting_;
  bool sending_ = false;
  uint8_t current_ = 0;
  int bit_ = 0;
  guint64 start_ = 0;
};

void SendValue::set(gint64 value) {
  Integer::set(value);
  line_->Queue(static_cast<uint8_t>(value));
}

Module_Types kModuleTypes[] = {{{"jx_serial_line", "jx_serial_line"}, SerialLineModule::Make},
                               {{nullptr, nullptr}, nullptr}};

}  // namespace

extern "C" __attribute__((visibility("default"))) Module_Types* get_mod_list() { return kModuleTypes; }
