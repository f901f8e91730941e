/*
 * Turns a run of compressed bands and its figures into one flat byte message and back. Encode
 * writes through Put and Decode reads through CReader, so the two must keep the same order and
 * widths of fields. CReader remembers any read past the end, which lets Decode take the fixed
 * fields unchecked and judge the whole message once at the end.
 */
#include "cluster/CBandMessage.h"

namespace {

// Lowest byte first whatever the machine's own order: 0x0102 in 4 bytes goes out as 02 01 00 00.
// Higher bytes of the value are dropped.
void Put(std::uint64_t value, int nBytes, std::vector<std::uint8_t>* out) {
    for (int i = 0; i < nBytes; ++i) {
        out->push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// Reads from a message, remembering whether it ran past the end.
class CReader {
public:
    explicit CReader(const std::vector<std::uint8_t>& bytes) : m_bytes(bytes) {}

    std::uint64_t Get(int nBytes) {
        std::uint64_t value = 0;
        // m_at never passes the size, so the subtraction cannot wrap, whereas adding a huge length
        // to m_at could.
        if (m_bytes.size() - m_at < static_cast<std::size_t>(nBytes)) {
            m_bOver = true;
            return 0;
        }
        for (int i = 0; i < nBytes; ++i) {
            value |= std::uint64_t{m_bytes[m_at++]} << (8 * i);
        }
        return value;
    }
    std::uint32_t Get32() { return static_cast<std::uint32_t>(Get(4)); }
    bool Take(std::size_t size, std::vector<std::uint8_t>* out) {
        if (m_bytes.size() - m_at < size) {
            m_bOver = true;
            return false;
        }
        const auto begin = m_bytes.begin() + static_cast<std::ptrdiff_t>(m_at);
        out->assign(begin, begin + static_cast<std::ptrdiff_t>(size));
        m_at += size;
        return true;
    }
    // Bytes left over make a message as wrong as missing ones do.
    bool IsWhole() const { return !m_bOver && m_at == m_bytes.size(); }
    bool IsOver() const { return m_bOver; }

private:
    const std::vector<std::uint8_t>& m_bytes;
    std::size_t m_at = 0;
    bool m_bOver = false;
};

}  // namespace

std::vector<std::uint8_t> CBandMessage::Encode() const {
    // Six 4-byte fields, three ray counts of 8 bytes and the 4-byte band count make 52 bytes; each
    // band adds 8 and its data.
    std::size_t size = 6 * 4 + 3 * 8 + 4;
    for (const SBand& band : m_bands) {
        size += 8 + band.m_bytes.size();
    }
    std::vector<std::uint8_t> out;
    out.reserve(size);
    for (const std::uint32_t value : {m_nFrame, m_nWidth, m_nHeight, m_nFirstBand, m_nRows,
                                      m_nThreads, static_cast<std::uint32_t>(m_bands.size())}) {
        Put(value, 4, &out);
    }
    for (const std::uint64_t value :
         {m_rayCounts.m_nPrimary, m_rayCounts.m_nShadow, m_rayCounts.m_nReflection}) {
        Put(value, 8, &out);
    }
    for (const SBand& band : m_bands) {
        Put(band.m_checksum, 4, &out);
        Put(band.m_bytes.size(), 4, &out);
        out.insert(out.end(), band.m_bytes.begin(), band.m_bytes.end());
    }
    return out;
}

bool CBandMessage::Decode(const std::vector<std::uint8_t>& bytes) {
    CReader reader(bytes);
    m_nFrame = reader.Get32();
    m_nWidth = reader.Get32();
    m_nHeight = reader.Get32();
    m_nFirstBand = reader.Get32();
    m_nRows = reader.Get32();
    m_nThreads = reader.Get32();
    const std::uint32_t nBands = reader.Get32();
    m_rayCounts.m_nPrimary = reader.Get(8);
    m_rayCounts.m_nShadow = reader.Get(8);
    m_rayCounts.m_nReflection = reader.Get(8);
    m_bands.clear();
    // The band count comes from the message, so the loop also ends at the first overrun instead of
    // running on to a false count.
    for (std::uint32_t i = 0; i < nBands && !reader.IsOver(); ++i) {
        SBand band;
        band.m_checksum = reader.Get32();
        // A length beyond the bytes that remain is refused before anything is allocated for it.
        if (!reader.Take(reader.Get32(), &band.m_bytes)) {
            break;
        }
        m_bands.push_back(std::move(band));
    }
    return reader.IsWhole();
}
