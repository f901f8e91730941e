#pragma once

#include <cstdint>

/// The kinds of message between the ranks of a cluster render: a rank's request for work (its
/// thread count), a run dealt to it (frame, first strip, end strip), the bands it drew
/// (CBandMessage), why it could not, and, once it was told to stop and has sent all it drew,
/// its threads and the rays it traced that its bands did not count (a CBandMessage without
/// bands).
enum EClusterTag : int {
    kTagRequest = 1,
    kTagWork = 2,
    kTagBands = 3,
    kTagFailed = 4,
    kTagDone = 5
};

/// A run whose frame is this tells a rank that no more work will come.
constexpr std::uint32_t kClusterStop = ~0u;
