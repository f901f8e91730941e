#pragma once

#include <string>
#include <string_view>

/** \brief Inflates gzip data (one or more members, as gzip writes them) into memory. */
class CGzipDecoder {
public:
    /// Whether `bytes` begin with the gzip magic bytes.
    static bool IsGzip(std::string_view bytes);
    /// Inflates all of `bytes` into `text`. False with `error` set when the data is truncated,
    /// corrupt, or followed by anything but another member; std::bad_alloc when memory runs
    /// out, as for any other allocation.
    static bool Decode(std::string_view bytes, std::string& text, std::string& error);
};
