#pragma once

#include <cstdint>
#include <vector>

/** \brief Deals out the work of a render shared between processes, on request: a run of strips
 * of the one picture, or with several frames a whole frame at a time.
 *
 * A run is large while much is left and shrinks as the work runs out (a share of what is
 * left for each process), so that few requests are made and the last runs, short, end close
 * together: a slow process is given less, not made to hold the rest back. A run holds at least
 * twice as many render bands as the requester has threads, so that its threads all have work,
 * unless that is more than an even split between the processes.
 */
class CWorkDealer {
public:
    /// A run of strips [m_nFirst, m_nEnd) of frame m_nFrame.
    struct SWork {
        std::uint32_t m_nFrame = 0;
        std::uint32_t m_nFirst = 0;
        std::uint32_t m_nEnd = 0;
    };

    /// One picture of `nStrips` strips, each of `bandsPerStrip` render bands, for `nProcesses`.
    static CWorkDealer ForStrips(unsigned nStrips, unsigned bandsPerStrip, unsigned nProcesses);
    /// `nFrames` frames, each dealt whole (strips [0, kWholeFrame)).
    static CWorkDealer ForFrames(unsigned nFrames);

    /// Stands for the end of a frame whose strips are not counted here.
    static constexpr std::uint32_t kWholeFrame = ~0u;

    /// The next run for a process rendering on `nThreads` threads; false when all is dealt.
    bool Next(unsigned nThreads, SWork* work);
    /// Whether everything has been dealt.
    bool IsDone() const;

private:
    CWorkDealer() = default;

    bool m_bFrames = false;
    unsigned m_nItems = 0;
    unsigned m_nNext = 0;
    unsigned m_nBandsPerStrip = 1;
    unsigned m_nProcesses = 1;
};
