#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/AboutBox.h"
#include "app/DesktopPlatform.h"
#include "app/MainWindow.h"
#include "core/Environment.h"

namespace {

bool displayAvailable() {
#if defined(_WIN32) || defined(__APPLE__)
    return true;
#else
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM");
#endif
}

}  // namespace

int main(int argc, char* argv[]) {
    if (!displayAvailable()) {
        std::fprintf(stderr,
                     "Importer needs a display; none was found. Start it under a virtual one: "
                     "xvfb-run -a %s\n",
                     argv[0]);
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Importer"));
    QApplication::setOrganizationName(QStringLiteral("KORVI"));

    korvi::MessageBoxPrompt prompt;
    korvi::DesktopShell shell;
    korvi::env().prompt = &prompt;
    korvi::env().shell = &shell;

    korvi::Tfrmmain main;
    main.FormCreate();
    korvi::TfrmAboutBox about(main, &main);
    main.setAboutBox(&about);
    if (main.property("updateRequested").toBool()) return 0;
    main.showMaximized();
    return app.exec();
}
