#pragma once

#include <cstdint>

#include "kernel/CRay.h"

/** \brief How a mesh finds the face a ray meets first: the plain scan of its faces, or a
 * hierarchy over them (which the acceleration room provides), with the same answers.
 */
class CMeshSearch {
public:
    /// The face met first and what the triangle test gave for it.
    struct SHit {
        std::uint32_t m_face;
        double m_t;
        double m_u;
        double m_v;
        double m_w;
    };

    virtual ~CMeshSearch() = default;

    /// The face with the least distance strictly above 0.001 along `ray`, in `*hit`; of equal
    /// distances the later face. False, and `*hit` as it was, when the ray meets none.
    virtual bool FindNearest(const CRay& ray, SHit* hit) const = 0;
    /// Whether some face lies along `ray` strictly between 0.001 and `distance`: FindNearest's
    /// answer compared, or a search that stops at the first such face.
    virtual bool FindAny(const CRay& ray, double distance) const {
        SHit hit;
        return FindNearest(ray, &hit) && hit.m_t < distance;
    }
};
