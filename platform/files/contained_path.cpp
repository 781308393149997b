#include "platform/files/contained_path.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace files {
namespace {

namespace fs = std::filesystem;

constexpr int kMostLinkHops = 40;  // as the system's own path resolution

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The path a file: URL names; false for a URL this layer does not take
// (another host, a broken escape).
bool PathOfFileUrl(std::string_view url, std::string& path) {
    std::string_view rest = url.substr(5);  // after "file:"
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const size_t slash = rest.find('/');
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost") return false;
        if (slash == std::string_view::npos) return false;
        rest.remove_prefix(slash);
    }
    // A query or fragment has no meaning for a local file.
    rest = rest.substr(0, std::min(rest.find('?'), rest.find('#')));
    path.clear();
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        if (i + 2 >= rest.size()) return false;
        const int high = HexValue(rest[i + 1]);
        const int low = HexValue(rest[i + 2]);
        if (high < 0 || low < 0) return false;
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

bool HasScheme(std::string_view name) {
    // "x:" with a letter first and scheme characters after: a URL, not a path.
    const size_t colon = name.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    if (!std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    return std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

// True when inner is folder itself or lies below it (both canonical).
bool IsWithin(const fs::path& folder, const fs::path& inner) {
    auto f = folder.begin();
    auto i = inner.begin();
    for (; f != folder.end(); ++f, ++i) {
        if (i == inner.end() || *f != *i) return false;
    }
    return true;
}

ContainedPath Verdict(Containment verdict, std::string reason) {
    ContainedPath result;
    result.verdict = verdict;
    result.reason = std::move(reason);
    return result;
}

}  // namespace

bool IsFileUrl(std::string_view name) {
    if (name.size() < 5) return false;
    std::string scheme(name.substr(0, 5));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme == "file:";
}

ContainedPath ResolveContained(const fs::path& folder, std::string_view name) {
    try {
        if (name.empty()) return Verdict(Containment::Invalid, "the name is empty");
        if (name.find('\0') != std::string_view::npos) return Verdict(Containment::Invalid, "the name holds a NUL byte");
        std::string pathText;
        if (IsFileUrl(name)) {
            if (!PathOfFileUrl(name, pathText)) return Verdict(Containment::Invalid, "it is not a local file: URL");
            if (pathText.empty() || pathText.find('\0') != std::string::npos) {
                return Verdict(Containment::Invalid, "the file: URL names no file");
            }
        } else if (HasScheme(name)) {
            return Verdict(Containment::Invalid, "it is a URL, not a file path");
        } else {
            pathText = std::string(name);
        }

        std::error_code ec;
        const fs::path base = fs::canonical(folder, ec);
        if (ec || !fs::is_directory(base, ec)) return Verdict(Containment::Missing, "the report's folder is gone");

        const fs::path wanted(pathText);
        const fs::path joined = wanted.is_absolute() ? wanted : base / wanted;
        // Lexically first: "..", or an absolute path elsewhere, is refused
        // whether or not such a file exists.
        if (!IsWithin(base, joined.lexically_normal())) {
            return Verdict(Containment::Outside, "it lies outside the report's folder " + base.string());
        }
        // Then with every link followed: a link may lead out, and a missing
        // file may hide behind a link that does.
        fs::path real = fs::weakly_canonical(joined, ec);
        // A link whose target is missing stays unresolved above; follow it
        // by hand (a bounded number of hops) to see where it points.
        for (int hop = 0;; ++hop) {
            if (ec) return Verdict(Containment::Missing, "it cannot be resolved (" + ec.message() + ")");
            if (!IsWithin(base, real)) {
                return Verdict(Containment::Outside,
                               "a symbolic link on it leads outside the report's folder " + base.string());
            }
            if (fs::symlink_status(real, ec).type() != fs::file_type::symlink) break;
            if (hop == kMostLinkHops) return Verdict(Containment::Invalid, "too many symbolic links");
            const fs::path target = fs::read_symlink(real, ec);
            if (ec) continue;
            real = fs::weakly_canonical(target.is_absolute() ? target : real.parent_path() / target, ec);
        }
        ec.clear();
        const fs::file_status status = fs::status(real, ec);
        if (ec || status.type() == fs::file_type::not_found) return Verdict(Containment::Missing, "no such file");
        if (status.type() != fs::file_type::regular) return Verdict(Containment::Invalid, "it is not a plain file");
        ContainedPath result;
        result.verdict = Containment::Inside;
        result.resolved = real;
        return result;
    } catch (...) {
        return Verdict(Containment::Invalid, "it cannot be read as a path");
    }
}

std::optional<fs::path> NamedFolder(std::string_view name, std::string& why) {
    if (name.empty()) {
        why = "the name is empty";
        return std::nullopt;
    }
    if (name.find('\0') != std::string_view::npos) {
        why = "the name holds a NUL byte";
        return std::nullopt;
    }
    std::error_code ec;
    const fs::path folder = fs::canonical(fs::path(name), ec);
    if (ec) {
        why = ec.message();
        return std::nullopt;
    }
    if (!fs::is_directory(folder, ec)) {
        why = "it is not a folder";
        return std::nullopt;
    }
    return folder;
}

}  // namespace files
