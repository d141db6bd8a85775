/*
 * Runs fixed sequences of low-level commands against a unit and collects a line for what fails.
 * Each test goes from Begin, which clears the lines and locks the controls, through Send to
 * Finish, which adds the success text only if no line was collected. The tests ignore Send's
 * result, so later commands still go out after a failure.
 */
#include "vilmo/core/vl_troubleshooter.h"

#include <cstdio>
#include <optional>

#include "common/paths/jx_paths.h"
#include "common/paths/jx_replace_question.h"

namespace jx::vilmo {

namespace {

std::string HexBytes(const std::string& bytes) {
  std::string text;
  char b[4];
  // Where char is signed, a byte such as 0x91 would be sign-extended and print more than two
  // digits; unsigned char prevents that.
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02X", c);
    text += b;
  }
  return text;
}

}  // namespace

int BaudRateCode(int rate) {
  switch (rate) {
    case 9600: return 0;
    case 19200: return 1;
    case 38400: return 2;
    case 57600: return 3;
    case 115200: return 6;
    case 250000: return 7;
    default: return 255;
  }
}

void Troubleshooter::Begin() {
  lines.clear();
  busy = true;
  controls_enabled = false;
  Changed();
}

void Troubleshooter::Finish(const std::string& text) {
  if (lines.empty()) lines.push_back(text);
  red = true;
  Changed();
  ui_.ProcessEvents();
  // The busy flag is still set here, so CanClose stays false while the wait keeps the windows
  // alive.
  ui_.Wait(500);
  red = false;
  busy = false;
  controls_enabled = true;
  Changed();
}

bool Troubleshooter::Send(int sub, const std::string& command, std::string& reply, const std::string& line_prefix) {
  std::string err;
  if (api_.SendLowLevel(sub, command, reply, err)) return true;
  lines.push_back(line_prefix + err);
  Changed();
  return false;
}

std::string Troubleshooter::PortText(int rate) const {
  return "Port=" + std::to_string(port) + "\n\rBaud=" + std::to_string(rate);
}

void Troubleshooter::Shown() {
  Begin();
  std::string reply;
  Send(0, "", reply);
  Finish("Troubleshooter initialized");
}

void Troubleshooter::Hidden() {
  Begin();
  std::string reply, err;
  if (api_.SendLowLevel(1, "", reply, err)) lines.push_back("Troubleshooter closed");
  else lines.push_back(err);
  // Without Finish there is no flash and no wait, and the controls stay disabled until a later
  // test or Shown ends.
  busy = false;
  Changed();
}

void Troubleshooter::PortTest() {
  Begin();
  std::string reply;
  Send(2, PortText(19200), reply);
  Send(3, "", reply);
  Finish("Port test finished sucessfully");
}

void Troubleshooter::ResetTest() {
  Begin();
  std::string reply;
  Send(2, PortText(19200), reply);
  Send(4, "", reply);
  Send(3, "", reply);
  Finish("Reset test finished sucessfully");
}

// Sends 0x11 and the rate's code, for 115200 the bytes 11 06, then the port settings with the new
// rate. Only a failure of the first Send ends the step early; a bad reply is listed and the step
// goes on.
void Troubleshooter::BaudStep(int rate) {
  const std::string prefix = "Baud " + std::to_string(rate) + ": ";
  const std::string command{static_cast<char>(0x11), static_cast<char>(BaudRateCode(rate))};
  std::string reply;
  if (!Send(5, command, reply, prefix)) return;
  if (reply.empty() || static_cast<unsigned char>(reply[0]) != 0x06) {
    lines.push_back(prefix + "No ack for baud rate command: " + HexBytes(reply));
    Changed();
  }
  std::string answer;
  // The size is tested first, so the third byte is read only from an answer of at least five.
  if (Send(7, command, answer, prefix) &&
      (answer.size() < 5 || static_cast<unsigned char>(answer[2]) != 0x91)) {
    lines.push_back(prefix + "Bad rsp for baud rate command: " + HexBytes(answer));
    Changed();
  }
  ui_.Wait(10);
  Send(2, PortText(rate), reply, prefix);
}

void Troubleshooter::BaudRateTest() {
  Begin();
  std::string reply;
  Send(2, PortText(19200), reply);
  Send(4, "", reply);
  for (int rate : {9600, 19200, 38400, 57600, 115200}) BaudStep(rate);
  Send(3, "", reply);
  Finish("Baud rate test finished sucessfully");
}

bool Troubleshooter::SaveResults() {
  FileDialogRequest request;
  request.title = "Save Results";
  request.filter = "Text files|*.txt";
  request.file = "*.txt";
  const std::optional<std::string> file = ui_.SaveFile(request);
  if (!file || file->empty()) return false;
  std::string path = *file;
  // The search for a dot starts at the last slash, so "/a.b/log" becomes "/a.b/log.txt". It comes
  // before the question, which has to concern the path that is written.
  if (path.find('.', path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/')) == std::string::npos)
    path += ".txt";
  // The one question before a replace (for a link: naming the file it leads to).
  if (const std::optional<std::string> question = ReplaceQuestion(path);
      question && ui_.Ask({*question, "Save Results", BoxStyle::kYesNo, BoxIcon::kQuestion}) != BoxAnswer::kYes)
    return false;
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  std::string error;
  if (WriteFileAtomic(path, text, &error)) return true;
  ui_.Ask({error, "Save Results", BoxStyle::kOk, BoxIcon::kError});
  return false;
}

}  // namespace jx::vilmo
