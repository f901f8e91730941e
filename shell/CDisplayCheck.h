#pragma once

#include <functional>
#include <string>

/** \brief Tells, before Qt starts, whether its windowing platform could reach a display.
 *
 * Qt aborts the process when no platform plugin can start, so the program must not start Qt
 * when that would happen. The check follows Qt's choice of plugin: the -platform argument, then
 * QT_QPA_PLATFORM, then the session type and the built-in default (xcb), each a list separated
 * by ";" of which the first that starts wins. A platform whose plugin is not installed cannot
 * start; the X11 plugin needs DISPLAY (or -display) naming a server that accepts the
 * connection, the Wayland one a compositor's socket; the others (offscreen, minimal, vnc, ...)
 * need none.
 */
class CDisplayCheck {
public:
    /// Reads one environment variable; empty when it is not set.
    using Environment = std::function<std::string(const char* name)>;

    /// What the check asks of the system: the environment, whether the X server `display`
    /// accepts a connection, and whether Qt has the platform plugin `name` installed.
    struct SProbes {
        Environment m_environment;
        std::function<bool(const std::string& display)> m_xConnects;
        std::function<bool(const std::string& name)> m_pluginInstalled;
    };

    /// True when some platform Qt would try can reach a display; `argv` is the command line as
    /// the process got it.
    static bool IsAvailable(int argc, const char* const* argv);
    /// The same with `environment`, taking every plugin as installed and every X display as
    /// accepting.
    static bool IsAvailable(int argc, const char* const* argv, const Environment& environment);
    static bool IsAvailable(int argc, const char* const* argv, const SProbes& probes);

    /// Whether the X server `display` accepts a connection now. The connection is kept open
    /// until ReleaseConnection (or the next call), so that a server that resets when its last
    /// client leaves does not reset before Qt connects.
    static bool XConnects(const std::string& display);
    /// Closes the connection XConnects keeps; call once Qt has its own.
    static void ReleaseConnection();
    /// Whether one of Qt's platform plugin folders holds the plugin of platform `name` (for
    /// "wayland", any of the Wayland plugins). True when no folder can be found at all: then
    /// Qt's own search decides.
    static bool PluginInstalled(const std::string& name, const Environment& environment);

    /// The argument of Qt's own option `name` (given as "-name VALUE" or "--name VALUE"); empty
    /// when it is not there.
    static std::string QtOption(int argc, const char* const* argv, const std::string& name);
};
