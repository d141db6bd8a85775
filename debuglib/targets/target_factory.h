// The target factory: decides which device class handles the part found behind the unit, keeps
// that object as the current target from one library call to the next (with its image,
// breakpoints and debug state), and stamps the host's erase, burn and break modes on every
// object it returns. One factory belongs to one loaded debugger library.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "debuglib/protocol/target_factory.h"
#include "debuglib/targets/byte_structures.h"
#include "debuglib/targets/debug_capable.h"
#include "debuglib/targets/target_environment.h"
#include "devicedb/jx_devdb.h"

namespace jx::dbg {

class TGetPic final : public TTargetFactory {
 public:
  // SERVICES (when given) are the library's: its command set, its device database file (read
  // at each lookup) and its warning question.
  explicit TGetPic(TTargetServices* services = nullptr);
  ~TGetPic() override;
  TGetPic(const TGetPic&) = delete;
  TGetPic& operator=(const TGetPic&) = delete;

  // The device database searched for parts (its path is the one the host chose).
  DeviceDb Database;

  TTargetEnvironment& Environment() { return env_; }

  // The current target, or none.
  TFPIC* CurrentTarget() override { return HasTarget ? Current.get() : nullptr; }
  // No current target: the next identification makes a new object even for the same part.
  void ForgetTarget() { HasTarget = false; }
  // The part whose record matches ID under its ID mask, among the families of FAMILY_SET (bit n
  // = family n); none when no record matches or its algorithm has no device class.
  TFPIC* TargetByDeviceID(uint16_t id, uint8_t family_set) override;
  // The part named PART_NAME; none (and the current target unchanged) when the database has no
  // such part or its algorithm has no device class.
  TFPIC* TargetByName(const std::string& part_name) override;

  void SetEraseKind(uint8_t value);
  void SetProgramEraseMode(uint8_t value);
  void SetMemoryFlags(uint8_t value);
  // Stores the mode; when the current target can be debugged, sets it there and returns it.
  TDebugCapable* SetBreakMode(uint8_t mode);
  // The host's receiver of the target's output: the current and every later debug-capable
  // object get it.
  void SetTargetOutput(TDbgTargetOutputCallback callback) override;

  // The object that writes the unit's own firmware: a TFTAVICD for the debugger unit and the
  // production programmer (unit kinds 1 and 4) and for a unit that needs its firmware reloaded
  // (KIND 2), the other protocol's writer for KIND 0 (when one is set), else none. The same
  // object is kept while its class fits.
  TFPIC* FirmwareWriter(uint8_t kind);
  // Makes the other unit protocol's firmware writer.
  std::function<std::unique_ptr<TFPIC>(TTargetEnvironment&)> MakeMcFirmwareWriter;
  std::unique_ptr<TFPIC> FirmwareWriterObject;

  // The device class of a programming algorithm: 16 (12/14-bit), 18 (PIC18), 30 (dsPIC) or 0.
  static int ClassOfAlgorithm(uint8_t algorithm);

  uint8_t ProgramMode = 1;
  std::unique_ptr<TFPIC> Current;
  bool HasTarget = false;
  uint8_t EraseKind = 0;
  uint8_t BreakMode = 0;
  uint8_t MemoryFlags = kMemProgram | kMemEEPROM | kMemConfig;

 private:
  std::unique_ptr<TFPIC> MakeTarget(uint8_t algorithm);
  // Steps shared by both searches once a record was found.
  TFPIC* Adopt(const TDeviceRecord& rec, bool clear_on_no_class);
  void Stamp(TFPIC& target);
  // The library's current database file, before each lookup.
  void FollowServices();

  TTargetServices* services_;
  TTargetEnvironment env_;
  TDbgTargetOutputCallback target_output_;
};

// The factory a debugger library makes its targets with.
std::unique_ptr<TTargetFactory> MakeDeviceTargetFactory(TTargetServices& services);

}  // namespace jx::dbg
