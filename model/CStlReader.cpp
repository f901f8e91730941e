/*
 * Turns binary or ASCII STL into a triangle mesh and tells which of the two some bytes are. The
 * binary path checks the record count against the size, then decodes fixed 50-byte records at
 * computed offsets. The ASCII path is a small parser, CAsciiStl, which pulls words from a
 * CTextScanner: Run handles solids and ReadFacet one facet, each taking over after the keyword
 * that led to it. Both append positions and indices to the mesh and stop at the first fault, so a
 * mesh is complete only when the reader returns true.
 */
#include "model/CStlReader.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "model/CTextScanner.h"

namespace {

// 80 bytes of header and the 4-byte count.
constexpr std::size_t kHeaderSize = 84;
// 12 bytes of normal, 36 of corners and 2 of attributes.
constexpr std::size_t kRecordSize = 50;
constexpr std::uint64_t kMostVertices = std::numeric_limits<std::uint32_t>::max();

// Built up byte by byte, so neither the machine's byte order nor alignment matters: bytes 1, 2, 0,
// 0 give 1 + 2 * 256 = 513. The cast to unsigned char keeps bytes from 0x80 up from being
// sign-extended over the others.
std::uint32_t Little32(const char* bytes) {
    const auto byte = [&](int i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]));
    };
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

// Needs at least 84 bytes, which callers check first. Widened to 64 bits so that 3 * count and 9 *
// count cannot wrap.
std::uint64_t Count(std::string_view bytes) {
    return Little32(bytes.data() + 80);
}

// Text as a model file may hold it: no control bytes but whitespace (UTF-8 is welcome).
bool IsText(std::string_view bytes) {
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\v' &&
             byte != '\f') ||
            byte == 0x7f) {
            return false;
        }
    }
    return true;
}

// Keywords are read in any letter case.
bool Is(std::string_view word, std::string_view keyword) {
    if (word.size() != keyword.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        // Only `word` is lowered ('S', 83, becomes 's', 115), so `keyword` must be given in lower
        // case.
        const char c = word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] + 32) : word[i];
        if (c != keyword[i]) {
            return false;
        }
    }
    return true;
}

// The caller must have made sure of 84 bytes, or the subtraction below would wrap. Bytes beyond
// the counted records are not looked at.
bool ReadRecords(std::string_view bytes, SMeshData& mesh, std::string& error) {
    const std::uint64_t count = Count(bytes);
    const std::uint64_t present = (bytes.size() - kHeaderSize) / kRecordSize;
    if (present < count) {
        error =
            "truncated: " + std::to_string(present) + " of " + std::to_string(count) + " triangles";
        return false;
    }
    if (count == 0) {
        error = "no triangles";
        return false;
    }
    // Each triangle adds three vertices, so 1431655765 triangles, exactly 4294967295 vertices, are
    // the most that pass.
    if (3 * count > kMostVertices) {
        error = "more vertices than 32-bit indices reach";
        return false;
    }
    // Comes after the check against the records present, so the room asked for is bounded by the
    // size of the file.
    mesh.m_positions.reserve(static_cast<std::size_t>(9 * count));
    mesh.m_triangles.reserve(static_cast<std::size_t>(3 * count));
    for (std::uint64_t triangle = 0; triangle < count; ++triangle) {
        // Past the facet normal: three corners of three floats.
        const char* corner = bytes.data() + kHeaderSize + triangle * kRecordSize + 12;
        for (int i = 0; i < 9; ++i) {
            // Nine floats at 4-byte steps cover bytes 12 to 47 of the record; the last two bytes
            // are left unread.
            const float value = std::bit_cast<float>(Little32(corner + 4 * i));
            if (!std::isfinite(value)) {
                error = "triangle " + std::to_string(triangle + 1) +
                        ": a coordinate that is not finite";
                return false;
            }
            mesh.m_positions.push_back(value);
        }
        // Triangle 2, counted from 0, gets vertices 6, 7 and 8, matching the order in which
        // positions were appended.
        const auto first = static_cast<std::uint32_t>(3 * triangle);
        mesh.m_triangles.insert(mesh.m_triangles.end(), {first, first + 1, first + 2});
    }
    return true;
}

class CAsciiStl {
public:
    CAsciiStl(std::string_view text, SMeshData& mesh, std::string& error)
        : m_scanner(text), m_mesh(mesh), m_error(error) {}

    bool Run();

private:
    bool Fail(const std::string& message) {
        m_error = "line " + std::to_string(m_line) + ": " + message;
        return false;
    }
    // The next word, on any line; faults are placed on the line of the last word read.
    std::string_view Next() {
        const std::string_view word = m_scanner.NextWordAnywhere();
        // At the end of the text the line stays as it was, so a truncation is reported where the
        // last word stood and not after trailing blank lines.
        m_line = word.empty() ? m_line : m_scanner.GetLine();
        return word;
    }
    // The next word, which must be `keyword`.
    bool Expect(std::string_view keyword, const char* where);
    // Reads the rest of a facet, from after "facet" through "endfacet".
    bool ReadFacet();

    CTextScanner m_scanner;
    SMeshData& m_mesh;
    std::string& m_error;
    std::vector<std::uint32_t> m_corners;
    std::size_t m_line = 1;
};

bool CAsciiStl::Expect(std::string_view keyword, const char* where) {
    const std::string_view word = Next();
    if (word.empty()) {
        return Fail(std::string("truncated ") + where);
    }
    if (!Is(word, keyword)) {
        return Fail("no " + std::string(keyword) + " " + where);
    }
    return true;
}

