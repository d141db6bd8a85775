/*
 * Translates between the settings section, the option fields and the flag words built from them.
 * LoadCompileOptions does the reading and settles missing or invalid values. FileFormats keeps the
 * result for editing and separately remembers whether COFF was forced, because the loaded options
 * no longer show that and Save needs to know it.
 */
#include "ide/shell/jxw_compile_options.h"

#include "common/compdriver/jx_compile_api.h"

namespace jx::ide {

namespace {
// Indexed by stay_up_clean. For indexes 1 to 7 the high byte is the number of seconds: index 6
// gives 0x0A, which is 10.
constexpr uint16_t kCleanHold[] = {0, 0x01A0, 0x02A0, 0x03A0, 0x04A0, 0x05A0, 0x0AA0, 0x0FA0, 0x0080};
constexpr int kCleanHoldCount = 9;
}  // namespace

uint16_t CompileOptions::ErrorFormat() const {
  if (error != 2) return static_cast<uint16_t>(error);
  // Warnings alone give 0x4000 and both boxes 0xC000.
  return static_cast<uint16_t>((all_errors ? 0x8000 : 0) | (all_warnings ? 0x4000 : 0));
}

uint16_t CompileOptions::HoldFlags() const {
  // An index outside the table gives 0, the same as "No".
  uint16_t flags = stay_up_clean >= 0 && stay_up_clean < kCleanHoldCount ? kCleanHold[stay_up_clean] : 0;
  if (stay_up_error == 1) flags |= 0x0040;
  return flags;
}

uint16_t CompileOptions::KeepFileBits() const {
  return static_cast<uint16_t>((call_tree ? JX_OPT_CALL_TREE : 0) | (statistics ? JX_OPT_STATISTICS : 0) |
                               (scratch ? JX_OPT_KEEP_SCRATCH : 0));
}

CompileOptions LoadCompileOptions(const IniFile& ini) {
  CompileOptions o;
  // A missing key counts as on, and then the stored debug format is ignored in favour of 4.
  bool force_coff = ini.ReadBool("fileformats", "forcecoff", true);
  o.debug = force_coff ? 4 : static_cast<int>(ini.ReadInteger("fileformats", "debug", 4));
  o.error = static_cast<int>(ini.ReadInteger("fileformats", "error", 1));
  o.object = static_cast<int>(ini.ReadInteger("fileformats", "object", 0));
  o.list = static_cast<int>(ini.ReadInteger("fileformats", "list", 0));
  o.scratch = ini.ReadBool("fileformats", "scratch", false);
  o.statistics = ini.ReadBool("fileformats", "sta", true);
  o.call_tree = ini.ReadBool("fileformats", "tre", true);
  o.all_errors = ini.ReadBool("fileformats", "allerrors", false);
  o.all_warnings = ini.ReadBool("fileformats", "allwarnings", false);
  long clean = ini.ReadInteger("fileformats", "stayupne", -1);
  // Without a valid "stayupne" the older "stayup" switch decides: on gives index 8, hold up, and
  // off gives index 3. "stayupoe" is not read in that case.
  if (clean < 0 || clean >= kCleanHoldCount) {
    o.stay_up_clean = ini.ReadBool("fileformats", "stayup", false) ? 8 : 3;
    o.stay_up_error = 0;
  } else {
    o.stay_up_clean = static_cast<int>(clean);
    o.stay_up_error = static_cast<int>(ini.ReadInteger("fileformats", "stayupoe", 0));
  }
  return o;
}

void FileFormats::Load(const IniFile& ini) {
  forced_coff_ = ini.ReadBool("fileformats", "forcecoff", true);
  options = LoadCompileOptions(ini);
}

bool FileFormats::Save(IniFile& ini, std::string* error) {
  const CompileOptions& o = options;
  ini.BeginUpdate();
  if (forced_coff_) ini.WriteBool("fileformats", "forcecoff", false);
  ini.WriteInteger("fileformats", "debug", o.debug);
  ini.WriteInteger("fileformats", "error", o.error);
  ini.WriteInteger("fileformats", "object", o.object);
  ini.WriteInteger("fileformats", "list", o.list);
  ini.WriteBool("fileformats", "scratch", o.scratch);
  ini.WriteBool("fileformats", "sta", o.statistics);
  ini.WriteBool("fileformats", "tre", o.call_tree);
  ini.WriteBool("fileformats", "allerrors", o.all_errors);
  ini.WriteBool("fileformats", "allwarnings", o.all_warnings);
  ini.WriteInteger("fileformats", "stayupne", o.stay_up_clean);
  ini.WriteInteger("fileformats", "stayupoe", o.stay_up_error);
  if (!ini.EndUpdate(error)) return false;
  // Cleared only after a successful write, so a save that failed turns "forcecoff" off again on
  // the next try.
  forced_coff_ = false;
  return true;
}

bool FileFormats::ErrorOptionChange() {
  if (options.error == 2) {
    if (!options.all_errors && !options.all_warnings) options.all_errors = options.all_warnings = true;
    return true;
  }
  options.all_errors = options.all_warnings = false;
  return false;
}

}  // namespace jx::ide
