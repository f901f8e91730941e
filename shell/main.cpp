#include "shell/CCommandLineInfo.h"
#include "shell/CVembloApp.h"

#include <QApplication>
#include <QCoreApplication>

#include <vector>

namespace {

// --help and --version need no display, so they are answered before the GUI starts. Other
// options wait for QApplication, which takes out its own (-platform, -style, ...) first.
bool AnswerWithoutWindow(int argc, char* argv[], int* exitCode) {
    bool anyOption = false;
    for (int i = 1; i < argc; ++i) {
        anyOption = anyOption || argv[i][0] == '-';
    }
    if (!anyOption) {
        return false;
    }
    std::vector<char*> arguments(argv, argv + argc);
    arguments.push_back(nullptr);
    int count = argc;
    QCoreApplication probe(count, arguments.data());
    CVembloApp theApp;
    CCommandLineInfo cmdInfo;
    theApp.ParseCommandLine(cmdInfo);
    if (cmdInfo.m_nShellCommand != CCommandLineInfo::ShowHelp &&
        cmdInfo.m_nShellCommand != CCommandLineInfo::ShowVersion) {
        return false;
    }
    theApp.ProcessShellCommand(cmdInfo);
    *exitCode = theApp.GetExitCode();
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (int exitCode = 0; AnswerWithoutWindow(argc, argv, &exitCode)) {
        return exitCode;
    }

    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("vemblo"));

    // The application object lives here rather than as a global: Qt must be up first, and its
    // windows must go before Qt does.
    CVembloApp theApp;
    if (!theApp.InitInstance()) {
        return theApp.GetExitCode();
    }
    return QApplication::exec();
}
