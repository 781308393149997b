#pragma once
// The PDF a run hands to its user, with the title and author the host gave
// the control (SetDocumentInfo) before the run. A PDF of the report's own
// pages was written with them and is used as it is; one joined from parts
// or with attachments gets them in one more pass.

#include <filesystem>
#include <string>

namespace tessera {
class TesseraCtrl;
}

namespace cli {

struct FinishedPdf {
    std::filesystem::path file;  // the PDF to hand over
    std::string problem;         // why there is none: empty on success
};

// described: where the extra pass may write (the caller removes it).
FinishedPdf FinishPdf(tessera::TesseraCtrl& control, const std::filesystem::path& described, const std::string& title,
                      const std::string& author);

}  // namespace cli
