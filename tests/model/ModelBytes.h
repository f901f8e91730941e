#pragma once

#include <cstdint>
#include <string>

// Builders of model bytes for the tests: gzip members and binary numbers in either byte order.
namespace ModelBytes {

/// `text` as one gzip member.
std::string Gzip(const std::string& text);
/// A float's or an integer's bytes, least significant first or, with `big`, most.
std::string Float(float value, bool big = false);
std::string Double(double value, bool big = false);
std::string Integer(std::uint64_t value, int bytes, bool big = false);
/// The folder scripts/fetch-models.sh fills, or empty when it has not been filled.
std::string ModelCache();

}  // namespace ModelBytes
