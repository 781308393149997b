// The run-time binding to a provider library, and the provider's C interface
// as a caller other than the utility control meets it.

#include <gtest/gtest.h>

#include <vector>

#include "platform/settings/settings.h"
#include "platform/telephony/telephony_binding.h"
#include "tests/telephony/pty_modem.h"

namespace {

using namespace telephony;

// These are the four operations CallAll calls, in the same order as the results it returns. Index
// i of a result vector therefore matches kOperations[i] and BindingCase::operations[i].
constexpr Operation kOperations[] = {Operation::kInitializeEx, Operation::kNegotiateAPIVersion, Operation::kOpen,
                                     Operation::kGetDevCaps};

// Calls every operation once, as FindOpenModem does for one device.
std::vector<int32_t> CallAll(Binding& binding) {
    TelLineApp app = 0;
    uint32_t devices = 0, version = kTelApiVersion, negotiated = 0;
    TelInitializeExParams params{};
    // The provider reads a record's size from totalSize, as CapabilitiesRecordSizes shows, so each
    // record states its full size.
    params.totalSize = sizeof params;
    TelExtensionId extension{};
    TelLine line = 0;
    TelLineDevCaps caps{};
    caps.totalSize = sizeof caps;
    // A braced list evaluates its elements left to right. lineInitializeExA therefore fills app
    // and version before the later calls read them, and negotiated is set before lineOpenA and
    // lineGetDevCapsA use it.
    return {binding.lineInitializeExA(&app, nullptr, nullptr, "test", &devices, &version, &params),
            binding.lineNegotiateAPIVersion(app, 0, version, version, &negotiated, &extension),
            binding.lineOpenA(app, 0, &line, negotiated, 0, 0, kTelPrivilegeOwner, kTelMediaDataModem, nullptr),
            binding.lineGetDevCapsA(app, 0, negotiated, 0, &caps)};
}

// Holds the library path handed to Binding, the LibraryState expected after the calls, and the
// expected state of each operation in kOperations order.
struct BindingCase {
    const char* label;
    std::string library;
    BindState libraryState;
    std::vector<BindState> operations;
};

class Bindings : public ::testing::TestWithParam<BindingCase> {};

// Nothing may be bound before the first call. After the calls, each state must match the table,
// and an operation in kMissing must answer kTelOperationUnavailable.
TEST_P(Bindings, MissingPartsAnswerOperationUnavailableForGood) {
    const BindingCase& c = GetParam();
    Binding binding(c.library);
    // Nothing is loaded before the first call.
    EXPECT_EQ(binding.LibraryState(), BindState::kUnset);
    for (Operation op : kOperations) EXPECT_EQ(binding.OperationState(op), BindState::kUnset);

    // The second round checks that the states and results reached in the first round hold on
    // repeated calls.
    for (int round = 0; round < 2; ++round) {
        std::vector<int32_t> results = CallAll(binding);
        EXPECT_EQ(binding.LibraryState(), c.libraryState);
        for (size_t i = 0; i < results.size(); ++i) {
            EXPECT_EQ(binding.OperationState(kOperations[i]), c.operations[i]) << i;
            if (c.operations[i] == BindState::kMissing) EXPECT_EQ(results[i], kTelOperationUnavailable) << i;
            else EXPECT_NE(results[i], kTelOperationUnavailable) << i;
        }
    }
}

const BindState kB = BindState::kBound, kM = BindState::kMissing;

// A nonexistent path or an empty name leaves every operation missing. libc loads but has none of
// them. The partial provider lacks only lineGetDevCapsA, the last index, and the full provider
// binds all four.
INSTANTIATE_TEST_SUITE_P(
    Table, Bindings,
    ::testing::Values(BindingCase{"NoLibrary", "/nonexistent/libtelephony.so", kM, {kM, kM, kM, kM}},
                      BindingCase{"EmptyName", "", kM, {kM, kM, kM, kM}},
                      BindingCase{"LibraryWithoutTheOperations", "libc.so.6", kB, {kM, kM, kM, kM}},
                      BindingCase{"ProviderWithoutOneOperation", TESSERA_PARTIAL_PROVIDER, kB, {kB, kB, kB, kM}},
                      BindingCase{"OurProvider", TESSERA_MODEM_PROVIDER, kB, {kB, kB, kB, kB}}),
    [](const auto& param) { return std::string(param.param.label); });

// Settings::Reload runs even when an expectation fails, because EXPECT does not stop the test. The
// overridden telephonyLibrary is then gone for later tests.
TEST(ProcessBinding, DefaultsToTheProviderNextToThePlatformLibrary) {
    EXPECT_EQ(std::filesystem::path(DefaultProviderPath()), std::filesystem::path(TESSERA_MODEM_PROVIDER));
    settings::Mutable().telephonyLibrary = "/opt/other/libprovider.so";
    EXPECT_EQ(DefaultProviderPath(), "/opt/other/libprovider.so");
    settings::Reload();
}

// The provider's answers to calls that do not fit a session.
class ProviderInterface : public ::testing::Test {
protected:
    // The lock folder is a private temporary one. m_devices receives the count of devices listed
    // in modemDevices, here 2.
    void SetUp() override {
        settings::Mutable().modemLockFolder = m_locks.Path();
        // Two devices that exist but are no modems.
        settings::Mutable().modemDevices = "/dev/null:/nonexistent/ttyS0";
        uint32_t version = kTelApiVersion;
        // A null parameters record is accepted here, unlike in CallAll.
        ASSERT_EQ(m_provider.lineInitializeExA(&m_app, nullptr, nullptr, "test", &m_devices, &version, nullptr), kTelOk);
        ASSERT_EQ(version, kTelApiVersion);
    }
    void TearDown() override { settings::Reload(); }

