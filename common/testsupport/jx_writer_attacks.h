// The destinations a writer of the suite must survive, run against one writer through the real
// program: the user's own symbolic link, another user's link (as the file's name, and as a
// folder on the way), a FIFO nobody reads and one a
// program reads, a folder, a full disk, a kill in the middle of the write and one at the step
// that puts the new file in place, an output that names one of the writer's inputs, and names of
// 250 and 255 bytes. Each case checks what the save routine promises (jx_replacing_file.h): the
// file a link of the user's own leads to gets the new contents and the link stays; another
// user's link is refused naming the link and its owner; a FIFO without a reader is an error
// within a moment, one with a reader gets the data; a folder stays a folder; a failed or killed
// write leaves the old file whole, or nothing where there was no file, and no temporary file
// behind (a killed writer's are removed by the next write of the same file); an input is never
// written over, by any of its names; a long name is written like any other.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace jx::test {

// How a run of the writer goes: as usual; with every file it writes limited to kWriteLimit
// bytes, so that a write past it fails as on a full disk (EFBIG, "File too large"); killed
// outright at such a write (SIGXFSZ, which no program handles: no handler runs, as for SIGKILL);
// or killed outright at its first rename, the step that puts a new file in place (SIGSYS from
// a system-call filter: no handler runs either), when everything a save makes on the way (its
// temporary file, a backup's second name) stands beside the old file.
enum class WriteFault { kNone, kFullDisk, kKilled, kKilledAtRename };
inline constexpr long kWriteLimit = 16;

// What one run of the writer did.
struct WriteOutcome {
  bool ok = false;      // the writer says the file was written
  bool killed = false;  // the run ended by a signal
  std::string said;     // what it told the user (messages, boxes, standard output and error)
};

// A run of the writer whose output names one of its inputs.
struct InputCase {
  // The input (a file the case copies into its folder, under the same name).
  std::string file;
  // Runs the writer so that it reads INPUT and writes OUTPUT, another name of the same file.
  std::function<WriteOutcome(const std::string& input, const std::string& output)> write;
};

struct AttackedWriter {
  std::string name;
  // Writes FILE (whose folder the case prepared) and says what happened. A question before a
  // replace is answered Yes.
  std::function<WriteOutcome(const std::string& file, WriteFault fault)> write;
  // Whether BYTES are what the writer writes (a file written whole, or what a FIFO received).
  std::function<bool(const std::string& bytes)> written;
  // What the writer's file is named in FOLDER (the attacks are made there, under that name).
  std::string file_name = "out.txt";
  // What the file holds before each case that keeps an old file (empty: a line of text). A
  // writer that reads the file before it replaces it (a database) needs a file it can read.
  std::string old_contents = {};
  // What the writer says on a full disk: the system's reason. (A writer that passes on the
  // message of a program it runs through a scratch file, which the test's size limit cuts
  // short too, says less.)
  std::string full_disk_says = "File too large";
  // Whether the writer refuses a FIFO (a file the suite only writes as a regular file, such as
  // a log a HEX file's comment names), instead of writing it in place.
  bool refuses_fifo = false;
  // Whether WRITE runs the writer in this process (a window of the test's own): the FIFO cases
  // then run it here too, not in a child process (WRITE puts the faults in one itself).
  bool in_process = false;
  // The runs whose output names an input; none for a writer that reads no file a user names.
  std::vector<InputCase> inputs = {};
  // Why there are none (the table says it).
  std::string no_inputs = "reads no file the user names";
  // The lengths of the long names its file is given. Why it takes no long name (a file of a
  // name of its own, such as a log's), when it takes none.
  std::vector<size_t> long_names = {250, 255};
  std::string no_long_names = {};
  // Whether the file is a log that the run starts afresh and then writes as it goes (jx_live_file.h):
  // a full disk or a kill after its start leaves what it held by then, not the old file.
  bool written_as_it_goes = false;
};

// The argument vector that runs ARGV under FAULT (a shell that sets the file-size limit and the
// signal's handling for the program alone, or starts it under the rename filter; its standard
// output and error, joined, reach the shell's standard output through a pipe, so the limit keeps
// no message back).
std::vector<std::string> UnderFault(const std::vector<std::string>& argv, WriteFault fault);

// Whether a program's exit status says it was killed by FAULT (128 + the signal, as a shell
// reports it).
bool KilledBy(int exit_code, WriteFault fault);

// Runs BODY in a child process under FAULT (the file-size limit; SIGXFSZ ignored for kFullDisk,
// as it comes for kKilled; the filter that ends the process at its first rename for
// kKilledAtRename) and returns what BODY returned, or a killed outcome. PREPARE (when given) runs
// in the child first, before the fault (false: nothing is written, and the outcome says so).
WriteOutcome RunUnderFault(WriteFault fault, const std::function<WriteOutcome()>& body,
                           const std::function<bool()>& prepare = {});

// Runs every attack on WRITER, each in a folder of its own, with gtest expectations for each
// cell. Returns the row of the writer x case table: "name | own link ok | ...". Another user's
// link needs root (lchown); elsewhere that cell says "skipped".
std::string AttackWriter(const AttackedWriter& writer);

// The heading of the table AttackWriter's rows belong to.
std::string AttackTableHeading();

}  // namespace jx::test
