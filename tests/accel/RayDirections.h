#pragma once

#include "kernel/CVector.h"

/// `v` made unit length as every ray the tracer makes is: to the single-precision length.
inline CVector Unit(const CVector& v) {
    CVector unit = v;
    unit.Normalise();
    return unit;
}

/// The unit direction from `from` to `to`.
inline CVector Along(const CVector& from, const CVector& to) {
    CVector d = to;
    d -= from;
    return Unit(d);
}
