#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QString>
#include <QUrl>
#include <functional>

namespace korvi {

class Tfrmmain;
class Regional;
struct Environment;

// The deadline of the whole check: from the first request to the last byte of both files (the
// program file and its signature). A check that has not finished by then counts as a failed
// download, and the start goes on.
inline constexpr int kDownloadTimeoutMs = 10000;

// What the self-update check works with. The production values come from the build (host and
// Ed25519 public key) and from the running program; tests name a program file of their own.
struct UpdateSettings {
    QString programPath;                 // the running program's full name
    QString host;                        // host[:port] of the download server; empty: no check
    QByteArray publicKey;                // raw 32-byte Ed25519 key that signs the downloads
    int timeoutMs = kDownloadTimeoutMs;  // the whole check's deadline
};

// The build's settings for the running program. publicKey stays empty when the build's key is
// not 64 hex digits, which makes every download fail its signature check.
UpdateSettings buildUpdateSettings();

enum class UpdateResult {
    Skipped,       // no host in the build
    NoDownload,    // download, signature or version data missing or bad: nothing shown
    SameVersion,   // the server holds this very version
    OlderVersion,  // the server holds an older version: never offered (no rollback)
    Declined,      // the user answered anything but Yes
    RenameFailed,  // the program file could not be replaced; the user was told, start goes on
    Replaced,      // the new program is in place and started; this one must end unseen
};

// The self-update check of every start: downloads the program file of the same name from the
// download folder (with its detached signature), and when its version is newer than the running
// program's (the four parts compared as numbers) and the user agrees, keeps the program file as a
// dated backup, puts the download in its place, calls endProgram, and starts the new program
// through the shell. The temporary copy "temp__" + name beside the program never outlives the
// check. The question, the notices, the shell, the clock and the regional settings (of the
// backup's name) are the environment's.
UpdateResult runUpdateCheck(const UpdateSettings& settings, const Environment& environment,
                            const std::function<void()>& endProgram);

// The check as the main window's creation runs it. On Replaced the window is kept from ever
// showing: its property "updateRequested" becomes true and start-up ends without showing it.
void AutoUpdate(Tfrmmain& main);
UpdateResult AutoUpdate(Tfrmmain& main, const UpdateSettings& settings);

// Fetches Url (newest version, no cache) into FileName, replacing it. True only when both the
// download and the write succeed; a failed download leaves FileName as it was. Only https
// addresses, or plain http to a loopback host, are fetched; redirects obey the same rule; a
// download that has not ended by the deadline (timeoutMs from the call) fails, however steadily
// bytes arrive.
bool DownloadToFile(const QString& Url, const QString& FileName);
bool DownloadToFile(const QString& Url, const QString& FileName, int timeoutMs);
bool DownloadToFile(const QString& Url, const QString& FileName, const QDeadlineTimer& deadline);

// Whether an address may be fetched: https anywhere, http only to a loopback host.
bool updateAddressAllowed(const QUrl& url);

// Whether `signature` (64 bytes) is a valid Ed25519 signature of `data` under `publicKey`
// (32 raw bytes).
bool verifyUpdateSignature(const QByteArray& publicKey, const QByteArray& signature,
                           const uchar* data, qint64 size);

// The backup name of the program file: its extension (from the last point of the file name on)
// replaced by "_", the time stamp and ".BAK". The time stamp is the regional date and time text
// of `moment` with ":" and every other character a file name cannot hold made ".".
QString updateBackupName(const QString& programPath, const Regional& regional,
                         const QDateTime& moment);

}  // namespace korvi
