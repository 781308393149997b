/*
 * Checks the object-safety answers the tessera library gives for interface identifiers: its two
 * global switches, the free Get and Set functions, and the same answers through the safety
 * interface that a control made by name returns from QueryObjectSafety. The Get and Set tests are
 * parameterized over tables of cases. Each case parses its identifier text with Guid::Parse, and
 * an empty text stands for a null identifier pointer. Output variables start at kUntouched, so a
 * test can tell which ones the function wrote. The PrintTo overloads give each table row a
 * readable name in test output.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "pagecontrol/host/object_safety.h"
#include "platform/automation/create_object.h"
#include "platform/automation/object_safety.h"

namespace {

using automation::Guid;
using automation::HResult;

// Interface identifiers in the braced text form that Guid::Parse reads. The tests dereference the
// parse result without checking it, so each of these must parse.
const std::string kIDispatch = "{00020400-0000-0000-C000-000000000046}";
const std::string kIPersistStorage = "{0000010A-0000-0000-C000-000000000046}";
const std::string kIPersistStream = "{00000109-0000-0000-C000-000000000046}";
const std::string kIPersistPropertyBag = "{37D84F60-42CB-11CE-8135-00AA004BB851}";
const std::string kIUnknown = "{00000000-0000-0000-C000-000000000046}";

// Sentinel put into the output variables before a Get call. Finding it there afterwards means the
// call left that variable unwritten.
constexpr uint32_t kUntouched = 0xDEADBEEF;

// Both switches read -1 with no setup in the test, so they hold that value from load time. The
// identifier check pins the text form of kIidObjectSafety.
TEST(SafetySwitches, AreOnOnceTheLibraryIsLoaded) {
    EXPECT_EQ(tessera::basSafeCtl::g_safeForScripting, -1);
    EXPECT_EQ(tessera::basSafeCtl::g_safeForInitializing, -1);
    EXPECT_EQ(automation::GuidToText(tessera::kIidObjectSafety), "{CB5BDC81-93C1-11CF-8F20-00805F2CD064}");
}

struct GetCase {
    std::string iid;  // empty: a null riid
    HResult result;
    uint32_t enabled;  // kUntouched: not written
};

// Without this overload gtest would print the raw bytes of the case. With it, a row prints as its
// identifier, or as null.
void PrintTo(const GetCase& c, std::ostream* os) { *os << (c.iid.empty() ? "null" : c.iid); }

class GetOptions : public ::testing::TestWithParam<GetCase> {};

TEST_P(GetOptions, Answers) {
    const GetCase& c = GetParam();
    Guid iid{};
    // Guid{} stays zeroed when the text is empty, but it is never passed in that case, because the
    // call gets nullptr instead.
    if (!c.iid.empty()) iid = *Guid::Parse(c.iid);
    uint32_t supported = kUntouched;
    uint32_t enabled = kUntouched;
    EXPECT_EQ(tessera::IObjectSafety_GetInterfaceSafetyOptions(c.iid.empty() ? nullptr : &iid, &supported, &enabled),
              c.result);
    // supported is 3 in every row, the unknown-interface and null rows included, so the function
    // writes it before deciding anything else.
    EXPECT_EQ(supported, 3u);  // written first, whatever follows
    EXPECT_EQ(enabled, c.enabled);
}

// The rows show fixed answers. kIDispatch enables bit 1, and the three persistence identifiers
// enable bit 2. kIUnknown is refused with enabled left unwritten. A null identifier still gives
// kOk but writes only supported.
INSTANTIATE_TEST_SUITE_P(Table, GetOptions,
                         ::testing::Values(GetCase{kIDispatch, automation::kOk, 1},
                                           GetCase{kIPersistStorage, automation::kOk, 2},
                                           GetCase{kIPersistStream, automation::kOk, 2},
                                           GetCase{kIPersistPropertyBag, automation::kOk, 2},
                                           // Lower-case input is the same identifier.
                                           GetCase{"{37d84f60-42cb-11ce-8135-00aa004bb851}", automation::kOk, 2},
                                           GetCase{kIUnknown, automation::kNoInterface, kUntouched},
                                           GetCase{"", automation::kOk, kUntouched}));

struct SetCase {
    std::string iid;
    uint32_t mask;
    uint32_t options;
    HResult result;
};

void PrintTo(const SetCase& c, std::ostream* os) {
    *os << (c.iid.empty() ? "null" : c.iid) << " mask " << c.mask << " options " << c.options;
}

class SetOptions : public ::testing::TestWithParam<SetCase> {};

TEST_P(SetOptions, Answers) {
    const SetCase& c = GetParam();
    Guid iid{};
    if (!c.iid.empty()) iid = *Guid::Parse(c.iid);
    EXPECT_EQ(tessera::IObjectSafety_SetInterfaceSafetyOptions(c.iid.empty() ? nullptr : &iid, c.mask, c.options),
              c.result);
}

// The rows agree with one rule: within the mask, the requested bits must equal the interface's
// fixed enabled bits. For kIDispatch (enabled 1), mask 3 with options 1 passes, mask 3 with
// options 3 fails on bit 2, and mask 1 with options 0 fails on bit 1. kIPersistPropertyBag takes
// mask 3 with options 2. A null identifier with an empty mask passes.
INSTANTIATE_TEST_SUITE_P(Table, SetOptions,
                         ::testing::Values(SetCase{kIDispatch, 1, 1, automation::kOk},
                                           SetCase{kIDispatch, 3, 3, automation::kFail},
                                           SetCase{kIDispatch, 1, 0, automation::kFail},
                                           SetCase{kIDispatch, 3, 1, automation::kOk},  // only the masked bit counts
                                           SetCase{kIDispatch, 2, 2, automation::kFail},
                                           SetCase{kIPersistStream, 2, 2, automation::kOk},
                                           SetCase{kIPersistStream, 2, 0, automation::kFail},
                                           SetCase{kIPersistStorage, 1, 1, automation::kFail},
                                           SetCase{kIPersistPropertyBag, 3, 2, automation::kOk},
                                           SetCase{kIUnknown, 1, 1, automation::kNoInterface},
                                           SetCase{"", 0, 0, automation::kOk}));

// A successful Set leaves Get's answer for the same interface as it was: enabled is still 1
// afterwards.
TEST(SetOptions, ChangesNothing) {
    Guid dispatch = *Guid::Parse(kIDispatch);
    ASSERT_EQ(tessera::IObjectSafety_SetInterfaceSafetyOptions(&dispatch, 1, 1), automation::kOk);
    uint32_t supported = 0, enabled = 0;
    ASSERT_EQ(tessera::IObjectSafety_GetInterfaceSafetyOptions(&dispatch, &supported, &enabled), automation::kOk);
    EXPECT_EQ(enabled, 1u);
}

// A host asks an object made by name for its safety interface: the page
// control offers it and answers like the functions above; objects without
// one answer null.
TEST(ObjectSafetyQuery, ThePageControlMadeByNameOffersItsAnswers) {
    std::shared_ptr<automation::Dispatch> control = automation::CreateObject("Tessera.TesseraCtrl");
    // The raw pointer is used only while control is alive. The final check expects a second query
    // to return the same address.
    automation::ObjectSafety* safety = control->QueryObjectSafety();
    ASSERT_NE(safety, nullptr);
    const Guid dispatch = *Guid::Parse(kIDispatch);
    const Guid propertyBag = *Guid::Parse(kIPersistPropertyBag);
    const Guid unknown = *Guid::Parse(kIUnknown);
    uint32_t supported = 0;
    uint32_t enabled = 0;
    // Each answer through the interface must match the free-function table for the same
    // identifier: enabled 1 for kIDispatch, 2 for kIPersistPropertyBag, and a refusal for
    // kIUnknown.
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(&dispatch, &supported, &enabled), automation::kOk);
    EXPECT_EQ(supported, 3u);
    EXPECT_EQ(enabled, 1u);
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(&propertyBag, &supported, &enabled), automation::kOk);
    EXPECT_EQ(enabled, 2u);
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(&unknown, &supported, &enabled), automation::kNoInterface);
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(&dispatch, 1, 1), automation::kOk);
    EXPECT_EQ(safety->SetInterfaceSafetyOptions(&dispatch, 3, 3), automation::kFail);
    // The same answer every time: it belongs to the object.
    EXPECT_EQ(control->QueryObjectSafety(), safety);
}

TEST(ObjectSafetyQuery, ObjectsWithoutTheInterfaceAnswerNull) {
    // Objects made by these names offer no safety interface. ASSERT_TRUE first confirms that
    // creation worked, so a null answer comes from QueryObjectSafety and not from a failed
    // creation.
    for (const char* progId : {"KVRUTILLib.KVRUtil", "KVRPDFLib.KVRPDF"}) {
        SCOPED_TRACE(progId);
        std::shared_ptr<automation::Dispatch> object = automation::CreateObject(progId);
        ASSERT_TRUE(object);
        EXPECT_EQ(object->QueryObjectSafety(), nullptr);
    }
}

}  // namespace
