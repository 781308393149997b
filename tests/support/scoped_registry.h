#pragma once
// Points the class registry at a file in a fresh private folder for the life
// of the object, so a test never touches the build tree's or the user's.

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/settings/settings.h"

class ScopedRegistryFile {
public:
    explicit ScopedRegistryFile(const std::string& prefix = "tessera-registry") {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_folder = pattern;
        m_saved = settings::Current().registryFile;
        settings::Mutable().registryFile = m_folder / "registry.tsv";
    }
    ~ScopedRegistryFile() {
        settings::Mutable().registryFile = m_saved;
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    ScopedRegistryFile(const ScopedRegistryFile&) = delete;
    ScopedRegistryFile& operator=(const ScopedRegistryFile&) = delete;

    const std::filesystem::path& Folder() const { return m_folder; }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_saved;
};
