#include "components/pdfmerge/checked_output.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFWriter.hh>

#include "platform/files/file_writer.h"

namespace pdfmerge {
namespace {

class IntoFile final : public Pipeline {
public:
    explicit IntoFile(files::FileWriter& file) : Pipeline("checked file", nullptr), m_file(file) {}
    // A failure is kept by the file and told when it is finished.
    void write(unsigned char const* data, size_t length) override { m_file.Write(data, length); }
    void finish() override {}

private:
    files::FileWriter& m_file;
};

}  // namespace

void WriteChecked(QPDFWriter& writer, const std::string& output) {
    files::FileWriter file(output);
    IntoFile pipeline(file);
    writer.setOutputPipeline(&pipeline);
    try {
        writer.write();
    } catch (...) {
        file.Discard();
        throw;
    }
    file.Finish();
}

}  // namespace pdfmerge
