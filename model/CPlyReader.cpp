/*
 * Turns the bytes of a PLY file into a triangle mesh. CPlyReader::Read has the header parsed,
 * picks a text or binary source by its format and hands both to CPlyBody, a template so that one
 * set of element logic serves all three encodings. Run settles from the header how many vertices
 * there are and whether they have normals, then walks the elements in header order, because the
 * body is one forward stream in which even unwanted values must be passed over to reach the next.
 * The first fault sets the error string and comes back as false through each caller.
 */
#include "model/CPlyReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "model/CPlyAsciiSource.h"
#include "model/CPlyBinarySource.h"
#include "model/CPlyHeader.h"

namespace {

using EType = CPlyHeader::EType;
using SElement = CPlyHeader::SElement;

// A count of 4294967295 is still allowed, as its largest index, 4294967294, fits 32 bits.
constexpr std::uint64_t kMostVertices = std::numeric_limits<std::uint32_t>::max();

// What a vertex property is to the mesh.
enum class ERole { kOther, kX, kY, kZ, kNormalX, kNormalY, kNormalZ };

// TSource decodes single values and knows its position; this class knows what the values mean. It
// holds only references to the header, source, mesh and error, so those must outlive it.
template <typename TSource>
class CPlyBody {
public:
    CPlyBody(const CPlyHeader& header, TSource& source, SMeshData& mesh, std::string& error)
        : m_header(header), m_source(source), m_mesh(mesh), m_error(error) {}

    // Reads the whole body once. The source is used up and the mesh only appended to, so a second
    // call would not start afresh.
    bool Run();

private:
    bool Fail(const std::string& message) {
        m_error = message;
        return false;
    }
    bool Truncated(const SElement& element, std::uint64_t index);
    bool Bad(const SElement& element, std::uint64_t index, EType type);
    // What a read of a value of `type` gave: true when it gave one, or the failure reported.
    bool Checked(EPlyRead read, const SElement& element, std::uint64_t index, EType type);
    // Passes over one value or list, or fails.
    bool SkipProperty(const SElement& element, std::uint64_t index,
                      const CPlyHeader::SProperty& property);
    // Reads the length that stands before a list's entries and gives it in `count`, leaving the
    // source at the first entry.
    bool ReadListLength(const SElement& element, std::uint64_t index,
                        const CPlyHeader::SProperty& property, std::uint64_t& count);
    bool ReadVertices(const SElement& element);
    bool ReadFaces(const SElement& element, std::size_t indices);
    bool SkipElement(const SElement& element);
    // So many of `element` as the rest of the body could hold, at most its count: what to
    // reserve room for, so that no header count allocates more than the file could fill.
    std::size_t Believable(const SElement& element) const;

    const CPlyHeader& m_header;
    TSource& m_source;
    SMeshData& m_mesh;
    std::string& m_error;
    // Set by Run from the header before any element is read, so that a face element can be range
    // checked even when it stands before the vertices.
    std::uint64_t m_nVertices = 0;
    // Set by Run along with the vertex count. ReadVertices relies on it to decide whether normals
    // are stored, and Run again when it fills the normal indices.
    bool m_hasNormals = false;
    // Corners of the face being read, kept as a member so that its memory is reused from face to
    // face.
    std::vector<std::uint32_t> m_corners;
};

template <typename TSource>
bool CPlyBody<TSource>::Truncated(const SElement& element, std::uint64_t index) {
    // `index` is the number of elements read whole before the data ran out: ending inside the
    // sixth of eight vertices gives "truncated: 5 of 8 vertices". Only a text source puts its
    // place in front.
    const std::string what = element.m_name == "vertex" ? "vertices"
                             : element.m_name == "face" ? "faces"
                                                        : "'" + element.m_name + "' elements";
    return Fail((TSource::kText ? m_source.Where("", 0) : std::string()) + "truncated: " +
                std::to_string(index) + " of " + std::to_string(element.m_nCount) + " " + what);
}

template <typename TSource>
bool CPlyBody<TSource>::Bad(const SElement& element, std::uint64_t index, EType type) {
    return Fail(m_source.Where(element.m_name.c_str(), index) + "a value that is not of type " +
                CPlyHeader::NameOf(type));
}

template <typename TSource>
bool CPlyBody<TSource>::Checked(EPlyRead read, const SElement& element, std::uint64_t index,
                                EType type) {
    switch (read) {
        case EPlyRead::kEnd:
            return Truncated(element, index);
        case EPlyRead::kBad:
            return Bad(element, index, type);
        case EPlyRead::kOk:
            break;
    }
    return true;
}

template <typename TSource>
std::size_t CPlyBody<TSource>::Believable(const SElement& element) const {
    // The least size is raised to 1 so that the division holds for an element that could take no
    // bytes. With 1000 declared, 120 bytes left and at least 12 bytes each, the result is
    // min(1000, 10) = 10. It only sizes reservations; the reading loops still go by the declared
    // count.
    const std::size_t least = std::max<std::size_t>(TSource::LeastSize(element), 1);
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(element.m_nCount, m_source.Remaining() / least));
}

