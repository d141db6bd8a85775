// A module that gpsim loads ("module library", then "module load jx_return_stack NAME"): its
// attributes show the hardware return stack of the processor gpsim simulates, which gpsim's
// commands do not show on the 12- and 14-bit cores. "symbol NAME.pointer" answers the stack
// pointer (the levels pushed, counting past the depth when the ring overflowed), "NAME.mask" the
// ring's mask (levels - 1) and "NAME.level0" .. "NAME.level31" the ring's words, each as
// "name = 0x<hex>". The simulated unit reads them at a halt to report the program's stack.
#include <cstdio>
#include <string>

// (gpsim's headers need the processor declared before its registers.)
#include <gpsim/processor.h>
#include <gpsim/pic-processor.h>
#include <gpsim/14bit-registers.h>
#include <gpsim/modules.h>
#include <gpsim/value.h>

namespace {

constexpr int kRingWords = 32;

// One value of the stack of the processor being simulated: the pointer (-1), the mask (-2) or
// the ring's word at an index.
class StackValue : public Integer {
 public:
  StackValue(const std::string& name, int index) : Integer(name.c_str(), 0, "return stack"), index_(index) {}

  void get(gint64& value) override {
    value = 0;
    auto* pic = dynamic_cast<pic_processor*>(get_active_cpu());
    if (pic == nullptr || pic->stack == nullptr) return;
    const Stack& stack = *pic->stack;
    if (index_ == kPointer) value = stack.pointer;
    else if (index_ == kMask) value = stack.stack_mask;
    else value = stack.contents[index_ % kRingWords];
  }

  std::string toString() override {
    gint64 value = 0;
    get(value);
    char text[32];
    std::snprintf(text, sizeof text, " = 0x%llx", static_cast<unsigned long long>(value));
    return name() + text;
  }

  static constexpr int kPointer = -1;
  static constexpr int kMask = -2;

 private:
  int index_;
};

class ReturnStackModule : public Module {
 public:
  explicit ReturnStackModule(const char* name) : Module(name, "the processor's return stack") {
    addSymbol(new StackValue("pointer", StackValue::kPointer));
    addSymbol(new StackValue("mask", StackValue::kMask));
    for (int i = 0; i < kRingWords; ++i) addSymbol(new StackValue("level" + std::to_string(i), i));
  }

  static Module* Make(const char* name) { return new ReturnStackModule(name); }
};

Module_Types kModuleTypes[] = {{{"jx_return_stack", "jx_return_stack"}, ReturnStackModule::Make},
                               {{nullptr, nullptr}, nullptr}};

}  // namespace

extern "C" __attribute__((visibility("default"))) Module_Types* get_mod_list() { return kModuleTypes; }
