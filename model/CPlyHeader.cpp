/*
 * Parses the text header of a PLY file into a format, a list of elements with their properties,
 * and the place where the data begins. Parse walks the header line by line, checking each against
 * what came before: the format must precede the elements, and a property joins the latest element.
 * The type table turns names into types, while the small static helpers answer questions about
 * those types for code that reads the data. The getters describe a whole header only after Parse
 * has returned true.
 */
#include "model/CPlyHeader.h"

#include <array>

#include "model/CTextScanner.h"

namespace {

struct STypeName {
    std::string_view m_name;
    CPlyHeader::EType m_type;
};

// Both spellings the format's writers use.
constexpr std::array<STypeName, 16> kTypeNames = {{
    {"char", CPlyHeader::EType::kInt8},
    {"int8", CPlyHeader::EType::kInt8},
    {"uchar", CPlyHeader::EType::kUint8},
    {"uint8", CPlyHeader::EType::kUint8},
    {"short", CPlyHeader::EType::kInt16},
    {"int16", CPlyHeader::EType::kInt16},
    {"ushort", CPlyHeader::EType::kUint16},
    {"uint16", CPlyHeader::EType::kUint16},
    {"int", CPlyHeader::EType::kInt32},
    {"int32", CPlyHeader::EType::kInt32},
    {"uint", CPlyHeader::EType::kUint32},
    {"uint32", CPlyHeader::EType::kUint32},
    {"float", CPlyHeader::EType::kFloat32},
    {"float32", CPlyHeader::EType::kFloat32},
    {"double", CPlyHeader::EType::kFloat64},
    {"float64", CPlyHeader::EType::kFloat64},
}};

// Leaves the type as it was when the name is unknown.
bool TypeOf(std::string_view name, CPlyHeader::EType& type) {
    for (const STypeName& entry : kTypeNames) {
        if (entry.m_name == name) {
            type = entry.m_type;
            return true;
        }
    }
    return false;
}

// A word of the file for a message: quoted when it is short printable text, else left out.
std::string Quoted(std::string_view word) {
    // The result carries its own leading space, so callers can append it directly and an empty one
    // leaves the message well formed.
    if (word.empty() || word.size() > 32) {
        return {};
    }
    for (const char c : word) {
        // Refuses spaces, control characters and bytes from 0x80 up, which are negative where char
        // is signed and above '~' where it is not.
        if (c < '!' || c > '~') {
            return {};
        }
    }
    return " '" + std::string(word) + "'";
}

}  // namespace

bool CPlyHeader::Recognises(std::string_view bytes) {
    // The line ending is part of the match, so "plywood" fails; substr clips, so input shorter
    // than the mark is simply unequal.
    return bytes.substr(0, 4) == "ply\n" || bytes.substr(0, 5) == "ply\r\n";
}

std::size_t CPlyHeader::SizeOf(EType type) {
    switch (type) {
        case EType::kInt8:
        case EType::kUint8:
            return 1;
        case EType::kInt16:
        case EType::kUint16:
            return 2;
        case EType::kInt32:
        case EType::kUint32:
        case EType::kFloat32:
            return 4;
        case EType::kFloat64:
            return 8;
    }
    // Reached only by a value that is no enumerator. It is not zero because
    // CPlyBinarySource::Holds divides by this size.
    return 1;
}

bool CPlyHeader::IsInteger(EType type) {
    return type != EType::kFloat32 && type != EType::kFloat64;
}

// Gives one spelling for each type, so a property declared as "int8" is reported as "char".
const char* CPlyHeader::NameOf(EType type) {
    switch (type) {
        case EType::kInt8:
            return "char";
        case EType::kUint8:
            return "uchar";
        case EType::kInt16:
            return "short";
        case EType::kUint16:
            return "ushort";
        case EType::kInt32:
            return "int";
        case EType::kUint32:
            return "uint";
        case EType::kFloat32:
            return "float";
        case EType::kFloat64:
            return "double";
    }
    return "?";
}

