/*
 * Turns OBJ text into an indexed triangle mesh in one forward pass. The loop in Run dispatches on
 * each line's first word: vertex and normal lines append to the mesh's arrays, and face lines are
 * resolved against those arrays as they stand at that moment, so a face can name only entries
 * given above it. The steps share one scanner, whose position is the state of the parse, and write
 * straight into the caller's mesh. The first fault ends the pass with a false that travels back up
 * through each caller.
 */
#include "model/CObjReader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "model/CTextScanner.h"

namespace {

// The statements of the format, geometry and attributes alike: the first one in a file tells
// OBJ from text that is not a model.
constexpr std::array<std::string_view, 38> kKeywords = {
    "v",        "vt",   "vn",         "vp",        "f",      "fo",     "l",      "p",
    "g",        "o",    "s",          "mg",        "usemtl", "mtllib", "usemap", "maplib",
    "cstype",   "deg",  "bmat",       "step",      "curv",   "curv2",  "surf",   "parm",
    "trim",     "hole", "scrv",       "sp",        "end",    "con",    "bevel",  "c_interp",
    "d_interp", "lod",  "shadow_obj", "trace_obj", "ctech",  "stech"};

// With at most 4294967295 entries the largest index is 4294967294, so the narrowing cast in
// Resolve loses nothing.
constexpr std::uint64_t kMostVertices = std::numeric_limits<std::uint32_t>::max();

class CObjParse {
public:
    CObjParse(std::string_view text, SMeshData& mesh, std::string& error)
        : m_scanner(text, true), m_mesh(mesh), m_error(error) {}

    bool Run();

private:
    bool Fail(const std::string& message);
    // Three coordinates after `v` or `vn` into `values`; the rest of the line is passed over.
    bool ReadTriple(std::vector<double>& values, const char* what);
    bool ReadFace();
    // One index of a corner: from 1, or counted back from the latest when negative.
    bool Resolve(std::string_view word, std::size_t count, const char* what, const char* unit,
                 std::uint32_t& index);

