// The SX wizard's generated text: each generator gives its text for phase 1 (the header), 2 (the
// .c file before main()) or 3 (inside main()), every line ending in CR LF; the .c and .h files
// put them together in generator order.
#pragma once

#include <string>

#include "ide/tools/sxwizard/jxw_sxwiz_model.h"

namespace jx::jxw {

enum SxPhase : int { kSxPhaseHeader = 1, kSxPhaseBeforeMain = 2, kSxPhaseInMain = 3 };

std::string SxGenGeneral(const SxWizard& w, int phase);
std::string SxGenPinDefines(const SxWizard& w, int phase);
std::string SxGenComm(const SxWizard& w, int phase);
std::string SxGenRtcc(const SxWizard& w, int phase);
std::string SxGenTimers(const SxWizard& w, int phase);
std::string SxGenInterrupts(const SxWizard& w, int phase);
// The wizard offers no drivers and no analog features: these write nothing.
std::string SxGenDrivers(const SxWizard& w, int phase);
std::string SxGenAnalog(const SxWizard& w, int phase);

// The header's name for C_FILE: its file name cut at the first '.', plus ".h" (the folder is
// kept as it stands, dots and all).
std::string SxHeaderFileName(const std::string& c_file);
// The texts of the two files; HEADER_NAME is what the .c file includes.
std::string SxCFileText(const SxWizard& w, const std::string& header_name);
std::string SxHFileText(const SxWizard& w);
// `RzButton1Click`: the three phases of the generator of PAGE under their captions.
std::string SxPreviewText(const SxWizard& w, int page);

}  // namespace jx::jxw
