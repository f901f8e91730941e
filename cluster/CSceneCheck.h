#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "cluster/CMpiSession.h"
#include "cluster/SClusterJob.h"

/** \brief What the ranks of a cluster render settle before any renders: that every rank could
 * read its scenes, and that they all read the same ones, drawn alike.
 *
 * Every rank reads the scenes from its own machine's files, so machines that hold different
 * scene or model files under one name would each draw their bands of another picture, and
 * the gathered file would mix them without a word. The ranks compare the digests of what
 * they read (meshes as read included) with rank 0's, and the pixel-changing options with
 * them. Every call is made on every rank; rank 0 alone writes the message.
 */
class CSceneCheck {
public:
    using Digest = std::array<std::uint8_t, 32>;

    explicit CSceneCheck(const CMpiSession& session) : m_session(session) {}

    /// This rank's read of the scenes: 0, or its status and `message`. Returns the status of
    /// the lowest rank that failed (0 when none did), its message written by rank 0 to `err`.
    int ShareReadStatus(int status, const std::string& message, std::ostream& err) const;
    /// Compares `digests` (one a frame) and the `scale` and `samples` each rank renders at
    /// with rank 0's. Returns 1 on every rank when any rank differs, rank 0 naming those that
    /// do (and their hosts) on `err`; 0 otherwise.
    int Compare(const std::vector<Digest>& digests, unsigned scale, unsigned samples,
                const std::vector<SClusterFrame>& frames, std::ostream& err) const;

private:
    const CMpiSession& m_session;
};
