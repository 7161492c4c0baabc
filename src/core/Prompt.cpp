/*
 * Builds message-box requests and shows them through a Prompt; each helper fixes the kind, title
 * and buttons, so callers give only the text and at most the buttons or the question.
 */
#include "core/Prompt.h"

namespace korvi {
namespace {

// Every show helper funnels through here; id stays None unless a caller names the question.
PromptButton ask(Prompt& prompt, PromptKind kind, const QString& title, const QString& text,
                 QList<PromptButton> buttons, QuestionId id = QuestionId::None) {
    return prompt.show(PromptRequest{kind, title, text, std::move(buttons), id});
}

}  // namespace

// The request is only built, not shown; its question stays None.
PromptRequest notice(const QString& text) {
    return PromptRequest{
        PromptKind::Plain, QString::fromUtf16(kApplicationTitle), text, {PromptButton::Ok}};
}

PromptRequest customQuestion(QuestionId id, const QString& text, QList<PromptButton> buttons) {
    return PromptRequest{PromptKind::Custom, QString::fromUtf16(kApplicationTitle), text,
                         std::move(buttons), id};
}

// The id travels in the request so that a Prompt without a display can answer this confirmation by
// question.
PromptButton showConfirmation(Prompt& prompt, const QString& text, QuestionId id) {
    return ask(prompt, PromptKind::Confirmation, QStringLiteral("Confirm"), text,
               {PromptButton::Yes, PromptButton::No}, id);
}

PromptButton showInformation(Prompt& prompt, const QString& text, QList<PromptButton> buttons) {
    return ask(prompt, PromptKind::Information, QStringLiteral("Information"), text,
               std::move(buttons));
}

PromptButton showConfirmation(Prompt& prompt, const QString& text, QList<PromptButton> buttons) {
    return ask(prompt, PromptKind::Confirmation, QStringLiteral("Confirm"), text,
               std::move(buttons));
}

PromptButton showCustom(Prompt& prompt, const QString& text, QList<PromptButton> buttons) {
    return ask(prompt, PromptKind::Custom, QString::fromUtf16(kApplicationTitle), text,
               std::move(buttons));
}

void showMessage(Prompt& prompt, const QString& text) {
    prompt.show(notice(text));
}

// Unlike the other helpers, the title comes from the caller, as the error-log procedures pass
// their own.
void showSystemError(Prompt& prompt, const QString& text, const QString& title) {
    ask(prompt, PromptKind::SystemError, title, text, {PromptButton::Ok});
}

void reportError(Prompt& prompt, const QString& text) {
    ask(prompt, PromptKind::ErrorReport, QString::fromUtf16(kApplicationTitle), text,
        {PromptButton::Ok});
}

}  // namespace korvi