bool CAsciiStl::ReadFacet() {
    std::string_view word = Next();
    // The normal may be missing, in which case this word should already be "outer". If the text
    // ends within the three numbers, the empty word read after them shows it.
    if (Is(word, "normal")) {
        // The facet normal is not used: three words passed over.
        for (int i = 0; i < 3; ++i) {
            Next();
        }
        word = Next();
    }
    if (word.empty()) {
        return Fail("truncated inside a facet");
    }
    if (!Is(word, "outer")) {
        return Fail("a facet without outer loop");
    }
    if (!Expect("loop", "after outer")) {
        return false;
    }
    m_corners.clear();
    for (;;) {
        word = Next();
        if (word.empty()) {
            return Fail("truncated inside a facet");
        }
        if (Is(word, "endloop")) {
            break;
        }
        if (!Is(word, "vertex")) {
            return Fail("neither vertex nor endloop inside a facet");
        }
        // Tested before the vertex is added: the positions so far, divided by three, are the index
        // it will get.
        if (m_mesh.m_positions.size() / 3 >= kMostVertices) {
            return Fail("more vertices than 32-bit indices reach");
        }
        for (int axis = 0; axis < 3; ++axis) {
            float value = 0.0F;
            const std::string_view number = Next();
            if (number.empty()) {
                return Fail("truncated inside a facet");
            }
            switch (CTextScanner::ParseFloat(number, value)) {
                case CTextScanner::ENumber::kNumber:
                    break;
                case CTextScanner::ENumber::kNotFinite:
                    return Fail("a coordinate that is not finite");
                case CTextScanner::ENumber::kMalformed:
                    return Fail("a coordinate that is not a number");
            }
            m_mesh.m_positions.push_back(value);
        }
        // The vertex just added is the last one: 12 numbers make 4 vertices, so its index is 3.
        m_corners.push_back(static_cast<std::uint32_t>(m_mesh.m_positions.size() / 3 - 1));
    }
    if (m_corners.size() < 3) {
        return Fail("a face of fewer than three corners");
    }
    // Fans a loop from its first corner, so corners 0, 1, 2, 3 give (0, 1, 2) and (0, 2, 3), which
    // share vertices 0 and 2.
    for (std::size_t i = 1; i + 1 < m_corners.size(); ++i) {
        m_mesh.m_triangles.insert(m_mesh.m_triangles.end(),
                                  {m_corners[0], m_corners[i], m_corners[i + 1]});
    }
    return Expect("endfacet", "after endloop");
}

bool CAsciiStl::Run() {
    if (!Is(Next(), "solid")) {
        return Fail("no solid at the start");
    }
    // The solid's name is the rest of its line.
    m_scanner.NextLine();
    for (;;) {
        const std::string_view word = Next();
        if (word.empty()) {
            // Many writers leave out the last endsolid: the end of the text is as good.
            break;
        }
        if (Is(word, "facet")) {
            if (!ReadFacet()) {
                return false;
            }
        } else if (Is(word, "endsolid")) {
            // Passes over the name after endsolid, whose words would otherwise be taken for
            // keywords. After it, only the end or another solid will do.
            m_scanner.NextLine();
            const std::string_view next = Next();
            if (next.empty()) {
                break;
            }
            if (!Is(next, "solid")) {
                return Fail("neither another solid nor the end after endsolid");
            }
            m_scanner.NextLine();
        } else {
            return Fail("neither facet nor endsolid in a solid");
        }
    }
    // Set without Fail, as this fault belongs to the whole text and not to a line.
    if (m_mesh.m_triangles.empty()) {
        m_error = "no triangles";
        return false;
    }
    return true;
}

}  // namespace

bool CStlReader::RecognisesBinary(std::string_view bytes) {
    // The size test must come first, since Count reads bytes 80 to 83 and the subtraction is
    // unsigned. A count of 2 asks for 84 + 2 * 50 = 184 bytes.
    return bytes.size() >= kHeaderSize &&
           (bytes.size() - kHeaderSize) / kRecordSize == Count(bytes) &&
           (bytes.size() - kHeaderSize) % kRecordSize == 0;
}

bool CStlReader::RecognisesTruncatedBinary(std::string_view bytes) {
    // The size alone cannot decide: in a text file four characters stand where the count would be,
    // and four spaces already read as 538976288, more than most files could fill. Hence the look
    // for control bytes.
    return bytes.size() >= kHeaderSize &&
           (bytes.size() - kHeaderSize) / kRecordSize < Count(bytes) && !IsText(bytes);
}

bool CStlReader::RecognisesAscii(std::string_view bytes) {
    CTextScanner scanner(bytes);
    if (!Is(scanner.NextWord(), "solid")) {
        return false;
    }
    // Drops the solid's name, so that a name such as "facet" does not pass for the keyword.
    scanner.NextLine();
    const std::string_view next = scanner.NextWordAnywhere();
    return Is(next, "facet") || Is(next, "endsolid");
}

bool CStlReader::ReadBinary(std::string_view bytes, SMeshData& mesh, std::string& error) {
    mesh = SMeshData();
    if (bytes.size() < kHeaderSize) {
        error = "truncated: no triangle count";
        return false;
    }
    return ReadRecords(bytes, mesh, error);
}

bool CStlReader::ReadAscii(std::string_view text, SMeshData& mesh, std::string& error) {
    mesh = SMeshData();
    CAsciiStl ascii(text, mesh, error);
    return ascii.Run();
}
