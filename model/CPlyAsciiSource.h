#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/CPlyHeader.h"
#include "model/CTextScanner.h"

/** \brief The values of a PLY file's ASCII data, word by word, on any line.
 *
 * Floats are rounded correctly to their declared type, integers must lie within theirs.
 */
class CPlyAsciiSource {
public:
    /// Messages name the line of a fault.
    static constexpr bool kText = true;

    /// Reads `body`, whose first line is line `firstLine` of the file.
    CPlyAsciiSource(std::string_view body, std::size_t firstLine)
        : m_size(body.size()), m_scanner(body, false, firstLine), m_line(firstLine) {}

    /// The next value, of `type`: into `real` for the float types (a non-finite one too, for
    /// the caller to judge), into `integer` for the others.
    EPlyRead Read(CPlyHeader::EType type, double& real, std::int64_t& integer);
    /// Passes over the next value of `type`.
    EPlyRead Skip(CPlyHeader::EType type);
    /// Whether `count` values could still follow: a digit and a separator each.
    bool Holds(std::uint64_t count, CPlyHeader::EType /*type*/) const {
        return count <= Remaining() / 2 + 1;
    }
    /// The bytes not yet read.
    std::size_t Remaining() const { return m_size - m_scanner.GetPosition(); }
    /// The fewest bytes an element of `element`'s properties takes.
    static std::size_t LeastSize(const CPlyHeader::SElement& element) {
        return 2 * element.m_properties.size();
    }
    /// Where a fault is, for its message: "line N: ", the line of the last word read.
    std::string Where(const char* element, std::uint64_t index) const;
    /// Whether no word remains; otherwise the next one counts as read.
    bool AtEnd();

private:
    static bool InRange(CPlyHeader::EType type, std::int64_t value);

    std::size_t m_size;
    CTextScanner m_scanner;
    std::size_t m_line;
};
