/*
 * Looks up and calls the methods of a DispatchTable: names match without regard to case, and
 * identifiers are found by a linear scan of the entries in the order they were added. One
 * identifier may have several entries, one per argument count, which is how a property's read and
 * write share it.
 */
#include "platform/automation/dispatch.h"

#include <algorithm>
#include <cctype>

#include "platform/automation/automation_error.h"

namespace automation {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

Variant Dispatch::InvokeByName(std::string_view name, std::vector<Variant> args) {
    // An unknown name throws 438 from the lookup before any call is made.
    return Invoke(GetIdOfName(name), args);
}

DispatchTable& DispatchTable::Add(DispId id, std::string name, size_t argCount, uint32_t flags, Call call) {
    m_methods.push_back({id, std::move(name), argCount, flags, std::move(call)});
    return *this;
}

uint32_t DispatchTable::FlagsOf(DispId id) const {
    bool known = false;
    uint32_t flags = kNoFlags;
    for (const Method& m : m_methods) {
        if (m.id != id) continue;
        known = true;
        // The flags of every entry under the identifier are ORed, so a property whose write takes
        // a path reports kTakesLocalPaths for its read too.
        flags |= m.flags;
    }
    if (!known) throw AutomationError::NotSupported();
    return flags;
}

DispId DispatchTable::IdOfName(std::string_view name) const {
    for (const Method& m : m_methods) {
        // When two entries share a name, the first one added wins.
        if (EqualsIgnoringCase(m.name, name)) return m.id;
    }
    throw AutomationError::NotSupported();
}

Variant DispatchTable::Invoke(DispId id, Arguments args) const {
    bool known = false;
    for (const Method& m : m_methods) {
        if (m.id != id) continue;
        known = true;
        // The first entry with this identifier and a matching argument count is called; 450 comes
        // only when the identifier exists but no entry takes that many arguments.
        if (args.size() == m.argCount) return m.call(args);
    }
    throw known ? AutomationError::WrongArgumentCount() : AutomationError::NotSupported();
}

}  // namespace automation
