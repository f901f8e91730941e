#pragma once

#include "platform/Types.h"

/** \brief A device context: somewhere pixels can be set, one at a time. */
class CDC {
public:
    virtual ~CDC() = default;

    /// Sets the pixel at column x, row y; pixels outside the context are dropped.
    /// Returns the colour set, or 0xFFFFFFFF when the pixel was dropped.
    virtual COLORREF SetPixel(int x, int y, COLORREF colour) = 0;
};
