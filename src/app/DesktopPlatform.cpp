/*
 * Implements the desktop side of two core seams. The prompt shows a modal QMessageBox, parented to
 * the active window, and reports which requested button was pressed. The shell opens a program
 * with parameters: on Windows both go to ShellExecuteW. Elsewhere it refuses on platforms without
 * a display, sends the two known editor programs to the desktop's default handler for the named
 * file, and starts any other program detached.
 */
#include "app/DesktopPlatform.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QUrl>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace korvi {

PromptButton MessageBoxPrompt::show(const PromptRequest& request) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(request.title);
    box.setText(request.text);
    switch (request.kind) {
        case PromptKind::Information: box.setIcon(QMessageBox::Information); break;
        case PromptKind::Confirmation: box.setIcon(QMessageBox::Question); break;
        case PromptKind::SystemError:
        case PromptKind::ErrorReport: box.setIcon(QMessageBox::Critical); break;
        case PromptKind::Custom:
        case PromptKind::Plain: box.setIcon(QMessageBox::NoIcon); break;
    }
    // Pairs each added button with the PromptButton it stands for, so that the clicked button can
    // be mapped back after exec().
    QList<QPair<QAbstractButton*, PromptButton>> map;
    for (PromptButton b : request.buttons) {
        QAbstractButton* button = nullptr;
        switch (b) {
            case PromptButton::Ok: button = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole); break;
            case PromptButton::Yes: button = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole); break;
            case PromptButton::No: button = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole); break;
            case PromptButton::None: break;
        }
        if (button) map.append({button, b});
    }
    // When no button was requested, or only None, an OK button is added so that the box can still
    // be dismissed; clicking it yields Ok.
    if (map.isEmpty()) map.append({box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole), PromptButton::Ok});
    box.exec();
    for (const auto& entry : map)
        if (box.clickedButton() == entry.first) return entry.second;
    // Reached when the clicked button matches none of the mapped ones.
    return PromptButton::None;
}

bool DesktopShell::open(const QString& program, const QString& parameters) {
#ifdef _WIN32
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", reinterpret_cast<LPCWSTR>(program.utf16()),
                      parameters.isEmpty() ? nullptr : reinterpret_cast<LPCWSTR>(parameters.utf16()),
                      nullptr, SW_SHOWNORMAL));
    // ShellExecuteW reports success with a value above 32; values of 32 and below are error codes.
    return result > 32;
#else
    // Without a display (a server, a terminal session) no program can show the file; saying so
    // lets the caller tell the user where the file lies.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return false;
    QString file = parameters;
    // Drops one pair of surrounding quotes, so a parameter written as "a b.txt" becomes a b.txt.
    // The size check keeps a lone quote from counting as both ends.
    if (file.size() >= 2 && file.startsWith(QLatin1Char('"')) && file.endsWith(QLatin1Char('"')))
        file = file.mid(1, file.size() - 2);
    if (program.compare(QString::fromUtf16(kTextEditorProgram), Qt::CaseInsensitive) == 0 ||
        program.compare(QString::fromUtf16(kSpreadsheetProgram), Qt::CaseInsensitive) == 0)
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
    // Other programs get the unstripped parameters, split into arguments by the usual quoting
    // rules, so a quoted part stays one argument.
    return QProcess::startDetached(program, QProcess::splitCommand(parameters));
#endif
}

}  // namespace korvi
