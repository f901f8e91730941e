#pragma once

#include "image/CImageWriter.h"

/** \brief Writes binary portable pixmaps (P6): a short text header, then 8-bit RGB rows. */
class CPpmWriter : public CImageWriter {
public:
    bool Write(const CImageDC& image, std::FILE* stream) override;
};
