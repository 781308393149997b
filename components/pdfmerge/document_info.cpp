/*
 * Opens input with qpdf, sets the title and author in the trailer's /Info dictionary, and writes
 * the whole document to output through WriteChecked. Any std::exception along the way is returned
 * as its text instead of being thrown.
 */
#include "components/pdfmerge/document_info.h"

#include "components/pdfmerge/checked_output.h"
#include "platform/codepage/utf8_or_ansi.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>
#include <utility>

namespace pdfmerge {

std::string WriteWithDocumentInfo(const std::string& input, const std::string& output, const std::string& title,
                                  const std::string& author) {
    try {
        QPDF pdf;
        auto logger = QPDFLogger::create();
        // Warnings, information and errors all go to discard, so the returned text is the only
        // report.
        logger->setWarn(logger->discard());
        logger->setInfo(logger->discard());
        logger->setError(logger->discard());
        pdf.setLogger(logger);
        pdf.processFile(input.c_str());
        QPDFObjectHandle trailer = pdf.getTrailer();
        QPDFObjectHandle info = trailer.getKey("/Info");
        // A missing /Info, or one that is not a dictionary, is replaced by a new indirect
        // dictionary.
        if (!info.isDictionary()) {
            info = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
            trailer.replaceKey("/Info", info);
        }
        // qpdf would mangle bytes that are not UTF-8.
        for (const auto& [key, text] : {std::pair("/Title", &title), std::pair("/Author", &author)}) {
            // An empty value keeps whatever entry the file already had.
            if (!text->empty()) info.replaceKey(key, QPDFObjectHandle::newUnicodeString(codepage::Utf8OrAnsi(*text)));
        }
        QPDFWriter writer(pdf);
        WriteChecked(writer, output);
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

}  // namespace pdfmerge

namespace pdfmerge {

std::string QpdfVersion() { return QPDF::QPDFVersion(); }

}  // namespace pdfmerge
