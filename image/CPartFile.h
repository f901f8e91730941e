#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

/** \brief A part file: a share of a picture rendered on its own (a batch job's task), with what
 * says which picture it belongs to, and the compressed PNG bands it holds.
 *
 * The layout, all numbers little-endian (vemblo-render(1) documents it for other readers):
 * the magic "VMBLPART", the layout's version (4 bytes), the renderer's version (16 bytes of
 * text, NUL-padded), the SHA-256 of the scene (32 bytes), then 4 bytes each for the picture's
 * width and height, the scale and the samples, the part's number and the number of parts, the
 * picture's band count and the number of runs of bands the part holds; then each run as its
 * first band and the band after its last (4 bytes each), in increasing order, apart. Each band
 * of the runs follows in order as the Adler-32 of its scanlines (4 bytes), its length (4
 * bytes) and its bytes; the file ends with "VEND" and the CRC-32 of everything before it, so
 * that a cut or damaged file is told from a whole one.
 */
class CPartFile {
public:
    /// The version of the layout this class writes, and the only one it reads (version 1 held
    /// one run of bands, and no count of runs).
    static constexpr std::uint32_t kVersion = 2;

    /// Bands [m_nFirst, m_nEnd) of the picture.
    struct SRun {
        std::uint32_t m_nFirst = 0;
        std::uint32_t m_nEnd = 0;
        bool operator==(const SRun&) const = default;
    };

    /// Which picture the part is of, and which share of it.
    struct SHeader {
        std::string m_rendererVersion;  ///< at most 16 characters
        std::array<std::uint8_t, 32> m_sceneHash{};
        std::uint32_t m_nWidth = 0;
        std::uint32_t m_nHeight = 0;
        std::uint32_t m_nScale = 0;
        std::uint32_t m_nSamples = 0;
        std::uint32_t m_nPart = 0;  ///< from 0 to m_nParts − 1
        std::uint32_t m_nParts = 0;
        std::uint32_t m_nBands = 0;  ///< the whole picture's
        std::vector<SRun> m_runs;    ///< the part's bands, in increasing order, none empty

        /// The number of bands the runs hold.
        std::uint64_t GetBandCount() const;
    };
    /// One compressed band and the checksum of its scanlines.
    struct SBand {
        std::vector<std::uint8_t> m_bytes;
        std::uint32_t m_checksum = 0;
    };

    /// Writes a part holding `bands` (those of the header's runs, in order) to `stream`, and
    /// flushes it; false with `error` set to the reason when that fails, and `*errorNumber`
    /// (when given) to the system's number for it.
    static bool Write(const SHeader& header, const std::vector<SBand>& bands, std::FILE* stream,
                      std::string* error, int* errorNumber = nullptr);
    /// Reads the part file at `path`; false with `error` set to the reason (without the name)
    /// when it cannot be read, is not a part file, or is cut short or damaged, and
    /// `*errorNumber` (when given) to the system's number for the reason, or 0 for a fault of
    /// the file's own.
    static bool Read(const std::string& path, SHeader* header, std::vector<SBand>* bands,
                     std::string* error, int* errorNumber = nullptr);

    /// What makes `b` a part of another picture than `a`, as a phrase ("another scene"), or
    /// empty when both are of the same picture cut into the same number of parts.
    static std::string Difference(const SHeader& a, const SHeader& b);
};
