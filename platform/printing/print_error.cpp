/*
 * Keeps the last print failure's text and origin per thread, so one thread's failure never
 * overwrites another's; setting replaces both together, clearing empties both.
 */
#include "platform/printing/print_error.h"

#include <utility>

namespace printing {
namespace {

struct Failure {
    std::string text;
    std::string origin;
};

Failure& Slot() {
    thread_local Failure failure;
    return failure;
}

}  // namespace

const std::string& LastPrintError() { return Slot().text; }
const std::string& LastPrintErrorOrigin() { return Slot().origin; }
void SetLastPrintError(std::string text, std::string origin) { Slot() = {std::move(text), std::move(origin)}; }
void ClearLastPrintError() { Slot() = {}; }

}  // namespace printing
