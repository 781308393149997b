// docs/scripting.md lists every method and property of the objects a script
// can create, with its dispatch id, and every export of the web pages'
// module: the tables must say what the objects and the module offer, no
// more and no less.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/automation/create_object.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/variant.h"
#include "tests/docs/doc_text.h"

namespace {

using Entries = std::set<std::pair<automation::DispId, std::string>>;

// Table rows under each "## ProgID: ..." heading: "| id | `Name` | ...".
std::map<std::string, Entries> DocumentedObjects() {
    std::ifstream in(TESSERA_SOURCE_DIR "/docs/scripting.md");
    EXPECT_TRUE(in) << "docs/scripting.md is missing";
    const std::regex heading(R"(^## ([A-Za-z0-9]+\.[A-Za-z0-9.]+):)");
    const std::regex row(R"(^\| (\d+) \| `([A-Za-z0-9]+)` \|)");
    std::map<std::string, Entries> objects;
    std::string current;
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (line.starts_with("## ")) current.clear();
        if (std::regex_search(line, m, heading)) current = m[1];
        else if (!current.empty() && std::regex_search(line, m, row)) {
            objects[current].emplace(std::stoi(m[1]), m[2]);
        }
    }
    return objects;
}

// An id answers a call with a wrong argument count with 450 and an unknown
// one with 438, so probing with far too many arguments finds every id
// without running anything.
bool Answers(automation::Dispatch& object, automation::DispId id) {
    std::vector<automation::Variant> tooMany(20);
    try {
        object.Invoke(id, tooMany);
    } catch (const automation::AutomationError& e) {
        return e.Number() == 450;
    }
    return true;
}

TEST(ScriptingDoc, TablesMatchTheObjects) {
    const auto documented = DocumentedObjects();
    for (const char* progId : {"Tessera.TesseraCtrl", "KVRUTILLib.KVRUtil", "KVRPDFLib.KVRPDF", "ANX417Lib.Anx417"}) {
        SCOPED_TRACE(progId);
        auto it = documented.find(progId);
        ASSERT_NE(it, documented.end()) << "no section for it";
        auto object = automation::CreateObject(progId);
        std::set<automation::DispId> ids;
        for (const auto& [id, name] : it->second) {
            ids.insert(id);
            automation::DispId answered = -1;
            try {
                answered = object->GetIdOfName(name);
            } catch (const automation::AutomationError&) {
            }
            EXPECT_EQ(answered, id) << name;
        }
        for (automation::DispId id = -1; id <= 256; ++id) {
            if (Answers(*object, id)) {
                EXPECT_TRUE(ids.contains(id)) << "id " << id << " is not documented";
            }
        }
    }
}

using doctext::Matches;

TEST(ScriptingDoc, WebPageTableMatchesTheModule) {
    const std::string module = doctext::Source("hosts/bridge/web/tessera.js");
    const std::string doc = doctext::Source("docs/scripting.md");
    const size_t section = doc.find("## The web page API (tessera.js)");
    ASSERT_NE(section, std::string::npos);
    const std::string api = doc.substr(section);

    const std::set<std::string> exported =
        Matches(module, std::regex(R"(export\s+(?:async\s+)?(?:function|class|const|let)\s+([A-Za-z_$][\w$]*))"));
    ASSERT_FALSE(exported.empty());
    const std::set<std::string> documented = Matches(api, std::regex(R"(\n\| `([A-Za-z_$][\w$]*))"));
    EXPECT_EQ(documented, exported);

    // The proxy's own members besides the control's methods.
    for (const std::string& member : Matches(module, std::regex(R"(name === "([A-Za-z]+)\")"))) {
        if (member == "then") continue;  // keeps the proxy from looking like a promise
        EXPECT_NE(api.find("ctrl." + member), std::string::npos) << member << " is not documented";
    }
}

}  // namespace
