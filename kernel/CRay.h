#pragma once

#include "kernel/CVector.h"

/** \brief A half-line: an origin and a direction, read and written directly. */
class CRay {
public:
    CRay() = default;
    CRay(const CVector& origin, const CVector& direction)
        : m_origin(origin), m_direction(direction) {}
    CRay(const CRay& ray) = default;
    CRay& operator=(const CRay& ray) = default;
    virtual ~CRay() = default;

    CVector m_origin;
    CVector m_direction;
};
