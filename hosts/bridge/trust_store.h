#pragma once
// The sites the user trusts to use the bridge: one origin per line in
// "$XDG_CONFIG_HOME/tessera/trusted-origins" (~/.config when the variable is
// unset or not absolute), each in its normal form. Besides the class
// registry it is the only thing the product keeps between runs.

#include <filesystem>
#include <string>
#include <vector>

namespace bridge {

class TrustStore {
public:
    // The store in the user's config folder.
    TrustStore();
    explicit TrustStore(std::filesystem::path file) : m_file(std::move(file)) {}

    const std::filesystem::path& File() const { return m_file; }

    // The trusted origins, read afresh, so that a site trusted while the
    // bridge runs counts at once. Lines that are no origin are skipped; a
    // missing file holds none. Fails with 75 when the file is no regular file
    // (a named pipe, a device) or cannot be read, and 7 when it is larger
    // than 256 KiB.
    std::vector<std::string> List() const;
    bool IsTrusted(const std::string& normalOrigin) const;

    // Fail with 5 for text that is no origin and 75 when the file cannot be
    // written; the file is replaced atomically. Return the normal form.
    std::string Add(const std::string& origin);
    // False when the origin was not trusted.
    bool Remove(const std::string& origin);

private:
    void Write(const std::vector<std::string>& origins) const;

    std::filesystem::path m_file;
};

}  // namespace bridge
