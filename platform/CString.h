#pragma once

#include <string>

/// The platform's string: 16-bit characters.
using CString = std::u16string;
