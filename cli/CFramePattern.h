#pragma once

#include <optional>
#include <string>

/** \brief An output name that numbers frames: printf's `%d`, with an optional zero-padded width
 * (`%04d`), stands for the frame's number, and `%%` for a percent sign.
 */
class CFramePattern {
public:
    /// The widest a number may be padded to.
    static constexpr unsigned kMaxWidth = 16;

    /// The pattern in `name`, or nothing with `error` set when it has a `%` that is neither of
    /// the two forms, or more than one number.
    static std::optional<CFramePattern> Parse(const std::string& name, std::string* error);

    /// Whether the name has a place for the frame's number.
    bool HasNumber() const { return m_hasNumber; }
    /// The name of frame `frame`.
    std::string Expand(unsigned frame) const;

private:
    std::string m_before;
    std::string m_after;
    bool m_hasNumber = false;
    bool m_zeroPadded = false;
    unsigned m_nWidth = 0;
};
