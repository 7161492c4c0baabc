#pragma once

#include <QByteArray>
#include <QStringView>

namespace korvi::localdb {

// Password hashing of the embedded engine's accounts: PBKDF2-HMAC-SHA256 over the UTF-8
// password with a random salt. Only the salt, the hash and the iteration count are stored.
inline constexpr int kPasswordIterations = 210000;
inline constexpr int kSaltBytes = 16;
inline constexpr int kHashBytes = 32;

QByteArray randomSalt();
QByteArray hashPassword(QStringView password, const QByteArray& salt, int iterations);
// Compares in constant time.
bool sameHash(const QByteArray& a, const QByteArray& b);

}  // namespace korvi::localdb
