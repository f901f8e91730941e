// Writes maths/CMathsTables.cpp to standard output:
//     build/tests/maths/print-maths-tables > maths/CMathsTables.cpp

#include <cstdio>

#include "tests/maths/MathsTablesSource.h"

int main() {
    std::fputs(MathsTablesSource().c_str(), stdout);
    return 0;
}
