// The program-file loaders: a loader chosen by the file's extension fills a device object's
// image from an Intel HEX file (through the shared HEX reader) or a COFF file (through the
// shared COFF reader). The registry maps extensions to loaders.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/coff/jx_coff.h"

namespace jx::dbg {

class TVirtualChip;

class IFileLoader {
 public:
  virtual ~IFileLoader() = default;
  // Fills CHIP's image from the file; ERR empty on success, else the message.
  virtual void LoadInto(TVirtualChip& chip, std::string& err) = 0;
  // Appends the extensions this loader reads (with the dot, upper case).
  virtual void GetExtensions(std::vector<std::string>& list) const = 0;
  // A new loader of the same class for the same file.
  virtual std::shared_ptr<IFileLoader> Clone() const = 0;
  virtual void SetFileName(const std::string& name) = 0;
  virtual std::string GetFileName() const = 0;
};

class TFileLoaderBase : public IFileLoader {
 public:
  explicit TFileLoaderBase(std::string file_name = {}) { TFileLoaderBase::SetFileName(std::move(file_name)); }
  void SetFileName(const std::string& name) override { FileName = name; }
  std::string GetFileName() const override { return FileName; }

  std::string FileName;
};

// The library loads HEX files of the byte form (8 Bit HEX) only: for FILE_NAME in the
// word-addressed form (16 Bit HEX), the refusal that says so and names the form it needs; empty
// for any other file.
std::string WordFormRefusal(const std::string& file_name);

// Intel HEX files (".HEX"). A file that ends before its end record, holds a record that
// overlaps an earlier one, or holds data outside the part's memories is refused as a bad file;
// a 16 Bit HEX file is refused as such (WordFormRefusal).
class THexFileLoader final : public TFileLoaderBase {
 public:
  using TFileLoaderBase::TFileLoaderBase;
  void LoadInto(TVirtualChip& chip, std::string& err) override;
  void GetExtensions(std::vector<std::string>& list) const override { list.push_back(".HEX"); }
  std::shared_ptr<IFileLoader> Clone() const override { return std::make_shared<THexFileLoader>(FileName); }
};

// COFF files (".COF", ".O", ".OUT"): every code section with data. DEVICES finds the part a file
// was built for (none: the target's own family decides how addresses count).
class TCoffFileLoader final : public TFileLoaderBase {
 public:
  explicit TCoffFileLoader(const coff::CoffDeviceSource* devices, std::string file_name = {})
      : TFileLoaderBase(std::move(file_name)), devices_(devices) {}
  void LoadInto(TVirtualChip& chip, std::string& err) override;
  void GetExtensions(std::vector<std::string>& list) const override;
  std::shared_ptr<IFileLoader> Clone() const override { return std::make_shared<TCoffFileLoader>(devices_, FileName); }

 private:
  const coff::CoffDeviceSource* devices_;
};

// The COFF reader of the debugger library: its dump also lists each code section's words with
// their instruction text (14-bit and PIC18 files).
class TCoff2 : public coff::TCoff {
 public:
  using coff::TCoff::TCoff;
  void DumpExtra(std::ostream& out, uint32_t address, uint32_t size, const uint8_t* data) override;
};

class TGetFileLoader {
 public:
  void Register(std::shared_ptr<IFileLoader> loader) { loaders_.push_back(std::move(loader)); }
  // The registered loader (itself, not a copy) whose extension equals FILE_NAME's (letter case
  // ignored), with its file name set to FILE_NAME; none when no loader reads that extension.
  std::shared_ptr<IFileLoader> LoaderForFile(const std::string& file_name);
  // A registry holding a COFF loader, then a HEX loader, as the library starts with.
  static std::unique_ptr<TGetFileLoader> WithStandardLoaders(const coff::CoffDeviceSource* devices);

 private:
  std::vector<std::shared_ptr<IFileLoader>> loaders_;
};

}  // namespace jx::dbg
