/*
 * Computes the strip grid of a picture once, in the constructor, and answers the other queries by
 * arithmetic on it. Strip numbers convert to rows or compressed bands by multiplication, capped at
 * the picture's end because the last strip may be short.
 */
#include "bands/CStripLayout.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

#include "image/CBandCompressor.h"

// The least common multiple makes strip edges fall on both kinds of band: scale 4 with 6 rows a
// compressed band gives strips of 12 rows, and a height of 32 then makes three, the last of 8
// rows.
CStripLayout::CStripLayout(unsigned width, unsigned height, unsigned scale)
    : m_nWidth(width),
      m_nHeight(height),
      m_nScale(std::max(scale, 1u)),
      m_nRowsPerBand(CBandCompressor::RowsPerBand(std::uint64_t{width} * 3 + 1)),
      m_nRowsPerStrip(std::lcm(m_nScale, m_nRowsPerBand)),
      m_nStrips(height / m_nRowsPerStrip + (height % m_nRowsPerStrip != 0 ? 1 : 0)),
      m_nBands(CBandCompressor::BandCount(width, height)) {}

unsigned CStripLayout::GetFirstBand(unsigned strip) const {
    return static_cast<unsigned>(
        std::min<std::uint64_t>(std::uint64_t{strip} * m_nRowsPerStrip / m_nRowsPerBand, m_nBands));
}

std::vector<unsigned> CStripLayout::GetPartStrips(unsigned part, unsigned nParts) const {
    std::vector<unsigned> strips;
    // The 64-bit counter cannot wrap round to low strips when `nParts` is huge.
    for (std::uint64_t strip = part; strip < m_nStrips; strip += std::max(nParts, 1u)) {
        strips.push_back(static_cast<unsigned>(strip));
    }
    return strips;
}

std::pair<unsigned, unsigned> CStripLayout::GetStripRows(unsigned first, unsigned end) const {
    const auto rowOf = [this](unsigned strip) {
        return static_cast<unsigned>(
            std::min<std::uint64_t>(std::uint64_t{strip} * m_nRowsPerStrip, m_nHeight));
    };
    return {rowOf(first), rowOf(end)};
}

unsigned CStripLayout::GetRowCount(const std::vector<unsigned>& strips) const {
    unsigned nRows = 0;
    for (const unsigned strip : strips) {
        const auto [top, bottom] = GetStripRows(strip, strip + 1);
        nRows += bottom - top;
    }
    return nRows;
}
