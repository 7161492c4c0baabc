#pragma once

#include <QList>
#include <QString>

namespace korvi {

// The kind of a message box sets its title: "Information" and "Confirm" for the platform's
// information and confirmation questions, the application title "Importer" for custom boxes,
// plain notices and the general error report, and the caller's own title for the system box
// that the error-log procedures use.
enum class PromptKind { Information, Confirmation, Custom, Plain, SystemError, ErrorReport };

enum class PromptButton { None, Ok, Yes, No };

struct PromptRequest {
    PromptKind kind = PromptKind::Plain;
    QString title;
    QString text;
    QList<PromptButton> buttons;
};

// Every message box and question of the program goes through this seam. The desktop build shows
// real boxes; tests script the answers and read the texts back.
class Prompt {
public:
    virtual ~Prompt() = default;
    // Shows the request and returns the button pressed; None when the box was closed without one.
    virtual PromptButton show(const PromptRequest& request) = 0;
};

// The application title, used by custom boxes and plain notices.
inline constexpr const char16_t* kApplicationTitle = u"Importer";

// Convenience forms over the current environment's prompt.
PromptButton showInformation(const QString& text, QList<PromptButton> buttons = {PromptButton::Ok});
PromptButton showConfirmation(const QString& text, QList<PromptButton> buttons = {PromptButton::Yes, PromptButton::No});
PromptButton showCustom(const QString& text, QList<PromptButton> buttons);
void showMessage(const QString& text);                            // plain notice, OK button
void showSystemError(const QString& text, const QString& title);  // system box, OK button
void reportError(const QString& text);                            // the general error report

}  // namespace korvi
