#include "app/AutoUpdate.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QMap>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "app/MainWindow.h"
#include "core/Version.h"
#include "support/TestWindows.h"

using namespace korvi;

namespace {

QByteArray readFile(const QString& name) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// Runs a helper program quietly; its exit code, or -1 when it did not run to its end.
int run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) return -1;
    return process.exitCode();
}

bool writeFile(const QString& name, const QByteArray& bytes) {
    QFile file(name);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// A small HTTP server on 127.0.0.1 serving files from memory, run by the test's own event loop
// (the download waits in a nested one). With `answering` off it accepts connections and never
// replies, like a dead server.
class TestServer {
public:
    explicit TestServer(std::unique_ptr<QTcpServer> server = std::make_unique<QTcpServer>())
        : server_(std::move(server)) {
        server_->listen(QHostAddress::LocalHost, 0);
        QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket* socket = server_->nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { serve(socket); });
            }
        });
    }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(server_->serverPort()); }

    QMap<QByteArray, QByteArray> files;      // path -> body
    QMap<QByteArray, QByteArray> redirects;  // path -> Location
    // path -> how its body is sent: the head at once, then `bytes` every `intervalMs`, each
    // piece restarting any per-read timeout of the client.
    struct Trickle {
        int intervalMs = 100;
        int bytes = 1;
    };
    QMap<QByteArray, Trickle> trickle;
    QMap<QByteArray, qint64> bodyBytesSent;  // path -> bytes of the body written, when trickled
    bool answering = true;
    QList<QByteArray> requests;  // request lines seen

private:
    void serve(QTcpSocket* socket) {
        QByteArray& pending = buffers_[socket];
        pending += socket->readAll();
        const qsizetype end = pending.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QByteArray head = pending.left(end);
        pending.clear();
        const QByteArray line = head.left(head.indexOf("\r\n"));
        requests.append(line);
        if (!answering) return;  // keep the connection open and say nothing
        const QByteArray path = line.split(' ').value(1);
        QByteArray response;
        if (redirects.contains(path)) {
            response =
                "HTTP/1.1 302 Found\r\nLocation: " + redirects[path] + "\r\nContent-Length: 0\r\n";
        } else if (files.contains(path) && trickle.contains(path)) {
            startTrickle(socket, path);
            return;
        } else if (files.contains(path)) {
            const QByteArray& body = files[path];
            response =
                "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                QByteArray::number(body.size()) + "\r\n";
            response += "Connection: close\r\n\r\n" + body;
        } else {
            response = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n";
        }
        if (!response.contains("\r\n\r\n")) response += "Connection: close\r\n\r\n";
        socket->write(response);
        socket->disconnectFromHost();
    }

    void startTrickle(QTcpSocket* socket, const QByteArray& path) {
        const QByteArray body = files[path];
        socket->write(
            "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
            "Content-Length: " +
            QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n");
        bodyBytesSent[path] = 0;
        auto* timer = new QTimer(socket);  // ends with the socket
        QObject::connect(timer, &QTimer::timeout, socket, [this, socket, timer, path, body] {
            qint64& sent = bodyBytesSent[path];
            if (sent >= body.size() || socket->state() != QAbstractSocket::ConnectedState) {
                timer->stop();
                if (sent >= body.size()) socket->disconnectFromHost();
                return;
            }
            const QByteArray piece = body.mid(sent, trickle[path].bytes);
            socket->write(piece);
            sent += piece.size();
        });
        timer->start(trickle[path].intervalMs);
    }

    std::unique_ptr<QTcpServer> server_;
    QMap<QTcpSocket*, QByteArray> buffers_;
};

// An Ed25519 key pair made by the test.
class TestKey {
public:
    TestKey() {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
            EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
        EVP_PKEY* key = nullptr;
        if (context && EVP_PKEY_keygen_init(context.get()) == 1)
            EVP_PKEY_keygen(context.get(), &key);
        key_.reset(key);
    }
    QByteArray publicKey() const {
        QByteArray raw(32, '\0');
        std::size_t length = 32;
        EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char*>(raw.data()),
                                    &length);
        return raw.left(qsizetype(length));
    }
    QByteArray sign(const QByteArray& data) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                        EVP_MD_CTX_free);
        QByteArray signature(64, '\0');
        std::size_t length = 64;
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get());
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(data.constData()),
                       std::size_t(data.size()));
        return signature.left(qsizetype(length));
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_{nullptr, EVP_PKEY_free};
};

