/*
 * Gives evaluation access to target RAM through one of two sources, an image or a reader callback.
 * Setting either clears the other, and each access resolves its address through Byte, which throws
 * MemoryError on failure.
 */
#include "watch/tw_memory.h"

#include <cstdio>

namespace jx::watch {

void MemorySource::SetImage(uint8_t* image, uint16_t size) {
  Clear();
  image_ = image;
  // A null image counts as present with size 0, so each access ends in the range error.
  image_size_ = image ? size : 0;
  has_image_ = true;
}

void MemorySource::SetReader(TWatchReadMemory reader, void* object) {
  Clear();
  reader_ = reader;
  object_ = object;
}

void MemorySource::Clear() {
  image_ = nullptr;
  image_size_ = 0;
  has_image_ = false;
  reader_ = nullptr;
  object_ = nullptr;
}

void MemorySource::OutOfRange(uint32_t address) {
  char text[80];
  std::snprintf(text, sizeof text, "The address 0x%X is not within the valid range", address);
  throw MemoryError(text);
}

uint8_t* MemorySource::Byte(uint32_t address) {
  if (has_image_) {
    if (address >= image_size_) OutOfRange(address);
    return image_ + address;
  }
  if (reader_) {
    // Tested before the cast, which would turn 0x10010 into 0x0010.
    if (address > 0xFFFF) OutOfRange(address);
    uint8_t* data = nullptr;
    if (!reader_(object_, static_cast<uint16_t>(address), 1, &data) || data == nullptr)
      throw MemoryError("Error reading RAM from the Target Device.");
    return data;
  }
  throw MemoryError("AccessRAM Internal Error.");
}

void MemorySource::Copy(uint32_t source, uint32_t destination, uint32_t count) {
  if (count == 0) return;
  if (has_image_) {
    // Subtracting avoids the overflow that source + count could have: with size 256, source 250
    // and count 10, 10 > 6 fails.
    if (source >= image_size_ || count > image_size_ - source) OutOfRange(source);
    if (destination >= image_size_ || count > image_size_ - destination) OutOfRange(destination);
  }
  // Overlapping ranges copy as memmove does.
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t k = destination > source ? count - 1 - i : i;
    // The value is held before the second Byte call, since a reader may hand out the same buffer
    // again.
    const uint8_t value = *Byte(source + k);
    *Byte(destination + k) = value;
  }
}

}  // namespace jx::watch
