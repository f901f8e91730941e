#pragma once

#include "cli/CImageWriter.h"

/** \brief Writes PNG images through libpng: 8-bit RGB, no interlacing.
 *
 * libpng's own errors and failed writes alike end the image and are reported by Write; the
 * library's structures are released on every path.
 */
class CPngWriter : public CImageWriter {
public:
    bool Write(const CImageDC& image, std::FILE* stream) override;
};
