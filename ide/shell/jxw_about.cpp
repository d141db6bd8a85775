/*
 * Gathers the text of the About box and builds the mailto link for a support e-mail. BuildAbout
 * walks the compiler table and learns through two callbacks which compilers are installed and
 * their versions. SupportMailUrl works apart from it and passes both address and subject through
 * PercentEncode.
 */
#include "ide/shell/jxw_about.h"

#include "ide/shell/jxw_compilers.h"

#ifndef JXW_VERSION
#define JXW_VERSION "1.0"
#endif

namespace jx::ide {

std::string GetExeFileVersion() { return JXW_VERSION; }

AboutContents BuildAbout(const std::function<bool(const std::string&)>& installed,
                         const std::function<std::string(const std::string&)>& version) {
  AboutContents a;
  a.ide_version = "IDE Version " + GetExeFileVersion();
  for (const CompilerRow& row : CompilerTable()) {
    std::string name = row.short_name;
    // An absent compiler is skipped before version is called, because that call loads the
    // compiler's library.
    if (!installed(name)) continue;
    if (name == "JXH") a.title = "JXWH Compiler";
    a.compiler_lines.push_back(name + "\t Version " + version(name));
  }
  // Two lines give 30 * 2 - 30 = 30; without the guard an empty list would give -30.
  if (!a.compiler_lines.empty()) a.extra_height = 30 * static_cast<int>(a.compiler_lines.size()) - 30;
  return a;
}

namespace {

std::string PercentEncode(const std::string& text, char keep = 0) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Bytes are read as unsigned so that c >> 4 stays within 0 to 15 for bytes from 0x80 up.
  for (unsigned char c : text) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '.' || c == '_' || c == '~' || (keep && c == static_cast<unsigned char>(keep));
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace

// For "A 1" with tracking, the subject "JXW Support for A1{?}" becomes
// JXW%20Support%20for%20A1%7B%3F%7D.
std::string SupportMailUrl(const std::string& address, const std::string& version_text, bool tracking) {
  std::string version;
  for (char c : version_text)
    if (c != ' ') version.push_back(c);
  std::string subject = "JXW Support for " + version + (tracking ? "{?}" : "");
  return "mailto:" + PercentEncode(address, '@') + "?subject=" + PercentEncode(subject);
}

const char* SupportHints() {
  return "When you write to technical support:\n"
         "\n"
         "- Attach the source file that shows the problem.\n"
         "- For a code generation problem, also attach the list file (.lst).\n"
         "- Ask one question per e-mail.\n"
         "- Put a tracking number in braces on the subject line, for example {12345}, to get an "
         "automated status report on an earlier question.";
}

}  // namespace jx::ide
