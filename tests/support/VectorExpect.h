#pragma once

#include <gtest/gtest.h>

#include "kernel/CVector.h"

/// Expects the two vectors to be equal component by component, to the last bit.
inline void ExpectSameVector(const CVector& actual, const CVector& expected) {
    EXPECT_EQ(actual.GetX(), expected.GetX());
    EXPECT_EQ(actual.GetY(), expected.GetY());
    EXPECT_EQ(actual.GetZ(), expected.GetZ());
}
