// The file a print goes to when it goes to a PDF file (no printer installed, or a file chosen in
// the printer's setup): asked for at every print, offering a name made from the printed file,
// and an existing file is replaced only after a question. Both go through the UI service, so a
// test or a batch run answers them.
#pragma once

#include <optional>
#include <string>

#include "ide/shell/jxw_ui_service.h"

namespace jx::ide {

// The PDF file offered for PRINTED_FILE: its folder and base name with ".pdf" ("print.pdf" in
// the working folder for a text without a file name).
std::string PdfNameFor(const std::string& printed_file);

// Asks for the PDF file of one print, offering PdfNameFor(PRINTED_FILE). A file that exists is
// taken only once the one question before a replace (for a link: naming the file it leads to)
// is answered Yes; No asks for the file again. Nothing when the
// user cancelled.
std::optional<std::string> AskPdfFile(UiService& ui, const std::string& printed_file);

// The one question before a print replaces FILE (for a link: naming the file it leads to),
// asked only when something stands there; true when the print may write it.
bool MayWritePdfFile(UiService& ui, const std::string& file);

}  // namespace jx::ide
