#include "hosts/library/library_error.h"

#include <cstddef>
#include <new>
#include <string>

namespace library {
namespace {

// The public error with the strings it points to, freed as one.
struct OwnedError {
    tessera_error error{};
    std::string text;
    std::string word;
    std::string explanation;
};
static_assert(offsetof(OwnedError, error) == 0, "tessera_error_free casts back to OwnedError");

}  // namespace

tessera_error* NewError(const automation::AutomationError& error, const tessera::ReportFailure* recorded,
                        std::string_view source) {
    auto* owned = new (std::nothrow) OwnedError;
    if (owned == nullptr) return nullptr;
    owned->error.number = error.Number();
    owned->error.field = -1;
    try {
        // The recorded failure when it is the one the call fails with.
        const bool isRecorded = recorded != nullptr && recorded->number == error.Number() &&
                                recorded->description == error.Description();
        const tessera::ReportFailure failure = isRecorded ? *recorded : tessera::FailureOfCall(error);
        owned->text = error.Description();
        if (failure.line >= 0) {
            owned->error.line = failure.line + 1;
            owned->error.field = failure.field;
            owned->word = failure.word;
        }
        owned->explanation = tessera::ExplainFailureAt(source, failure);
    } catch (const std::bad_alloc&) {
        owned->text.clear();
        owned->word.clear();
        owned->explanation.clear();
    }
    owned->error.text = owned->text.c_str();
    owned->error.word = owned->word.c_str();
    owned->error.explanation = owned->explanation.c_str();
    return &owned->error;
}

}  // namespace library

// In the C interface, beside the constructor above.
extern "C" void tessera_error_free(tessera_error* err) {
    delete reinterpret_cast<library::OwnedError*>(err);
}
