/*
 * Tests the decision whether a display can be reached, using made-up command lines and
 * environments instead of those of the process. The first table supplies only an environment
 * lookup and relies on a real socket bound in a temporary folder; the second also replaces the X
 * connection and plugin probes, so that refusals can be staged. The last test calls the real
 * probes directly. The socket is made once before all tests and closed after them.
 */
#include "shell/CDisplayCheck.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using Variables = std::map<std::string, std::string>;

// Puts a program name in front, because the arguments proper start at index 1. A variable missing
// from the map is looked up as an empty string, so unset and empty look the same to the code under
// test. The array has no null at its end; the count alone bounds it.
bool Check(const std::vector<const char*>& arguments, const Variables& variables) {
    std::vector<const char*> argv{"vemblo"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return CDisplayCheck::IsAvailable(
        static_cast<int>(argv.size()), argv.data(), [&variables](const char* name) {
            const auto found = variables.find(name);
            return found != variables.end() ? found->second : std::string();
        });
}

}  // namespace

/** \brief Whether Qt could reach a display, decided before Qt starts. */
class CDisplayCheckTest : public QObject {
    Q_OBJECT

private:
    // Serves as the runtime folder in the Wayland rows; the socket's file is removed along with
    // it.
    QTemporaryDir m_runtime;
    int m_socket = -1;

private slots:
    // Qt Test runs this once before the first test. The socket is bound but not told to listen, so
    // the rows that expect a Wayland display cannot depend on a connection being accepted.
    void initTestCase() {
        // A compositor's socket where Wayland clients look for one.
        const std::string path = m_runtime.path().toStdString() + "/wayland-0";
        m_socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path must be strictly shorter than the field, because the copy below takes one byte
        // more for the terminating null. With Linux's field of 108 bytes the longest path that
        // fits has 107.
        QVERIFY(m_socket >= 0 && path.size() < sizeof address.sun_path);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        QVERIFY(::bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0);
    }

    void cleanupTestCase() { ::close(m_socket); }

