#pragma once
// Late binding: an object that can be called by dispatch identifier, and whose
// identifiers can be looked up by name (case-insensitively, as automation does).

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/variant.h"

namespace automation {

using DispId = int32_t;
using Arguments = std::span<Variant>;

class ObjectSafety;  // platform/automation/object_safety.h

class Dispatch {
public:
    virtual ~Dispatch() = default;
    // The identifier of a method; fails with 438 for an unknown name.
    virtual DispId GetIdOfName(std::string_view name) const = 0;
    // Calls a method; 438 for an unknown identifier, 450 for a wrong argument count.
    virtual Variant Invoke(DispId id, Arguments args) = 0;

    // The object's scripting-safety interface, owned by the object and
    // living as long as it; null for an object that has none.
    virtual ObjectSafety* QueryObjectSafety() { return nullptr; }

    // Convenience for callers: look up by name, then invoke.
    Variant InvokeByName(std::string_view name, std::vector<Variant> args = {});
};

// What a method does beyond its object's own state, for hosts that let
// untrusted script call it (the web host). Every table entry says which of
// these it does: a method cannot be added without saying.
enum MethodFlags : uint32_t {
    kNoFlags = 0,
    kTakesLocalPaths = 1u << 0,  // an argument names a file of this machine (to read or write)
    kMakesPdf = 1u << 1,         // it may leave a new finished PDF behind
};

// A class's dispatch table, declared once next to the class: each method with
// its identifier, name, argument count, flags and the call that unpacks the
// arguments.
// A property is two entries under one identifier and name: the read with no
// argument and the write with one.
class DispatchTable {
public:
    using Call = std::function<Variant(Arguments)>;
    struct Method {
        DispId id;
        std::string name;
        size_t argCount;
        uint32_t flags;
        Call call;
    };

    DispatchTable& Add(DispId id, std::string name, size_t argCount, uint32_t flags, Call call);
    DispId IdOfName(std::string_view name) const;
    // The flags of a method, joined over its entries; 438 for an unknown identifier.
    uint32_t FlagsOf(DispId id) const;
    Variant Invoke(DispId id, Arguments args) const;
    const std::vector<Method>& Methods() const { return m_methods; }

private:
    std::vector<Method> m_methods;
};

// Base for objects whose methods are all in one DispatchTable.
class DispatchObject : public Dispatch {
public:
    DispId GetIdOfName(std::string_view name) const override { return m_dispatch.IdOfName(name); }
    Variant Invoke(DispId id, Arguments args) override { return m_dispatch.Invoke(id, args); }
    const DispatchTable& Table() const { return m_dispatch; }

protected:
    DispatchTable m_dispatch;
};

}  // namespace automation