    CTextScanner m_scanner;
    // The mesh and the message belong to the caller and must outlive this object.
    SMeshData& m_mesh;
    std::string& m_error;
    // Corners of the face being read; members rather than locals, so that their storage is reused
    // from face to face.
    std::vector<std::uint32_t> m_corners;
    std::vector<std::uint32_t> m_cornerNormals;
    // Whether every face so far gave a normal at every corner.
    bool m_normalsComplete = true;
};

// Returns false so that a caller can fail and return in one statement. The line is the scanner's
// current one, so this has to be called before moving on.
bool CObjParse::Fail(const std::string& message) {
    m_error = "line " + std::to_string(m_scanner.GetLine()) + ": " + message;
    return false;
}

// A failure may leave one or two values appended, so the array's length is a multiple of three
// only after success; Run stops at once on false.
bool CObjParse::ReadTriple(std::vector<double>& values, const char* what) {
    for (int axis = 0; axis < 3; ++axis) {
        const std::string_view word = m_scanner.NextWord();
        // A comment ends the statement early: "v 1 2 # 3" has two coordinates and is refused.
        if (word.empty() || word[0] == '#') {
            return Fail(std::string("a ") + what + " of fewer than three coordinates");
        }
        // Parsed as float and widened when stored, so 0.1 is kept as about 0.10000000149.
        float value = 0.0F;
        switch (CTextScanner::ParseFloat(word, value)) {
            case CTextScanner::ENumber::kNumber:
                values.push_back(value);
                break;
            case CTextScanner::ENumber::kNotFinite:
                return Fail("a coordinate that is not finite");
            case CTextScanner::ENumber::kMalformed:
                return Fail("a coordinate that is not a number");
        }
    }
    return true;
}

bool CObjParse::Resolve(std::string_view word, std::size_t count, const char* what,
                        const char* unit, std::uint32_t& index) {
    std::int64_t value = 0;
    if (!CTextScanner::ParseInteger(word, value)) {
        return Fail(std::string("a ") + what + " index that is not an integer");
    }
    const auto size = static_cast<std::int64_t>(count);
    // With 30 entries, 1 gives 0, 30 gives 29, -1 gives 29 and -30 gives 0, while 31 gives 30 and
    // -31 gives -1, both refused below. The sum cannot overflow, since value is zero or negative
    // there and size is not negative.
    const std::int64_t resolved = value > 0 ? value - 1 : size + value;
    if (value == 0 || resolved < 0 || resolved >= size) {
        return Fail(std::string(what) + " index " + std::to_string(value) + " is out of range (" +
                    std::to_string(count) + " " + unit + ")");
    }
    index = static_cast<std::uint32_t>(resolved);
    return true;
}

bool CObjParse::ReadFace() {
    const std::size_t vertices = m_mesh.m_positions.size() / 3;
    const std::size_t normals = m_mesh.m_normals.size() / 3;
    m_corners.clear();
    m_cornerNormals.clear();
    bool faceHasNormals = true;
    for (;;) {
        const std::string_view word = m_scanner.NextWord();
        if (word.empty() || word[0] == '#') {
            break;
        }
        // v, v/vt, v//vn or v/vt/vn.
        const std::size_t first = word.find('/');
        // Without a first slash there is no second either. In "5//7" they are at 1 and 2, which
        // leaves the texture part empty.
        const std::size_t second =
            first == std::string_view::npos ? first : word.find('/', first + 1);
        std::uint32_t index = 0;
        if (!Resolve(word.substr(0, first), vertices, "face", "vertices", index)) {
            return false;
        }
        m_corners.push_back(index);
        if (first != std::string_view::npos) {
            // For "5/3/7" the length is 3 - 1 - 1 = 1, giving "3". For "5/3" second is npos and
            // the huge length is clipped to the word's end.
            const std::string_view texture = word.substr(first + 1, second - first - 1);
            std::int64_t ignored = 0;
            // Checked for form but not for range, because texture coordinates are not stored and
            // there is no count to compare with.
            if (!texture.empty() && !CTextScanner::ParseInteger(texture, ignored)) {
                return Fail("a texture index that is not an integer");
            }
        }
        if (second == std::string_view::npos) {
            faceHasNormals = false;
        } else {
            std::uint32_t normal = 0;
            // Resolved even after normals have been given up for the mesh, so a bad normal index
            // still fails the read.
            if (!Resolve(word.substr(second + 1), normals, "normal", "normals", normal)) {
                return false;
            }
            m_cornerNormals.push_back(normal);
        }
    }
    if (m_corners.size() < 3) {
        return Fail("a face of fewer than three corners");
    }
    // The first face lacking a normal discards the indices gathered so far, and the flag is not
    // set again. This keeps m_normalIndices either empty or as long as m_triangles.
    if (m_normalsComplete && !faceHasNormals) {
        m_normalsComplete = false;
        m_mesh.m_normalIndices.clear();
        m_mesh.m_normalIndices.shrink_to_fit();
    }
    // Corners a, b, c, d give (a, b, c) and (a, c, d): two fewer triangles than corners.
    for (std::size_t i = 1; i + 1 < m_corners.size(); ++i) {
        m_mesh.m_triangles.insert(m_mesh.m_triangles.end(),
                                  {m_corners[0], m_corners[i], m_corners[i + 1]});
        // This guard also protects the indexing: m_cornerNormals may be shorter than m_corners
        // when a corner had no normal.
        if (m_normalsComplete) {
            m_mesh.m_normalIndices.insert(
                m_mesh.m_normalIndices.end(),
                {m_cornerNormals[0], m_cornerNormals[i], m_cornerNormals[i + 1]});
        }
    }
    return true;
}

bool CObjParse::Run() {
    // The scanner starts on the first line, so the body runs once before the first NextLine.
    do {
        const std::string_view keyword = m_scanner.NextWord();
        if (keyword == "v") {
            // Tested before reading, so the count stops at the limit instead of passing it.
            if (m_mesh.m_positions.size() / 3 >= kMostVertices) {
                return Fail("more vertices than 32-bit indices reach");
            }
            if (!ReadTriple(m_mesh.m_positions, "vertex")) {
                return false;
            }
        } else if (keyword == "vn") {
            if (m_mesh.m_normals.size() / 3 >= kMostVertices) {
                return Fail("more normals than 32-bit indices reach");
            }
            if (!ReadTriple(m_mesh.m_normals, "normal")) {
                return false;
            }
        } else if (keyword == "f" || keyword == "fo") {  // "fo": the old spelling of a face
            if (!ReadFace()) {
                return false;
            }
        }
    } while (m_scanner.NextLine());
    // Set without Fail, since the fault belongs to the whole text and not to a line.
    if (m_mesh.m_triangles.empty()) {
        m_error = "no triangles";
        return false;
    }
    return true;
}

}  // namespace

bool CObjReader::Recognises(std::string_view text) {
    CTextScanner scanner(text, true);
    do {
        const std::string_view word = scanner.NextWord();
        if (word.empty() || word[0] == '#') {
            // In a do-while loop this jumps to the condition, so the scanner still advances.
            continue;
        }
        for (const std::string_view keyword : kKeywords) {
            if (word == keyword) {
                return true;
            }
        }
        // The first real statement decides; later lines are not consulted.
        return false;
    } while (scanner.NextLine());
    return false;
}

bool CObjReader::Read(std::string_view text, SMeshData& mesh, std::string& error) {
    // The parse only appends and counts entries from the arrays' sizes, so leftovers would shift
    // every index.
    mesh = SMeshData();
    CObjParse parse(text, mesh, error);
    return parse.Run();
}
