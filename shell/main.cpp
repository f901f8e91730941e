#include "shell/CCommandLineInfo.h"
#include "shell/CDisplayCheck.h"
#include "shell/CPathName.h"
#include "shell/CVembloApp.h"

#include <QApplication>
#include <QCoreApplication>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace {

// A closed standard stream would be taken by the next file Qt opens, and what is written to the
// stream would go there. Holding its place with /dev/null opened the wrong way round keeps it
// failing as a closed one does.
void ReserveStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int placeholder = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
            if (placeholder >= 0 && placeholder != fd) {
                ::dup2(placeholder, fd);
                ::close(placeholder);
            }
        }
    }
}

// Exit codes when the program ends before its window.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// What needs no display is answered before the GUI starts: --help and --version, and, when
// there is no display to start on, the reason it cannot start (after any usage error, which
// then cannot be checked against Qt's own options).
bool AnswerWithoutWindow(int argc, char* argv[], int* exitCode) {
    const bool hasDisplay = CDisplayCheck::IsAvailable(argc, argv);
    bool anyOption = false;
    for (int i = 1; i < argc; ++i) {
        anyOption = anyOption || argv[i][0] == '-';
    }
    if (hasDisplay && !anyOption) {
        return false;
    }
    std::vector<char*> arguments(argv, argv + argc);
    arguments.push_back(nullptr);
    int count = argc;
    QCoreApplication probe(count, arguments.data());
    CVembloApp theApp;
    CCommandLineInfo cmdInfo;
    // Qt's choice of platform is Qt's to take out, once it runs.
    QStringList commandLine = CPathName::Arguments(argc, argv);
    if (const qsizetype at = commandLine.indexOf(QStringLiteral("-platform")); at > 0) {
        commandLine.remove(at, at + 1 < commandLine.size() ? 2 : 1);
    }
    theApp.SetCommandLine(commandLine);
    theApp.ParseCommandLine(cmdInfo);
    if (cmdInfo.m_nShellCommand == CCommandLineInfo::ShowHelp ||
        cmdInfo.m_nShellCommand == CCommandLineInfo::ShowVersion) {
        theApp.ProcessShellCommand(cmdInfo);
        *exitCode = theApp.GetExitCode();
        return true;
    }
    if (hasDisplay) {
        return false;
    }
    const bool badUsage = cmdInfo.m_nShellCommand == CCommandLineInfo::BadUsage;
    if (badUsage) {
        theApp.ProcessShellCommand(cmdInfo);
    }
    std::fputs("vemblo: cannot connect to a display\n", stderr);
    *exitCode = badUsage ? kExitUsage : kExitFailure;
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    ReserveStandardStreams();
    if (int exitCode = 0; AnswerWithoutWindow(argc, argv, &exitCode)) {
        return exitCode;
    }

    QApplication application(argc, argv);
    CDisplayCheck::ReleaseConnection();
    QGuiApplication::setDesktopFileName(QStringLiteral("vemblo"));

    // The application object lives here rather than as a global: Qt must be up first, and its
    // windows must go before Qt does.
    CVembloApp theApp;
    // Qt has taken out its own options; file names go on as the bytes they were.
    theApp.SetCommandLine(CPathName::Arguments(argc, argv));
    if (!theApp.InitInstance()) {
        return theApp.GetExitCode();
    }
    // A file named on the command line that fails once read ends the loop with the code set.
    const int exitCode = QApplication::exec();
    return exitCode != 0 ? exitCode : theApp.GetExitCode();
}