const QByteArray kProgramPath = "/nedlasting/programvare/KorviImport.exe";
const QByteArray kSignaturePath = kProgramPath + ".sig";

class AutoUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(app.isValid());
        oldProgram = readFile(QStringLiteral(KORVI_UPDATE_PROBE_OLD));
        newProgram = readFile(QStringLiteral(KORVI_UPDATE_PROBE_NEW));
        ASSERT_FALSE(oldProgram.isEmpty());
        ASSERT_FALSE(newProgram.isEmpty());
        ASSERT_NE(oldProgram, newProgram);
        ASSERT_TRUE(QFile::copy(QStringLiteral(KORVI_UPDATE_PROBE_OLD), program));
        ASSERT_EQ(GetVersionInfo(program), "2.1.3.10");
    }

    // The server holds `file`, signed by the key built into the program.
    void serve(const QByteArray& file) {
        server.files[kProgramPath] = file;
        server.files[kSignaturePath] = key.sign(file);
    }

    UpdateSettings settings(int timeoutMs = 5000) const {
        return UpdateSettings{program, server.host(), key.publicKey(), timeoutMs};
    }

    QStringList folder() const {
        return QDir(app.path())
            .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

    // Nothing changed: the program file alone, as it was.
    void expectUntouched() {
        EXPECT_EQ(folder(), QStringList{"KorviImport.exe"});
        EXPECT_EQ(readFile(program), oldProgram);
        EXPECT_TRUE(environment.shell.calls.isEmpty());
        EXPECT_FALSE(window.property("updateRequested").toBool());
    }

    test::WindowTestEnvironment environment;  // 26.05.2024 09:41:07, Norwegian settings
    Tfrmmain window{environment.environment, environment.windows};
    QTemporaryDir app;
    QString program = app.filePath(QStringLiteral("KorviImport.exe"));
    QByteArray oldProgram;
    QByteArray newProgram;
    TestServer server;
    TestKey key;
};

TEST_F(AutoUpdateTest, SameVersionAsksNothingAndLeavesNothingBehind) {
    serve(oldProgram);
    EXPECT_EQ(AutoUpdate(window, settings()), UpdateResult::SameVersion);
    EXPECT_TRUE(environment.prompt.shown.isEmpty());
    expectUntouched();
    // The address: the loopback host over plain http, the download folder, the file's own name.
    ASSERT_FALSE(server.requests.isEmpty());
    EXPECT_EQ(server.requests.first(), "GET " + kProgramPath + " HTTP/1.1");
}

TEST_F(AutoUpdateTest, OtherVersionAnsweredNoChangesNothing) {
    serve(newProgram);
    environment.prompt.answers = {PromptButton::No};
    EXPECT_EQ(AutoUpdate(window, settings()), UpdateResult::Declined);
    ASSERT_EQ(environment.prompt.shown.size(), 1);
    const PromptRequest& question = environment.prompt.shown.first();
    EXPECT_EQ(question.kind, PromptKind::Confirmation);
    EXPECT_EQ(
        question.text,
        "A new version of KorviImport.exe is available (2.1.4.0). Would you like to download it?");
    EXPECT_EQ(question.buttons, (QList<PromptButton>{PromptButton::Yes, PromptButton::No}));
    expectUntouched();
}

TEST_F(AutoUpdateTest, YesKeepsADatedBackupPutsTheNewProgramInPlaceAndStartsIt) {
    serve(newProgram);
    environment.prompt.answers = {PromptButton::Yes};
    // A backup of the same name (an update within the same second) gives way.
    const QString backup = app.filePath(QStringLiteral("KorviImport_26.05.2024 09.41.07.BAK"));
    ASSERT_TRUE(writeFile(backup, "an earlier backup"));

    EXPECT_EQ(AutoUpdate(window, settings()), UpdateResult::Replaced);
    EXPECT_EQ(folder(), (QStringList{"KorviImport.exe", "KorviImport_26.05.2024 09.41.07.BAK"}));
    EXPECT_EQ(readFile(backup), oldProgram);
    EXPECT_EQ(readFile(program), newProgram);
    EXPECT_EQ(GetVersionInfo(program), "2.1.4.0");
    EXPECT_TRUE(QFileInfo(program).isExecutable());
    ASSERT_EQ(environment.shell.calls.size(), 1);
    EXPECT_EQ(environment.shell.calls[0].program, program);
    EXPECT_EQ(environment.shell.calls[0].parameters, QString());
    EXPECT_TRUE(window.property("updateRequested").toBool());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(environment.prompt.shown.size(), 1);  // the question alone
}

