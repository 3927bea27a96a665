#include "mainwindow.h"

#include <QApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// The command that starts this very program, as a shell would take it.
std::string ownCommand(const char *argv0)
{
    std::error_code error;
    std::string path = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error || path.empty())
        path = argv0 ? argv0 : "veltrane";
    std::string quoted = "'";
    for (const char c : path)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

void explainHowToStart(const char *argv0)
{
    std::fprintf(stderr,
                 "Run it on a desktop, or under a virtual display:\n"
                 "  xvfb-run -a -s '-screen 0 1400x800x24' %s\n"
                 "from the folder of its pictures (in a source checkout, tools/start.sh builds it and\n"
                 "starts it there).\n",
                 ownCommand(argv0).c_str());
}

// While the application object connects to the display, Qt's messages are held back: if the
// platform cannot start, Qt's fatal report (a plugin list, then abort) is replaced by ours.
QStringList heldMessages;
QtMessageHandler qtHandler = nullptr;
const char *programArg = nullptr;

void holdStartMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtFatalMsg) {
        heldMessages << message;
        return;
    }
    std::fprintf(stderr, "veltrane: the window cannot be shown.\n");
    for (const QString &line : qAsConst(heldMessages))
        std::fprintf(stderr, "  %s\n", qPrintable(line));
    explainHowToStart(programArg);
    std::fflush(stderr);
    std::_Exit(1); // no abort and no clean-up of the half-built application object
}

} // namespace

int main(int argc, char *argv[])
{
    programArg = argc > 0 ? argv[0] : nullptr;
    // Without a display Qt would abort with a plugin stack trace; say what to do instead,
    // unless Qt is told on the command line where to show the window.
    bool explicitPlatform = std::getenv("QT_QPA_PLATFORM") != nullptr;
    for (int k = 1; k + 1 < argc; ++k) {
        const char *option = argv[k][0] == '-' && argv[k][1] == '-' ? argv[k] + 1 : argv[k];
        if (std::strcmp(option, "-platform") == 0 || std::strcmp(option, "-display") == 0)
            explicitPlatform = true;
    }
    const bool hasDisplay = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    if (!explicitPlatform && !hasDisplay) {
        std::fprintf(stderr, "veltrane: no graphical display found (DISPLAY is not set).\n");
        explainHowToStart(programArg);
        return 1;
    }

    qtHandler = qInstallMessageHandler(holdStartMessages);
    QApplication a(argc, argv);
    qInstallMessageHandler(qtHandler);
    for (const QString &line : qAsConst(heldMessages))
        qWarning().noquote() << line;
    heldMessages.clear();

    a.setWindowIcon(QIcon(QPixmap(QStringLiteral("logoorvane.png"))));
    MainWindow w;
    w.show();
    return a.exec();
}
