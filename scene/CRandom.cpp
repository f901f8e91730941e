#include "scene/CRandom.h"

void CRandom::Reseed() {
    m_bSeedPending = false;
    const unsigned seed = m_nPendingSeed;
    std::int32_t word = seed == 0 ? 1 : static_cast<std::int32_t>(seed);
    m_state[0] = static_cast<std::uint32_t>(word);
    // 16807 × word mod (2^31 − 1) without overflow (Schrage's method).
    for (int i = 1; i < kDegree; ++i) {
        const std::int32_t hi = word / 127773;
        const std::int32_t lo = word % 127773;
        word = 16807 * lo - 2836 * hi;
        if (word < 0) {
            word += 2147483647;
        }
        m_state[i] = static_cast<std::uint32_t>(word);
    }
    m_front = kSeparation;
    m_rear = 0;
    // The first values are discarded to mix the state, as the library does.
    for (int i = 0; i < 10 * kDegree; ++i) {
        Step();
    }
}

int CRandom::Next() {
    if (m_bSeedPending) {
        Reseed();
    }
    return Step();
}

int CRandom::Step() {
    // Unsigned addition wraps, as the library's does.
    m_state[m_front] += m_state[m_rear];
    const std::uint32_t value = m_state[m_front];
    m_front = m_front + 1 == kDegree ? 0 : m_front + 1;
    m_rear = m_rear + 1 == kDegree ? 0 : m_rear + 1;
    return static_cast<int>((value >> 1) & 0x7fffffffu);
}
