// The byte containers of the debug side: the shadow return stack the debug executive reports
// while the target runs, the characters the host typed for the target program, and the user
// stream that joins that input to the host's output callback.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "debuglib/protocol/icd_exceptions.h"

namespace jx::dbg {

class EByteStructureException : public EICDException {
 public:
  using EICDException::EICDException;
};

// Pop of an empty container.
class EBSStructEmpty : public EByteStructureException {
 public:
  using EByteStructureException::EByteStructureException;
};

// Receives one character of the target's output.
using TDbgTargetOutputCallback = std::function<void(uint8_t ch)>;

class TByteStructure {
 public:
  virtual ~TByteStructure() = default;
  virtual void Push(uint8_t b) = 0;
  // Removes and returns one byte; EBSStructEmpty when there is none.
  virtual uint8_t Pop() = 0;
  virtual std::unique_ptr<TByteStructure> Clone() const = 0;
  // Byte INDEX in the container's own order; EByteStructureException outside 0..Count-1.
  virtual uint8_t Item(int index) const = 0;
  virtual int Count() const = 0;
};

// Last in, first out; Item(0) is the oldest byte.
class TByteStack final : public TByteStructure {
 public:
  void Push(uint8_t b) override { cells_.push_back(b); }
  uint8_t Pop() override;
  std::unique_ptr<TByteStructure> Clone() const override;
  uint8_t Item(int index) const override;
  int Count() const override { return static_cast<int>(cells_.size()); }
  // Drops the oldest bytes until at most MAX_COUNT remain.
  void Limit(int max_count);

 private:
  std::vector<uint8_t> cells_;
};

// First in, first out, so the target receives typed characters in the order they were typed;
// Item(0) is the oldest byte.
class TByteQueue final : public TByteStructure {
 public:
  void Push(uint8_t b) override { cells_.push_back(b); }
  uint8_t Pop() override;
  std::unique_ptr<TByteStructure> Clone() const override;
  uint8_t Item(int index) const override;
  int Count() const override { return static_cast<int>(cells_.size()); }

 private:
  std::deque<uint8_t> cells_;
};

// Push hands a character of the target's output to the host; Pop and the queries work on the
// host's input waiting for the target.
class TUserStream final : public TByteStructure {
 public:
  void Push(uint8_t b) override {
    if (OutputCallback) OutputCallback(b);
  }
  uint8_t Pop() override { return Input.Pop(); }
  std::unique_ptr<TByteStructure> Clone() const override { return Input.Clone(); }
  uint8_t Item(int index) const override { return Input.Item(index); }
  int Count() const override { return Input.Count(); }

  void AddInput(uint8_t b) { Input.Push(b); }
  void SetOutputCallback(TDbgTargetOutputCallback callback) { OutputCallback = std::move(callback); }

  TDbgTargetOutputCallback OutputCallback;
  TByteQueue Input;
};

}  // namespace jx::dbg
