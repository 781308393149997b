#pragma once
// Which serial devices are probed as modems, and in which order: the order
// gives the line device identifiers 0, 1, 2, ...

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace telephony {

struct ModemDevice {
    std::string path;      // as listed: the fallback name of the line
    std::string resolved;  // symbolic links followed: what is opened and locked
};

// The modemDevices setting when it names any, else udev's modem candidates.
std::vector<ModemDevice> ModemDevices();

// A list of paths separated by ':', empty entries left out.
std::vector<std::string> SplitDeviceList(std::string_view list);

// Each path resolved; a path that leads to a device listed before it is left
// out, one that cannot be resolved is kept as it is (it will not open).
std::vector<ModemDevice> ResolveDevices(const std::vector<std::string>& paths);

// The serial devices that udev's database marks as modem candidates
// (ID_MM_CANDIDATE=1), sorted by path: every tty in sysClassTty whose
// "major:minor" has a record "c<major>:<minor>" in udevData, named in
// devFolder by its DEVNAME.
std::vector<std::string> UdevModemCandidates(const std::filesystem::path& sysClassTty = "/sys/class/tty",
                                             const std::filesystem::path& udevData = "/run/udev/data",
                                             const std::filesystem::path& devFolder = "/dev");

}  // namespace telephony
