#include "platform/CMemoryLimit.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>

namespace {

// Limits at or past this are the kernel's way of saying none (v1 writes 2^63 less a page).
constexpr std::uint64_t kNoLimit = std::uint64_t{1} << 62;

// The first word of the file at `path` as a count of bytes; nothing when it cannot be read or
// is "max".
std::optional<std::uint64_t> ReadBytes(const std::string& path) {
    std::ifstream file(path);
    std::string word;
    if (!(file >> word) || word == "max") {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : word) {
        if (c < '0' || c > '9' || value > (UINT64_MAX - 9) / 10) {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

void Keep(std::optional<CMemoryLimit::SLimit>* tightest, std::uint64_t bytes, const char* source) {
    if (bytes < kNoLimit && (!tightest->has_value() || bytes < (*tightest)->m_nBytes)) {
        *tightest = CMemoryLimit::SLimit{bytes, source};
    }
}

// What `limit` leaves beside `used`.
std::uint64_t Left(std::uint64_t limit, std::optional<std::uint64_t> used) {
    const std::uint64_t taken = used.value_or(0);
    return limit > taken ? limit - taken : 0;
}

// MemAvailable of /proc/meminfo, in bytes.
std::optional<std::uint64_t> MemAvailable(const std::string& root) {
    std::ifstream file(root + "/proc/meminfo");
    std::string line;
    while (std::getline(file, line)) {
        unsigned long long kilobytes = 0;
        if (std::sscanf(line.c_str(), "MemAvailable: %llu kB", &kilobytes) == 1) {
            return static_cast<std::uint64_t>(kilobytes) * 1024;
        }
    }
    return std::nullopt;
}

// The control group's limit less its use: v2 takes the least over the group and those above
// it; v1 the group's own (or the root's, where the group's path is not seen from here).
void CgroupLimits(const std::string& root, std::optional<CMemoryLimit::SLimit>* tightest) {
    std::ifstream file(root + "/proc/self/cgroup");
    std::string line;
    const std::string base = root + "/sys/fs/cgroup";
    while (std::getline(file, line)) {
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) {
            continue;
        }
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        if (path.find("..") != std::string::npos) {
            continue;
        }
        if (line.compare(0, first, "0") == 0 && controllers.empty()) {
            for (;;) {
                const std::string directory = base + (path == "/" ? "" : path);
                if (const auto limit = ReadBytes(directory + "/memory.max")) {
                    Keep(tightest, Left(*limit, ReadBytes(directory + "/memory.current")),
                         "the control group's memory limit");
                }
                if (path.empty() || path == "/") {
                    break;
                }
                path = path.substr(0, path.rfind('/'));
            }
            continue;
        }
        std::stringstream names(controllers);
        std::string name;
        while (std::getline(names, name, ',')) {
            if (name != "memory") {
                continue;
            }
            std::string directory = base + "/memory" + (path == "/" ? "" : path);
            if (!ReadBytes(directory + "/memory.limit_in_bytes")) {
                directory = base + "/memory";
            }
            if (const auto limit = ReadBytes(directory + "/memory.limit_in_bytes")) {
                Keep(tightest, Left(*limit, ReadBytes(directory + "/memory.usage_in_bytes")),
                     "the control group's memory limit");
            }
        }
    }
}

// What the address-space limit leaves beside the mappings already made.
void AddressSpaceLimit(std::optional<CMemoryLimit::SLimit>* tightest) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return;
    }
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    const std::uint64_t mapped = pages * static_cast<std::uint64_t>(pageSize > 0 ? pageSize : 4096);
    Keep(tightest, Left(static_cast<std::uint64_t>(limit.rlim_cur), mapped),
         "the address-space limit");
}

}  // namespace

std::optional<CMemoryLimit::SLimit> CMemoryLimit::Find() {
    return FindUnder("", true);
}

std::optional<CMemoryLimit::SLimit> CMemoryLimit::FindUnder(const std::string& root,
                                                            bool withAddressSpace) {
    std::optional<SLimit> tightest;
    if (withAddressSpace) {
        AddressSpaceLimit(&tightest);
    }
    CgroupLimits(root, &tightest);
    if (const auto available = MemAvailable(root)) {
        Keep(&tightest, *available, "the memory available");
    }
    return tightest;
}
