#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/CImageDC.h"

/** \brief Compresses an image's PNG scanlines into one zlib stream, bands of rows at a time on
 * several threads.
 *
 * Every row is a scanline of filter type none (a zero byte, then the row's bytes): on these
 * pictures, with their wide even areas, that is both the fastest and the smallest of the
 * filters. Each band is deflated on its own and ended on a byte boundary by a sync flush, the
 * last one by the stream's end, so the pieces joined in order are one valid zlib stream; the
 * stream's header opens the first piece and the checksum of all the scanlines closes the last.
 * The bands depend on the image's size alone, so the bytes do not depend on the threads.
 *
 * A band may be compressed while the image is still being drawn: after Begin, RowsDrawn is told
 * of rows as they are finished, on the threads that drew them, and the thread that finishes a
 * band's last row compresses it there and then; Finish compresses the rest. The pieces are the
 * same however the work was spread. Every piece but the last is final once compressed, and can
 * be written out while the rest of the image is drawn; the last one is final after Finish.
 */
class CBandCompressor {
public:
    /// At most `nThreads` threads (at least one), at zlib `level` (1 to 9).
    CBandCompressor(unsigned nThreads, int level);

    CBandCompressor(const CBandCompressor&) = delete;
    CBandCompressor& operator=(const CBandCompressor&) = delete;
    ~CBandCompressor();

    /// Compresses `image` (at least one pixel) into GetPieces(); false with GetError() set when
    /// memory runs out.
    bool Compress(const CImageDC& image) { return Begin(image) && Finish(); }

    /// Starts compressing `image` (at least one pixel), which must outlive Finish; false with
    /// GetError() set when it has no pixels or memory runs out.
    bool Begin(const CImageDC& image);
    /// Tells `onPieceDone(i)` of each piece i but the last once it is final, on the thread that
    /// compressed it (empty: nobody). Set before Begin.
    void SetOnPieceDone(std::function<void(unsigned)> onPieceDone) {
        m_onPieceDone = std::move(onPieceDone);
    }
    /// Rows [top, bottom) of the image are drawn and will not change again; each row is told
    /// at most once. May be called from several threads at once, between Begin and Finish.
    void RowsDrawn(unsigned top, unsigned bottom);
    /// Compresses what RowsDrawn did not, on the threads, and joins the pieces; false with
    /// GetError() set when memory runs out. Whatever called RowsDrawn must have returned.
    bool Finish();

    /// The stream, in order: one piece a band.
    const std::vector<std::vector<std::uint8_t>>& GetPieces() const { return m_pieces; }
    /// Whether piece `i` has been compressed since Begin. A piece compressed while the image
    /// was drawn is the stream's piece as Finish leaves it, but for the last one, which lacks
    /// the stream's checksum until Finish (see AppendChecksum).
    bool IsPieceDone(unsigned i) const;
    /// The checksum of band `i`'s scanlines, once its piece is done.
    std::uint32_t GetPieceChecksum(unsigned i) const;
    /// Piece `i`'s bytes, moved out: for pieces sent elsewhere as soon as they are done.
    std::vector<std::uint8_t> TakePiece(unsigned i);
    /// Gives back the memory of final piece `i` once it has been written out; it is empty
    /// afterwards.
    void ReleasePiece(unsigned i) { std::vector<std::uint8_t>().swap(m_pieces[i]); }
    /// Why the last Compress failed.
    const std::string& GetError() const { return m_error; }
    /// Whether the last Compress failed because memory ran out.
    bool IsOutOfMemory() const { return m_bOutOfMemory; }

    /// The number of rows in each band (the last may have fewer) for rows of `rowBytes` bytes:
    /// enough that a band is worth a thread, few enough that the threads share them evenly.
    static unsigned RowsPerBand(std::uint64_t rowBytes);
    /// The number of bands (and pieces) of an image `width` by `height` pixels.
    static unsigned BandCount(unsigned width, unsigned height);
    /// Ends a stream whose pieces were compressed apart, maybe in other processes, as Finish
    /// ends its own: appends to `lastPiece` the checksum of all the scanlines of an image
    /// `width` pixels wide, put together from each band's (GetPieceChecksum), in order.
    static void AppendChecksum(const std::vector<std::uint32_t>& bandChecksums, unsigned width,
                               unsigned height, std::vector<std::uint8_t>* lastPiece);

private:
    struct SBand;
    // Compresses band `i`; false when memory runs out.
    bool CompressBand(unsigned i);
    // Tells of piece `i` if it is done and final.
    void TellDone(unsigned i) const;
    // Records that memory ran out.
    void FailOutOfMemory();

    unsigned m_nThreads;
    int m_nLevel;
    const CImageDC* m_pImage = nullptr;
    unsigned m_nRowsPerBand = 1;
    std::vector<SBand> m_bands;
    std::vector<std::vector<std::uint8_t>> m_pieces;
    std::function<void(unsigned)> m_onPieceDone;
    std::string m_error;
    bool m_bOutOfMemory = false;
};
