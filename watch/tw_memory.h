// Where evaluation reads and writes target RAM: a RAM image handed in by the host, or the
// host's reader callback. Target addresses are 16-bit.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "watch/tavwatch.h"

namespace jx::watch {

// A failed target access; its text is shown after "ERROR : ".
class MemoryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class MemorySource {
 public:
  void SetImage(uint8_t* image, uint16_t size);
  void SetReader(TWatchReadMemory reader, void* object);
  void Clear();

  // The byte at ADDRESS (through the image or the host's pointer); MemoryError when it cannot
  // be reached.
  uint8_t* Byte(uint32_t address);
  uint8_t Read(uint32_t address) { return *Byte(address); }
  void Write(uint32_t address, uint8_t value) { *Byte(address) = value; }
  // Copies COUNT bytes; the ranges are checked before anything is written.
  void Copy(uint32_t source, uint32_t destination, uint32_t count);

 private:
  [[noreturn]] static void OutOfRange(uint32_t address);

  uint8_t* image_ = nullptr;
  uint16_t image_size_ = 0;
  bool has_image_ = false;
  TWatchReadMemory reader_ = nullptr;
  void* object_ = nullptr;
};

}  // namespace jx::watch
