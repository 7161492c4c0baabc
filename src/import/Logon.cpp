/*
 * Keeps recent user@database logons in a settings group and runs the logon loop of the import
 * window. LogonHistory opens and closes its group around each access to the single Entries list.
 * logOnSession tries the given fields once without the dialog when user and password are both
 * filled. It then offers the dialog up to kLogonDialogAttempts times and records each success in
 * the history.
 */
#include "import/Logon.h"

#include <QSettings>

#include "import/Session.h"
#include "import/UserSettings.h"

namespace korvi {

const char* const LogonHistory::kGroup = "Software/KORVI/DARWIN_CORE_IMPORT_ENT/LogonHistory";

namespace {

const QString kEntriesKey = QStringLiteral("Entries");

}  // namespace

LogonHistory::LogonHistory(QSettings* settings)
    : owned_(settings ? nullptr : userSettings()), settings_(settings ? settings : owned_.get()) {}

LogonHistory::~LogonHistory() = default;

QStringList LogonHistory::entries() const {
    settings_->beginGroup(QString::fromLatin1(kGroup));
    QStringList list = settings_->value(kEntriesKey).toStringList();
    settings_->endGroup();
    return list;
}

void LogonHistory::add(const QString& user, const QString& database) {
    const QString entry = user + QLatin1Char('@') + database;
    QStringList list = entries();
    // removeAll compares exactly, so entries that differ only in case stay separate.
    list.removeAll(entry);
    list.prepend(entry);
    while (list.size() > kMaxEntries) list.removeLast();
    settings_->beginGroup(QString::fromLatin1(kGroup));
    settings_->setValue(kEntriesKey, list);
    settings_->endGroup();
    settings_->sync();
}

LogonFields LogonHistory::split(const QString& entry) {
    // Splitting at the last "@" keeps any "@" inside the user name: "a@b@db" gives user "a@b" and
    // database "db". An entry without "@" becomes the user alone, and the password is always
    // empty.
    const qsizetype at = entry.lastIndexOf(QLatin1Char('@'));
    if (at < 0) return {entry, {}, {}};
    return {entry.left(at), {}, entry.mid(at + 1)};
}

std::unique_ptr<Session> logOnSession(LogonFields& fields, const LogonDialogRunner& dialog,
                                      const SessionFactory& factory, LogonHistory* history,
                                      const LogonFailureNotice& failed) {
    // A session that logs on without error but reports not connected is dropped as a failure with
    // no notice; only an Error reaches `failed`.
    auto attempt = [&]() -> std::unique_ptr<Session> {
        try {
            std::unique_ptr<Session> session = factory(fields.database);
            session->logOn(fields.user, fields.password, fields.database);
            if (session->connected()) {
                if (history) history->add(fields.user, fields.database);
                return session;
            }
        } catch (const Error& e) {
            if (failed) failed(e.text());
        }
        return nullptr;
    };
    if (!fields.user.isEmpty() && !fields.password.isEmpty()) {
        if (auto session = attempt()) return session;
    }
    for (int i = 0; i < kLogonDialogAttempts; ++i) {
        if (!dialog || !dialog(fields)) return nullptr;
        if (auto session = attempt()) return session;
    }
    return nullptr;
}

}  // namespace korvi