TEST_F(AutoUpdateTest, BackupNameMakesEveryCharacterAFileNameCannotHoldAPoint) {
    test::WindowTestEnvironment us(test::usRegional(),
                                   QDateTime(QDate(2024, 5, 26), QTime(21, 41, 7)));
    serve(newProgram);
    us.prompt.answers = {PromptButton::Yes};
    Tfrmmain usWindow(us.environment, us.windows);
    EXPECT_EQ(AutoUpdate(usWindow, settings()), UpdateResult::Replaced);
    EXPECT_EQ(folder(), (QStringList{"KorviImport.exe", "KorviImport_5.26.2024 9.41.07 PM.BAK"}));

    const struct {
        const char* path;
        const char* shortDate;
        const char* longTime;
        const char* backup;
    } cases[] = {
        {"/opt/k/KorviImport.exe", "dd.MM.yyyy", "HH:mm:ss",
         "/opt/k/KorviImport_26.05.2024 21.41.07.BAK"},
        {"/opt/k/KorviImport", "yyyy-MM-dd", "HH:mm:ss",
         "/opt/k/KorviImport_2024-05-26 21.41.07.BAK"},
        {"/opt/k/Korvi.Import.bin", "d/M/yy", "h:mm:ss",
         "/opt/k/Korvi.Import_26.5.24 21.41.07.BAK"},
        {"/opt/k.d/Korvi", "dd\\MM|yyyy", "HH*mm?ss", "/opt/k.d/Korvi_26.05.2024 21.41.07.BAK"},
    };
    for (const auto& c : cases) {
        const Regional regional(QString::fromLatin1(c.shortDate), QString::fromLatin1(c.longTime),
                                QLatin1Char(','));
        EXPECT_EQ(
            updateBackupName(c.path, regional, QDateTime(QDate(2024, 5, 26), QTime(21, 41, 7))),
            c.backup);
    }
}

