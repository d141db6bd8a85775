// Feeds arbitrary option files and command-line words to Tavc's option parser.
#include <cstdint>
#include <string>

#include "tavc/tavc_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  jx::tavc::OptionSet options;
  jx::tavc::OptionParser parser(options);
  for (const std::string& word : jx::tavc::OptionParser::SplitOptionFileWords(text)) parser.ParseOption(word);
  // The same bytes as one command-line word.
  parser.ParseOption(text);
  return 0;
}
