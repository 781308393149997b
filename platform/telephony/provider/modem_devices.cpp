/*
 * Decides which serial device paths are probed. The source is the colon-separated modemDevices
 * setting or, when that names none, the ttys that udev's runtime database marks as modem
 * candidates, found through sysfs. Either list is then resolved through symbolic links. A later
 * path that reaches an already listed device is dropped, so each device keeps the position of its
 * first occurrence.
 */
#include "platform/telephony/provider/modem_devices.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <system_error>

#include "platform/settings/settings.h"

namespace telephony {
namespace fs = std::filesystem;
namespace {

// Small sysfs and udev records only; anything longer is not one of them.
constexpr std::streamsize kRecordLimit = 64 * 1024;

std::string ReadRecord(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Reads at most kRecordLimit bytes. A file that is missing or unreadable gives an empty
    // string, because the failed read leaves gcount at 0.
    std::string text(static_cast<size_t>(kRecordLimit), '\0');
    in.read(text.data(), kRecordLimit);
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

bool HasLine(const std::string& text, std::string_view wanted) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (std::string_view(text).substr(start, end - start) == wanted) return true;
        start = end + 1;
    }
    return false;
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

std::string DevName(const fs::path& ttyFolder) {
    const std::string uevent = ReadRecord(ttyFolder / "uevent");
    constexpr std::string_view kKey = "DEVNAME=";
    size_t start = 0;
    while (start < uevent.size()) {
        size_t end = uevent.find('\n', start);
        if (end == std::string::npos) end = uevent.size();
        std::string_view line = std::string_view(uevent).substr(start, end - start);
        if (line.starts_with(kKey)) return std::string(line.substr(kKey.size()));
        start = end + 1;
    }
    return ttyFolder.filename().string();
}

}  // namespace

std::vector<std::string> SplitDeviceList(std::string_view list) {
    std::vector<std::string> paths;
    size_t start = 0;
    // The <= lets a final empty entry be seen. For example, "/dev/a::/dev/b:" gives "/dev/a" and
    // "/dev/b", and "" gives nothing.
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string_view::npos) end = list.size();
        if (end > start) paths.emplace_back(list.substr(start, end - start));
        start = end + 1;
    }
    return paths;
}

std::vector<ModemDevice> ResolveDevices(const std::vector<std::string>& paths) {
    std::vector<ModemDevice> devices;
    std::set<std::string> seen;
    for (const std::string& path : paths) {
        std::error_code ec;
        fs::path resolved = fs::canonical(path, ec);
        ModemDevice device{path, ec ? path : resolved.string()};
        // Duplicates are judged by the resolved path. If /dev/modem links to /dev/ttyUSB0 and
        // comes after it, only the first entry stays, and the device keeps the earlier id.
        if (seen.insert(device.resolved).second) devices.push_back(std::move(device));
    }
    return devices;
}

std::vector<std::string> UdevModemCandidates(const fs::path& sysClassTty, const fs::path& udevData,
                                             const fs::path& devFolder) {
    std::vector<std::string> candidates;
    std::error_code ec;
    for (fs::directory_iterator it(sysClassTty, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path tty = it->path();
        const std::string number = FirstLine(ReadRecord(tty / "dev"));
        // The dev record holds "major:minor", for example "188:0", which is looked up as
        // udevData/c188:0. A slash would let that name reach outside udevData, so such a record is
        // skipped.
        if (number.empty() || number.find('/') != std::string::npos) continue;
        if (!HasLine(ReadRecord(udevData / ("c" + number)), "E:ID_MM_CANDIDATE=1")) continue;
        const std::string name = DevName(tty);
        // A DEVNAME containing ".." is skipped so that the candidate stays inside devFolder.
        // Without a DEVNAME line, the folder name (for example ttyUSB0) is used.
        if (name.empty() || name.find("..") != std::string::npos) continue;
        candidates.push_back((devFolder / name).string());
    }
    // Directory order is unspecified, so sorting keeps the device ids the same from one call to
    // the next.
    std::sort(candidates.begin(), candidates.end());
    return candidates;
}

std::vector<ModemDevice> ModemDevices() {
    std::vector<std::string> listed = SplitDeviceList(settings::Current().modemDevices);
    return ResolveDevices(listed.empty() ? UdevModemCandidates() : listed);
}

}  // namespace telephony