TEST_F(AutoUpdateTest, ABadOrMissingSignatureCountsAsNoDownload) {
    TestKey stranger;
    const struct {
        const char* name;
        std::function<void()> prepare;
    } cases[] = {
        {"signed by another key",
         [&] { server.files[kSignaturePath] = stranger.sign(newProgram); }},
        {"file changed after signing",
         [&] { server.files[kProgramPath] = newProgram + QByteArray("tail"); }},
        {"signature cut short", [&] { server.files[kSignaturePath].chop(1); }},
        {"no signature", [&] { server.files.remove(kSignaturePath); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serve(newProgram);
        c.prepare();
        environment.prompt.fallback = PromptButton::Yes;
        EXPECT_EQ(AutoUpdate(window, settings()), UpdateResult::NoDownload);
        EXPECT_TRUE(environment.prompt.shown.isEmpty());
        expectUntouched();
    }
    // A build without a valid key takes nothing either.
    serve(newProgram);
    UpdateSettings noKey = settings();
    noKey.publicKey.clear();
    EXPECT_EQ(AutoUpdate(window, noKey), UpdateResult::NoDownload);
    expectUntouched();
}

TEST_F(AutoUpdateTest, ADownloadWithoutVersionDataCountsAsNoDownload) {
    serve(readFile(QStringLiteral(KORVI_UPDATE_PROBE_UNVERSIONED)));
    environment.prompt.fallback = PromptButton::Yes;
    EXPECT_EQ(AutoUpdate(window, settings()), UpdateResult::NoDownload);
    EXPECT_TRUE(environment.prompt.shown.isEmpty());
    expectUntouched();
}

TEST_F(AutoUpdateTest, MissingFileOrUnreachableServerLetsTheStartGoOn) {
    EXPECT_EQ(AutoUpdate(window, settings()), UpdateResult::NoDownload);  // 404
    expectUntouched();

    UpdateSettings closed = settings();
    {
        QTcpServer gone;
        ASSERT_TRUE(gone.listen(QHostAddress::LocalHost, 0));
        closed.host = QStringLiteral("127.0.0.1:%1").arg(gone.serverPort());
    }
    EXPECT_EQ(AutoUpdate(window, closed), UpdateResult::NoDownload);
    expectUntouched();
}

TEST_F(AutoUpdateTest, AServerThatNeverAnswersIsGivenUpAfterTheTimeout) {
    serve(newProgram);
    server.answering = false;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(AutoUpdate(window, settings(300)), UpdateResult::NoDownload);
    // Bounded by the timeout, not by the server: far below what a hang would take.
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_FALSE(server.requests.isEmpty());
    EXPECT_TRUE(environment.prompt.shown.isEmpty());
    expectUntouched();
}

// A server that answers and then sends a piece now and then restarts any per-read timeout with
// every piece. The deadline covers the whole check, so it ends the download whatever arrives:
// a file that would arrive whole and validly signed after the deadline is no update, the client
// hangs up before the body is complete, and the start goes on.
TEST_F(AutoUpdateTest, AServerThatTricklesIsCutOffAtTheDeadline) {
    serve(newProgram);
    // Twenty pieces 100 ms apart: at least 1.9 s for the whole, far past the deadline.
    server.trickle[kProgramPath] = {100, int(newProgram.size() / 19)};
    environment.prompt.fallback = PromptButton::Yes;
    EXPECT_EQ(AutoUpdate(window, settings(500)), UpdateResult::NoDownload);
    ASSERT_TRUE(server.bodyBytesSent.contains(kProgramPath));
    EXPECT_LT(server.bodyBytesSent[kProgramPath], newProgram.size());
    EXPECT_TRUE(environment.prompt.shown.isEmpty());
    expectUntouched();

    // Given the time, the same server delivers an update: the cut was the deadline's.
    environment.prompt.fallback = PromptButton::No;
    EXPECT_EQ(AutoUpdate(window, settings(60000)), UpdateResult::Declined);
    EXPECT_EQ(server.bodyBytesSent[kProgramPath], newProgram.size());
}

// The deadline is one for both files: a program file and a signature that each arrive within it
// on their own, but not together, count as a failed download. Each trickles for longer than
// half the deadline (timers never fire early), so together they always overrun it.
TEST_F(AutoUpdateTest, TheProgramFileAndItsSignatureShareOneDeadline) {
    const QByteArray small = oldProgram.left(10);  // the content does not matter here
    serve(small);
    server.trickle[kProgramPath] = {200, 1};   // 10 bytes: at least 2 s
    server.trickle[kSignaturePath] = {35, 1};  // 64 bytes: at least 2.24 s
    environment.prompt.fallback = PromptButton::Yes;
    EXPECT_EQ(AutoUpdate(window, settings(4000)), UpdateResult::NoDownload);
    // The program file came whole; the signature was cut short.
    EXPECT_EQ(server.bodyBytesSent.value(kProgramPath), small.size());
    ASSERT_TRUE(server.bodyBytesSent.contains(kSignaturePath));
    EXPECT_LT(server.bodyBytesSent[kSignaturePath], 64);
    EXPECT_TRUE(environment.prompt.shown.isEmpty());
    expectUntouched();

    // Each alone well within a deadline of its own size: the download itself is sound.
    server.bodyBytesSent.clear();
    EXPECT_EQ(AutoUpdate(window, settings(60000)), UpdateResult::NoDownload);  // no version data
    EXPECT_EQ(server.bodyBytesSent.value(kSignaturePath), 64);
    expectUntouched();
}

// Only a newer version is offered, the four parts compared as numbers: an older release, however
// validly signed, is never installed, so whoever can serve files cannot take users back to a
// release with known faults.
TEST_F(AutoUpdateTest, OnlyANewerVersionIsOfferedComparedAsNumbers) {
    const struct {
        const char* probe;
        UpdateResult result;
        const char* offered;  // the version in the question, or none
    } cases[] = {
        {KORVI_UPDATE_PROBE_OLDER, UpdateResult::OlderVersion, nullptr},  // 2.1.3.9
        {KORVI_UPDATE_PROBE_OLD, UpdateResult::SameVersion, nullptr},     // 2.1.3.10
        {KORVI_UPDATE_PROBE_NEWER_BY_NUMBER, UpdateResult::Declined, "2.1.10.0"},
        {KORVI_UPDATE_PROBE_NEW, UpdateResult::Declined, "2.1.4.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.probe);
        environment.prompt.shown.clear();
        serve(readFile(QString::fromLatin1(c.probe)));
        // Anything offered is declined, so the program stays as it is in every case.
        environment.prompt.fallback = c.offered ? PromptButton::No : PromptButton::Yes;
        EXPECT_EQ(AutoUpdate(window, settings()), c.result);
        if (c.offered) {
            ASSERT_EQ(environment.prompt.shown.size(), 1);
            EXPECT_TRUE(environment.prompt.shown[0].text.contains(
                QStringLiteral("(%1)").arg(QLatin1String(c.offered))));
        } else {
            EXPECT_TRUE(environment.prompt.shown.isEmpty());
        }
        expectUntouched();
    }
}

TEST_F(AutoUpdateTest, AFailedRenameOfTheProgramAbandonsTheUpdateWithOneMessage) {
    serve(newProgram);
    environment.prompt.answers = {PromptButton::Yes};
    // Something that cannot be deleted as a file stands under the backup name.
    const QString backup = app.filePath(QStringLiteral("KorviImport_26.05.2024 09.41.07.BAK"));
    ASSERT_TRUE(QDir().mkpath(backup + QStringLiteral("/inside")));

    EXPECT_EQ(AutoUpdate(window, settings()), UpdateResult::RenameFailed);
    EXPECT_EQ(readFile(program), oldProgram);
    EXPECT_EQ(folder(), (QStringList{"KorviImport.exe", "KorviImport_26.05.2024 09.41.07.BAK"}));
    ASSERT_EQ(environment.prompt.shown.size(), 2);
    EXPECT_EQ(environment.prompt.shown[1].text,
              "The new version of KorviImport.exe could not be put in place. The program starts as "
              "it is.");
    EXPECT_TRUE(environment.shell.calls.isEmpty());
    EXPECT_FALSE(window.property("updateRequested").toBool());
}

TEST_F(AutoUpdateTest, WithoutAHostTheCheckIsSkipped) {
    serve(newProgram);
    UpdateSettings none = settings();
    none.host.clear();
    EXPECT_EQ(AutoUpdate(window, none), UpdateResult::Skipped);
    EXPECT_TRUE(server.requests.isEmpty());
    expectUntouched();
}

TEST(DownloadToFile, ReplacesTheFileOnlyWhenTheDownloadSucceeds) {
    test::WindowTestEnvironment environment;
    TestServer server;
    server.files["/a.bin"] = QByteArray(300000, 'a');
    const QString base = QStringLiteral("http://") + server.host();
    const QString target = environment.path(QStringLiteral("target.bin"));
    ASSERT_TRUE(writeFile(target, "stale"));

    EXPECT_TRUE(DownloadToFile(base + "/a.bin", target));
    EXPECT_EQ(readFile(target), server.files["/a.bin"]);

    ASSERT_TRUE(writeFile(target, "stale"));
    EXPECT_FALSE(DownloadToFile(base + "/missing.bin", target));
    EXPECT_EQ(readFile(target), "stale");

    // A redirect is followed to an address that is allowed, never to plain http elsewhere.
    server.redirects["/moved.bin"] = (base + "/a.bin").toLatin1();
    EXPECT_TRUE(DownloadToFile(base + "/moved.bin", target));
    EXPECT_EQ(readFile(target), server.files["/a.bin"]);
    ASSERT_TRUE(writeFile(target, "stale"));
    server.redirects["/away.bin"] = "http://update.invalid/a.bin";
    EXPECT_FALSE(DownloadToFile(base + "/away.bin", target));
    EXPECT_EQ(readFile(target), "stale");
}

// A TLS server on 127.0.0.1 with a self-signed certificate: refused as it stands, accepted once
// its certificate is trusted, so the refusal is the certificate check and nothing else.
TEST(DownloadToFile, ChecksTheServersCertificate) {
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty() || !QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS here";
    test::WindowTestEnvironment environment;
    const QString keyFile = environment.path("server.key");
    const QString certFile = environment.path("server.crt");
    ASSERT_EQ(run(openssl, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                            "-nodes", "-keyout", keyFile, "-out", certFile, "-days", "2", "-subj",
                            "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"}),
              0);
    QFile keyIn(keyFile);
    QFile certIn(certFile);
    ASSERT_TRUE(keyIn.open(QIODevice::ReadOnly) && certIn.open(QIODevice::ReadOnly));
    const QSslCertificate certificate(&certIn, QSsl::Pem);
    const QSslKey key(&keyIn, QSsl::Ec, QSsl::Pem);
    ASSERT_FALSE(certificate.isNull());
    ASSERT_FALSE(key.isNull());

    auto tls = std::make_unique<QSslServer>();
    QSslConfiguration serverConfiguration = QSslConfiguration::defaultConfiguration();
    serverConfiguration.setLocalCertificate(certificate);
    serverConfiguration.setPrivateKey(key);
    serverConfiguration.setPeerVerifyMode(QSslSocket::VerifyNone);
    tls->setSslConfiguration(serverConfiguration);
    TestServer server(std::move(tls));
    server.files["/a.bin"] = QByteArray(1000, 'a');
    const QString url = QStringLiteral("https://") + server.host() + QStringLiteral("/a.bin");
    const QString target = environment.path("a.bin");

    EXPECT_FALSE(DownloadToFile(url, target, 3000));
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(server.requests.isEmpty());

    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = saved;
    trusting.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);
    const bool trusted = DownloadToFile(url, target, 3000);
    QSslConfiguration::setDefaultConfiguration(saved);
    EXPECT_TRUE(trusted);
    EXPECT_EQ(readFile(target), server.files["/a.bin"]);
}

TEST(UpdateAddress, HttpsAnywhereAndPlainHttpOnlyToThisMachine) {
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://download.example.org/nedlasting/programvare/KorviImport.exe", true},
        {"http://download.example.org/nedlasting/programvare/KorviImport.exe", false},
        {"http://127.0.0.1:8080/x", true},
        {"http://127.8.9.1/x", true},
        {"http://localhost/x", true},
        {"http://[::1]:81/x", true},
        {"http://10.0.0.1/x", false},
        {"ftp://127.0.0.1/x", false},
        {"file:///etc/passwd", false},
        {"https:///no-host", false},
    };
    for (const auto& c : cases) EXPECT_EQ(updateAddressAllowed(QUrl(c.url)), c.allowed) << c.url;
}

