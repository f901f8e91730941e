#include "cluster/CWorkDealer.h"

#include <algorithm>

namespace {

// A run holds at least this many render bands for each of its process's threads.
constexpr unsigned kBandsPerThread = 2;
// While much is left, a run is this fraction of what is left for each process.
constexpr unsigned kShareDivisor = 2;

}  // namespace

CWorkDealer CWorkDealer::ForStrips(unsigned nStrips, unsigned bandsPerStrip, unsigned nProcesses) {
    CWorkDealer dealer;
    dealer.m_nItems = nStrips;
    dealer.m_nBandsPerStrip = std::max(bandsPerStrip, 1u);
    dealer.m_nProcesses = std::max(nProcesses, 1u);
    return dealer;
}

CWorkDealer CWorkDealer::ForFrames(unsigned nFrames) {
    CWorkDealer dealer;
    dealer.m_bFrames = true;
    dealer.m_nItems = nFrames;
    return dealer;
}

bool CWorkDealer::IsDone() const {
    return m_nNext >= m_nItems;
}

bool CWorkDealer::Next(unsigned nThreads, SWork* work) {
    if (IsDone()) {
        return false;
    }
    if (m_bFrames) {
        *work = SWork{m_nNext++, 0, kWholeFrame};
        return true;
    }
    const unsigned left = m_nItems - m_nNext;
    // Enough for the threads, but never more than an even split: with many processes of many
    // threads every process still has a share.
    const unsigned even = (m_nItems + m_nProcesses - 1) / m_nProcesses;
    const unsigned fewest = std::min(
        even, (std::max(nThreads, 1u) * kBandsPerThread + m_nBandsPerStrip - 1) / m_nBandsPerStrip);
    // A lone process takes everything at once: nothing is gained by cutting its work.
    const unsigned share = m_nProcesses == 1 ? left : left / (kShareDivisor * m_nProcesses);
    const unsigned count = std::min(left, std::max({share, fewest, 1u}));
    *work = SWork{0, m_nNext, m_nNext + count};
    m_nNext += count;
    return true;
}
