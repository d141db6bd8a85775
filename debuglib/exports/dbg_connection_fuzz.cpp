// Feeds arbitrary unit bytes to the connection layer: establishing the link, confirming it and
// identifying the target must end with a result and a text, whatever the unit sends.
// Input: a chunk size, then the unit's bytes; the first chunk is there at once and each further
// chunk arrives when the host writes something.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/clock/jx_clock.h"
#include "debuglib/exports/dbg_library.h"
#include "debuglib/protocol/fake_transport.h"

namespace {

using namespace jx::dbg;

// Knows one part of each family by an exact ID.
class OnePartPerFamily final : public TTargetFactory {
 public:
  class Part final : public TTarget {
   public:
    explicit Part(std::string name) : name_(std::move(name)) {}
    std::string GetPartName() const override { return name_; }
    void BeginProgramRead(int32_t) override {}
    bool IsDebugCapable() const override { return true; }
    void SetTargetOutput(std::function<void(uint8_t)>) override {}

   private:
    std::string name_;
  };
  TTarget* CurrentTarget() override { return current_.get(); }
  TTarget* TargetByDeviceID(uint16_t id, uint8_t families) override {
    if (id == 0x0E21 && (families & 2)) return Adopt("PIC16F877A");
    if (id == 0x0421 && (families & 8)) return Adopt("PIC18F452");
    return nullptr;
  }
  TTarget* TargetByName(const std::string& name) override { return name == "PIC18F452" ? Adopt(name) : nullptr; }
  void SetTargetOutput(std::function<void(uint8_t)>) override {}

 private:
  TTarget* Adopt(const std::string& name) {
    current_ = std::make_unique<Part>(name);
    return current_.get();
  }
  std::unique_ptr<TTarget> current_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t chunk = 1 + data[0] % 64;
  const Bytes input(data + 1, data + size);

  jx::FakeClock clock;
  FakeTransport* transport = nullptr;
  size_t fed = 0;
  TLibraryConfig config;
  config.MakeTransport = [&](TDebuggerLibrary&) {
    auto made = std::make_unique<FakeTransport>(clock);
    transport = made.get();
    fed = std::min(chunk, input.size());
    transport->Feed(Bytes(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(fed)));
    transport->OnWrite = [&, transport](const Bytes&) {
      const size_t next = std::min(fed + chunk, input.size());
      transport->Feed(
          Bytes(input.begin() + static_cast<std::ptrdiff_t>(fed), input.begin() + static_cast<std::ptrdiff_t>(next)));
      fed = next;
    };
    return std::unique_ptr<TIcdTransport>(std::move(made));
  };
  config.MakeTargetFactory = [](TTargetServices&) { return std::make_unique<OnePartPerFamily>(); };
  TDebuggerLibrary library(clock, config);

  DbgShortString err{};
  library.Run({"DBG_ESTABLISH_COMMUNICATION", false, 0}, &err, 255,
              [&](std::string& e) { return library.EstablishCommunication("/nonexistent/jxw.ini", e); });
  library.Run({"DBG_GET_TARGET_NAME", true, 0}, &err, 255, [&](std::string& e) {
    std::string name;
    return library.GetTargetName(name, false, e);
  });
  library.Run({"DBG_GET_DEVICE_ID", true, 0}, &err, 255, [&](std::string& e) {
    std::string text;
    return library.GetDeviceId(0x16, text, e);
  });
  library.Run({"DBG_READ_REVISION", true, 0}, &err, 255, [&](std::string& e) {
    uint8_t revision = 0;
    return library.ReadRevision(revision, e);
  });
  DbgShortString slots[8];
  int32_t count = 8;
  library.GetOptions(slots, count);
  return 0;
}
