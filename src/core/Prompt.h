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

// Which question a box asks, so that whoever answers without a display (the command line)
// answers by question, never by the box's kind or text.
enum class QuestionId {
    None,                       // a notice, or a question nobody answers for the user
    CreateAccount,              // create the local database's account for the user?
    ImportNotProcessedColumns,  // import although some columns are not processed?
};

struct PromptRequest {
    PromptKind kind = PromptKind::Plain;
    QString title;
    QString text;
    QList<PromptButton> buttons;
    QuestionId question = QuestionId::None;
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

// A plain notice (the application title, an OK button).
PromptRequest notice(const QString& text);

// A custom box (the application title) asking question `id`.
PromptRequest customQuestion(QuestionId id, const QString& text, QList<PromptButton> buttons);

// Convenience forms that show their box through `prompt`.
PromptButton showInformation(Prompt& prompt, const QString& text,
                             QList<PromptButton> buttons = {PromptButton::Ok});
PromptButton showConfirmation(Prompt& prompt, const QString& text,
                              QList<PromptButton> buttons = {PromptButton::Yes, PromptButton::No});
PromptButton showConfirmation(Prompt& prompt, const QString& text, QuestionId id);
PromptButton showCustom(Prompt& prompt, const QString& text, QList<PromptButton> buttons);
void showMessage(Prompt& prompt, const QString& text);  // plain notice, OK button
void showSystemError(Prompt& prompt, const QString& text,
                     const QString& title);             // system box, OK button
void reportError(Prompt& prompt, const QString& text);  // the general error report

}  // namespace korvi
