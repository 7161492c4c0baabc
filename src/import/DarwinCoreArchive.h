#pragma once

#include <QDateTime>
#include <QString>
#include <vector>

namespace korvi {

class Session;

// One column of occurrence.txt: the Darwin Core term name (the header) and its IRI (meta.xml).
struct ArchiveTerm {
    QString name;
    QString iri;
};

// The columns of occurrence.txt: every staged term the stored record keeps, in staging order,
// except the sheet's row number (EXCEL_ROW_ID, no property of the specimen). catalogNumber comes
// first and is the id column: it is unique within a collection.
const std::vector<ArchiveTerm>& archiveTerms();

// What an archive holds.
struct ArchiveSummary {
    int specimens = 0;
    QString collectionName;
};

// Writes the specimens that the embedded database on `session` stores for the collection as a
// Darwin Core Archive at `zipPath` (replacing a file there): occurrence.txt (UTF-8, tab-separated,
// a header of term names, one row per specimen in the order they were stored; a value holding a
// tab, a line break or a double quote is enclosed in double quotes, inner quotes doubled, so
// nothing is lost), meta.xml (the Occurrence core, each field's term IRI, the id column) and
// eml.xml (title, the collection, the date of `now`). Throws Error when the database cannot be
// read or the file cannot be written.
ArchiveSummary writeDarwinCoreArchive(Session& session, int collectionId, const QString& zipPath,
                                      const QDateTime& now);

}  // namespace korvi
