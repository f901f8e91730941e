#pragma once

#include <atomic>

#include "kernel/CColour.h"
#include "platform/CString.h"
#include "scene/CMaterial.h"

class CRandom;

/** \brief What a scene object keeps beside its geometry and colour and rarely changes: its
 * material's coefficients, the patterns' parameters, the colours the wood rings leave behind,
 * the noise generator and the name.
 *
 * Almost every object keeps the defaults, and the objects of a field share their coefficients,
 * so objects read one block of them: the default one (GetDefault), one that others read too
 * (Shared), or one of their own, made when they change something in it. A block others read
 * never changes.
 */
class CPatternState {
public:
    CPatternState();
    /// A copy that no one else reads yet.
    CPatternState(const CPatternState& state) = default;
    CPatternState& operator=(const CPatternState& state) = default;

    /// The block every object starts with; it never changes and is never released.
    static const CPatternState& GetDefault();
    /// The defaults with `material`, read by its caller, which must Release it: a block made
    /// lately on this thread with the same coefficients, or a new one, kept for the next
    /// callers. So a field of objects made with the same coefficients shares a few blocks.
    static const CPatternState* Shared(const CMaterial& material);
    /// Whether readers besides its caller hold this block, so that it must not change.
    bool IsShared() const { return m_shares.m_nCount.load(std::memory_order_acquire) > 1; }
    /// One reader fewer of `state`, which is deleted when it had the last (the default block
    /// never is).
    static void Release(const CPatternState* state);

    CMaterial m_material;
    CColour m_darkColour;
    CColour m_brightColour;
    int m_ringThreshold = 30;
    double m_axisEpsilon = static_cast<double>(0.01f);
    int m_ringPeriod = 100;
    bool m_tilesEnabled = true;
    int m_tileSpacing = 30;
    CColour m_tileColour;
    CColour m_lineColour;
    CRandom* m_random = nullptr;
    CString m_name;

private:
    // The readers of a block; a copy starts with its one maker.
    struct SShares {
        SShares() = default;
        SShares(const SShares&) {}
        SShares& operator=(const SShares&) { return *this; }
        mutable std::atomic<unsigned> m_nCount{1};
    };
    SShares m_shares;
};
