#pragma once

#include <climits>

#include "platform/Types.h"

/** \brief A device context: somewhere pixels can be set, one at a time. */
class CDC {
public:
    virtual ~CDC() = default;

    /// Sets the pixel at column x, row y; pixels outside the context are dropped.
    /// Returns the colour set, or 0xFFFFFFFF when the pixel was dropped.
    virtual COLORREF SetPixel(int x, int y, COLORREF colour) = 0;
    /// Sets `count` pixels of row y from column x on, left to right, as SetPixel would one by
    /// one (which is what it does unless a context knows a quicker way).
    virtual void SetPixelRun(int x, int y, const COLORREF* colours, int count) {
        // Columns past INT_MAX are outside every context.
        for (int i = 0; i < count && x <= INT_MAX - i; ++i) {
            SetPixel(x + i, y, colours[i]);
        }
    }
};
