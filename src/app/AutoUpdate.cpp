#include "app/AutoUpdate.h"

#include <openssl/evp.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <memory>
#include <optional>

#include "app/MainWindow.h"
#include "core/Environment.h"
#include "core/Version.h"

#ifdef _WIN32
#include <windows.h>
#endif

#ifndef KORVI_UPDATE_HOST
#define KORVI_UPDATE_HOST ""
#endif
#ifndef KORVI_UPDATE_PUBLIC_KEY
#define KORVI_UPDATE_PUBLIC_KEY ""
#endif

namespace korvi {
namespace {

constexpr char kDownloadFolder[] = "/nedlasting/programvare/";
constexpr qint64 kMaxProgramBytes = qint64(1) << 30;
constexpr qint64 kMaxSignatureBytes = 4096;
constexpr int kSignatureBytes = 64;
constexpr int kPublicKeyBytes = 32;

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Fetches `url` and hands every piece of the body to `take`, which returns false to give up.
// True only when the whole body arrived with status 200 before the deadline and `take` accepted
// all of it.
bool fetch(const QUrl& url, const QDeadlineTimer& deadline, qint64 maxBytes,
           const std::function<bool(const QByteArray&)>& take) {
    if (!updateAddressAllowed(url) || deadline.hasExpired()) return false;
    // The time left, at least a millisecond, so that no timer below is set to "never".
    const int leftMs = int(std::clamp<qint64>(deadline.remainingTime(), 1, INT_MAX));
    QNetworkAccessManager manager;
    manager.setAutoDeleteReplies(false);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(leftMs);

    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QNetworkReply* r = reply.get();
    bool accepted = true;
    qint64 received = 0;
    QEventLoop loop;
    QObject::connect(r, &QNetworkReply::redirected, r, [r](const QUrl& to) {
        // A redirect is followed only to an address that could have been asked for directly.
        if (updateAddressAllowed(to))
            emit r->redirectAllowed();
        else
            r->abort();
    });
    auto drain = [&] {
        const QByteArray piece = r->readAll();
        if (piece.isEmpty() || !accepted) return;
        received += piece.size();
        if (received > maxBytes || !take(piece)) {
            accepted = false;
            r->abort();
        }
    };
    QObject::connect(r, &QIODevice::readyRead, r, drain);
    QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Every byte that arrives restarts the transfer timeout, so a server that trickles would
    // hold the start for as long as it likes: this timer ends the fetch at the deadline whatever
    // arrives.
    QTimer stop;
    stop.setSingleShot(true);
    stop.setTimerType(Qt::PreciseTimer);
    QObject::connect(&stop, &QTimer::timeout, r, &QNetworkReply::abort);
    stop.start(leftMs);
    if (!r->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (accepted && r->error() == QNetworkReply::NoError) drain();
    const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return accepted && r->error() == QNetworkReply::NoError && status == 200;
}

std::optional<QByteArray> fetchBytes(const QUrl& url, const QDeadlineTimer& deadline,
                                     qint64 maxBytes) {
    QByteArray body;
    if (!fetch(url, deadline, maxBytes, [&](const QByteArray& piece) {
            body.append(piece);
            return true;
        }))
        return std::nullopt;
    return body;
}

bool signatureValid(const QString& fileName, const QByteArray& publicKey,
                    const QByteArray& signature) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const qint64 size = file.size();
    if (size == 0) return verifyUpdateSignature(publicKey, signature, nullptr, 0);
    uchar* data = file.map(0, size);
    if (!data) return false;
    const bool valid = verifyUpdateSignature(publicKey, signature, data, size);
    file.unmap(data);
    return valid;
}

// Renames without replacing an existing file. On Windows a running program file can be renamed
// (not overwritten), which is what makes room for the new one; elsewhere the running file may be
// renamed or replaced freely.
bool renameFile(const QString& from, const QString& to) {
#ifdef _WIN32
    return MoveFileW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(from).utf16()),
                     reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(to).utf16())) != 0;
#else
    if (QFileInfo::exists(to)) return false;
    return QFile::rename(from, to);
#endif
}

void removeIfPresent(const QString& fileName) {
    if (QFileInfo::exists(fileName)) QFile::remove(fileName);
}

QString failedReplacementText(const QString& name) {
    return QStringLiteral("The new version of ") + name +
           QStringLiteral(" could not be put in place. The program starts as it is.");
}

// Step 6 of the check: backup, rename, start. Returns false when the program file could not be
// replaced; the program file is then as it was (or, if even that failed, kept as the backup).
bool replaceProgram(const QString& program, const QString& temporary, const QString& name,
                    const Environment& e, const std::function<void()>& endProgram) {
    const QString backup = updateBackupName(program, e.regional, e.clock->now());
    if (QFileInfo::exists(backup) && QFileInfo::exists(temporary)) QFile::remove(backup);
    const QFile::Permissions permissions = QFile::permissions(program);
    if (!renameFile(program, backup)) {
        showMessage(*e.prompt, failedReplacementText(name));
        return false;
    }
    if (!renameFile(temporary, program)) {
        if (renameFile(backup, program))
            showMessage(*e.prompt, failedReplacementText(name));
        else
            showMessage(*e.prompt, failedReplacementText(name) +
                                       QStringLiteral(" The program file is kept as ") + backup +
                                       QStringLiteral("."));
        return false;
    }
    // The download arrives without a run bit; the new program gets the old one's permissions.
    QFile::setPermissions(program, permissions | QFile::ExeOwner | QFile::ExeUser);
    removeIfPresent(temporary);
    endProgram();
    e.shell->open(program, QString());
    return true;
}

}  // namespace