template <typename TSource>
bool CPlyBody<TSource>::ReadListLength(const SElement& element, std::uint64_t index,
                                       const CPlyHeader::SProperty& property,
                                       std::uint64_t& count) {
    double real = 0.0;
    std::int64_t length = 0;
    // Only the integer result is used; `real` is there because Read takes both.
    if (!Checked(m_source.Read(property.m_countType, real, length), element, index,
                 property.m_countType)) {
        return false;
    }
    if (length < 0) {
        return Fail(m_source.Where(element.m_name.c_str(), index) + "a list of negative length");
    }
    count = static_cast<std::uint64_t>(length);
    // The length comes from the file, so it is put to the source before any entry is read. One it
    // does not hold is reported as truncation here, and the callers' loops over `count` never
    // start.
    if (!m_source.Holds(count, property.m_type)) {
        return Truncated(element, index);
    }
    return true;
}

template <typename TSource>
bool CPlyBody<TSource>::SkipProperty(const SElement& element, std::uint64_t index,
                                     const CPlyHeader::SProperty& property) {
    // A scalar is treated as a list of one without a length, so the loop below serves both. An
    // empty list gives 0 and skips nothing more.
    std::uint64_t count = 1;
    if (property.m_isList && !ReadListLength(element, index, property, count)) {
        return false;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        if (!Checked(m_source.Skip(property.m_type), element, index, property.m_type)) {
            return false;
        }
    }
    return true;
}

template <typename TSource>
bool CPlyBody<TSource>::SkipElement(const SElement& element) {
    // Without properties an element takes no bytes, however many the header declares.
    if (element.m_properties.empty()) {
        return true;
    }
    for (std::uint64_t index = 0; index < element.m_nCount; ++index) {
        for (const CPlyHeader::SProperty& property : element.m_properties) {
            if (!SkipProperty(element, index, property)) {
                return false;
            }
        }
    }
    return true;
}

