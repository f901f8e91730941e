/*
 * Settles across the ranks, before drawing, whether the render may go on. Each of the two steps
 * reduces what the ranks found to one status that they all return, so they all take the same
 * branch afterwards. The first step picks one failed rank by a minimum and broadcasts its status
 * and text. The second broadcasts rank 0's digests, lets each rank compare itself with them, and
 * gathers the fixed-size answers for rank 0 to judge. Both are chains of collective calls, so the
 * ranks must enter them in the same order.
 */
#include "cluster/CSceneCheck.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

// A rank's answer to the comparison: its options, the first frame (counted from 1) whose
// scene is not rank 0's or 0, then its host's name, in a fixed size for the gather.
constexpr std::size_t kWords = 3;
constexpr std::size_t kHostBytes = 64;
// 4 * 3 + 64 = 76 bytes, so in the gathered block rank 2's record starts at byte 152.
constexpr std::size_t kRecordBytes = 4 * kWords + kHostBytes;
// The frame of a rank given another number of scenes than rank 0.
constexpr std::uint32_t kOtherFrames = ~0u;

// Encode and Decode list the three numbers in this order; they share a type, so swapping two here
// would still compile.
struct SAnswer {
    std::uint32_t m_nScale = 0;
    std::uint32_t m_nSamples = 0;
    std::uint32_t m_nFrame = 0;
    std::string m_host;
};

// The words go low byte first whatever the host's byte order: 300 samples become the bytes 44, 1,
// 0, 0 at offset 4.
std::vector<std::uint8_t> Encode(const SAnswer& answer) {
    std::vector<std::uint8_t> record(kRecordBytes, 0);
    const std::uint32_t words[kWords] = {answer.m_nScale, answer.m_nSamples, answer.m_nFrame};
    for (std::size_t i = 0; i < 4 * kWords; ++i) {
        record[i] = static_cast<std::uint8_t>(words[i / 4] >> (8 * (i % 4)));
    }
    // Cut to 63 bytes, so the record's zero fill always ends the name.
    std::copy_n(answer.m_host.begin(), std::min(answer.m_host.size(), kHostBytes - 1),
                record.begin() + 4 * kWords);
    return record;
}

SAnswer Decode(const std::uint8_t* record) {
    std::uint32_t words[kWords] = {};
    for (std::size_t i = 0; i < 4 * kWords; ++i) {
        words[i / 4] |= std::uint32_t{record[i]} << (8 * (i % 4));
    }
    const char* host = reinterpret_cast<const char*>(record + 4 * kWords);
    // The length is bounded by the field, so the read cannot run into the next rank's record.
    return SAnswer{words[0], words[1], words[2], std::string(host, ::strnlen(host, kHostBytes))};
}

std::string HostName() {
    char name[kHostBytes] = {};
    if (::gethostname(name, sizeof name - 1) != 0) {
        return "?";
    }
    return name;
}

std::string SceneName(const std::string& path) {
    return path.empty() ? "the built-in scene" : "'" + path + "'";
}

}  // namespace

// A rank that succeeded offers the rank count, which is above every rank, so the minimum equals it
// only when none failed. With 4 ranks of which 1 and 3 failed, the offers are 4, 1, 4, 3 and rank
// 1 reports.
int CSceneCheck::ShareReadStatus(int status, const std::string& message, std::ostream& err) const {
    // The lowest rank that failed speaks for all.
    const int first = m_session.Minimum(status != 0 ? m_session.GetRank() : m_session.GetSize());
    if (first == m_session.GetSize()) {
        return 0;
    }
    status = m_session.BroadcastInt(status, first);
    const std::string text = m_session.BroadcastText(message, first);
    if (m_session.GetRank() == 0) {
        err << text;
        if (first != 0) {
            err << " (on rank " << first << ")";
        }
        err << '\n';
    }
    return status;
}

int CSceneCheck::Compare(const std::vector<Digest>& digests, unsigned scale, unsigned samples,
                         const std::vector<SClusterFrame>& frames, std::ostream& err) const {
    // Rank 0's digests, however many frames this rank was given.
    const auto nFrames =
        static_cast<std::size_t>(m_session.BroadcastInt(static_cast<int>(digests.size()), 0));
    std::vector<std::uint8_t> first(nFrames * sizeof(Digest));
    if (m_session.GetRank() == 0) {
        for (std::size_t frame = 0; frame < nFrames; ++frame) {
            std::copy(digests[frame].begin(), digests[frame].end(),
                      first.begin() + static_cast<std::ptrdiff_t>(frame * sizeof(Digest)));
        }
    }
    m_session.Broadcast(first.data(), static_cast<int>(first.size()), 0);
    // A differing count fills the frame field at once, which also keeps the loop below from
    // indexing digests this rank does not have.
    SAnswer answer{scale, samples, digests.size() == nFrames ? 0 : kOtherFrames, HostName()};
    for (std::size_t frame = 0; frame < nFrames && answer.m_nFrame == 0; ++frame) {
        if (!std::equal(digests[frame].begin(), digests[frame].end(),
                        first.begin() + static_cast<std::ptrdiff_t>(frame * sizeof(Digest)))) {
            answer.m_nFrame = static_cast<std::uint32_t>(frame + 1);
        }
    }
    const std::vector<std::uint8_t> answers = m_session.Gather(Encode(answer), 0);
    int status = 0;
    if (m_session.GetRank() == 0) {
        for (int rank = 1; rank < m_session.GetSize(); ++rank) {
            const SAnswer other =
                Decode(answers.data() + static_cast<std::size_t>(rank) * kRecordBytes);
            const std::string where =
                "vemblo-render: rank " + std::to_string(rank) + " (host " + other.m_host + ")";
            // Tested before the general case: the marker is also nonzero, and taken as a frame
            // number it would make frames.at throw.
            if (other.m_nFrame == kOtherFrames) {
                err << where << " was given another number of scenes than rank 0's "
                    << frames.size() << '\n';
                status = 1;
            } else if (other.m_nFrame != 0) {
                err << where << " read another scene than rank 0's "
                    << SceneName(frames.at(other.m_nFrame - 1).m_scene)
                    << " (its scene or model files differ)\n";
                status = 1;
            } else if (other.m_nScale != scale || other.m_nSamples != samples) {
                err << where << " renders at --scale " << other.m_nScale << " --samples "
                    << other.m_nSamples << ", rank 0 at --scale " << scale << " --samples "
                    << samples << '\n';
                status = 1;
            }
        }
        if (status != 0) {
            err << "vemblo-render: nothing was rendered: every rank must read the same scene and "
                   "model files and render at the same options\n";
        }
    }
    // Until here only rank 0 knows the verdict; the others still hold 0.
    return m_session.BroadcastInt(status, 0);
}
