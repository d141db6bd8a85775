#include "ide/tools/wizard/jxw_wizard_project.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "common/paths/jx_files_read.h"
#include "common/paths/jx_paths.h"
#include "common/paths/jx_replacing_file.h"
#include "ide/shell/jxw_new_file_checks.h"
#include "ide/shell/jxw_project_template.h"
#include "ide/tools/wizard/jxw_wizard_text.h"

namespace jx::jxw {

namespace fs = std::filesystem;

namespace {

// Writes TEXT through a temporary file and a rename (its write, flush and close checked
// first); CR LF lines as the generators made them.
bool WriteFileText(const std::string& path, const std::string& text, std::string* error) {
  std::string why;
  if (WriteFileAtomic(path, text, &why)) return true;
  if (error) *error = why;
  return false;
}

bool ParseInt(std::string_view text, int64_t& value) {
  text = std::string_view(text.data(), text.size());
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string HeaderFileOf(const std::string& c_file) {
  const size_t slash = c_file.rfind('/');
  const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const size_t at = c_file.find(".c", name_start);
  return at == std::string::npos ? c_file + ".h" : c_file.substr(0, at) + ".h";
}

std::string SourceFileOf(const std::string& chosen) {
  const size_t slash = chosen.rfind('/');
  const std::string name = chosen.substr(slash == std::string::npos ? 0 : slash + 1);
  return name.find('.') == std::string::npos ? chosen + ".c" : chosen;
}

std::string DeviceHeaderOf(std::string_view device) {
  size_t i = 0;
  while (i < device.size() && std::isupper(static_cast<unsigned char>(device[i]))) ++i;
  return std::string(device.substr(i)) + ".h";
}

std::string ProjectNameFault(const std::string& c_file) {
  return ide::IncludeNameFault(fs::path(HeaderFileOf(c_file)).filename().string());
}

std::optional<WizardOutput> WriteWizardProject(WizardModel& model, const WizardWriteRequest& request,
                                               std::string* error) {
  if (!model.HasDevice()) {
    if (error) *error = "No part is chosen: the device database has none of the wizard's parts";
    return std::nullopt;
  }
  if (std::string fault = ProjectNameFault(request.c_file); !fault.empty()) {
    if (error) *error = "No project was written: " + fault;
    return std::nullopt;
  }
  if (const std::optional<PinLabelFault> fault = model.CheckPinLabels()) {
    if (error) *error = "No project was written: " + fault->Text();
    return std::nullopt;
  }
  WizardOutput out;
  out.c_file = request.c_file;
  out.h_file = HeaderFileOf(request.c_file);
  auto ask = [&request](const std::string& file, const std::string& question) {
    return request.confirm_overwrite && request.confirm_overwrite(file, question);
  };
  // Asked before FILE is written: false (ERROR says why) when it is kept.
  auto may_write = [&](const std::string& file) {
    // Another user's link is not asked about: the write refuses it and says whose it is.
    if (!RefusedLink(file).empty()) return true;
    // A link is followed when the file is written: the question names the file it leads to.
    if (std::optional<std::string> question = ide::LinkQuestion(file)) {
      if (ask(file, *question)) return true;
      if (error) *error = file + " is a link and was kept";
      return false;
    }
    std::error_code ec;
    if (!fs::exists(file, ec)) return true;
    if (!ask(file, file + " already exists.  Replace it?")) {
      if (error) *error = file + " exists and was kept";
      return false;
    }
    // A file its user may not write is not replaced, as the compiler does not replace its
    // outputs then (the rename of a new file over it would succeed all the same).
    if (::access(file.c_str(), W_OK) != 0) {
      if (error) *error = file + " can not be opened for write: " + std::strerror(errno);
      return false;
    }
    return true;
  };
  for (const std::string& file : {out.c_file, out.h_file})
    if (!may_write(file)) return std::nullopt;
  const fs::path c_path(out.c_file);
  const std::string name = c_path.filename().string();
  const size_t dot_c = name.find(".c");
  ide::TemplateRequest project;
  project.template_dir = request.template_dir;
  project.base = (c_path.parent_path() / (dot_c == std::string::npos ? name : name.substr(0, dot_c))).string();
  project.extension = dot_c == std::string::npos ? "" : name.substr(dot_c + 1, 3);
  project.processor_id = static_cast<uint16_t>(model.Field("MPLAB ID") & 0xFF);
  project.includes = request.includes;
  project.family = model.Family();
  project.replace_existing = request.replace_project;
  // The project file there is now, in any letter case (a link that leads to none counts: it
  // would be written through).
  std::string existing;
  for (const std::string& pjt : {project.base + ".pjt", project.base + ".PJT"}) {
    struct stat st {};
    if (existing.empty() && lstat(pjt.c_str(), &st) == 0) existing = pjt;
  }
  const std::string folder = c_path.parent_path().string();
  if (existing.empty()) {
    if (auto found = FindCaseInsensitive(folder.empty() ? fs::path(".") : fs::path(folder),
                                         fs::path(project.base).filename().string() + ".pjt"))
      existing = folder.empty() ? found->filename().string() : found->string();
  }
  // An existing project file stays as it is unless the caller replaces it. A link there that leads
  // to no file is no project file: the caller is asked about writing through it, unless it keeps
  // every link there as it keeps a project file.
  std::error_code ec;
  const bool leads_nowhere = !existing.empty() && !fs::exists(existing, ec);
  const bool write_project = existing.empty() || request.replace_project ||
                             (leads_nowhere && !request.keep_project_link);
  if (write_project && !existing.empty() && !may_write(existing)) return std::nullopt;
  // No file of the project takes the place of a file the run read.
  FilesRead read("wizard run");
  for (const std::string& input : request.inputs) read.Note(input);
  for (const std::string& file : {out.c_file, out.h_file, existing.empty() ? project.base + ".pjt" : existing}) {
    if (std::string why = read.Conflict(file); !why.empty() && (write_project || file != existing)) {
      if (error) *error = "cannot write " + file + ": " + why + "; nothing was written";
      return std::nullopt;
    }
  }

  // The header stands beside the source, so it is included by its file name: the project
  // keeps working when its folder is moved or copied.
  std::string c_text = "#include \"" + fs::path(out.h_file).filename().string() + "\"\r\n";
  c_text += model.Generate(kPhaseBeforeMain);
  c_text += "\r\n\r\n";
  c_text += model.SameLineBraces() ? "void main() {\r\n" : "void main()\r\n{\r\n";
  c_text += "\r\n";
  c_text += model.Generate(kPhaseMain);
  c_text += "\r\n}\r\n";
  const std::string device = model.HasDevice() ? model.Device().Name() : "";
  std::string h_text = "#include <" + DeviceHeaderOf(device) + ">\r\n";
  h_text += model.Generate(kPhaseHeader);
  h_text += "\r\n";
  // Every file that could not be written is named, and the files that were.
  std::string why;
  if (!WriteFileText(out.c_file, c_text, &why)) {
    if (error) *error = out.c_file + " can not be written: " + why + "; nothing was written";
    return std::nullopt;
  }
  if (!WriteFileText(out.h_file, h_text, &why)) {
    if (error) *error = out.h_file + " can not be written: " + why + "; only " + out.c_file + " was written";
    return std::nullopt;
  }
  if (!write_project) out.kept_project = existing;
  if (write_project) {
    std::string pjt_why;
    const std::optional<ide::TemplateProject> written = ide::CreateProjectFromTemplate(project, &pjt_why);
    if (!written) {
      if (error)
        *error = "The project file " + project.base + ".pjt can not be written: " + pjt_why + "; only " + out.c_file +
                 " and " + out.h_file + " were written";
      return std::nullopt;
    }
    out.project_file = written->file;
    out.warning = ide::LeftOutWarning(*written);
  }
  return out;
}

bool ApplyChoices(WizardModel& model, std::string_view text, std::string* error,
                  std::map<std::string, int>* pin_lines) {
  int number = 0;
  bool any = false;
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  for (std::string line : SplitText(text, '\n')) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A control character (a NUL, say) would be taken into a name and hide in every message.
    for (unsigned char c : line) {
      if ((c < 0x20 && c != '\t') || c == 0x7F) {
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", c);
        return fail(std::string("the line holds the control character ") + code);
      }
    }
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#' || trimmed[0] == ';') continue;
    any = true;
    const size_t eq = trimmed.find('=');
    if (eq == std::string::npos) return fail("\"" + trimmed + "\" is no name=value line");
    std::string key = Trim(trimmed.substr(0, eq));
    if (key == "device") key = "NP_DEVICE";
    const std::string value = Trim(trimmed.substr(eq + 1));
    int64_t n = 0;
    if (key == "fuse") {
      if (!model.Fuses().SelectFuse(value)) return fail("the part has no fuse choice " + value);
      continue;
    }
    if (key == "interrupt") {
      auto& names = model.InterruptNames();
      auto it = std::find(names.begin(), names.end(), value);
      if (it == names.end()) return fail("the part has no interrupt " + value);
      model.InterruptChecks()[it - names.begin()] = true;
      continue;
    }
    if (key == "driver") {
      bool found = false;
      for (int d : model.ListedDrivers()) {
        if (model.Drivers()[d].name == value) {
          model.DriverChecks()[d] = true;
          found = true;
        }
      }
      if (!found) return fail("no driver " + value);
      continue;
    }
    if (key == "pwm_frequency") {
      if (!ParseInt(value, n) || n < 1 || n > 99'999'999) return fail("pwm_frequency " + value + " is out of range");
      model.FillPwmOptions(n);
      continue;
    }
    if (key.rfind("pin.", 0) == 0 || key.rfind("pin_dir.", 0) == 0) {
      const bool dir = key[3] == '_';
      const std::string pin = key.substr(dir ? 8 : 4);
      if (model.CurrentPage() != kPageIoPins) model.ShowPage(kPageIoPins);
      if (!model.Pins().Find(pin)) return fail("the part has no pin " + pin);
      if (dir) {
        const auto& names = PinDirectionNames();
        auto it = std::find(names.begin(), names.end(), value);
        if (it == names.end()) return fail("unknown pin direction " + value);
        model.Pins().SetDirection(pin, static_cast<uint8_t>(it - names.begin()));
      } else {
        std::string why;
        if (!model.Pins().SetIdentifiers(pin, value, &why)) return fail("pin " + pin + ": " + why);
        if (pin_lines) (*pin_lines)[pin] = number;
      }
      continue;
    }
    WizardControl* c = model.Find(key);
    if (!c || c->kind == ControlKind::kLabel) return fail("unknown key " + key);
    if (c->page != kPageGeneral && c->page != model.CurrentPage()) model.ShowPage(c->page);
    switch (c->kind) {
      case ControlKind::kCheck:
        if (value == "1" || value == "true") c->index = 1;
        else if (value == "0" || value == "false") c->index = 0;
        else return fail(key + " takes 0 or 1, not " + value);
        break;
      case ControlKind::kChoice: {
        auto it = std::find(c->items.begin(), c->items.end(), value);
        if (it != c->items.end()) c->index = static_cast<int>(it - c->items.begin());
        else if (ParseInt(value, n) && n >= 0 && n < static_cast<int64_t>(c->items.size())) c->index = static_cast<int>(n);
        else if (key == "NP_DEVICE") return fail("the device database has no part " + value);
        else return fail(key + " has no item " + value);
        break;
      }
      case ControlKind::kNumber:
        if (!ParseInt(value, n) || n < c->min || n > c->max)
          return fail(key + " " + value + " is out of range " + std::to_string(c->min) + ".." + std::to_string(c->max));
        c->number = n;
        break;
      default: c->text = value; break;
    }
    model.Changed(key);
  }
  if (!any) {
    if (error) *error = "the file holds no choices";
    return false;
  }
  return true;
}

}  // namespace jx::jxw
