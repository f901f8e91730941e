#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// What reading one value of PLY data found: a value, the end of the data, or (in ASCII data)
/// a word that is not a value of its type.
enum class EPlyRead { kOk, kEnd, kBad };

/** \brief The header of a PLY file: its format and the elements and properties it declares.
 *
 * "ply", then "format ascii|binary_little_endian|binary_big_endian 1.0", any number of
 * "element NAME COUNT" each followed by its "property TYPE NAME" and "property list
 * COUNT-TYPE ITEM-TYPE NAME" lines, "comment" and "obj_info" lines anywhere, and "end_header".
 */
class CPlyHeader {
public:
    enum class EFormat { kAscii, kBinaryLittleEndian, kBinaryBigEndian };
    enum class EType { kInt8, kUint8, kInt16, kUint16, kInt32, kUint32, kFloat32, kFloat64 };

    struct SProperty {
        std::string m_name;
        EType m_type = EType::kUint8;  ///< the value's type, or a list's items'
        bool m_isList = false;
        EType m_countType = EType::kUint8;  ///< a list's length's type
    };

    struct SElement {
        std::string m_name;
        std::uint64_t m_nCount = 0;
        std::vector<SProperty> m_properties;
    };

    /// Whether `bytes` begin with PLY's first line.
    static bool Recognises(std::string_view bytes);
    /// The size of one binary value of `type`, in bytes.
    static std::size_t SizeOf(EType type);
    /// Whether `type` is an integer type.
    static bool IsInteger(EType type);
    /// The type's name as headers write it ("uchar", "float", ...).
    static const char* NameOf(EType type);

    /// Reads the header at the start of `bytes`. False with `error` set, naming the line.
    bool Parse(std::string_view bytes, std::string& error);

    EFormat GetFormat() const { return m_format; }
    const std::vector<SElement>& GetElements() const { return m_elements; }
    /// Where the data after the header starts, and on which line (for ASCII data).
    std::size_t GetBodyOffset() const { return m_bodyOffset; }
    std::size_t GetBodyLine() const { return m_bodyLine; }

private:
    EFormat m_format = EFormat::kAscii;
    std::vector<SElement> m_elements;
    std::size_t m_bodyOffset = 0;
    std::size_t m_bodyLine = 1;
};
