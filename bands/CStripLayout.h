#pragma once

#include <utility>
#include <vector>

/** \brief How a picture is cut into strips for renders shared between processes: a strip is a
 * run of whole rows that holds whole render bands (`scale` rows each) and whole compressed
 * bands (CBandCompressor's), the fewest rows that do both. It depends on the picture's size
 * and scale alone, so that every process, and one that only deals the strips out, cuts alike.
 */
class CStripLayout {
public:
    /// The strips of a picture `width` × `height` pixels drawn `scale` times the scene's size.
    CStripLayout(unsigned width, unsigned height, unsigned scale);

    unsigned GetWidth() const { return m_nWidth; }
    unsigned GetHeight() const { return m_nHeight; }
    unsigned GetScale() const { return m_nScale; }
    /// The number of strips in the picture.
    unsigned GetStripCount() const { return m_nStrips; }
    /// The number of compressed bands in the picture.
    unsigned GetBandCount() const { return m_nBands; }
    /// The number of render bands in the first strip (the last may have fewer).
    unsigned GetRenderBandsPerStrip() const { return GetStripRows(0, 1).second / m_nScale; }
    /// The first compressed band of strip `strip`; GetBandCount() for GetStripCount().
    unsigned GetFirstBand(unsigned strip) const;
    /// The strips of part `part` of `nParts` equal shares, in order: every nParts-th strip from
    /// strip `part`, so that each share takes its turn of the dear rows and the cheap alike. A
    /// part is empty when there are more parts than strips.
    std::vector<unsigned> GetPartStrips(unsigned part, unsigned nParts) const;
    /// The rows of strips [first, end).
    std::pair<unsigned, unsigned> GetStripRows(unsigned first, unsigned end) const;
    /// The number of rows `strips` hold.
    unsigned GetRowCount(const std::vector<unsigned>& strips) const;

private:
    unsigned m_nWidth;
    unsigned m_nHeight;
    unsigned m_nScale;
    unsigned m_nRowsPerBand;
    unsigned m_nRowsPerStrip;
    unsigned m_nStrips;
    unsigned m_nBands;
};
