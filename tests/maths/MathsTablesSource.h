#pragma once

#include <string>

/// The source of maths/CMathsTables.cpp, every entry computed by the multiple-precision library.
std::string MathsTablesSource();
