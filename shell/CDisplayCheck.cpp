/*
 * Predicts whether one of the platform plugins Qt would try can start, without starting Qt. The
 * IsAvailable overloads all end in the one taking SProbes, which builds the platform list, goes
 * through it in order and stops at the first that could work. Sockets, X connections and plugin
 * folders are checked only as the list reaches them. A successful X check leaves a connection open
 * in a file-wide pointer, which ReleaseConnection closes once Qt has its own.
 */
#include "shell/CDisplayCheck.h"

#include <QLibraryInfo>

#include <sys/stat.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// Cuts the list at each ";" and drops options and empty names: "wayland;;xcb:a=b" gives "wayland"
// and "xcb".
std::vector<std::string> SplitPlatforms(const std::string& list) {
    std::vector<std::string> names;
    std::size_t start = 0;
    // `start` may equal the size, where find and substr are still valid; end + 1 then takes it
    // past the size and ends the loop.
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        // "xcb:option=value": the plugin's name comes before its options.
        std::string name = list.substr(start, end - start);
        name = name.substr(0, name.find(':'));
        if (!name.empty()) {
            names.push_back(name);
        }
        start = end + 1;
    }
    return names;
}

bool IsSocket(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

bool WaylandReachable(const CDisplayCheck::Environment& environment) {
    std::string display = environment("WAYLAND_DISPLAY");
    if (display.empty()) {
        display = "wayland-0";
    }
    if (display.front() == '/') {
        return IsSocket(display);
    }
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    // A relative name is looked up in the runtime directory: with XDG_RUNTIME_DIR=/run/user/1000
    // and no WAYLAND_DISPLAY this tests /run/user/1000/wayland-0.
    return !runtime.empty() && IsSocket(runtime + "/" + display);
}

}  // namespace

bool CDisplayCheck::IsAvailable(int argc, const char* const* argv) {
    const Environment environment = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value != nullptr ? value : "");
    };
    // Capturing by reference is enough, as the probes are used only during this call, which
    // `environment` outlives.
    return IsAvailable(argc, argv,
                       SProbes{environment, &XConnects, [&environment](const std::string& name) {
                                   return PluginInstalled(name, environment);
                               }});
}

bool CDisplayCheck::IsAvailable(int argc, const char* const* argv, const Environment& environment) {
    return IsAvailable(argc, argv,
                       SProbes{environment, [](const std::string&) { return true; },
                               [](const std::string&) { return true; }});
}

bool CDisplayCheck::IsAvailable(int argc, const char* const* argv, const SProbes& probes) {
    const Environment& environment = probes.m_environment;
    std::string platforms = QtOption(argc, argv, "platform");
    if (platforms.empty()) {
        platforms = environment("QT_QPA_PLATFORM");
    }
    if (platforms.empty()) {
        platforms = "xcb";
        const std::string session = environment("XDG_SESSION_TYPE");
        if (session == "wayland") {
            // Gives "wayland;xcb": the session's own platform first, X11 as the fallback.
            platforms = "wayland;" + platforms;
        }
    }
    std::string x11Display = QtOption(argc, argv, "display");
    if (x11Display.empty()) {
        x11Display = environment("DISPLAY");
    }
    for (const std::string& name : SplitPlatforms(platforms)) {
        // Qt gives up on a plugin it cannot find as on one that cannot start.
        if (!probes.m_pluginInstalled(name)) {
            continue;
        }
        if (name == "xcb") {
            // A display named but not there makes the plugin fail as no display does.
            if (!x11Display.empty() && probes.m_xConnects(x11Display)) {
                return true;
            }
        } else if (name.rfind("wayland", 0) == 0) {
            if (WaylandReachable(environment)) {
                return true;
            }
        } else {
            return true;
        }
    }
    return false;
}

namespace {

// The last connection XConnects made, kept open: an X server such as Xvfb resets itself when its
// last client goes, and a connection given back at once could leave Qt's own to meet the reset.
xcb_connection_t* s_heldConnection = nullptr;

}  // namespace

bool CDisplayCheck::XConnects(const std::string& display) {
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const bool connected = xcb_connection_has_error(connection) == 0;
    // The earlier connection goes only after the new one has been opened, so a server asked twice
    // in a row is not left without a client in between.
    ReleaseConnection();
    if (connected) {
        s_heldConnection = connection;
    } else {
        // Also a connection in error must be given back.
        xcb_disconnect(connection);
    }
    return connected;
}

void CDisplayCheck::ReleaseConnection() {
    // The null test allows a call with nothing held, and the reset keeps a second call from
    // disconnecting twice.
    if (s_heldConnection != nullptr) {
        xcb_disconnect(s_heldConnection);
        s_heldConnection = nullptr;
    }
}

bool CDisplayCheck::PluginInstalled(const std::string& name, const Environment& environment) {
    // Where Qt looks for its platform plugins, in its own order.
    std::vector<std::string> folders;
    // This variable names the plugin folder itself, while the entries of QT_PLUGIN_PATH are parent
    // folders and get "/platforms" added.
    if (const std::string path = environment("QT_QPA_PLATFORM_PLUGIN_PATH"); !path.empty()) {
        folders.push_back(path);
    }
    const std::string pluginPath = environment("QT_PLUGIN_PATH");
    for (std::size_t start = 0; start < pluginPath.size();) {
        // find gives npos, the largest value, when no colon is left, so min turns it into the end
        // of the string. "/a::/b" yields /a/platforms and /b/platforms; the empty entry is
        // skipped.
        const std::size_t end = std::min(pluginPath.find(':', start), pluginPath.size());
        if (end > start) {
            folders.push_back(pluginPath.substr(start, end - start) + "/platforms");
        }
        start = end + 1;
    }
    folders.push_back(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/platforms");
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        folders.push_back(program.parent_path().string() + "/platforms");
    }

    // "libqxcb.so" for xcb; "wayland" is the egl or the generic plugin.
    const std::string exact = "libq" + name + ".so";
    const std::string family = "libq" + name + "-";
    bool anyFolder = false;
    for (const std::string& folder : folders) {
        // Given an error code, the constructor reports a missing or unreadable folder through it
        // instead of throwing, and the search moves on.
        std::filesystem::directory_iterator entries(folder, error);
        if (error) {
            continue;
        }
        anyFolder = true;
        for (const auto& entry : entries) {
            const std::string file = entry.path().filename().string();
            if (file == exact || (file.rfind(family, 0) == 0 && file.size() > 3 &&
                                  file.compare(file.size() - 3, 3, ".so") == 0)) {
                return true;
            }
        }
    }
    return !anyFolder;
}

std::string CDisplayCheck::QtOption(int argc, const char* const* argv, const std::string& name) {
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--") {
            break;
        }
        // Tested after the bare "--", which ends the options. Dropping one dash turns "--platform"
        // into "-platform", so one comparison serves both spellings.
        if (argument.rfind("--", 0) == 0) {
            argument.erase(0, 1);
        }
        // The first occurrence with a value after it wins; an option that is the last argument has
        // none and is passed over.
        if (argument == "-" + name && i + 1 < argc) {
            return argv[i + 1];
        }
    }
    return {};
}
