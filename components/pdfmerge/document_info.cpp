#include "components/pdfmerge/document_info.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>

namespace pdfmerge {

std::string WriteWithDocumentInfo(const std::string& input, const std::string& output, const std::string& title,
                                  const std::string& author) {
    try {
        QPDF pdf;
        auto logger = QPDFLogger::create();
        logger->setWarn(logger->discard());
        logger->setInfo(logger->discard());
        logger->setError(logger->discard());
        pdf.setLogger(logger);
        pdf.processFile(input.c_str());
        QPDFObjectHandle trailer = pdf.getTrailer();
        QPDFObjectHandle info = trailer.getKey("/Info");
        if (!info.isDictionary()) {
            info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            trailer.replaceKey("/Info", info);
        }
        if (!title.empty()) info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(title));
        if (!author.empty()) info.replaceKey("/Author", QPDFObjectHandle::newUnicodeString(author));
        QPDFWriter writer(pdf, output.c_str());
        writer.write();
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

}  // namespace pdfmerge

namespace pdfmerge {

std::string QpdfVersion() { return QPDF::QPDFVersion(); }

}  // namespace pdfmerge