    // The defaults are all valid, so each call in a test changes one argument and shows which
    // check rejects it.
    int32_t Open(TelLineApp app, uint32_t device, uint32_t version = kTelApiVersion,
                 uint32_t media = kTelMediaDataModem) {
        TelLine line = 0;
        return m_provider.lineOpenA(app, device, &line, version, 0, 0, kTelPrivilegeOwner, media, nullptr);
    }

    Binding m_provider{TESSERA_MODEM_PROVIDER};
    TelLineApp m_app = 0;
    uint32_t m_devices = 0;
    modemtest::TempFolder m_locks;
};

TEST_F(ProviderInterface, SessionAndDeviceChecks) {
    EXPECT_EQ(m_devices, 2u);
    uint32_t negotiated = 0;
    TelExtensionId extension{{1, 2, 3, 4}};
    EXPECT_EQ(m_provider.lineNegotiateAPIVersion(m_app, 1, kTelApiVersion, kTelApiVersion, &negotiated, &extension),
              kTelOk);
    EXPECT_EQ(negotiated, kTelApiVersion);
    // The provider zeroes the extension id even though the caller filled it with 1 to 4.
    EXPECT_EQ(extension.id[0] | extension.id[1] | extension.id[2] | extension.id[3], 0u);
    EXPECT_EQ(m_provider.lineNegotiateAPIVersion(m_app, 0, 0x00030000, 0x00040000, &negotiated, &extension),
              kTelIncompatibleApiVersion);

    // Device ids run from 0 to m_devices - 1, so 2 is one past the end.
    EXPECT_EQ(Open(m_app + 1000, 0), kTelInvalidAppHandle);
    EXPECT_EQ(Open(m_app, 2), kTelBadDeviceId);
    EXPECT_EQ(Open(m_app, 0, 0x00010004), kTelIncompatibleApiVersion);
    EXPECT_EQ(Open(m_app, 0, kTelApiVersion, 0x08), kTelInvalidMediaMode);
    // A character device that is no terminal, and a path that is no device.
    EXPECT_EQ(Open(m_app, 0), kTelNoModem);
    EXPECT_EQ(Open(m_app, 1), kTelNoModem);
}

// The 64 spare bytes after TelLineDevCaps give the provider room to write the line name behind the
// record. Here nameSize is 9 + 1 = 10.
TEST_F(ProviderInterface, CapabilitiesRecordSizes) {
    struct {
        TelLineDevCaps caps;
        char rest[64];
    } record{};
    const size_t nameSize = std::string("/dev/null").size() + 1;
    struct Case {
        uint32_t totalSize;
        int32_t status;
        bool named;
    };
    // sizeof - 1 is too small. The exact size succeeds with no name. The size plus nameSize - 1 is
    // one byte short of the name, so it is still unnamed. The whole record gets the name.
    const Case cases[] = {{sizeof(TelLineDevCaps) - 1, kTelStructureTooSmall, false},
                          {sizeof(TelLineDevCaps), kTelOk, false},
                          {static_cast<uint32_t>(sizeof(TelLineDevCaps) + nameSize - 1), kTelOk, false},
                          {sizeof record, kTelOk, true}};
    for (const Case& c : cases) {
        // The record is cleared before each case so a name written earlier cannot satisfy a later
        // check.
        record = {};
        record.caps.totalSize = c.totalSize;
        ASSERT_EQ(m_provider.lineGetDevCapsA(m_app, 0, kTelApiVersion, 0, &record.caps), c.status) << c.totalSize;
        if (c.status != kTelOk) continue;
        EXPECT_EQ(record.caps.totalSize, c.totalSize);
        // neededSize reports the full size with the name whatever totalSize was, so a caller
        // learns how much to allocate.
        EXPECT_EQ(record.caps.neededSize, sizeof(TelLineDevCaps) + nameSize);
        EXPECT_LE(record.caps.usedSize, c.totalSize);
        if (c.named) {
            ASSERT_EQ(record.caps.lineNameSize, nameSize);
            // lineNameOffset counts from the start of the record, not from the name area.
            EXPECT_STREQ(reinterpret_cast<const char*>(&record) + record.caps.lineNameOffset, "/dev/null");
        } else {
            EXPECT_EQ(record.caps.lineNameSize, 0u);
        }
    }
}

// After 40 more sessions the first handle is refused. The newest handle still gets past the
// session check, shown by the device-range answer kTelBadDeviceId.
TEST_F(ProviderInterface, OnlyTheNewestSessionsStayValid) {
    uint32_t version = kTelApiVersion, devices = 0;
    TelLineApp newest = 0;
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(m_provider.lineInitializeExA(&newest, nullptr, nullptr, "test", &devices, &version, nullptr), kTelOk);
    }
    EXPECT_NE(newest, m_app);
    EXPECT_EQ(Open(m_app, 2), kTelInvalidAppHandle);
    EXPECT_EQ(Open(newest, 2), kTelBadDeviceId);
}

}  // namespace
