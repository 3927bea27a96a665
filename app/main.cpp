#include "mainwindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char *argv[])
{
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
        std::fprintf(stderr, "veltrane: no graphical display found (DISPLAY is not set).\n"
                             "Run it on a desktop, or under a virtual display:\n"
                             "  xvfb-run -a -s '-screen 0 1400x800x24' veltrane\n");
        return 1;
    }

    QApplication a(argc, argv);
    a.setWindowIcon(QIcon(QPixmap(QStringLiteral("logoorvane.png"))));
    MainWindow w;
    w.show();
    return a.exec();
}
