// The USB build (tavicdv): the link device is the USB transport over libftdi1, bound when the
// library loads.
#include "common/clock/jx_clock.h"
#include "debuglib/exports/dbg_build.h"
#include "debuglib/targets/target_factory.h"
#include "debuglib/transport/d2_comm.h"
#include "debuglib/transport/libftdi_driver.h"

namespace jx::dbg {
namespace {

class UsbBuild final : public TLoadedLibrary {
 public:
  UsbBuild() : library_(jx::SystemClock::Instance(), Config()) {}
  TDebuggerLibrary& Library() override { return library_; }

 private:
  TLibraryConfig Config() {
    TLibraryConfig config;
    config.Name = "ICD-VLINK";
    config.LogFileName = kUsbLogFileName;
    config.Usb = &driver_;
    config.MakeTransport = [this](TDebuggerLibrary& library) {
      auto transport = std::make_unique<TD2Comm>(driver_);
      transport->OnConnectionLost = [&library](const std::string& text) { library.ReportConnectionLost(text); };
      return std::unique_ptr<TIcdTransport>(std::move(transport));
    };
    config.MakeTargetFactory = MakeDeviceTargetFactory;
    return config;
  }

  // Declared first: the library's state uses the driver until it is gone.
  LibFtdiDriver driver_;
  TDebuggerLibrary library_;
};

}  // namespace

std::unique_ptr<TLoadedLibrary> LoadBuild() { return std::make_unique<UsbBuild>(); }

}  // namespace jx::dbg
