/*
 * Provides the dataset's column lookup and picks the session back-end for a database field. The
 * choice is embedded when embeddedDatabasePath yields a path, otherwise a server session with the
 * preferred driver. columnIndex returns the first case-insensitive match.
 */
#include "import/Session.h"

#include "import/EmbeddedSession.h"
#include "import/ServerSession.h"

namespace korvi {

int Dataset::columnIndex(const QString& name) const {
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

bool isEmbeddedDatabase(const QString& database) {
    return !embeddedDatabasePath(database).isEmpty();
}

std::unique_ptr<Session> createSession(const QString& database, const SessionOptions& options) {
    if (isEmbeddedDatabase(database)) return std::make_unique<EmbeddedSession>(options);
    return std::make_unique<ServerSession>();
}

}  // namespace korvi
