// All-or-nothing changes to a device database. A DeviceDbChange holds the writer lock of the
// database, copies the file to a private temporary file beside it and points the DeviceDb at the
// copy; the usual writers then work on the copy. Commit() renames the copy over the database, so
// other programs see either the old file or the whole new one, and a failed or abandoned change
// (an exception, a refused value) leaves the database exactly as it was.
//
// CMake target: jx_devicedb.
#pragma once

#include <memory>
#include <string>

#include "common/paths/jx_replacing_file.h"
#include "devicedb/jx_devdb.h"

namespace jx {

class DeviceDbChange {
 public:
  // Throws DeviceDbError when the database cannot be opened for writing, is damaged (see
  // DeviceBlockFile::Open) or the copy cannot be made; DB is then unchanged.
  explicit DeviceDbChange(DeviceDb& db);
  // Without Commit(): removes the copy and points DB at the database again.
  ~DeviceDbChange();
  DeviceDbChange(const DeviceDbChange&) = delete;
  DeviceDbChange& operator=(const DeviceDbChange&) = delete;

  // Flushes the copy and renames it over the database; throws DeviceDbError (the database
  // unchanged) when that fails. Points DB at the database again either way.
  void Commit();

 private:
  void Restore();

  DeviceDb& db_;
  std::string path_;  // the database
  ReplacingFile copy_;  // the private copy, renamed over the database by Commit()
  std::unique_ptr<DeviceBlockFile> lock_;
  bool done_ = false;
};

}  // namespace jx
