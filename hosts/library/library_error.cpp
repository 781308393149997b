#include "hosts/library/library_error.h"

#include <charconv>
#include <cstddef>
#include <new>
#include <string_view>

#include "pagecontrol/host/tessera_ctrl.h"

namespace library {
namespace {

// The public error with the strings it points to, freed as one.
struct OwnedError {
    tessera_error error{};
    std::string text;
    std::string word;
};
static_assert(offsetof(OwnedError, error) == 0, "tessera_error_free casts back to OwnedError");

// The failure the control recorded for this error, when it is one.
const tessera::ReportFailure* LineOf(const automation::AutomationError& error, const tessera::TesseraCtrl* control) {
    if (control == nullptr) return nullptr;
    const tessera::ReportFailure& failure = control->LastFailure();
    if (failure.line < 0 || failure.number != error.Number() || failure.description != error.Description()) {
        return nullptr;
    }
    return &failure;
}

}  // namespace

tessera_error* NewError(const automation::AutomationError& error, const tessera::TesseraCtrl* control) {
    auto* owned = new (std::nothrow) OwnedError;
    if (owned == nullptr) return nullptr;
    try {
        owned->text = error.Description();
        owned->error.number = error.Number();
        owned->error.field = -1;
        if (const auto* failure = LineOf(error, control)) {
            owned->error.line = failure->line + 1;
            owned->error.field = failure->field;
            owned->word = failure->word;
        }
    } catch (const std::bad_alloc&) {
        owned->text.clear();
    }
    owned->error.text = owned->text.c_str();
    owned->error.word = owned->word.c_str();
    return &owned->error;
}

automation::AutomationError ErrorOfBox(const std::string& text) {
    for (const std::string_view lead : {std::string_view("Error = "), std::string_view("The error is ")}) {
        const size_t at = text.find(lead);
        if (at == std::string::npos) continue;
        const char* digits = text.c_str() + at + lead.size();
        int32_t number = 0;
        const auto [end, why] = std::from_chars(digits, text.c_str() + text.size(), number);
        if (why != std::errc() || end == digits) continue;
        // The control's own failure box is "Error = N TEXT"; others keep their words.
        if (at != 0 || lead != "Error = ") return automation::AutomationError(number, text);
        std::string rest(end);
        if (rest.starts_with(' ')) rest.erase(0, 1);
        return automation::AutomationError(number, rest);
    }
    return automation::AutomationError(5, text);
}

}  // namespace library

// In the C interface, beside the constructor above.
extern "C" void tessera_error_free(tessera_error* err) {
    delete reinterpret_cast<library::OwnedError*>(err);
}
