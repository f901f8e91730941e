#pragma once

#include <cstdint>

/** \brief The C library's additive-feedback rand() sequence, with a state of its own.
 *
 * Seeded with s it yields exactly what rand() yields after srand(s), so a scene that draws
 * noise can give each render band its own reproducible sequence instead of sharing the
 * process-wide one between threads.
 */
class CRandom {
public:
    /// The largest value Next returns.
    static constexpr int kMax = 2147483647;

    /// Seeded with 1, as rand() is before any srand().
    CRandom() { Seed(1); }
    explicit CRandom(unsigned seed) { Seed(seed); }

    /// Starts the sequence of `seed` again; 0 is taken as 1. The state is built when the first
    /// value is drawn: a render band that draws no noise never pays for it.
    void Seed(unsigned seed) {
        m_nPendingSeed = seed;
        m_bSeedPending = true;
    }
    /// The next value, from 0 to kMax.
    int Next();

private:
    // Builds the state of the pending seed.
    void Reseed();
    // The next value of the state as it stands.
    int Step();

    static constexpr int kDegree = 31;
    static constexpr int kSeparation = 3;

    std::uint32_t m_state[kDegree] = {};
    int m_front = kSeparation;
    int m_rear = 0;
    unsigned m_nPendingSeed = 1;
    bool m_bSeedPending = true;
};