TEST(ReleaseSigning, TheProjectsScriptMakesSignaturesTheProgramAccepts) {
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) GTEST_SKIP() << "openssl is not installed";
    QTemporaryDir dir;
    const QString keyFile = dir.filePath("release.pem");
    const QString file = dir.filePath("KorviImport.exe");
    ASSERT_EQ(run(openssl, {"genpkey", "-algorithm", "ed25519", "-out", keyFile}), 0);
    ASSERT_TRUE(QFile::copy(QStringLiteral(KORVI_UPDATE_PROBE_NEW), file));
    const QString script = QStringLiteral(KORVI_SOURCE_DIR "/tools/sign_release.sh");

    QProcess sign;
    sign.start(QStringLiteral("/bin/sh"), {script, keyFile, file});
    ASSERT_TRUE(sign.waitForFinished(30000));
    ASSERT_EQ(sign.exitCode(), 0) << sign.readAllStandardError().toStdString();
    QProcess pub;
    pub.start(QStringLiteral("/bin/sh"), {script, QStringLiteral("--public-key"), keyFile});
    ASSERT_TRUE(pub.waitForFinished(30000));
    ASSERT_EQ(pub.exitCode(), 0);
    const QByteArray publicKey = QByteArray::fromHex(pub.readAllStandardOutput().trimmed());
    ASSERT_EQ(publicKey.size(), 32);

    const QByteArray data = readFile(file);
    const QByteArray signature = readFile(file + ".sig");
    EXPECT_TRUE(verifyUpdateSignature(
        publicKey, signature, reinterpret_cast<const uchar*>(data.constData()), data.size()));
    QByteArray changed = data;
    changed[changed.size() / 2] = char(changed[changed.size() / 2] ^ 1);
    EXPECT_FALSE(verifyUpdateSignature(
        publicKey, signature, reinterpret_cast<const uchar*>(changed.constData()), changed.size()));
}

}  // namespace
