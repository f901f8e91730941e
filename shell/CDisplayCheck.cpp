/*
 * Decides whether a Qt platform plugin would find a display, without starting Qt. The platform
 * list comes from the command line, else the environment, else a default, and one usable entry is
 * enough. Environment values come through a callable, so the same logic can run on supplied
 * values.
 */
#include "shell/CDisplayCheck.h"

#include <sys/stat.h>

#include <cstdlib>
#include <vector>

namespace {

std::vector<std::string> SplitPlatforms(const std::string& list) {
    std::vector<std::string> names;
    std::size_t start = 0;
    // The last name ends at the string's size, which puts start one past it and stops the loop.
    // "wayland;xcb:a=b" gives "wayland" and "xcb"; empty entries are dropped.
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
    // An absolute path stands alone; a bare name such as "wayland-1" is looked up under
    // XDG_RUNTIME_DIR. The default above keeps front() off an empty string.
    if (display.front() == '/') {
        return IsSocket(display);
    }
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    return !runtime.empty() && IsSocket(runtime + "/" + display);
}

}  // namespace

bool CDisplayCheck::IsAvailable(int argc, const char* const* argv) {
    return IsAvailable(argc, argv, [](const char* name) {
        const char* value = std::getenv(name);
        // An unset variable becomes an empty string, so callers treat unset and empty alike.
        return std::string(value != nullptr ? value : "");
    });
}

bool CDisplayCheck::IsAvailable(int argc, const char* const* argv, const Environment& environment) {
    std::string platforms = QtOption(argc, argv, "platform");
    if (platforms.empty()) {
        platforms = environment("QT_QPA_PLATFORM");
    }
    if (platforms.empty()) {
        platforms = "xcb";
        const std::string session = environment("XDG_SESSION_TYPE");
        if (session == "wayland") {
            // A Wayland session tries "wayland;xcb", so an X11 display still counts when no
            // Wayland socket is found.
            platforms = "wayland;" + platforms;
        }
    }
    const bool x11Display =
        !QtOption(argc, argv, "display").empty() || !environment("DISPLAY").empty();
    for (const std::string& name : SplitPlatforms(platforms)) {
        if (name == "xcb") {
            if (x11Display) {
                return true;
            }
        } else if (name.rfind("wayland", 0) == 0) {
            if (WaylandReachable(environment)) {
                return true;
            }
        } else {
            // Other platforms, such as offscreen, are accepted without looking for a display.
            return true;
        }
    }
    return false;
}

std::string CDisplayCheck::QtOption(int argc, const char* const* argv, const std::string& name) {
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--") {
            break;
        }
        if (argument.rfind("--", 0) == 0) {
            // Dropping one dash lets "--platform" and "-platform" match the same test.
            argument.erase(0, 1);
        }
        // A name in last place has no value and is passed over.
        if (argument == "-" + name && i + 1 < argc) {
            return argv[i + 1];
        }
    }
    return {};
}
