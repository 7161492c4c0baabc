#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QSettings;

namespace korvi {

class Session;

// The logon of the import window's session: what the user typed or what the kept logon held.
struct LogonFields {
    QString user;
    QString password;
    QString database;
};

// Earlier logons as "user@database", most recent first, kept per user: under
// Software\KORVI\DARWIN_CORE_IMPORT_ENT\LogonHistory in the registry on Windows, in the user's
// settings file elsewhere. Passwords are never kept.
class LogonHistory {
public:
    static constexpr int kMaxEntries = 10;
    static const char* const kGroup;

    // Without settings: the user's own store.
    explicit LogonHistory(QSettings* settings = nullptr);
    ~LogonHistory();
    LogonHistory(const LogonHistory&) = delete;
    LogonHistory& operator=(const LogonHistory&) = delete;

    QStringList entries() const;
    // Puts user@database first (once) and drops the oldest beyond kMaxEntries.
    void add(const QString& user, const QString& database);

    // Splits "user@database" at its last "@".
    static LogonFields split(const QString& entry);

private:
    std::unique_ptr<QSettings> owned_;
    QSettings* settings_;
};

// Plays the logon dialog: shows the fields for editing and returns false when the user cancels.
using LogonDialogRunner = std::function<bool(LogonFields& fields)>;
// Makes a session for a database field.
using SessionFactory = std::function<std::unique_ptr<Session>(const QString& database)>;

// Shows the database's text of a failed attempt to the user.
using LogonFailureNotice = std::function<void(const QString& text)>;

// Logs on. When `fields` already hold a user and a password the first attempt runs without the
// dialog; otherwise, and after every failure (whose database text is given to `failed` first),
// the dialog is offered, at most kLogonDialogAttempts times. Returns the connected session, or
// null when the user cancelled or gave up. A successful logon is added to the history.
inline constexpr int kLogonDialogAttempts = 3;
std::unique_ptr<Session> logOnSession(LogonFields& fields, const LogonDialogRunner& dialog,
                                      const SessionFactory& factory, LogonHistory* history,
                                      const LogonFailureNotice& failed);

}  // namespace korvi
