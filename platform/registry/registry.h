#pragma once
// The class registry: a small hierarchical key/value store in one file (the
// stand-in for HKEY_CLASSES_ROOT). Keys are paths separated by '\', compared
// without regard to letter case; each key holds named string values, the
// name "" being the key's default value. Every change is written atomically
// (a new file renamed over the old one). The file is the registryFile
// setting, by default under the user's data folder.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace registry {

std::filesystem::path File();

std::optional<std::string> GetValue(std::string_view key, std::string_view name = {});

// Values read from one state of the file: a look-up that needs two (a
// name's class, then that class's library) looks at the file once.
class Snapshot {
public:
    Snapshot();
    std::optional<std::string> GetValue(std::string_view key, std::string_view name = {}) const;

private:
    std::shared_ptr<const void> m_store;
};
// Creates the key and its parents when missing. False when the file cannot be written.
bool SetValue(std::string_view key, std::string_view name, std::string_view value);
bool KeyExists(std::string_view key);
std::vector<std::string> SubKeys(std::string_view key);
// Removes the key with everything below it; a missing key counts as success.
bool DeleteTree(std::string_view key);

}  // namespace registry
