/*
 * Keeps the database names offered at logon in a settings store, either one passed in or one this
 * object opens and owns. list() puts `local` first and then the stored names, skipping blanks and
 * repeats that differ only in case. remember() rewrites the stored list with the name moved to the
 * front and cuts it to kMaxEntries.
 */
#include "import/KnownDatabases.h"

#include <QSettings>

#include "core/Trim.h"
#include "import/UserSettings.h"

namespace korvi {

const char* const KnownDatabases::kKey = "Software/KORVI/DARWIN_CORE_IMPORT_ENT/KnownDatabases";

// owned_ is declared before settings_, so it is initialised first and settings_ can point at it; a
// store passed in is never deleted here.
KnownDatabases::KnownDatabases(QSettings* settings)
    : owned_(settings ? nullptr : userSettings()), settings_(settings ? settings : owned_.get()) {}

KnownDatabases::~KnownDatabases() = default;

QStringList KnownDatabases::list() const {
    QStringList out{QStringLiteral("local")};
    const QStringList stored = settings_->value(QLatin1String(kKey)).toStringList();
    for (const QString& entry : stored) {
        const QString name = trimmed(entry);
        if (name.isEmpty() || out.contains(name, Qt::CaseInsensitive)) continue;
        out.append(name);
    }
    return out;
}

void KnownDatabases::remember(const QString& database) {
    const QString name = trimmed(database);
    if (name.isEmpty()) return;
    QStringList stored = settings_->value(QLatin1String(kKey)).toStringList();
    stored.removeIf(
        [&](const QString& e) { return trimmed(e).compare(name, Qt::CaseInsensitive) == 0; });
    stored.prepend(name);
    while (stored.size() > kMaxEntries) stored.removeLast();
    settings_->setValue(QLatin1String(kKey), stored);
}

}  // namespace korvi
