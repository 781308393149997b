#include "platform/printing/print_error.h"

#include <utility>

namespace printing {
namespace {

std::string& Slot() {
    thread_local std::string text;
    return text;
}

}  // namespace

const std::string& LastPrintError() { return Slot(); }
void SetLastPrintError(std::string text) { Slot() = std::move(text); }
void ClearLastPrintError() { Slot().clear(); }

}  // namespace printing
