/*
 * Checks how the memory a process may still use is found: the least of what its control groups
 * leave and what the machine has available. Each case plants small copies of the proc and sys
 * files under a scratch root, and FindUnder reads them there in place of the real ones. The last
 * test asks the running machine through Find.
 */
#include "platform/CMemoryLimit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/CScratchDirectory.h"

namespace {

// m_path is relative to the scratch root, with no leading slash, so that it lands inside it.
struct SFile {
    std::string m_path;
    std::string m_content;
};

// A tree of /proc and /sys files under a scratch folder.
void Plant(const CScratchDirectory& root, const std::vector<SFile>& files) {
    for (const SFile& file : files) {
        const std::string path = root.PathOf(file.m_path);
        // The parent folders must exist before the file is written; calling this again for folders
        // already there does no harm.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(CScratchDirectory::WriteFile(path, file.m_content)) << path;
    }
}

// The amounts are in units of 1024 bytes: 8000000 kB available is 8192000000 bytes, the figure the
// cases expect.
const SFile kMeminfo{"proc/meminfo",
                     "MemTotal:       16000000 kB\nMemFree:  100 kB\nMemAvailable:   8000000 kB\n"};

}  // namespace

TEST(CMemoryLimit, TheTightestOfTheGroupsAndTheAvailableMemory) {
    struct SCase {
        const char* m_name;
        std::vector<SFile> m_files;
        std::uint64_t m_bytes;  // 0: no limit known
        // Empty where no limit is expected. The bytes alone cannot say so, since a group over its
        // limit also leaves 0, but with a source.
        const char* m_source;
    };
    // A group leaves its limit less its use: 500000000 − 100000000 = 400000000 for the nested
    // case, where the inner group's "max" sets no bound, and 300000000 − 50000000 = 250000000 for
    // v1. Both are below the 8192000000 available and so win.
    const std::vector<SCase> cases = {
        {"nothing to read", {}, 0, ""},
        {"the available memory alone", {kMeminfo}, 8192000000, "the memory available"},
        // cgroup v2: the group above is the tighter, less what it uses.
        {"v2 nested",
         {kMeminfo,
          {"proc/self/cgroup", "0::/outer/inner\n"},
          {"sys/fs/cgroup/outer/inner/memory.max", "max\n"},
          {"sys/fs/cgroup/outer/inner/memory.current", "1000\n"},
          {"sys/fs/cgroup/outer/memory.max", "500000000\n"},
          {"sys/fs/cgroup/outer/memory.current", "100000000\n"}},
         400000000,
         "the control group's memory limit"},
        {"v2 unlimited",
         {kMeminfo, {"proc/self/cgroup", "0::/\n"}, {"sys/fs/cgroup/memory.max", "max\n"}},
         8192000000,
         "the memory available"},
        // cgroup v1: the memory controller's group, and "no limit" written as a huge number.
        {"v1",
         {kMeminfo,
          {"proc/self/cgroup", "5:cpu,cpuacct:/a\n4:memory:/box\n"},
          {"sys/fs/cgroup/memory/box/memory.limit_in_bytes", "300000000\n"},
          {"sys/fs/cgroup/memory/box/memory.usage_in_bytes", "50000000\n"}},
         250000000,
         "the control group's memory limit"},
        {"v1 unlimited, the group seen from elsewhere",
         {kMeminfo,
          {"proc/self/cgroup", "4:memory:/not/here\n"},
          {"sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"}},
         8192000000,
         "the memory available"},
        // A group using more than its limit leaves nothing.
        {"v2 over",
         {{"proc/self/cgroup", "0::/g\n"},
          {"sys/fs/cgroup/g/memory.max", "100\n"},
          {"sys/fs/cgroup/g/memory.current", "200\n"}},
         0,
         "the control group's memory limit"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.m_name);
        CScratchDirectory root;
        Plant(root, c.m_files);
        const auto limit = CMemoryLimit::FindUnder(root.GetPath(), false);
        // No source means the result must be empty, so there is nothing in it to compare.
        if (std::string(c.m_source).empty()) {
            EXPECT_FALSE(limit.has_value());
            continue;
        }
        ASSERT_TRUE(limit.has_value());
        EXPECT_EQ(limit->m_nBytes, c.m_bytes);
        EXPECT_EQ(limit->m_source, c.m_source);
    }
}

TEST(CMemoryLimit, TheMachineHasSomeLimit) {
    // Every Linux machine says what memory it has available.
    const auto limit = CMemoryLimit::Find();
    ASSERT_TRUE(limit.has_value());
    EXPECT_GT(limit->m_nBytes, 0u);
}
