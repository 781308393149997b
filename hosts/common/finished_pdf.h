#pragma once
// The PDF a run hands to its user, with the title and author the host gave
// the control (SetDocumentInfo) before the run. A PDF of the report's own
// pages was written with them and is used as it is; one joined from parts
// or with attachments gets them in one more pass.

#include <filesystem>
#include <string>
#include <utility>

namespace tessera {
class TesseraCtrl;
}

namespace cli {

class FinishedPdf {
public:
    FinishedPdf(std::filesystem::path made, std::string why, bool ownFile = false)
        : file(std::move(made)), problem(std::move(why)), m_ownFile(ownFile) {}
    FinishedPdf(const FinishedPdf&) = delete;
    FinishedPdf& operator=(const FinishedPdf&) = delete;
    // The file written by the extra pass goes with this object.
    ~FinishedPdf();

    const std::filesystem::path file;  // the PDF to hand over
    const std::string problem;         // why there is none: empty on success

private:
    bool m_ownFile;
};

FinishedPdf FinishPdf(tessera::TesseraCtrl& control, const std::string& title, const std::string& author);

}  // namespace cli
