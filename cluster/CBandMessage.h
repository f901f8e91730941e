#pragma once

#include <cstdint>
#include <vector>

#include "render/CRayCounts.h"

/** \brief What a process sends back for a run of strips: which frame and bands they are, what
 * the render cost, and the compressed bands themselves, as one message of bytes.
 *
 * All numbers little-endian: the frame, the picture's width and height, the first band and the
 * band after the last, the rows drawn, the threads drawn on (4 bytes each), the primary, shadow
 * and reflection rays (8 bytes each), then each band's scanline checksum and length (4 bytes
 * each) and its bytes.
 */
class CBandMessage {
public:
    struct SBand {
        std::vector<std::uint8_t> m_bytes;
        std::uint32_t m_checksum = 0;
    };

    std::uint32_t m_nFrame = 0;
    std::uint32_t m_nWidth = 0;
    std::uint32_t m_nHeight = 0;
    std::uint32_t m_nFirstBand = 0;
    std::uint32_t m_nRows = 0;
    std::uint32_t m_nThreads = 0;
    CRayCounts m_rayCounts;
    std::vector<SBand> m_bands;  ///< bands m_nFirstBand on

    /// The message as bytes.
    std::vector<std::uint8_t> Encode() const;
    /// Reads a message from `bytes`; false when they are not one.
    bool Decode(const std::vector<std::uint8_t>& bytes);
};
