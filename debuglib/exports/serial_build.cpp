// The serial build (tavicd): the link device is a serial port; units of the MC family connect
// over it as well.
#include "common/clock/jx_clock.h"
#include "debuglib/exports/dbg_build.h"
#include "debuglib/targets/target_factory.h"
#include "debuglib/transport/com_port.h"

namespace jx::dbg {
namespace {

class SerialBuild final : public TLoadedLibrary {
 public:
  SerialBuild() : library_(jx::SystemClock::Instance(), Config()) {}
  TDebuggerLibrary& Library() override { return library_; }

 private:
  static TLibraryConfig Config() {
    TLibraryConfig config;
    config.Name = "ICD-KLINK";
    config.LogFileName = kSerialLogFileName;
    config.SerialBuild = true;
    config.MakeTransport = [](TDebuggerLibrary& library) {
      return std::unique_ptr<TIcdTransport>(std::make_unique<TComPort>(library.PortTracker(), library.SerialSystem()));
    };
    config.MakeTargetFactory = MakeDeviceTargetFactory;
    return config;
  }

  TDebuggerLibrary library_;
};

}  // namespace

std::unique_ptr<TLoadedLibrary> LoadBuild() { return std::make_unique<SerialBuild>(); }

}  // namespace jx::dbg
