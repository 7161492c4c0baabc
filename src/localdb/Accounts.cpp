/*
 * Makes and checks local account password material with OpenSSL. RAND_bytes fills a kSaltBytes
 * salt, PBKDF2-HMAC-SHA256 derives kHashBytes from the UTF-8 password, and CRYPTO_memcmp compares
 * two stored hashes.
 */
#include "localdb/Accounts.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QString>

#include "localdb/Sqlite.h"

namespace korvi::localdb {

QByteArray randomSalt() {
    QByteArray salt(kSaltBytes, '\0');
    // RAND_bytes reports success only with 1; anything else throws rather than return an unfilled
    // salt.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1) {
        throw EngineError(
            QStringLiteral("The system's random source failed; no account was made."));
    }
    return salt;
}

// The iteration count is a parameter, so a hash can be recomputed with the count stored next to
// it.
QByteArray hashPassword(QStringView password, const QByteArray& salt, int iterations) {
    const QByteArray utf8 = password.toUtf8();
    QByteArray out(kHashBytes, '\0');
    const int ok = PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()),
                                     reinterpret_cast<const unsigned char*>(salt.constData()),
                                     int(salt.size()), iterations, EVP_sha256(), kHashBytes,
                                     reinterpret_cast<unsigned char*>(out.data()));
    if (ok != 1) throw EngineError(QStringLiteral("Password hashing failed."));
    return out;
}

bool sameHash(const QByteArray& a, const QByteArray& b) {
    // Lengths are compared first because CRYPTO_memcmp reads the same number of bytes from both
    // arrays.
    return a.size() == b.size() &&
           CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

}  // namespace korvi::localdb
