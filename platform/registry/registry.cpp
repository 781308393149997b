#include "platform/registry/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <system_error>
#include <utility>

#include "platform/automation/automation_error.h"
#include "platform/files/regular_file.h"
#include "platform/settings/settings.h"

namespace registry {
namespace {

// One line per key: the key path, then for every value a tab, its name, a tab
// and its text. Tab, line ends and '%' inside names and texts are written as
// %09, %0A, %0D and %25, so a line always holds one whole key and key paths
// stay readable ('\' is not an escape character here).
constexpr const char* kHeader = "# tessera class registry";

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool SameText(std::string_view a, std::string_view b) { return Lower(a) == Lower(b); }

// "\A\\B\" -> "A\B": surrounding and doubled separators are dropped.
std::string NormalKey(std::string_view key) {
    std::string out;
    size_t i = 0;
    while (i < key.size()) {
        size_t end = key.find('\\', i);
        if (end == std::string_view::npos) end = key.size();
        if (end > i) {
            if (!out.empty()) out += '\\';
            out.append(key.substr(i, end - i));
        }
        i = end + 1;
    }
    return out;
}

std::string Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\t': out += "%09"; break;
            case '\n': out += "%0A"; break;
            case '\r': out += "%0D"; break;
            case '%': out += "%25"; break;
            default: out += c;
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = HexDigit(text[i + 1]);
            int lo = HexDigit(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

struct Key {
    std::string path;                                      // as first written
    std::vector<std::pair<std::string, std::string>> values;  // name, text

    std::string* Find(std::string_view name) {
        for (auto& [n, v] : values) {
            if (SameText(n, name)) return &v;
        }
        return nullptr;
    }
    const std::string* Find(std::string_view name) const { return const_cast<Key*>(this)->Find(name); }
};

// Keys by their lower-case path; the keys below "a" are the contiguous run
// that starts with "a\".
using Store = std::map<std::string, Key>;

Store Parse(std::istream& in) {
    Store store;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string_view> fields;
        std::string_view rest(line);
        for (;;) {
            size_t tab = rest.find('\t');
            fields.push_back(rest.substr(0, tab));
            if (tab == std::string_view::npos) break;
            rest.remove_prefix(tab + 1);
        }
        std::string path = NormalKey(fields[0]);
        if (path.empty()) continue;
        Key& key = store[Lower(path)];
        if (key.path.empty()) key.path = path;
        for (size_t i = 1; i + 1 < fields.size(); i += 2) {
            std::string name = Unescape(fields[i]);
            std::string value = Unescape(fields[i + 1]);
            if (std::string* existing = key.Find(name)) {
                *existing = std::move(value);
            } else {
                key.values.emplace_back(std::move(name), std::move(value));
            }
        }
    }
    return store;
}

// Far above any real registry; a larger file is not read.
constexpr int64_t kMostRegistryBytes = int64_t{64} << 20;

// A registry that is not a regular file (a device, a pipe) or is too large
// fails with a clear error instead of being read without end.
Store Parse(const std::filesystem::path& file) {
    std::string text;
    try {
        text = files::ReadRegularFile(file, kMostRegistryBytes);
    } catch (const automation::AutomationError& e) {
        if (e.Number() == 53) return {};  // no registry yet: an empty one
        throw automation::AutomationError(e.Number(), "The class registry cannot be used: " + e.Description());
    }
    std::istringstream in(std::move(text));
    return Parse(in);
}

// Readers look classes up on every object creation; the parsed file is kept
// while its identity is unchanged. Every write renames a new file into place,
// so a new inode (or time or size) shows the change.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    bool operator==(const FileIdentity& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};

struct Cache {
    std::mutex mutex;
    std::filesystem::path file;
    FileIdentity identity;
    std::shared_ptr<const Store> store;
};

Cache& TheCache() {
    static Cache cache;
    return cache;
}

// Our own writes drop the cache outright: a rewrite within one clock tick
// that reuses the freed inode and keeps the size would look unchanged.
void ForgetCache() {
    Cache& c = TheCache();
    std::lock_guard lock(c.mutex);
    c.store.reset();
}

std::shared_ptr<const Store> Load(const std::filesystem::path& file) {
    Cache& c = TheCache();

    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return std::make_shared<const Store>();
    FileIdentity identity{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    {
        std::lock_guard lock(c.mutex);
        if (c.store && c.file == file && c.identity == identity) return c.store;
    }
    auto store = std::make_shared<const Store>(Parse(file));
    std::lock_guard lock(c.mutex);
    c.file = file;
    c.identity = identity;
    c.store = store;
    return store;
}

// Writes the whole store to a new file in the same folder and renames it over
// the old one, so a reader sees either the old or the new registry.
bool Save(const std::filesystem::path& file, const Store& store) {
    std::ostringstream text;
    text << kHeader << '\n';
    for (const auto& [lower, key] : store) {
        text << key.path;
        for (const auto& [name, value] : key.values) text << '\t' << Escape(name) << '\t' << Escape(value);
        text << '\n';
    }
    const std::string data = text.str();

    std::filesystem::path temp = file;
    temp += ".XXXXXX";
    std::string pattern = temp.string();
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return false;
    bool ok = true;
    size_t done = 0;
    while (ok && done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    ok = ok && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(pattern.c_str(), file.c_str()) == 0;
    if (!ok) ::unlink(pattern.c_str());
    return ok;
}

// Serialises read-modify-write cycles of several processes on one registry
// (parallel tests, a build registering libraries) through an advisory lock on
// a companion file; readers need no lock since writes are atomic renames.
class WriteLock {
public:
    explicit WriteLock(const std::filesystem::path& file) {
        std::filesystem::path lock = file;
        lock += ".lock";
        m_fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd >= 0) {
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~WriteLock() {
        if (m_fd >= 0) ::close(m_fd);
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

template <class Change>
bool Modify(Change change) {
    const std::filesystem::path file = File();
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    WriteLock lock(file);
    if (!lock.Held()) return false;
    Store store;
    try {
        store = Parse(file);  // under the lock, always from the file itself
    } catch (const automation::AutomationError&) {
        return false;
    }
    if (!change(store)) return true;  // nothing to write
    bool saved = Save(file, store);
    ForgetCache();
    return saved;
}

bool IsBelow(const std::string& lowerPath, const std::string& lowerParent) {
    return lowerPath.size() > lowerParent.size() && lowerPath.compare(0, lowerParent.size(), lowerParent) == 0 &&
           lowerPath[lowerParent.size()] == '\\';
}

}  // namespace

std::filesystem::path File() {
    const std::filesystem::path& configured = settings::Current().registryFile;
    if (!configured.empty()) return configured;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/') return std::filesystem::path(dataHome) / "tessera" / "registry";
    const char* home = std::getenv("HOME");
    std::filesystem::path base = (home != nullptr && home[0] != '\0') ? home : ".";
    return base / ".local" / "share" / "tessera" / "registry";
}

std::optional<std::string> GetValue(std::string_view key, std::string_view name) {
    return Snapshot().GetValue(key, name);
}

Snapshot::Snapshot() : m_store(Load(File())) {}

std::optional<std::string> Snapshot::GetValue(std::string_view key, std::string_view name) const {
    std::string path = NormalKey(key);
    if (path.empty()) return std::nullopt;
    const Store& store = *static_cast<const Store*>(m_store.get());
    auto it = store.find(Lower(path));
    if (it == store.end()) return std::nullopt;
    if (const std::string* value = it->second.Find(name)) return *value;
    return std::nullopt;
}

bool SetValue(std::string_view key, std::string_view name, std::string_view value) {
    std::string path = NormalKey(key);
    if (path.empty()) return false;
    return Modify([&](Store& store) {
        // The key and every missing parent.
        for (size_t end = 0; end != std::string::npos;) {
            end = path.find('\\', end + 1);
            std::string part = path.substr(0, end);
            Key& k = store[Lower(part)];
            if (k.path.empty()) k.path = part;
        }
        Key& k = store[Lower(path)];
        if (std::string* existing = k.Find(name)) {
            if (*existing == value) return false;
            *existing = std::string(value);
        } else {
            k.values.emplace_back(std::string(name), std::string(value));
        }
        return true;
    });
}

bool KeyExists(std::string_view key) {
    std::string path = NormalKey(key);
    if (path.empty()) return false;
    return Load(File())->contains(Lower(path));
}

std::vector<std::string> SubKeys(std::string_view key) {
    std::string lowerParent = Lower(NormalKey(key));
    std::shared_ptr<const Store> store = Load(File());
    std::vector<std::string> names;
    auto it = lowerParent.empty() ? store->begin() : store->lower_bound(lowerParent + '\\');
    for (; it != store->end(); ++it) {
        const std::string& lower = it->first;
        size_t start = 0;
        if (!lowerParent.empty()) {
            if (!IsBelow(lower, lowerParent)) break;
            start = lowerParent.size() + 1;
        }
        if (lower.find('\\', start) != std::string::npos) continue;  // a grandchild
        names.push_back(it->second.path.substr(start));
    }
    return names;
}

bool DeleteTree(std::string_view key) {
    std::string lowerPath = Lower(NormalKey(key));
    if (lowerPath.empty()) return false;
    return Modify([&](Store& store) {
        auto it = store.find(lowerPath);
        if (it == store.end()) return false;
        store.erase(it);
        it = store.lower_bound(lowerPath + '\\');
        while (it != store.end() && IsBelow(it->first, lowerPath)) it = store.erase(it);
        return true;
    });
}

}  // namespace registry
