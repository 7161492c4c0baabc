#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QSettings;

namespace korvi {

// The databases offered at logon: `local` always first, then the databases used before, most
// recent first. Only database names are kept, never a user or a password.
class KnownDatabases {
public:
    static constexpr int kMaxEntries = 10;
    static const char* const kKey;

    // Without settings: the user's own store.
    explicit KnownDatabases(QSettings* settings = nullptr);
    ~KnownDatabases();
    KnownDatabases(const KnownDatabases&) = delete;
    KnownDatabases& operator=(const KnownDatabases&) = delete;

    QStringList list() const;
    // Puts the database first (once, compared without regard to case); blank names are ignored.
    void remember(const QString& database);

private:
    std::unique_ptr<QSettings> owned_;
    QSettings* settings_;
};

}  // namespace korvi
