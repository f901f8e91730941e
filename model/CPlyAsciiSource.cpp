/*
 * Feeds a PLY reader the values of ASCII data one word at a time, with line breaks counting as
 * mere separators. Reading and skipping take the same path through the scanner, and the line of
 * the last word taken is remembered for messages.
 */
#include "model/CPlyAsciiSource.h"

using EType = CPlyHeader::EType;

EPlyRead CPlyAsciiSource::Read(EType type, double& real, std::int64_t& integer) {
    const std::string_view word = m_scanner.NextWordAnywhere();
    if (word.empty()) {
        return EPlyRead::kEnd;
    }
    // Updated only once a word is found, so at the end of the data messages still name the last
    // word's line.
    m_line = m_scanner.GetLine();
    if (type == EType::kFloat32) {
        float value = 0.0F;
        const bool number =
            CTextScanner::ParseFloat(word, value) != CTextScanner::ENumber::kMalformed;
        real = value;
        return number ? EPlyRead::kOk : EPlyRead::kBad;
    }
    if (type == EType::kFloat64) {
        return CTextScanner::ParseDouble(word, real) == CTextScanner::ENumber::kMalformed
                   ? EPlyRead::kBad
                   : EPlyRead::kOk;
    }
    // The range is tested only after parsing succeeds; 300 as a uchar is kBad.
    return CTextScanner::ParseInteger(word, integer) && InRange(type, integer) ? EPlyRead::kOk
                                                                               : EPlyRead::kBad;
}

EPlyRead CPlyAsciiSource::Skip(EType type) {
    double real = 0.0;
    std::int64_t integer = 0;
    // A skipped value is parsed in full, so a malformed word in an unused property is still
    // reported.
    return Read(type, real, integer);
}

std::string CPlyAsciiSource::Where(const char* /*element*/, std::uint64_t /*index*/) const {
    return "line " + std::to_string(m_line) + ": ";
}

bool CPlyAsciiSource::AtEnd() {
    // This consumes a word if there is one, so call it only after the last expected value.
    const bool end = m_scanner.NextWordAnywhere().empty();
    m_line = end ? m_line : m_scanner.GetLine();
    return end;
}

bool CPlyAsciiSource::InRange(EType type, std::int64_t value) {
    switch (type) {
        case EType::kInt8:
            return value >= INT8_MIN && value <= INT8_MAX;
        case EType::kUint8:
            return value >= 0 && value <= UINT8_MAX;
        case EType::kInt16:
            return value >= INT16_MIN && value <= INT16_MAX;
        case EType::kUint16:
            return value >= 0 && value <= UINT16_MAX;
        case EType::kInt32:
            return value >= INT32_MIN && value <= INT32_MAX;
        case EType::kUint32:
            return value >= 0 && value <= UINT32_MAX;
        // Read handles the float types before it gets here.
        case EType::kFloat32:
        case EType::kFloat64:
            break;
    }
    return false;
}