bool updateAddressAllowed(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

bool verifyUpdateSignature(const QByteArray& publicKey, const QByteArray& signature,
                           const uchar* data, qint64 size) {
    if (publicKey.size() != kPublicKeyBytes || signature.size() != kSignatureBytes || size < 0)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(publicKey.constData()),
                                    std::size_t(publicKey.size())),
        EVP_PKEY_free);
    if (!key) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    static const unsigned char empty = 0;
    return EVP_DigestVerify(
               context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
               std::size_t(signature.size()), data ? data : &empty, std::size_t(size)) == 1;
}

QString updateBackupName(const QString& programPath, const Regional& regional,
                         const QDateTime& moment) {
    QString stamp = regional.dateTime(moment);
    for (QChar& c : stamp) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == u':' || u == u'/' || u == u'\\' || u == u'*' || u == u'?' ||
            u == u'"' || u == u'<' || u == u'>' || u == u'|')
            c = QLatin1Char('.');
    }
    const QFileInfo info(programPath);
    const QString name = info.fileName();
    const qsizetype point = name.lastIndexOf(QLatin1Char('.'));
    const QString base = point >= 0 ? name.left(point) : name;
    return info.dir().filePath(base + QLatin1Char('_') + stamp + QStringLiteral(".BAK"));
}

UpdateSettings buildUpdateSettings() {
    UpdateSettings settings;
    settings.programPath = programFilePath();
    settings.host = QStringLiteral(KORVI_UPDATE_HOST).trimmed();
    const QString key = QStringLiteral(KORVI_UPDATE_PUBLIC_KEY).trimmed();
    static const QRegularExpression hexKey(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    if (hexKey.match(key).hasMatch()) settings.publicKey = QByteArray::fromHex(key.toLatin1());
    return settings;
}

bool DownloadToFile(const QString& Url, const QString& FileName) {
    return DownloadToFile(Url, FileName, kDownloadTimeoutMs);
}

bool DownloadToFile(const QString& Url, const QString& FileName, int timeoutMs) {
    return DownloadToFile(Url, FileName, QDeadlineTimer(timeoutMs, Qt::PreciseTimer));
}

bool DownloadToFile(const QString& Url, const QString& FileName, const QDeadlineTimer& deadline) {
    QSaveFile out(FileName);
    if (!out.open(QIODevice::WriteOnly)) return false;
    const bool fetched =
        fetch(QUrl(Url, QUrl::TolerantMode), deadline, kMaxProgramBytes,
              [&](const QByteArray& piece) { return out.write(piece) == piece.size(); });
    if (!fetched) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

UpdateResult runUpdateCheck(const UpdateSettings& settings, const Environment& environment,
                            const std::function<void()>& endProgram) {
    if (settings.host.isEmpty()) return UpdateResult::Skipped;
    // 1. The names.
    const QFileInfo programInfo(settings.programPath);
    const QString program = programInfo.absoluteFilePath();
    const QString name = programInfo.fileName();
    const QString scheme = isLoopbackHost(QUrl(QStringLiteral("//") + settings.host).host())
                               ? QStringLiteral("http://")
                               : QStringLiteral("https://");
    const QString address = scheme + settings.host + QLatin1String(kDownloadFolder) + name;
    const QString temporary = programInfo.dir().filePath(QStringLiteral("temp__") + name);

    UpdateResult result = UpdateResult::NoDownload;
    // 2. The download, used only with a valid signature of the key built into the program. Both
    // files share one deadline: the start waits no longer than that, whatever the server does.
    const QDeadlineTimer deadline(settings.timeoutMs, Qt::PreciseTimer);
    if (DownloadToFile(address, temporary, deadline)) {
        const std::optional<QByteArray> signature =
            fetchBytes(QUrl(address + QStringLiteral(".sig"), QUrl::TolerantMode), deadline,
                       kMaxSignatureBytes);
        if (signature && signatureValid(temporary, settings.publicKey, *signature)) {
            // 3.-4. The versions, compared part by part as numbers. Only a newer version is
            // offered: a validly signed older release would take the user back to its faults.
            // A program or download without version data is no update.
            const QString server = GetVersionInfo(temporary);
            const std::optional<VersionParts> localParts = versionParts(GetVersionInfo(program));
            const std::optional<VersionParts> serverParts = versionParts(server);
            if (!localParts || !serverParts) {
                result = UpdateResult::NoDownload;
            } else if (*serverParts == *localParts) {
                result = UpdateResult::SameVersion;
            } else if (*serverParts < *localParts) {
                result = UpdateResult::OlderVersion;
            } else {
                // 5. The question.
                const QString question = QStringLiteral("A new version of ") + name +
                                         QStringLiteral(" is available (") + server +
                                         QStringLiteral("). Would you like to download it?");
                if (showConfirmation(*environment.prompt, question,
                                     {PromptButton::Yes, PromptButton::No}) != PromptButton::Yes)
                    result = UpdateResult::Declined;
                else
                    // 6. The replacement.
                    result = replaceProgram(program, temporary, name, environment, endProgram)
                                 ? UpdateResult::Replaced
                                 : UpdateResult::RenameFailed;
            }
        }
    }
    // 7. The temporary copy never outlives the check.
    removeIfPresent(temporary);
    return result;
}

UpdateResult AutoUpdate(Tfrmmain& main, const UpdateSettings& settings) {
    return runUpdateCheck(settings, main.environment(), [&main] {
        main.setProperty("updateRequested", true);
        main.hide();
    });
}

void AutoUpdate(Tfrmmain& main) {
    AutoUpdate(main, buildUpdateSettings());
}

}  // namespace korvi
