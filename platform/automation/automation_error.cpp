/*
 * Defines the automation error type and its stock errors, each a fixed number paired with its
 * standard text.
 */
#include "platform/automation/automation_error.h"

#include <utility>

namespace automation {

// what() carries the combined "Error 13: Type mismatch", while Number and Description keep the
// parts apart, so hosts can recombine them the way ExplainFailure does.
AutomationError::AutomationError(int32_t number, std::string description)
    : std::runtime_error("Error " + std::to_string(number) + ": " + description),
      m_number(number),
      m_description(std::move(description)) {}

// Each factory returns a fresh error by value for the caller to throw, as PrinterContext does with
// InvalidCall when there is no printer context.
AutomationError AutomationError::InvalidCall() { return {5, "Invalid procedure call or argument"}; }
AutomationError AutomationError::Overflow() { return {6, "Overflow"}; }
AutomationError AutomationError::OutOfMemory() { return {7, "Out of memory"}; }
AutomationError AutomationError::SubscriptOutOfRange() { return {9, "Subscript out of range"}; }
AutomationError AutomationError::TypeMismatch() { return {13, "Type mismatch"}; }
AutomationError AutomationError::BadFileName() { return {52, "Bad file name or number"}; }
AutomationError AutomationError::FileNotFound() { return {53, "File not found"}; }
AutomationError AutomationError::PermissionDenied() { return {70, "Permission denied"}; }
AutomationError AutomationError::PathFileAccess() { return {75, "Path/File access error"}; }
AutomationError AutomationError::PathNotFound() { return {76, "Path not found"}; }
AutomationError AutomationError::CantCreateObject() { return {429, "ActiveX component can't create object"}; }
AutomationError AutomationError::NotSupported() { return {438, "Object doesn't support this property or method"}; }
// Error 450 covers both a wrong argument count and a property assignment that is not allowed, so
// the text names both.
AutomationError AutomationError::WrongArgumentCount() {
    return {450, "Wrong number of arguments or invalid property assignment"};
}

}  // namespace automation
