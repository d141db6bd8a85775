// devdb: creates, fills, dumps and inspects device databases (devices.dat).
//
//   devdb [-f FILE] show NAME...          the decoded record(s)
//   devdb [-f FILE] walk                  every block of the file and what it holds
//   devdb [-f FILE] export [-o OUT] [NAME...]
//   devdb [-f FILE] import TEXT...
//   devdb create FILE [-3]                an empty database (-3: three name-table blocks)
//   devdb build FILE TEXT...              a new database from text files, replacing FILE
//   devdb headers FILE FOLDER             one <part>.h per device and README.md into FOLDER
//
// Without -f the database is the installation's utils/devices.dat.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/dirs/jx_dirs.h"
#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"
#include "common/paths/jx_replacing_file.h"
#include "common/paths/jx_temporaries.h"
#include "devicedb/jx_devdb.h"
#include "devicedb/jx_devdb_change.h"
#include "devicedb/jx_devheader.h"
#include "devicedb/jx_devtext.h"

namespace {

namespace fs = std::filesystem;

// Run takes an optional leading -f FILE, picks the command and hands one DeviceDb to the function
// that carries it out. Commands that work on an existing database call RequireFile first, so a
// missing or unreadable file is reported by name. Failures travel as exceptions to main, which
// prints one line and returns 1, while wrong arguments print the usage and return 2. A part that
// show cannot find is reported without an exception, so the remaining names are still shown.
int Usage() {
  std::fputs(
      "usage: devdb [-f FILE] show NAME...\n"
      "       devdb [-f FILE] walk\n"
      "       devdb [-f FILE] export [-o OUT] [NAME...]\n"
      "       devdb [-f FILE] import TEXT...\n"
      "       devdb create FILE [-3]\n"
      "       devdb build FILE TEXT...\n"
      "       devdb headers FILE FOLDER\n",
      stderr);
  return 2;
}

// The read is bounded by kDeviceText, and a failure becomes a DeviceDbError carrying the path and
// the reason.
std::string ReadText(const std::string& path) {
  std::string why;
  auto data = jx::ReadNamedFile(path, jx::bounds::kDeviceText, &why);
  if (!data) throw jx::DeviceDbError("Cannot read " + path + ": " + why);
  return *data;
}

// An empty path, which is what export passes without -o, means standard output, as does "-". A
// real file is written through WriteFileAtomic.
void WriteOut(const std::string& path, const std::string& text) {
  if (path.empty() || path == "-") {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return;
  }
  std::string error;
  if (!jx::WriteFileAtomic(path, text, &error)) throw jx::DeviceDbError(error);
}

// The database must be there and readable: why it is not, naming it.
void RequireFile(const std::string& path) {
  std::string why;
  jx::ReadingFile file;
  // Opened only as a probe; nothing is read from it here, and the commands open the database again
  // themselves.
  if (!file.Open(path, jx::bounds::kDeviceDatabase, &why)) {
    std::error_code ec;
    // symlink_status does not follow the link, so a link to a missing target is reported with the
    // reason the open failed, not as an absent database.
    if (!fs::exists(fs::symlink_status(path, ec))) throw jx::DeviceDbError("No database at " + path);
    throw jx::DeviceDbError("Cannot read the database " + path + ": " + why);
  }
}

// Returns 1 if at least one name was missing, even when others were printed.
int Show(jx::DeviceDb& db, const std::vector<std::string>& names) {
  RequireFile(db.GetDeviceFileName());
  int status = 0;
  for (const std::string& name : names) {
    // A fresh record for each name, so what an earlier lookup left cannot pass the name check
    // below.
    jx::TDeviceRecord rec;
    const bool found = db.FindDevice(name, rec);
    // A failed lookup has two meanings: a read failure ends the command, while a name that is
    // simply absent only sets the status.
    if (!found && !db.ReadFailure().empty())
      throw jx::DeviceDbError("Cannot read the database " + db.GetDeviceFileName() + ": " + db.ReadFailure());
    // An "@ICD" entry is accepted although FindDevice returns false for it, provided the record
    // was filled with exactly that name.
    if (!found && !(name.compare(0, 4, "@ICD") == 0 && rec.Name() == name)) {
      std::fprintf(stderr, "devdb: %s is not in %s\n", name.c_str(), db.GetDeviceFileName().c_str());
      status = 1;
      continue;
    }
    std::printf("# %s at block %u, %s\n", rec.Name().c_str(), db.CurrentRecordPos(),
                rec.HasSecondBlock() ? "two blocks" : "one block");
    const std::string text = jx::FormatRecordText(rec, db.NameTableText());
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  return status;
}

// Goes through the block file directly because free, continuation and debugger blocks are listed
// as well as devices; db supplies only the file name.
int Walk(jx::DeviceDb& db) {
  RequireFile(db.GetDeviceFileName());
  std::string why;
  auto file = jx::DeviceBlockFile::Open(db.GetDeviceFileName(), jx::DeviceBlockFile::Mode::kRead, {}, &why);
  if (!file) throw jx::DeviceDbError("Cannot read the database " + db.GetDeviceFileName() + ": " + why);
  const int first = jx::FirstRecordBlock(*file);
  uint8_t block[jx::kDeviceBlockSize];
  // Control characters in a block's first two bytes are printed as '?'. A failed read ends the
  // listing of the name table.
  for (int b = 0; b < first && file->ReadBlock(b, block); ++b)
    std::printf("%5d  name table \"%c%c\"\n", b, block[0] >= 0x20 ? block[0] : '?',
                block[1] >= 0x20 ? block[1] : '?');
  std::string table;
  jx::ReadNameTable(*file, table);
  // Puts the position at the first record, wherever the reads of the name table left it.
  file->Seek(first);
  jx::TDeviceRecord rec;
  while (!file->AtEnd()) {
    // The record's length is the distance the read moves: starting at 3 and ending at 5 prints "2
    // blocks". The loop also depends on that movement to reach the end.
    const int at = file->Position();
    jx::ReadDeviceRecord(*file, rec);
    const std::string name = rec.Name();
    // The special names are tested before IsDeviceName, and the family is consulted only for
    // device records. "@ICD" is matched as a prefix, the other two as whole names.
    const char* kind = name.compare(0, 4, "@ICD") == 0 ? "debugger style"
                       : name == "@UNUSED"             ? "free"
                       : name == "@CONT"               ? "continuation"
                       : !rec.IsDeviceName()           ? "other"
                       : rec.Family() == jx::kFamilyMemory ? "memory device"
                                                           : "device";
    std::printf("%5d  %-15s  %s", at, name.c_str(), kind);
    if (rec.IsDeviceName()) std::printf(", family %u", rec.Family());
    std::printf(", %d block%s\n", file->Position() - at, file->Position() - at > 1 ? "s" : "");
  }
  std::printf("%d blocks, %zu bytes of fuse names\n", file->BlockCount(), table.size());
  return 0;
}

int Headers(jx::DeviceDb& db, const std::string& folder) {
  RequireFile(db.GetDeviceFileName());
  std::error_code ec;
  // The error code is not examined: if the folder could not be made, the writes into it fail and
  // report the problem.
  fs::create_directories(folder, ec);
  std::string failure;
  std::vector<jx::TDeviceRecord> records;
  db.ForEachDevice(
      [&](const jx::TDeviceRecord& rec) {
        // Returning true moves on to the next device. A '/' would act as a path separator in a
        // file name, so such a record gets no header and no place in the README.
        if (rec.Name().find('/') != std::string::npos || rec.Name().empty()) return true;
        const fs::path path = fs::path(folder) / jx::DeviceHeaderFileName(rec);
        std::string error;
        if (!jx::WriteFileAtomic(path, jx::DeviceHeaderText(rec), &error)) {
          // The callback stops the iteration with false, and the message waits in failure until
          // ForEachDevice has returned.
          failure = error;
          return false;
        }
        // Added only after its header was written, so the README is made from those parts alone.
        records.push_back(rec);
        return true;
      },
      jx::kMicrocontrollerFamilies);
  // Thrown before the README is written; headers already written stay in the folder.
  if (!failure.empty()) throw jx::DeviceDbError(failure);
  std::string error;
  if (!jx::WriteFileAtomic(fs::path(folder) / "README.md", jx::DeviceHeadersReadme(records), &error))
    throw jx::DeviceDbError(error);
  return 0;
}

int Build(const std::string& path, const std::vector<std::string>& texts) {
  // Built beside the target under a unique name and renamed over it, so a failed build leaves
  // the old file.
  jx::ReplacingFile file;
  std::string error;
  // kByName is asked for because the database code below opens the temporary by its path.
  if (!file.Open(path, &error, jx::ReplacingFile::Writer::kByName)) throw jx::DeviceDbError(error);
  const std::string temp = file.WritePath();
  jx::DeviceDb::CreateDatabase(temp, false);
  jx::DeviceDb db(temp);
  for (const std::string& t : texts) {
    try {
      jx::ImportDeviceText(db, ReadText(t));
    } catch (const jx::DeviceDbError& e) {
      // Puts the text's path in front, since an import error alone does not say which of several
      // texts it came from.
      throw jx::DeviceDbError(t + ": " + e.what());
    }
  }
  if (!file.Commit(&error)) throw jx::DeviceDbError(error);
  return 0;
}

// Takes the arguments by value because options and the command are erased from the front as they
// are recognised.
int Run(std::vector<std::string> args) {
  std::string file;
  // -f counts only as the first argument and with a value; a lone "-f" is treated as an unknown
  // command and prints the usage.
  if (args.size() >= 2 && args[0] == "-f") {
    file = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return Usage();
  const std::string command = args[0];
  args.erase(args.begin());
  // These three commands name their database as an argument, so the installation's folder is not
  // looked up for them.
  if (file.empty() && command != "create" && command != "build" && command != "headers")
    file = jx::InstallDirs::ForProcess().GetUtilsDir() + "devices.dat";
  jx::DeviceDb db(file);

  if (command == "show") {
    if (args.empty()) return Usage();
    return Show(db, args);
  }
  if (command == "walk") return Walk(db);
  if (command == "export") {
    std::string out;
    // -o is recognised only directly after export. It is erased before the names are used, so
    // "export -o OUT" leaves args empty and sets the last argument of ExportDeviceText to true.
    if (args.size() >= 2 && args[0] == "-o") {
      out = args[1];
      args.erase(args.begin(), args.begin() + 2);
    }
    RequireFile(file);
    WriteOut(out, jx::ExportDeviceText(db, args, args.empty()));
    return 0;
  }
  if (command == "import") {
    if (args.empty()) return Usage();
    RequireFile(file);
    // One change of the database for all the texts: its copy gets them, and is renamed over
    // the database only when every one went in (jx_devdb_change.h).
    jx::DeviceDbChange change(db);
    for (const std::string& t : args) jx::ImportDeviceText(db, ReadText(t));
    change.Commit();
    return 0;
  }
  if (command == "create") {
    if (args.empty() || args.size() > 2 || (args.size() == 2 && args[1] != "-3")) return Usage();
    if (fs::exists(args[0])) throw jx::DeviceDbError(args[0] + " already exists");
    // Two arguments can only mean that the second is "-3", as the check above refuses everything
    // else.
    jx::DeviceDb::CreateDatabase(args[0], args.size() == 2);
    return 0;
  }
  if (command == "build") {
    if (args.size() < 2) return Usage();
    return Build(args[0], std::vector<std::string>(args.begin() + 1, args.end()));
  }
  if (command == "headers") {
    if (args.size() != 2) return Usage();
    // Replaces the name db was constructed with, so a file given by -f has no effect on this
    // command.
    db.SetDeviceFileName(args[0]);
    return Headers(db, args[1]);
  }
  return Usage();
}

}  // namespace

int main(int argc, char** argv) {
  jx::InstallTemporaryFileCleanup();  // an interrupted save leaves no temporary file
  try {
    // argv + 1 leaves out the program's own name.
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "devdb: %s\n", e.what());
    return 1;
  }
}
