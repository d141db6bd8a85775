// The debugger library's own failures. Every class carries only its message; callers tell
// failures apart by class. A command routine puts its prefix in front of the message of an
// exception passing through it and raises the same object again (see PrefixMessage).
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace jx::dbg {

class TCommHolder;

class EICDException : public std::exception {
 public:
  explicit EICDException(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const { return message_; }
  // The class's name, for reports that name the failure's kind.
  virtual const char* ClassName() const { return "EICDException"; }
  void SetMessage(std::string message) { message_ = std::move(message); }
  // Puts PREFIX in front of the message (prefixes nest outermost first).
  void PrefixMessage(const std::string& prefix) { message_ = prefix + message_; }

 private:
  std::string message_;
};

#define JX_DBG_EXCEPTION(name, parent)                                 \
  class name : public parent {                                         \
   public:                                                             \
    explicit name(std::string message) : parent(std::move(message)) {} \
    const char* ClassName() const override { return #name; }           \
  };

// Failures of the USB driver layer.
JX_DBG_EXCEPTION(EicdVException, EICDException)
JX_DBG_EXCEPTION(EicdvDriversNotFound, EicdVException)
JX_DBG_EXCEPTION(EICDTAVBadCommand, EICDException)
JX_DBG_EXCEPTION(EICDTAVDifferentCommand, EICDException)
JX_DBG_EXCEPTION(EICDTAVFirmwareNeedsReloading, EICDException)
JX_DBG_EXCEPTION(EICDTAVInvalidCheckSum, EICDException)
// Link-level failures of the packet protocol.
JX_DBG_EXCEPTION(EICDTAVLinkLevel, EICDException)
JX_DBG_EXCEPTION(EICDTAVNoAck, EICDTAVLinkLevel)
JX_DBG_EXCEPTION(EICDTAVRS232LinkFailed, EICDException)
// Link-level failures of the MC protocol family.
JX_DBG_EXCEPTION(EICDMCLinkLevel, EICDException)
JX_DBG_EXCEPTION(EICDMCNoRsp, EICDMCLinkLevel)
JX_DBG_EXCEPTION(EICDMCBadCommand, EICDException)
JX_DBG_EXCEPTION(EICDCannotChangeBaudRate, EICDException)
JX_DBG_EXCEPTION(EICDInvalidBaudRate, EICDException)
JX_DBG_EXCEPTION(EICDnoresponse, EICDException)
JX_DBG_EXCEPTION(EICDTAVBadRsp, EICDException)
JX_DBG_EXCEPTION(EICDMemoryVerifyFailed, EICDException)
JX_DBG_EXCEPTION(EICDMemoryWriteFailed, EICDException)
JX_DBG_EXCEPTION(EICDMemoryReadFailed, EICDException)
// Failures of target debug control.
JX_DBG_EXCEPTION(EICDDebuggerException, EICDException)
JX_DBG_EXCEPTION(EICDDebugNotHalted, EICDDebuggerException)
JX_DBG_EXCEPTION(EICDDebugNotReset, EICDDebuggerException)

#undef JX_DBG_EXCEPTION

// A unit that did not answer. The constructor waits 100 ms, drains what the unit still sends
// and appends it, with the bytes the link level read in its current exchange, to the message.
class EICDTAVNoRsp : public EICDTAVLinkLevel {
 public:
  EICDTAVNoRsp(const std::string& message, TCommHolder& holder);
  const char* ClassName() const override { return "EICDTAVNoRsp"; }
  // Most bytes taken from the transport for the dump before it is cut with "...".
  static constexpr int kMaxDrained = 201;
};

// Runs BODY; an EICDException passing through gets PREFIX in front of its message and is
// raised again as the same object.
template <typename Body>
auto WithPrefix(const std::string& prefix, Body&& body) -> decltype(body()) {
  try {
    return body();
  } catch (EICDException& e) {
    e.PrefixMessage(prefix);
    throw;
  }
}

}  // namespace jx::dbg
