/*
 * Turns a share of a picture's compressed bands into one self-checking file and back. Write sends
 * header, runs, bands and end mark to the stream, summing a CRC-32 on the way; Read loads the
 * whole file and walks it with one pointer in the same order, so a change on one side needs its
 * match on the other. The run count and each band's length are compared with the bytes left before
 * they are used. Difference then compares two headers to tell whether their parts go together.
 */
#include "image/CPartFile.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

namespace {

constexpr char kMagic[8] = {'V', 'M', 'B', 'L', 'P', 'A', 'R', 'T'};
constexpr char kEndMark[4] = {'V', 'E', 'N', 'D'};
// A fixed width keeps each header field after it at a fixed offset.
constexpr std::size_t kVersionText = 16;
// Magic, layout version, renderer version, scene hash, then eight numbers; the runs follow.
constexpr std::size_t kHeaderBytes = 8 + 4 + kVersionText + 32 + 8 * 4;

// Shifts rather than a memory copy, so the bytes come out alike on any machine: 258 becomes 2, 1,
// 0, 0.
void PutLittleEndian(std::uint32_t value, std::vector<std::uint8_t>* out) {
    for (int shift = 0; shift < 32; shift += 8) {
        out->push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// The caller must know that four bytes are left. Each byte is widened to unsigned first, so that
// shifting the top one by 24 cannot run into a sign bit.
std::uint32_t GetLittleEndian(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

// The inner call, given a null buffer, returns the checksum's starting value. Write starts from a
// plain 0, which is that same value.
std::uint32_t Crc(const std::uint8_t* bytes, std::size_t size) {
    return static_cast<std::uint32_t>(crc32_z(crc32_z(0, nullptr, 0), bytes, size));
}

// unique_ptr calls this only for a pointer that is not null, so a failed fopen does not reach
// fclose.
struct SCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The whole of the file at `path`; false with the reason in `error`.
bool ReadWhole(const std::string& path, std::vector<std::uint8_t>* out, std::string* error,
               int* errorNumber) {
    errno = 0;
    const std::unique_ptr<std::FILE, SCloser> file(std::fopen(path.c_str(), "rb"));
    if (file == nullptr) {
        *errorNumber = errno != 0 ? errno : EIO;
        *error = std::strerror(*errorNumber);
        return false;
    }
    std::uint8_t buffer[64 * 1024];
    std::size_t got = 0;
    // fread returns 0 both at the end of the file and on an error; the ferror test after the loop
    // tells them apart.
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        out->insert(out->end(), buffer, buffer + got);
    }
    if (std::ferror(file.get()) != 0) {
        *errorNumber = errno != 0 ? errno : EIO;
        *error = std::strerror(*errorNumber);
        return false;
    }
    return true;
}

}  // namespace

// `bands` must hold exactly as many entries as the runs count, in their order: the file stores no
// band numbers, and Read works them out from the runs alone.
bool CPartFile::Write(const SHeader& header, const std::vector<SBand>& bands, std::FILE* stream,
                      std::string* error, int* errorNumber) {
    int ownErrorNumber = 0;
    if (errorNumber == nullptr) {
        // With a local stand-by, the code below can store the number without asking whether the
        // caller wants it.
        errorNumber = &ownErrorNumber;
    }
    *errorNumber = 0;
    std::vector<std::uint8_t> head(std::begin(kMagic), std::end(kMagic));
    head.reserve(kHeaderBytes);
    PutLittleEndian(kVersion, &head);
    // Longer text is cut to 16 bytes and shorter text filled up with NULs: "1.4" is followed by 13
    // of them.
    std::string version = header.m_rendererVersion.substr(0, kVersionText);
    version.resize(kVersionText, '\0');
    head.insert(head.end(), version.begin(), version.end());
    head.insert(head.end(), header.m_sceneHash.begin(), header.m_sceneHash.end());
    for (const std::uint32_t value :
         {header.m_nWidth, header.m_nHeight, header.m_nScale, header.m_nSamples, header.m_nPart,
          header.m_nParts, header.m_nBands, static_cast<std::uint32_t>(header.m_runs.size())}) {
        PutLittleEndian(value, &head);
    }
    for (const SRun& run : header.m_runs) {
        PutLittleEndian(run.m_nFirst, &head);
        PutLittleEndian(run.m_nEnd, &head);
    }
    // The checksum runs over the bands as they go out, not over a copy of them all.
    uLong crc = crc32_z(0, head.data(), head.size());
    errno = 0;
    bool written = std::fwrite(head.data(), 1, head.size(), stream) == head.size();
    for (const SBand& band : bands) {
        std::vector<std::uint8_t> bandHead;
        PutLittleEndian(band.m_checksum, &bandHead);
        PutLittleEndian(static_cast<std::uint32_t>(band.m_bytes.size()), &bandHead);
        crc = crc32_z(crc, bandHead.data(), bandHead.size());
        // An empty vector's data() may be null, and crc32_z answers a null buffer with its
        // starting value, which would lose the sum so far.
        if (!band.m_bytes.empty()) {
            crc = crc32_z(crc, band.m_bytes.data(), band.m_bytes.size());
        }
        // After one failed write the && skips the later ones; the remaining bands are only summed.
        written = written &&
                  std::fwrite(bandHead.data(), 1, bandHead.size(), stream) == bandHead.size() &&
                  (band.m_bytes.empty() || std::fwrite(band.m_bytes.data(), 1, band.m_bytes.size(),
                                                       stream) == band.m_bytes.size());
    }
    std::vector<std::uint8_t> tail(kEndMark, kEndMark + sizeof kEndMark);
    // The end mark is summed before the checksum is appended to `tail`, so the sum covers the mark
    // but not itself.
    crc = crc32_z(crc, tail.data(), tail.size());
    PutLittleEndian(static_cast<std::uint32_t>(crc), &tail);
    written = written && std::fwrite(tail.data(), 1, tail.size(), stream) == tail.size() &&
              std::fflush(stream) == 0 && std::ferror(stream) == 0;
    if (!written) {
        *errorNumber = errno != 0 ? errno : EIO;
        *error = std::strerror(*errorNumber);
    }
    return written;
}

// `header` and `bands` are filled while the file is being checked, so after a false return they
// may hold part of a refused file and must not be used.
bool CPartFile::Read(const std::string& path, SHeader* header, std::vector<SBand>* bands,
                     std::string* error, int* errorNumber) {
    int ownErrorNumber = 0;
    if (errorNumber == nullptr) {
        errorNumber = &ownErrorNumber;
    }
    *errorNumber = 0;
    std::vector<std::uint8_t> bytes;
    try {
        if (!ReadWhole(path, &bytes, error, errorNumber)) {
            return false;
        }
        if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
            *error = "not a vemblo-render part file";
            return false;
        }
        // This one test covers the fixed fields up to the run count, which are then read without
        // further checks.
        if (bytes.size() < kHeaderBytes) {
            *error = "cut short: the file ends inside its header";
            return false;
        }
        const std::uint8_t* at = bytes.data() + sizeof kMagic;
        if (const std::uint32_t version = GetLittleEndian(at); version != kVersion) {
            *error = "part file layout " + std::to_string(version) + ", but this program reads " +
                     std::to_string(kVersion) + " only";
            return false;
        }
        at += 4;
        const char* text = reinterpret_cast<const char*>(at);
        // Text that fills all 16 bytes has no NUL after it, hence the bounded length.
        header->m_rendererVersion.assign(text, strnlen(text, kVersionText));
        at += kVersionText;
        std::memcpy(header->m_sceneHash.data(), at, header->m_sceneHash.size());
        at += header->m_sceneHash.size();
        std::uint32_t nRuns = 0;
        for (std::uint32_t* value :
             {&header->m_nWidth, &header->m_nHeight, &header->m_nScale, &header->m_nSamples,
              &header->m_nPart, &header->m_nParts, &header->m_nBands, &nRuns}) {
            *value = GetLittleEndian(at);
            at += 4;
        }
        // Part numbers start at 0: of 3 parts, number 2 is the last and 3 is refused.
        if (header->m_nParts == 0 || header->m_nPart >= header->m_nParts || header->m_nWidth == 0 ||
            header->m_nHeight == 0) {
            *error = "damaged: its header does not make sense";
            return false;
        }
        const std::uint8_t* const end = bytes.data() + bytes.size();
        // Counted against what the file holds before any is kept: a damaged count asks for
        // no memory.
        if (static_cast<std::uint64_t>(end - at) / 8 < nRuns) {
            *error = "cut short: the file ends inside its list of bands";
            return false;
        }
        header->m_runs.clear();
        header->m_runs.reserve(nRuns);
        std::uint32_t after = 0;
        for (std::uint32_t k = 0; k < nRuns; ++k) {
            const SRun run{GetLittleEndian(at), GetLittleEndian(at + 4)};
            at += 8;
            // `after` is the end of the previous run, so runs must rise without overlapping: after
            // [0, 4), a run [3, 6) is refused because 3 < 4. Empty and reversed runs fail the
            // second test.
            if (run.m_nFirst < after || run.m_nEnd <= run.m_nFirst ||
                run.m_nEnd > header->m_nBands) {
                *error = "damaged: its list of bands does not make sense";
                return false;
            }
            after = run.m_nEnd;
            header->m_runs.push_back(run);
        }
        bands->clear();
        for (const SRun& run : header->m_runs) {
            for (std::uint32_t i = run.m_nFirst; i < run.m_nEnd; ++i) {
                // The runs may claim far more bands than the file holds; testing before each one
                // ends the loop as soon as the bytes run out.
                if (end - at < 8) {
                    *error = "cut short: the file ends before band " + std::to_string(i);
                    return false;
                }
                SBand band;
                band.m_checksum = GetLittleEndian(at);
                const std::uint32_t length = GetLittleEndian(at + 4);
                at += 8;
                // `at` does not pass `end`, so the difference is not negative and the cast keeps
                // its value.
                if (static_cast<std::uint64_t>(end - at) < length) {
                    *error = "cut short: the file ends inside band " + std::to_string(i);
                    return false;
                }
                band.m_bytes.assign(at, at + length);
                at += length;
                bands->push_back(std::move(band));
            }
        }
        if (end - at < 8) {
            *error = "cut short: the file ends before its end mark";
            return false;
        }
        // The sum runs from the first byte through the end mark: if `at` is 992 bytes in, 996
        // bytes are summed and compared with the four that follow.
        if (std::memcmp(at, kEndMark, sizeof kEndMark) != 0 ||
            GetLittleEndian(at + 4) != Crc(bytes.data(), at + 4 - bytes.data())) {
            *error = "damaged: its checksum does not match its contents";
            return false;
        }
        // The checksum was found by walking the layout, not by counting back from the end, so
        // bytes added to a whole file get this message and not the one above.
        if (end - at != 8) {
            *error = "damaged: there are bytes after its end";
            return false;
        }
    } catch (const std::bad_alloc&) {
        *errorNumber = ENOMEM;
        *error = std::strerror(ENOMEM);
        return false;
    }
    return true;
}

std::uint64_t CPartFile::SHeader::GetBandCount() const {
    std::uint64_t count = 0;
    for (const SRun& run : m_runs) {
        // A reversed run counts as 0, since its unsigned difference would wrap: {5, 3} would add
        // 4294967294. Runs {2, 5} and {8, 9} give 4.
        count += run.m_nEnd > run.m_nFirst ? run.m_nEnd - run.m_nFirst : 0;
    }
    return count;
}

// The first difference found is the one told, with `b` as the odd one out: scale 2 in `a` and 3 in
// `b` gives "a part at --scale 3, not 2".
std::string CPartFile::Difference(const SHeader& a, const SHeader& b) {
    if (a.m_rendererVersion != b.m_rendererVersion) {
        return "a part made by vemblo-render " + b.m_rendererVersion + ", not " +
               a.m_rendererVersion;
    }
    if (a.m_sceneHash != b.m_sceneHash) {
        return "a part of another scene";
    }
    if (a.m_nScale != b.m_nScale) {
        return "a part at --scale " + std::to_string(b.m_nScale) + ", not " +
               std::to_string(a.m_nScale);
    }
    if (a.m_nSamples != b.m_nSamples) {
        return "a part with --samples " + std::to_string(b.m_nSamples) + ", not " +
               std::to_string(a.m_nSamples);
    }
    if (a.m_nWidth != b.m_nWidth || a.m_nHeight != b.m_nHeight || a.m_nBands != b.m_nBands) {
        return "a part of a picture of another size";
    }
    if (a.m_nParts != b.m_nParts) {
        return "one of " + std::to_string(b.m_nParts) + " parts, not " + std::to_string(a.m_nParts);
    }
    // The part's number and runs are not compared, as parts of one picture differ there; two
    // copies of the same part also end here.
    return {};
}
