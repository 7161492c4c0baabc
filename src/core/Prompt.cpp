#include "core/Prompt.h"

#include "core/Environment.h"

namespace korvi {
namespace {

PromptButton ask(PromptKind kind, const QString& title, const QString& text,
                 QList<PromptButton> buttons, QuestionId id = QuestionId::None) {
    return env().prompt->show(PromptRequest{kind, title, text, std::move(buttons), id});
}

}  // namespace

PromptRequest notice(const QString& text) {
    return PromptRequest{
        PromptKind::Plain, QString::fromUtf16(kApplicationTitle), text, {PromptButton::Ok}};
}

PromptRequest customQuestion(QuestionId id, const QString& text, QList<PromptButton> buttons) {
    return PromptRequest{PromptKind::Custom, QString::fromUtf16(kApplicationTitle), text,
                         std::move(buttons), id};
}

PromptButton showConfirmation(const QString& text, QuestionId id) {
    return ask(PromptKind::Confirmation, QStringLiteral("Confirm"), text,
               {PromptButton::Yes, PromptButton::No}, id);
}

PromptButton showInformation(const QString& text, QList<PromptButton> buttons) {
    return ask(PromptKind::Information, QStringLiteral("Information"), text, std::move(buttons));
}

PromptButton showConfirmation(const QString& text, QList<PromptButton> buttons) {
    return ask(PromptKind::Confirmation, QStringLiteral("Confirm"), text, std::move(buttons));
}

PromptButton showCustom(const QString& text, QList<PromptButton> buttons) {
    return ask(PromptKind::Custom, QString::fromUtf16(kApplicationTitle), text, std::move(buttons));
}

void showMessage(const QString& text) {
    env().prompt->show(notice(text));
}

void showSystemError(const QString& text, const QString& title) {
    ask(PromptKind::SystemError, title, text, {PromptButton::Ok});
}

void reportError(const QString& text) {
    ask(PromptKind::ErrorReport, QString::fromUtf16(kApplicationTitle), text, {PromptButton::Ok});
}

}  // namespace korvi