    void followsQtsChoiceOfPlatform() {
        const std::string runtime = m_runtime.path().toStdString();
        struct Case {
            const char* name;
            std::vector<const char*> arguments;
            Variables variables;
            bool available;
        };
        // The Wayland rows show that the session type selects Wayland while WAYLAND_DISPLAY alone
        // does not, that wayland-0 is found without being named, and that WAYLAND_DISPLAY may hold
        // a full path. A platform list passes if a later entry can start: "xcb;minimal" is
        // accepted with no display because of minimal. Command line options override the
        // variables, but those after "--" are ignored.
        const Case cases[] = {
            {"nothing set", {}, {}, false},
            {"X11 display", {}, {{"DISPLAY", ":0"}}, true},
            {"empty X11 display", {}, {{"DISPLAY", ""}}, false},
            {"Wayland display without a session",
             {},
             {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_RUNTIME_DIR", runtime}},
             false},
            {"Wayland session",
             {},
             {{"XDG_SESSION_TYPE", "wayland"}, {"XDG_RUNTIME_DIR", runtime}},
             true},
            {"Wayland session, no compositor",
             {},
             {{"XDG_SESSION_TYPE", "wayland"}, {"XDG_RUNTIME_DIR", "/nonexistent"}},
             false},
            {"offscreen", {}, {{"QT_QPA_PLATFORM", "offscreen"}}, true},
            {"offscreen with options", {}, {{"QT_QPA_PLATFORM", "offscreen:size=640x480"}}, true},
            {"xcb asked for", {}, {{"QT_QPA_PLATFORM", "xcb"}}, false},
            {"xcb asked for, with a display",
             {},
             {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":1"}},
             true},
            {"list falls back", {}, {{"QT_QPA_PLATFORM", "xcb;minimal"}}, true},
            {"wayland asked for",
             {},
             {{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", runtime + "/wayland-0"}},
             true},
            {"-platform wins", {"-platform", "offscreen"}, {{"QT_QPA_PLATFORM", "xcb"}}, true},
            {"--platform too", {"--platform", "xcb"}, {{"QT_QPA_PLATFORM", "offscreen"}}, false},
            {"-display", {"-display", ":2"}, {}, true},
            {"after --", {"--", "-platform", "offscreen"}, {}, false},
        };
        for (const Case& c : cases) {
            // The row's name is the message, since all rows share this line; the first row that
            // fails ends the test.
            QVERIFY2(Check(c.arguments, c.variables) == c.available, c.name);
        }
    }

    // Qt aborts as well on a plugin it cannot find and on an X display that refuses it.
    void missingPluginsAndRefusingDisplaysCannotStart() {
        struct Case {
            const char* name;
            Variables variables;
            bool available;
        };
        // In these rows ":0" is the one display that accepts and "bogus" the one plugin that is
        // missing, as the probes below define. A failing entry rules out only itself:
        // "bogus;offscreen" still passes through its second name.
        const Case cases[] = {
            {"no such plugin", {{"QT_QPA_PLATFORM", "bogus"}}, false},
            {"no such plugin, then one", {{"QT_QPA_PLATFORM", "bogus;offscreen"}}, true},
            {"a display that refuses", {{"DISPLAY", ":99"}}, false},
            {"a display that refuses, then a plugin",
             {{"QT_QPA_PLATFORM", "xcb;minimal"}, {"DISPLAY", ":99"}},
             true},
            {"a display that accepts", {{"DISPLAY", ":0"}}, true},
        };
        for (const Case& c : cases) {
            const char* argv[] = {"vemblo"};
            // The probes are given in the order environment, X connection, plugin. The first
            // refers to the current row, so the object is made anew for each.
            const CDisplayCheck::SProbes probes{
                [&c](const char* name) {
                    const auto found = c.variables.find(name);
                    return found != c.variables.end() ? found->second : std::string();
                },
                [](const std::string& display) { return display == ":0"; },
                [](const std::string& name) { return name != "bogus"; }};
            QVERIFY2(CDisplayCheck::IsAvailable(1, argv, probes) == c.available, c.name);
        }
        // The variable names ":0", which would accept, and the option names ":99", which refuses.
        // The expected refusal shows that the option replaces the variable and that there is no
        // falling back to it.
        const char* withDisplay[] = {"vemblo", "-display", ":99"};
        const CDisplayCheck::SProbes probes{
            [](const char* name) { return std::string(name) == "DISPLAY" ? ":0" : ""; },
            [](const std::string& display) { return display == ":0"; },
            [](const std::string&) { return true; }};
        QVERIFY2(!CDisplayCheck::IsAvailable(3, withDisplay, probes), "-display wins");
    }

    void probesTheSystem() {
        // No server answers on so high a display number.
        QVERIFY(!CDisplayCheck::XConnects(":64999"));

        QTemporaryDir plugins;
        // Opening for writing creates the file and the temporary QFile closes it at once. The
        // files stay empty, so the checks below can pass on file names alone.
        QVERIFY(QFile(plugins.filePath("libqfake.so")).open(QIODevice::WriteOnly));
        QVERIFY(QFile(plugins.filePath("libqwayland-egl.so")).open(QIODevice::WriteOnly));
        const std::string folder = plugins.path().toStdString();
        // Answers for the plugin path variable only, which points the search at the temporary
        // folder.
        const auto environment = [&folder](const char* name) {
            return std::string(name) == "QT_QPA_PLATFORM_PLUGIN_PATH" ? folder : std::string();
        };
        QVERIFY(CDisplayCheck::PluginInstalled("fake", environment));
        // Only libqwayland-egl.so exists, so "wayland" is accepted for a plugin whose name goes on
        // after a dash. A bare prefix is not enough: "fak" does not match libqfake.so.
        QVERIFY(CDisplayCheck::PluginInstalled("wayland", environment));
        QVERIFY(CDisplayCheck::PluginInstalled("wayland-egl", environment));
        QVERIFY(!CDisplayCheck::PluginInstalled("bogus", environment));
        QVERIFY(!CDisplayCheck::PluginInstalled("fak", environment));
        // Qt's own folder holds the plugins the tests run on.
        QVERIFY(
            CDisplayCheck::PluginInstalled("offscreen", [](const char*) { return std::string(); }));
    }
};

// Creates no application object, which suits a check that has to give its answer before Qt starts.
QTEST_APPLESS_MAIN(CDisplayCheckTest)

#include "CDisplayCheckTest.moc"