template <typename TSource>
bool CPlyBody<TSource>::ReadVertices(const SElement& element) {
    // One role for each property, in the same order, worked out once so that the loop over
    // vertices compares no names. A list never gets a role, even if it is called "x".
    std::vector<ERole> roles;
    for (const CPlyHeader::SProperty& property : element.m_properties) {
        static constexpr std::pair<const char*, ERole> kNames[] = {
            {"x", ERole::kX},        {"y", ERole::kY},        {"z", ERole::kZ},
            {"nx", ERole::kNormalX}, {"ny", ERole::kNormalY}, {"nz", ERole::kNormalZ}};
        ERole role = ERole::kOther;
        for (const auto& [name, named] : kNames) {
            if (!property.m_isList && property.m_name == name) {
                role = named;
            }
        }
        roles.push_back(role);
    }
    // With only nx and ny, say, both become kOther: their values are still read to move the source
    // on, but are neither stored nor checked for being finite.
    if (!m_hasNormals) {
        // Normals only when all three are there.
        for (ERole& role : roles) {
            if (role == ERole::kNormalX || role == ERole::kNormalY || role == ERole::kNormalZ) {
                role = ERole::kOther;
            }
        }
    }
    const std::size_t believable = Believable(element);
    // Three numbers a vertex, reserved for the believable count and not the declared one; the
    // vectors still grow if more arrive.
    m_mesh.m_positions.reserve(3 * believable);
    if (m_hasNormals) {
        m_mesh.m_normals.reserve(3 * believable);
    }
    for (std::uint64_t index = 0; index < element.m_nCount; ++index) {
        double position[3] = {0.0, 0.0, 0.0};
        double normal[3] = {0.0, 0.0, 0.0};
        for (std::size_t p = 0; p < roles.size(); ++p) {
            const CPlyHeader::SProperty& property = element.m_properties[p];
            if (property.m_isList) {
                if (!SkipProperty(element, index, property)) {
                    return false;
                }
                continue;
            }
            double real = 0.0;
            std::int64_t integer = 0;
            if (!Checked(m_source.Read(property.m_type, real, integer), element, index,
                         property.m_type)) {
                return false;
            }
            // Read leaves a value of an integer type in `integer` and any other in `real`, so
            // integers are brought over here and the switch handles one variable.
            if (CPlyHeader::IsInteger(property.m_type)) {
                real = static_cast<double>(integer);
            }
            switch (roles[p]) {
                case ERole::kX:
                case ERole::kY:
                case ERole::kZ:
                    if (!std::isfinite(real)) {
                        return Fail(m_source.Where("vertex", index) +
                                    "a coordinate that is not finite");
                    }
                    // The role's distance from kX is the axis: kY gives 1 and kZ gives 2. This
                    // needs the three axes to stay adjacent and in this order in ERole, and
                    // likewise the three normals below.
                    position[static_cast<int>(roles[p]) - static_cast<int>(ERole::kX)] = real;
                    break;
                case ERole::kNormalX:
                case ERole::kNormalY:
                case ERole::kNormalZ:
                    if (m_hasNormals && !std::isfinite(real)) {
                        return Fail(m_source.Where("vertex", index) +
                                    "a normal that is not finite");
                    }
                    normal[static_cast<int>(roles[p]) - static_cast<int>(ERole::kNormalX)] = real;
                    break;
                case ERole::kOther:
                    break;
            }
        }
        // Appended only once all properties are read, so the file may give x, y and z in any
        // order, and normals stay in step with positions.
        m_mesh.m_positions.insert(m_mesh.m_positions.end(), position, position + 3);
        if (m_hasNormals) {
            m_mesh.m_normals.insert(m_mesh.m_normals.end(), normal, normal + 3);
        }
    }
    return true;
}

// `indices` is the place of the corner list among the element's properties, found by Run, which
// has also made sure that it is a list of integers. The other properties are skipped in their
// turn.
template <typename TSource>
bool CPlyBody<TSource>::ReadFaces(const SElement& element, std::size_t indices) {
    // Room for one triangle a face; polygons of more corners make the vector grow.
    m_mesh.m_triangles.reserve(3 * Believable(element));
    for (std::uint64_t index = 0; index < element.m_nCount; ++index) {
        for (std::size_t p = 0; p < element.m_properties.size(); ++p) {
            const CPlyHeader::SProperty& property = element.m_properties[p];
            if (p != indices) {
                if (!SkipProperty(element, index, property)) {
                    return false;
                }
                continue;
            }
            std::uint64_t count = 0;
            if (!ReadListLength(element, index, property, count)) {
                return false;
            }
            m_corners.clear();
            for (std::uint64_t i = 0; i < count; ++i) {
                double real = 0.0;
                std::int64_t corner = 0;
                if (!Checked(m_source.Read(property.m_type, real, corner), element, index,
                             property.m_type)) {
                    return false;
                }
                // The sign is tested first, as a negative corner cast to unsigned would become a
                // huge number and the message would no longer rest on a plain comparison. With 8
                // vertices, 0 to 7 pass. Run has capped the vertex count, so the cast to 32 bits
                // below loses nothing.
                if (corner < 0 || static_cast<std::uint64_t>(corner) >= m_nVertices) {
                    return Fail(m_source.Where("face", index) + "face index " +
                                std::to_string(corner) + " is out of range (" +
                                std::to_string(m_nVertices) + " vertices)");
                }
                m_corners.push_back(static_cast<std::uint32_t>(corner));
            }
            if (m_corners.size() < 3) {
                return Fail(m_source.Where("face", index) + "a face of fewer than three corners");
            }
            // Fans the polygon from its first corner, giving n - 2 triangles in the same winding:
            // corners 4, 7, 9, 2 become (4, 7, 9) and (4, 9, 2). Starting at 1 and stopping one
            // short keeps both other corners inside the list.
            for (std::size_t i = 1; i + 1 < m_corners.size(); ++i) {
                m_mesh.m_triangles.insert(m_mesh.m_triangles.end(),
                                          {m_corners[0], m_corners[i], m_corners[i + 1]});
            }
        }
    }
    return true;
}

