// Line-address records for the debug-file writers: for every program word and every source
// line, the source file and line and the list-file line it appears on. The stream is built
// from the list writer's code entries and a second pass over the scratch listing, and kept in
// memory (no shared work file that two compiles could clobber). Each record is also available
// in its 20-byte little-endian form.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/formats/listing/jx_listing.h"

namespace jx::formats {

// `LineAddressRecord`.
struct LineAddressRecord {
  uint32_t Address = 0;
  uint32_t ListLine = 0;
  uint8_t FileIndex = 0;
  uint16_t SourceLine = 0;
  uint8_t IsCode = 0;
  uint8_t CountsLine = 0;
  uint8_t NewBlock = 0;
  uint8_t Spare = 0;
  uint8_t MarkerKind = ' ';
  uint16_t MarkerValue = 0;

  std::array<uint8_t, 20> Bytes() const;
};

class LineRecordStream {
 public:
  explicit LineRecordStream(const ListFileWriter& list) : list_(list) {}

  // `NextLineAddressRecord`: false when the stream has ended (a further call builds it again).
  bool NextLineAddressRecord(LineAddressRecord& record);
  // `CloseLineRecordFile`.
  void CloseLineRecordFile();

  // The whole stream at once (builds it; the reader state is not touched).
  std::vector<LineAddressRecord> Build() const;

 private:
  const ListFileWriter& list_;
  bool active_ = false;
  uint32_t built_for_ = 0;
  std::vector<LineAddressRecord> records_;
  size_t next_ = 0;
};

}  // namespace jx::formats
