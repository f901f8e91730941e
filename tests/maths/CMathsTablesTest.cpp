// The committed tables are what the multiple-precision library gives, entry for entry.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/maths/MathsTablesSource.h"

TEST(CMathsTables, AreWhatTheMultiplePrecisionLibraryGives) {
    std::ifstream file(VEMBLO_MATHS_TABLES_PATH);
    ASSERT_TRUE(file) << VEMBLO_MATHS_TABLES_PATH;
    std::stringstream committed;
    committed << file.rdbuf();
    EXPECT_TRUE(committed.str() == MathsTablesSource())
        << "maths/CMathsTables.cpp is stale: build/tests/maths/print-maths-tables > "
           "maths/CMathsTables.cpp";
}
