#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/CPlyHeader.h"

/** \brief The values of a PLY file's binary data, in the byte order `kBig` says.
 *
 * A template, so that the byte order is fixed at compile time in the per-value loop.
 */
template <bool kBig>
class CPlyBinarySource {
public:
    /// Messages name the element of a fault.
    static constexpr bool kText = false;

    explicit CPlyBinarySource(std::string_view body)
        : m_at(reinterpret_cast<const unsigned char*>(body.data())), m_end(m_at + body.size()) {}

    /// The next value, of `type`: into `real` for the float types, widened; into `integer`
    /// for the others.
    EPlyRead Read(CPlyHeader::EType type, double& real, std::int64_t& integer) {
        using EType = CPlyHeader::EType;
        const std::size_t size = CPlyHeader::SizeOf(type);
        if (Remaining() < size) {
            return EPlyRead::kEnd;
        }
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < size; ++i) {
            const std::size_t shift = 8 * (kBig ? size - 1 - i : i);
            bits |= static_cast<std::uint64_t>(m_at[i]) << shift;
        }
        m_at += size;
        switch (type) {
            case EType::kInt8:
                integer = static_cast<std::int8_t>(bits);
                break;
            case EType::kInt16:
                integer = static_cast<std::int16_t>(bits);
                break;
            case EType::kInt32:
                integer = static_cast<std::int32_t>(bits);
                break;
            case EType::kUint8:
            case EType::kUint16:
            case EType::kUint32:
                integer = static_cast<std::int64_t>(bits);
                break;
            case EType::kFloat32:
                real = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
                break;
            case EType::kFloat64:
                real = std::bit_cast<double>(bits);
                break;
        }
        return EPlyRead::kOk;
    }
    /// Passes over the next value of `type`.
    EPlyRead Skip(CPlyHeader::EType type) {
        const std::size_t size = CPlyHeader::SizeOf(type);
        if (Remaining() < size) {
            return EPlyRead::kEnd;
        }
        m_at += size;
        return EPlyRead::kOk;
    }
    /// Whether `count` values of `type` still follow.
    bool Holds(std::uint64_t count, CPlyHeader::EType type) const {
        return count <= Remaining() / CPlyHeader::SizeOf(type);
    }
    /// The bytes not yet read.
    std::size_t Remaining() const { return static_cast<std::size_t>(m_end - m_at); }
    /// The fewest bytes an element of `element`'s properties takes: lists may be empty.
    static std::size_t LeastSize(const CPlyHeader::SElement& element) {
        std::size_t size = 0;
        for (const CPlyHeader::SProperty& property : element.m_properties) {
            size += CPlyHeader::SizeOf(property.m_isList ? property.m_countType : property.m_type);
        }
        return size;
    }
    /// Where a fault is, for its message: "ELEMENT N: ", N from 1.
    static std::string Where(const char* element, std::uint64_t index) {
        return std::string(element) + " " + std::to_string(index + 1) + ": ";
    }
    /// Bytes after the last element are passed over: writers pad.
    static bool AtEnd() { return true; }

private:
    const unsigned char* m_at;
    const unsigned char* m_end;
};
