#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "bands/CBandRenderer.h"
#include "bands/CStripLayout.h"
#include "image/CBandCompressor.h"
#include "platform/CImageDC.h"
#include "render/CRayCounts.h"
#include "render/CScene.h"

/** \brief Renders a share of a picture, strip by strip, into the PNG bands a whole render
 * compresses: for pictures shared between processes (a job array's parts, MPI's ranks).
 *
 * A strip (CStripLayout) holds whole render bands (each restarts its noise sequence from its
 * own number) and whole compressed bands (CBandCompressor's). So a compressed band's bytes are the
 * same whichever process draws its strip, and the same as in a whole render: gathered in order and
 * closed by the stream's checksum (CEncodedPicture), they are the single render's file. The
 * picture's memory is only touched where this renderer draws.
 */
class CStripRenderer {
public:
    /// Called with each compressed band of the strips drawn: its number, bytes and scanline
    /// checksum.
    using BandCallback =
        std::function<void(unsigned band, std::vector<std::uint8_t> bytes, std::uint32_t checksum)>;

    /// As CBandRenderer's: at most `nThreads` threads, the picture `scale` times larger than
    /// `scene`'s (which must outlive the renderer), `samples` × `samples` rays a pixel. Throws
    /// std::bad_alloc when the picture cannot be held.
    CStripRenderer(unsigned nThreads, unsigned scale, unsigned samples, const CScene& scene);

    unsigned GetWidth() const { return m_layout.GetWidth(); }
    unsigned GetHeight() const { return m_layout.GetHeight(); }
    /// How the picture is cut into strips.
    const CStripLayout& GetLayout() const { return m_layout; }
    /// The number of strips in the picture.
    unsigned GetStripCount() const { return m_layout.GetStripCount(); }
    /// The number of compressed bands in the picture.
    unsigned GetBandCount() const { return m_layout.GetBandCount(); }
    /// The first compressed band of strip `strip`; GetBandCount() for GetStripCount().
    unsigned GetFirstBand(unsigned strip) const { return m_layout.GetFirstBand(strip); }
    /// CStripLayout::GetPartStrips.
    std::vector<unsigned> GetPartStrips(unsigned part, unsigned nParts) const {
        return m_layout.GetPartStrips(part, nParts);
    }
    /// The rows of strips [first, end).
    std::pair<unsigned, unsigned> GetStripRows(unsigned first, unsigned end) const {
        return m_layout.GetStripRows(first, end);
    }
    /// The number of rows `strips` hold.
    unsigned GetRowCount(const std::vector<unsigned>& strips) const {
        return m_layout.GetRowCount(strips);
    }

    /// Draws `strips` (in increasing order) and hands their compressed bands, in order, to
    /// `onBand`. With `onProgress`, the calling thread only watches, calling it every
    /// `interval` with the rows drawn so far. Throws std::bad_alloc when memory runs out.
    void Render(const std::vector<unsigned>& strips, const BandCallback& onBand,
                const CBandRenderer::ProgressCallback* onProgress = nullptr,
                std::chrono::milliseconds interval = std::chrono::milliseconds(100));
    /// The same for strips [first, end).
    void Render(unsigned first, unsigned end, const BandCallback& onBand,
                const CBandRenderer::ProgressCallback* onProgress = nullptr,
                std::chrono::milliseconds interval = std::chrono::milliseconds(100));

    /// Where the strips to draw come from when they are dealt out while the picture is drawn:
    /// called on the render's threads for the next strip (each strip at most once); false
    /// when none is left. It may wait for more.
    using StripSource = std::function<bool(unsigned* strip)>;
    /// Draws the strips `next` gives, on every thread, until it gives no more, handing each
    /// strip's compressed bands to `onBand` as soon as the strip is done, on the thread that
    /// finished it (several threads may call it at once, each for its own strip). Throws
    /// std::bad_alloc when memory runs out.
    void RenderStream(const StripSource& next, const BandCallback& onBand);

    /// The band renderer, for its stop flag and its figures.
    CBandRenderer& GetRenderer() { return m_renderer; }
    /// The rays traced by every Render so far.
    const CRayCounts& GetRayCounts() const { return m_rayCounts; }

private:
    CStripLayout m_layout;
    // During RenderStream: told of the top row of each band drawn.
    std::function<void(unsigned top)> m_onStripRows;
    CBandRenderer m_renderer;
    std::unique_ptr<CImageDC> m_image;
    CBandCompressor m_compressor;
    CRayCounts m_rayCounts;
};
