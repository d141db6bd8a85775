// Target control: reset into the debugger, hold and release reset, run until a halt, single
// step, stop a run, breakpoints and the break mode, the programming voltage, the target's user
// stream and the measured target clock. The device object of the current target does the work;
// these operations choose it, call it and word its failures.
#include "common/clock/jx_clock.h"
#include "debuglib/exports/dbg_library.h"
#include "debuglib/exports/operation_support.h"
#include "debuglib/protocol/command_utils.h"
#include "debuglib/targets/debug_capable.h"
#include "debuglib/targets/target_factory.h"

namespace jx::dbg {

using namespace ops;

TGetPic* TDebuggerLibrary::Pics() { return dynamic_cast<TGetPic*>(factory_.get()); }

TFPIC& TDebuggerLibrary::CurrentPic() {
  TFPIC* target = factory_ ? dynamic_cast<TFPIC*>(factory_->CurrentTarget()) : nullptr;
  if (target == nullptr) throw EICDException(kNoTarget);
  return *target;
}

TDebugCapable* TDebuggerLibrary::Debuggable(TTarget* target) {
  // A part without a debugger record has no executive to be debugged through: its RAM, its run
  // and its breakpoints are out of reach, whatever its family's object could do.
  auto* debug = dynamic_cast<TDebugCapable*>(target);
  return debug != nullptr && debug->IcdStyleLoaded ? debug : nullptr;
}

TDebugCapable& TDebuggerLibrary::CurrentDebug(const char* no_debug_text) {
  TDebugCapable* target = Debuggable(&CurrentPic());
  if (target == nullptr) throw EICDException(no_debug_text);
  return *target;
}

TFPIC* TDebuggerLibrary::IdentifyPic(bool keep_voltage, std::string& error) {
  TTarget* target = IdentifyTarget(keep_voltage, error);
  if (target == nullptr) return nullptr;
  auto* pic = dynamic_cast<TFPIC*>(target);
  if (pic == nullptr) error = kNoTarget;
  return pic;
}

bool TDebuggerLibrary::ResetTarget(std::string& error) {
  if (!Prefixed("Could not enter debug mode: ", error, [&] { EnsureLink(); })) return false;
  std::string reason;
  TTarget* target = IdentifyTarget(true, reason);
  if (target == nullptr) {
    error = kNoTarget;
    return false;
  }
  TDebugCapable* debug = Debuggable(target);
  if (debug == nullptr) {
    error = kNoDebugSupport;
    return false;
  }
  if (!Prefixed("Could not start target: ", error, [&] { debug->EnterDebugMode(); })) {
    error += " Check the target oscillator and MCLR.";
    return false;
  }
  return true;
}

bool TDebuggerLibrary::HoldReset(std::string& error) {
  return Prefixed("Could not hold reset: ", error, [&] {
    EnsureLink();
    commands_.CmdHoldReset();
  });
}

bool TDebuggerLibrary::ReleaseReset(std::string& error) {
  if (!Prefixed("Could not release reset: ", error, [&] { EnsureLink(); })) return false;
  std::string reason;
  if (IdentifyTarget(false, reason) == nullptr) {
    error = kNoTarget;
    return false;
  }
  return Prefixed("Could not release reset: ", error, [&] { commands_.CmdReleaseReset(); });
}

bool TDebuggerLibrary::MclrVdd(std::string& error) {
  return Prefixed("Could not release reset: ", error, [&] {
    EnsureLink();
    commands_.CmdSetTargetAccess(0, 0);
    SelectProgrammingVoltage(commands_, GetHardwareRevision(commands_), true);
    commands_.CmdReleaseReset();
  });
}

bool TDebuggerLibrary::Go(int32_t& pc, uint8_t& w, bool& halted, uint8_t user_stream, std::string& error) {
  if (!Prefixed(kCommunicationFailed, error, [&] { EnsureLink(); })) return false;
  TDebugCapable& target = CurrentDebug(kNoDebugSupport);
  // While the target runs, the exports without the lock must leave the link to the run.
  run_active_ = true;
  struct RunEnds {
    bool& flag;
    ~RunEnds() { flag = false; }
  } run_ends{run_active_};
  return Prefixed("Could not run program: ", error, [&] {
    int at = 0;
    const bool stopped_by_itself = target.Run(at, user_stream);
    run_active_ = false;
    const memdata saved = target.ReadSavedWByte();
    pc = at;
    w = saved.Data.empty() ? 0 : saved.Data[0];
    halted = stopped_by_itself;
  });
}

bool TDebuggerLibrary::Step(int32_t& pc, uint8_t& w, std::string& error) {
  if (!Prefixed(kCommunicationFailed, error, [&] { EnsureLink(); })) return false;
  TDebugCapable& target = CurrentDebug(kNoDebugSupport);
  return Prefixed("Could not single step: ", error, [&] {
    const int at = target.SingleStep();
    const memdata saved = target.ReadSavedWByte();
    pc = at;
    w = saved.Data.empty() ? 0 : saved.Data[0];
  });
}

bool TDebuggerLibrary::Stop(std::string& error) {
  TDebugCapable& target = CurrentDebug(kNoDebugSupport);
  return Prefixed("Could not stop target: ", error, [&] { target.Stop(); });
}

bool TDebuggerLibrary::SetBreak(int32_t address, std::string& error) {
  if (!Prefixed(kCommunicationFailed, error, [&] { EnsureLink(); })) return false;
  TDebugCapable& target = CurrentDebug(kNoDebugSupport);
  if (!target.DeviceRangeInside(address, 1, TFPIC::kProgramMemory)) {
    error = "Could not add breakpoint address: " + Hex8(address, false) + ", outside the program memory of " +
            target.GetPartName();
    return false;
  }
  // On a part whose program addresses count bytes an instruction starts at an even address: a
  // break written at an odd one would split two instructions (as DBG_READ_ROM refuses it).
  if (target.DeviceToFileAddress(address) % 2 != 0) {
    error = "Could not add breakpoint address: " + Hex8(address, false) +
            ", no instruction of the " + target.GetPartName() + " starts at an odd address";
    return false;
  }
  const int limit = target.MaxBreakpoints();
  if (limit != -1 && target.Breakpoints.Count() >= limit) {
    error = "The target chip does not support more than " + std::to_string(limit) + " breakpoints";
    return false;
  }
  if (target.AddBreakpoint(address)) return true;
  error = "Could not add breakpoint address: " + Hex8(address, false) +
          (limit == -1 ? ", could not modify memory" : " it is already set");
  return false;
}

bool TDebuggerLibrary::ClearBreak(int32_t address, std::string& error) {
  if (!Prefixed(kCommunicationFailed, error, [&] { EnsureLink(); })) return false;
  TDebugCapable& target = CurrentDebug(kNoDebugSupport);
  if (address == -1) {
    // Every patched program word goes back, once, and the list is empty. The break mode stays as
    // it is: a change of mode resets the target, and a host clears all its breakpoints in the
    // middle of a step (a step over a call runs to a breakpoint of its own), where a reset
    // started the program again and left the target with one hardware breakpoint.
    while (target.Breakpoints.Count() > 0) {
      const int at = target.Breakpoints.Items(0).Address;
      if (!target.RemoveBreakpoint(at)) {
        error = "Could not remove breakpoint address: " + Hex8(at, false) + ", could not modify memory";
        return false;
      }
    }
    target.Breakpoints.Clear();
    return true;
  }
  const int limit = target.MaxBreakpoints();
  if (target.RemoveBreakpoint(address)) return true;
  if (limit == -1) {
    error = "Could not remove breakpoint address: " + Hex8(address, false) + ", could not modify memory";
  } else {
    error = "Could not remove, breakpoint address: " + Hex8(address, true) + " was not set";
  }
  return false;
}

bool TDebuggerLibrary::SetBreakMode(uint8_t mode, std::string& error) {
  TGetPic* pics = Pics();
  if (pics == nullptr || pics->CurrentTarget() == nullptr) {
    if (pics != nullptr) pics->BreakMode = mode;
    error = "Could not detect target";
    return false;
  }
  // The target writes its breakpoints in the other form; a word it cannot write is its message.
  return Prefixed("", error, [&] {
    if (TDebugCapable* target = pics->SetBreakMode(mode)) target->Breakpoints.Mode = mode;
  });
}

bool TDebuggerLibrary::SetProgrammingVoltage(uint8_t on, std::string&) {
  EnsureLink();
  if (on != 0) {
    if (!holder_.IsKorvo) SelectProgrammingVoltage(commands_, GetHardwareRevision(commands_), true);
    holder_.Delay(500);
    commands_.CmdSetTargetAccess(0, 0);
  } else {
    commands_.CmdProgrammingVoltageOff();
  }
  return true;
}

bool TDebuggerLibrary::SendTargetInput(int32_t ch, std::string&) {
  CurrentDebug(kNoDebugging).SendTargetInput(static_cast<uint8_t>(ch));
  return true;
}

bool TDebuggerLibrary::GetClockSpeed(uint8_t mode, double& mhz, std::string& error) {
  constexpr const char* kCannot = "Cannot calculate the clock speed for a target that does not support debugging";
  EnsureLink();
  TDebugCapable* target = nullptr;
  if (mode != 0) {
    std::string reason;
    TTarget* found = IdentifyTarget(true, reason);
    if (found == nullptr) {
      error = "Could not detect target";
      return false;
    }
    target = Debuggable(found);
    if (target == nullptr) {
      error = kCannot;
      return false;
    }
    target->WriteDebugExecutive(nullptr, false, false, 0, 0, 0, 0, target->Family() == kFamilyPic18);
    target->EnterDebugMode();
  } else {
    target = factory_ ? Debuggable(factory_->CurrentTarget()) : nullptr;
    if (target == nullptr) {
      error = kCannot;
      return false;
    }
  }
  mhz = target->MeasureClock();
  return true;
}

}  // namespace jx::dbg
