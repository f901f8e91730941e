#pragma once

#include <memory>
#include <string>

#include "platform/CImageDC.h"

/** \brief Decodes the renderer's output files back into images, for comparing pixels. */
class CImageReader {
public:
    /// The 8-bit RGB pixels of a PNG file; null with `error` set when it does not decode.
    static std::unique_ptr<CImageDC> ReadPng(const std::string& path, std::string* error);
    /// The pixels of a binary PPM (P6, maxval 255) held in `bytes`; null when malformed.
    static std::unique_ptr<CImageDC> ParsePpm(const std::string& bytes);
};
