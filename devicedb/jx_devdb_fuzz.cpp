// Feeds arbitrary bytes to the database reader (as a devices.dat file) and to the text form
// parser. Errors must come back as DeviceDbError or a false result, never as a crash.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "devicedb/jx_devdb.h"
#include "devicedb/jx_devtext.h"

namespace {

// The lambda runs once per process, so mkstemp creates one file and each later input reuses its
// name. The descriptor is closed because the file is reopened by name.
std::string TempPath() {
  static std::string path = [] {
    char tmpl[] = "/tmp/jx-devdb-fuzz-XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    return std::string(tmpl);
  }();
  return path;
}

// Opening with "wb" empties the file first, so no bytes of a longer earlier input remain behind a
// shorter one.
void ExerciseDatabase(const uint8_t* data, size_t size) {
  const std::string path = TempPath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  jx::DeviceDb db(path);
  try {
    jx::TDeviceRecord rec;
    db.FindDevice("PIC18F452", rec);
    for (int i = 0; i < 8; ++i) db.FindDevice("@#" + std::to_string(i), rec);
    std::string name;
    // Goes up to index 595, past 511, the highest index a name can be given.
    for (int i = 0; i < 600; i += 7) db.GetNameTableEntry(i, name);
    jx::TIcdStyleRecord style;
    db.FindIcdStyle(1, style);
    db.FindIcdStyle(28, style);
    db.ForEachDevice([](const jx::TDeviceRecord& r) { return jx::GetFuseMask(r, 130) != 0xFFFF; }, 0xFF);
    db.ForEachIcdStyle([](const jx::TIcdStyleRecord& s) { return s.StyleNumber() >= 0; });
    jx::ExportDeviceText(db, {}, true);
  } catch (const jx::DeviceDbError&) {
  }
}

void ExerciseText(const uint8_t* data, size_t size) {
  jx::DeviceText parsed;
  std::string error;
  if (!jx::ParseDeviceText(std::string_view(reinterpret_cast<const char*>(data), size), parsed, &error)) return;
  for (const auto& r : parsed.records) {
    jx::DeviceRecordBytes rec;
    jx::BuildTextRecord(r, [](const std::string& n) { return static_cast<int>(n.size() % 600); }, rec, &error);
    jx::FormatRecordText(rec, std::string("HS\0NOWDT\0", 9));
  }
}

}  // namespace

// A leading 'T' selects the text parser and is stripped. Other input, including none at all, goes
// to the database reader; a database opening with its '@' tag therefore arrives whole.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0 && data[0] == 'T') {
    ExerciseText(data + 1, size - 1);
  } else {
    ExerciseDatabase(data, size);
  }
  return 0;
}