template <typename TSource>
bool CPlyBody<TSource>::Run() {
    const std::vector<SElement>& elements = m_header.GetElements();
    // Found ahead of the main loop because faces need the vertex count whatever the order of
    // elements. If there is none, the count stays 0 and any face corner is out of range.
    const SElement* vertices = nullptr;
    for (const SElement& element : elements) {
        if (element.m_name == "vertex") {
            vertices = &element;
        }
    }
    if (vertices != nullptr) {
        int axes = 0;
        int normals = 0;
        for (const CPlyHeader::SProperty& property : vertices->m_properties) {
            const std::string& name = property.m_name;
            const bool scalar = !property.m_isList;
            // Lists do not count, matching the roles that ReadVertices gives out; the two must
            // agree on what a usable axis or normal is.
            axes += scalar && (name == "x" || name == "y" || name == "z") ? 1 : 0;
            normals += scalar && (name == "nx" || name == "ny" || name == "nz") ? 1 : 0;
        }
        if (axes != 3) {
            return Fail("the vertex element has no x, y and z");
        }
        if (vertices->m_nCount > kMostVertices) {
            return Fail("more vertices than 32-bit indices reach");
        }
        m_nVertices = vertices->m_nCount;
        m_hasNormals = normals == 3;
    }
    for (const SElement& element : elements) {
        bool read = true;
        // Compares addresses, so just the element whose properties and count were examined above
        // is read as vertices.
        if (&element == vertices) {
            read = ReadVertices(element);
        } else if (element.m_name == "face") {
            // One past the last property stands for "not found", as no real place can equal it. If
            // both names occur, the later list is used and the earlier one skipped.
            std::size_t indices = element.m_properties.size();
            for (std::size_t p = 0; p < element.m_properties.size(); ++p) {
                const CPlyHeader::SProperty& property = element.m_properties[p];
                if (property.m_name == "vertex_indices" || property.m_name == "vertex_index") {
                    if (!property.m_isList || !CPlyHeader::IsInteger(property.m_type)) {
                        return Fail("the face element's " + property.m_name +
                                    " is not a list of integers");
                    }
                    indices = p;
                }
            }
            if (indices == element.m_properties.size()) {
                return Fail("the face element has no vertex_indices list");
            }
            read = ReadFaces(element, indices);
        } else {
            read = SkipElement(element);
        }
        if (!read) {
            return false;
        }
    }
    // The source decides what counts as the end, which is how text and binary files can differ
    // over what may follow the last element.
    if (!m_source.AtEnd()) {
        return Fail(m_source.Where("", 0) + "more data than the header declares");
    }
    if (m_mesh.m_triangles.empty()) {
        return Fail("no triangles");
    }
    // Each vertex brought its own normal in the same order, so a corner's position index is its
    // normal index too.
    if (m_hasNormals) {
        m_mesh.m_normalIndices = m_mesh.m_triangles;
    }
    return true;
}

template <typename TSource>
bool ReadBody(const CPlyHeader& header, TSource& source, SMeshData& mesh, std::string& error) {
    CPlyBody<TSource> body(header, source, mesh, error);
    return body.Run();
}

}  // namespace

bool CPlyReader::Recognises(std::string_view bytes) {
    return CPlyHeader::Recognises(bytes);
}

// On failure `mesh` may hold what was read before the fault, so it is of use only when this
// returns true.
bool CPlyReader::Read(std::string_view bytes, SMeshData& mesh, std::string& error) {
    mesh = SMeshData();
    CPlyHeader header;
    if (!header.Parse(bytes, error)) {
        return false;
    }
    // A view into the caller's bytes, not a copy; the body's line number goes along for ASCII so
    // that faults name lines of the whole file.
    const std::string_view body = bytes.substr(header.GetBodyOffset());
    switch (header.GetFormat()) {
        case CPlyHeader::EFormat::kAscii: {
            CPlyAsciiSource source(body, header.GetBodyLine());
            return ReadBody(header, source, mesh, error);
        }
        case CPlyHeader::EFormat::kBinaryLittleEndian: {
            CPlyBinarySource<false> source(body);
            return ReadBody(header, source, mesh, error);
        }
        case CPlyHeader::EFormat::kBinaryBigEndian: {
            CPlyBinarySource<true> source(body);
            return ReadBody(header, source, mesh, error);
        }
    }
    return false;
}
