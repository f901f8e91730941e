#pragma once

#include <cstdint>
#include <optional>
#include <string>

/** \brief How much more memory this process may take: the least of what its address-space
 * limit leaves, what its control group's limit leaves (cgroup v2 memory.max, or v1
 * memory.limit_in_bytes, less what the group uses), and what the machine has available
 * (MemAvailable).
 *
 * For refusing at once a request that cannot be met, instead of failing late or waking the
 * out-of-memory killer. It is an estimate of the moment: other processes may take memory too.
 */
class CMemoryLimit {
public:
    /// A limit, in bytes, and which one it is, for messages.
    struct SLimit {
        std::uint64_t m_nBytes = 0;
        std::string m_source;
    };

    /// The tightest limit on this process now; nothing when none is known.
    static std::optional<SLimit> Find();
    /// The same, reading /proc and /sys under `root` instead of "/" (for tests), and the
    /// address-space limit only when `withAddressSpace`.
    static std::optional<SLimit> FindUnder(const std::string& root, bool withAddressSpace);
};
