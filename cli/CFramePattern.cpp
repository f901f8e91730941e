/*
 * Splits an output name at its frame number and puts it together again for a given frame. Parse
 * collects the text before and after the number with the padding, and Expand sets the number
 * between them: "out%04d.png" gives "out0007.png" for frame 7.
 */
#include "cli/CFramePattern.h"

#include <cctype>

std::optional<CFramePattern> CFramePattern::Parse(const std::string& name, std::string* error) {
    CFramePattern pattern;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Text goes to m_before until a number has been seen, then to m_after.
        std::string& text = pattern.m_hasNumber ? pattern.m_after : pattern.m_before;
        if (name[i] != '%') {
            text += name[i];
            continue;
        }
        if (i + 1 < name.size() && name[i + 1] == '%') {
            text += '%';
            ++i;
            continue;
        }
        std::size_t at = i + 1;
        const bool zero = at < name.size() && name[at] == '0';
        if (zero) {
            ++at;
        }
        unsigned width = 0;
        bool tooWide = false;
        for (; at < name.size() && std::isdigit(static_cast<unsigned char>(name[at])) != 0; ++at) {
            width = width * 10 + static_cast<unsigned>(name[at] - '0');
            // Once set, tooWide stays set, so a long row of digits is refused even if width wraps
            // round.
            tooWide = tooWide || width > kMaxWidth;
        }
        // This also refuses "%0d", a zero flag with no width. It comes before the width test, so
        // "%99x" is reported as malformed and not as too wide.
        if (at >= name.size() || name[at] != 'd' || (zero && width == 0)) {
            *error = "bad output name '" + name + "': a % must start %d, %0Nd (N up to " +
                     std::to_string(kMaxWidth) + ") or %% (for a percent sign)";
            return std::nullopt;
        }
        if (tooWide) {
            *error = "bad output name '" + name + "': a frame number may be padded to " +
                     std::to_string(kMaxWidth) + " digits at most";
            return std::nullopt;
        }
        if (pattern.m_hasNumber) {
            *error = "bad output name '" + name + "': it has more than one %d";
            return std::nullopt;
        }
        pattern.m_hasNumber = true;
        pattern.m_zeroPadded = zero;
        pattern.m_nWidth = width;
        // Leaves i on the 'd'; the loop's own step moves past it.
        i = at;
    }
    return pattern;
}

std::string CFramePattern::Expand(unsigned frame) const {
    if (!m_hasNumber) {
        return m_before;
    }
    std::string number = std::to_string(frame);
    // A longer number is kept whole: 12345 at width 4 stays 12345.
    if (number.size() < m_nWidth) {
        number.insert(0, m_nWidth - number.size(), m_zeroPadded ? '0' : ' ');
    }
    return m_before + number + m_after;
}
