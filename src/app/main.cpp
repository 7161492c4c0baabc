#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/AboutBox.h"
#include "app/DesktopPlatform.h"
#include "app/MainWindow.h"
#include "cli/Cli.h"
#include "core/Environment.h"
#include "import/UserSettings.h"

namespace {

bool displayAvailable() {
#if defined(_WIN32) || defined(__APPLE__)
    return true;
#else
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") ||
           std::getenv("QT_QPA_PLATFORM");
#endif
}

}  // namespace

int main(int argc, char* argv[]) {
    // A command (a first argument that is not one of Qt's own "-option"s) runs without a display.
    if (argc > 1 && (argv[1][0] != '-' || argv[1][1] == '-')) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Importer"));
        QCoreApplication::setOrganizationName(QStringLiteral("KORVI"));
        QStringList arguments = QCoreApplication::arguments();
        arguments.removeFirst();
        return korvi::cli::run(arguments, korvi::systemClock(), korvi::Regional::system());
    }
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

    // The program's state: the platform's seams, built here and handed to the main window (which
    // hands them to every window it opens), and the workspace, owned by the main window.
    korvi::MessageBoxPrompt prompt;
    korvi::DesktopShell shell;
    korvi::Environment environment{
        &prompt, &shell, &korvi::systemClock(),
        // Numbers in text cells as the source dialog last chose them.
        korvi::Regional::system().withDecimalMark(korvi::savedDecimalMark(*korvi::userSettings()))};
    const korvi::WindowOptions windowOptions;  // the real dialogs
    korvi::Tfrmmain main(environment, windowOptions, std::make_unique<korvi::Workspace>());
    main.FormCreate();
    korvi::TfrmAboutBox about(main, &main);
    main.setAboutBox(&about);
    if (main.property("updateRequested").toBool()) return 0;
    main.showMaximized();
    return app.exec();
}
