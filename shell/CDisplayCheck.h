#pragma once

#include <functional>
#include <string>

/** \brief Tells, before Qt starts, whether its windowing platform could reach a display.
 *
 * Qt aborts the process when no platform plugin can start, so the program must not start Qt
 * when that would happen. The check follows Qt's choice of plugin: the -platform argument, then
 * QT_QPA_PLATFORM, then the session type and the built-in default (xcb), each a list separated
 * by ";" of which the first that starts wins. The X11 plugin needs DISPLAY (or -display), the
 * Wayland one a compositor's socket; the others (offscreen, minimal, vnc, ...) need none.
 */
class CDisplayCheck {
public:
    /// Reads one environment variable; empty when it is not set.
    using Environment = std::function<std::string(const char* name)>;

    /// True when some platform Qt would try can reach a display; `argv` is the command line as
    /// the process got it.
    static bool IsAvailable(int argc, const char* const* argv);
    static bool IsAvailable(int argc, const char* const* argv, const Environment& environment);

    /// The argument of Qt's own option `name` (given as "-name VALUE" or "--name VALUE"); empty
    /// when it is not there.
    static std::string QtOption(int argc, const char* const* argv, const std::string& name);
};
