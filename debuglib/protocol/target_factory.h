// The target factory as the connection layer sees it: identification asks it for the object
// that models the part behind the unit, by the device ID read from the part or by a part name
// the host forced. The device objects and the factory that makes them live with the target
// algorithms; this header is the contract between the two.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace jx::dbg {

class TCommHolder;
class TIcdCommands;

// What the library lends the device objects: the link, the device database, and the host's
// questions. The library owns it and keeps it alive as long as the factory.
struct TTargetServices {
  TCommHolder* holder = nullptr;
  TIcdCommands* commands = nullptr;
  // The device database file named by the host (DBG_SET_DIRECTORY); read at each lookup.
  std::string device_file;
  // Asks the user TEXT under CAPTION through the host's warning callback; false means the user
  // cancelled. Without a registered callback the answer is "go on".
  std::function<bool(const std::string& text, const std::string& caption)> ask;
};

// One target part. The factory owns every object it returns.
class TTarget {
 public:
  virtual ~TTarget() = default;
  // The part name of the object's device record.
  virtual std::string GetPartName() const = 0;
  // Prepares the part for access: its programming algorithm is selected and the programming
  // voltage switched on. Raises EICDException on a link failure.
  virtual void BeginProgramRead(int32_t address) = 0;
  // The part can be debugged (the object is a debug-capable target).
  virtual bool IsDebugCapable() const = 0;
  // Receiver of the running program's user stream (debug-capable targets only).
  virtual void SetTargetOutput(std::function<void(uint8_t)> callback) = 0;
};

class TTargetFactory {
 public:
  virtual ~TTargetFactory() = default;
  // The object of the last identification, or none.
  virtual TTarget* CurrentTarget() = 0;
  // The object for the part whose database record matches ID in one of the families of
  // FAMILY_SET (bit n = family n); none when no record matches. The same part found again
  // gives the same object.
  virtual TTarget* TargetByDeviceID(uint16_t id, uint8_t family_set) = 0;
  // The same for a part named exactly; none (and the current object kept) when the database
  // has no such part.
  virtual TTarget* TargetByName(const std::string& part_name) = 0;
  // Records the host's user-stream receiver; the current and every later debug-capable object
  // get it.
  virtual void SetTargetOutput(std::function<void(uint8_t)> callback) = 0;
};

// Makes the factory a library uses, with the services it lends.
using TTargetFactoryMaker = std::function<std::unique_ptr<TTargetFactory>(TTargetServices& services)>;

}  // namespace jx::dbg