bool CPlyHeader::Parse(std::string_view bytes, std::string& error) {
    // Lets one object parse again. After a failure the elements read up to that point remain.
    m_elements.clear();
    CTextScanner scanner(bytes);
    const auto fail = [&](const std::string& message) {
        error = "line " + std::to_string(scanner.GetLine()) + ": " + message;
        return false;
    };
    if (!Recognises(bytes)) {
        return fail("not a PLY header");
    }
    bool formatSeen = false;
    // The first step passes the "ply" line, which Recognises has already checked.
    while (scanner.NextLine()) {
        const std::string_view keyword = scanner.NextWord();
        // Skipped before the format check below, so comments may come ahead of the format line.
        if (keyword.empty() || keyword == "comment" || keyword == "obj_info") {
            continue;
        }
        if (keyword == "format") {
            const std::string_view name = scanner.NextWord();
            const std::string_view version = scanner.NextWord();
            if (formatSeen || !m_elements.empty()) {
                return fail("a second format line, or one after an element");
            }
            if (name == "ascii") {
                m_format = EFormat::kAscii;
            } else if (name == "binary_little_endian") {
                m_format = EFormat::kBinaryLittleEndian;
            } else if (name == "binary_big_endian") {
                m_format = EFormat::kBinaryBigEndian;
            } else {
                return fail(
                    "a format other than ascii, binary_little_endian or "
                    "binary_big_endian" +
                    Quoted(name));
            }
            // Compared as text, so "1.00" is refused as well.
            if (version != "1.0" || !scanner.AtLineEnd()) {
                return fail("a format version other than 1.0");
            }
            formatSeen = true;
        } else if (!formatSeen) {
            return fail("no format line after the first");
        } else if (keyword == "element") {
            SElement element;
            element.m_name = scanner.NextWord();
            std::int64_t count = -1;
            // The order matters: the name was taken above, the count is the next word, and only
            // then can the line be tested for its end. A count of 0 is accepted.
            if (element.m_name.empty() || !CTextScanner::ParseInteger(scanner.NextWord(), count) ||
                count < 0 || !scanner.AtLineEnd()) {
                return fail("an element line that is not a name and a count");
            }
            for (const SElement& other : m_elements) {
                if (other.m_name == element.m_name) {
                    return fail("a second element" + Quoted(element.m_name));
                }
            }
            element.m_nCount = static_cast<std::uint64_t>(count);
            // Stored before its properties are known; the property lines that follow attach to the
            // last entry.
            m_elements.push_back(element);
        } else if (keyword == "property") {
            if (m_elements.empty()) {
                return fail("a property before any element");
            }
            SProperty property;
            std::string_view type = scanner.NextWord();
            // For "property list uchar int vertex_index" the count type is uchar, the second word
            // read into type is int, and the name follows as for a plain property.
            if (type == "list") {
                property.m_isList = true;
                const std::string_view countType = scanner.NextWord();
                if (!TypeOf(countType, property.m_countType)) {
                    return fail("an unknown property type" + Quoted(countType));
                }
                // Signed types pass, so a negative length in the data is not ruled out here.
                if (!IsInteger(property.m_countType)) {
                    return fail("a list length of a type that is not an integer's");
                }
                type = scanner.NextWord();
            }
            if (!TypeOf(type, property.m_type)) {
                return fail("an unknown property type" + Quoted(type));
            }
            property.m_name = scanner.NextWord();
            if (property.m_name.empty() || !scanner.AtLineEnd()) {
                return fail("a property line that is not a type and a name");
            }
            // Names must be unique within one element only; two elements may both have an "x".
            for (const SProperty& other : m_elements.back().m_properties) {
                if (other.m_name == property.m_name) {
                    return fail("a second property" + Quoted(property.m_name));
                }
            }
            m_elements.back().m_properties.push_back(property);
        } else if (keyword == "end_header") {
            if (!scanner.AtLineEnd()) {
                return fail("more after end_header on its line");
            }
            // The data starts after the line feed; a header that ends the file has none.
            scanner.NextLine();
            // The offset counts from the start of the bytes given to Parse. The line number lets
            // CPlyAsciiSource count on from the header, so its messages give lines of the whole
            // file.
            m_bodyOffset = scanner.GetPosition();
            m_bodyLine = scanner.GetLine();
            return true;
        } else {
            // An unknown keyword stops the parse, where the OBJ reader passes over statements it
            // does not use.
            return fail("an unknown header line" + Quoted(keyword));
        }
    }
    // Reached when the lines run out; the fault is a missing line, so no line number is given.
    error = "truncated: the header has no end_header line";
    return false;
}
