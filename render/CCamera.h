#pragma once

#include "kernel/CVector.h"

/** \brief A pinhole camera: eye, view direction, and the steps of one column and one row. */
class CCamera {
public:
    /// All four vectors zero.
    CCamera() = default;
    /// Stored in m_direction, m_eye, m_horizontal and m_vertical.
    CCamera(CVector direction, CVector eye, CVector horizontal, CVector vertical)
        : m_horizontal(horizontal), m_vertical(vertical), m_eye(eye), m_direction(direction) {}
    CCamera(const CCamera& camera) = default;
    CCamera& operator=(const CCamera& camera) = default;
    virtual ~CCamera() = default;

    CVector m_horizontal;
    CVector m_vertical;
    CVector m_eye;
    CVector m_direction;
};
