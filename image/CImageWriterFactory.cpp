/*
 * Maps a file name's ending to a format and a format to its writer; the name is only compared as
 * text, and no file is opened.
 */
#include "image/CImageWriterFactory.h"

#include <cstddef>

#include "image/CPngWriter.h"
#include "image/CPpmWriter.h"

namespace {

bool EndsWithIgnoringCase(std::string_view name, std::string_view suffix) {
    if (name.size() < suffix.size()) {
        return false;
    }
    const std::string_view tail = name.substr(name.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        // Only A to Z in the name are lowered, so `suffix` has to be given in lower case: "A.PNG"
        // matches ".png", but nothing would match ".PNG".
        const char c =
            tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] - 'A' + 'a') : tail[i];
        if (c != suffix[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::unique_ptr<CImageWriter> CImageWriterFactory::ForFormat(CImageWriter::Format format,
                                                             unsigned nThreads) {
    switch (format) {
        case CImageWriter::Format::Png:
            return std::make_unique<CPngWriter>(nThreads);
        case CImageWriter::Format::Ppm:
            return std::make_unique<CPpmWriter>();
    }
    // Reached only by a value that is none of the enumerators.
    return nullptr;
}

std::optional<CImageWriter::Format> CImageWriterFactory::FormatOfName(std::string_view name) {
    if (EndsWithIgnoringCase(name, ".png")) {
        return CImageWriter::Format::Png;
    }
    if (EndsWithIgnoringCase(name, ".ppm")) {
        return CImageWriter::Format::Ppm;
    }
    return std::nullopt;
}
