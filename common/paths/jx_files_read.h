// The files a run reads, so that none of its outputs replaces one of them. A program that reads
// files and writes others (a compile, a dump, a disassembly, a conversion) would otherwise lose
// its input when the user names it as the output, however the name is spelled: "in.hex",
// "./in.hex", a link to it or a second (hard) link all reach the same file, and they are
// compared as that file.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace jx {

// What a name reaches: the file (device and inode, links followed) where it exists, else its
// path made absolute and canonical as far as it exists.
struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string path;
  bool operator==(const FileIdentity& other) const;
};

// The identity of NAME. CANONICAL (when given) keeps the canonical path of each name that
// reaches no file, so that it is made once per name.
FileIdentity IdentityOf(const std::string& name, std::map<std::string, std::string>* canonical = nullptr);

class FilesRead {
 public:
  // RUN names the reader in the reason ("compile": "it is a file this compile reads").
  explicit FilesRead(std::string run) : run_(std::move(run)) {}

  // FILE is read by the run (a name that reaches no file is not noted). True when it is a file
  // not noted before.
  bool Note(const std::string& file);
  bool Note(const FileIdentity& file);
  // Whether FILE is one of the files the run reads.
  bool Reads(const FileIdentity& file) const;
  // Why the run may not write OUTPUT: Reason() when it is one of the files it reads; empty when
  // it may.
  std::string Conflict(const std::string& output) const;
  // "it is a file this <run> reads".
  std::string Reason() const { return "it is a file this " + run_ + " reads"; }

 private:
  std::string run_;
  std::vector<FileIdentity> files_;
};

}  // namespace jx
