/*
 * Exports one collection's stored specimens as a Darwin Core Archive zip. archiveTerms fixes the
 * column list once. writeDarwinCoreArchive builds one select whose value list follows those terms:
 * it takes the stored record's column and falls back to the specimen view's copy. It then renders
 * the rows into tab-separated occurrence.txt through appendField and gathers the distinct
 * institution codes. metaXml describes the same terms by index, emlXml describes the dataset, and
 * writeZip packs the three buffers. The header, the select list, meta.xml's field indexes and the
 * row loop all address terms by position, so they must share one term order.
 */
#include "import/DarwinCoreArchive.h"

#include <zip.h>

#include <QDir>
#include <QStringList>
#include <QXmlStreamWriter>

#include "import/ImportSql.h"
#include "import/Session.h"
#include "input/workbook/ReaderLimits.h"
#include "localdb/Schema.h"

namespace korvi {

namespace {

// The prefix of every Darwin Core term IRI; the Occurrence row type in meta.xml is built from it
// the same way.
constexpr const char* kDwc = "http://rs.tdwg.org/dwc/terms/";

// Terms outside Darwin Core's own namespace. registrationDate (when the collection registered
// the specimen) has no Darwin Core or Dublin Core term; it keeps a name of this program's own.
QString termIri(const QString& name) {
    if (name == QLatin1String("modified"))
        return QStringLiteral("http://purl.org/dc/terms/modified");
    if (name == QLatin1String("registrationDate"))
        return QStringLiteral("urn:korvi:term:registrationDate");
    // Any other staging column name is taken as a Darwin Core term as it stands, so locality
    // becomes this prefix followed by locality.
    return QString::fromLatin1(kDwc) + name;
}

// For specimens committed before the stored record existed: the view column that holds a term's
// text unchanged. country also takes the name the store derived from countryCode.
const char* viewColumnOf(const QString& term) {
    // Built once. A term with no entry here has no view fallback, so it exports NULL when the
    // record table is absent.
    static const std::pair<const char*, const char*> kCopies[] = {
        {"catalogNumber", "CATALOGNUMBER"},
        {"institutionCode", "INSTITUTIONCODE"},
        {"collectionCode", "COLLECTIONCODE"},
        {"scientificName", "SCIENTIFICNAME"},
        {"identifiedBy", "VALID_DET"},
        {"recordedBy", "VALID_LEG"},
        {"municipality", "KOMMUNE"},
        {"country", "LAND"},
        {"locality", "LOCALITY"},
        {"typeStatus", "TYPETERM"},
        {"fieldNotes", "COLLECTORS_NOTE"},
        {"geodeticDatum", "DATUM"},
        {"occurrenceRemarks", "NOTE_TEXT"},
        {"identificationRemarks", "TAXON_NOTE"},
        {"modified", "LAST_MODIFIED"},
        {"occurrenceID", "OBJECT_ID"},
    };
    // A linear scan over the sixteen pairs by exact name; nullptr tells the caller that only the
    // record column, or NULL, can supply the term.
    for (const auto& [name, column] : kCopies)
        if (term == QLatin1String(name)) return column;
    return nullptr;
}

// A value of occurrence.txt: enclosed in double quotes (inner ones doubled) when it holds a tab,
// a line break or a double quote, else as it is.
void appendField(QString& out, const QString& value) {
    // Only these four characters force quoting. For example, Oslo is written as is, while say "hi"
    // becomes "say ""hi""" with each inner quote doubled.
    if (!value.contains(u'\t') && !value.contains(u'\n') && !value.contains(u'\r') &&
        !value.contains(u'"')) {
        out += value;
        return;
    }
    out += u'"';
    // A copy is replaced, because value is const and QString::replace works in place.
    out += QString(value).replace(QStringLiteral("\""), QStringLiteral("\"\""));
    out += u'"';
}

// Tells archive readers how occurrence.txt is laid out: UTF-8, tab and newline separators,
// double-quote enclosure and one header line. These match what appendField and the header loop
// produce. Field index i names terms[i].
QByteArray metaXml(const std::vector<ArchiveTerm>& terms) {
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeDefaultNamespace(QStringLiteral("http://rs.tdwg.org/dwc/text/"));
    w.writeStartElement(QStringLiteral("archive"));
    w.writeAttribute(QStringLiteral("metadata"), QStringLiteral("eml.xml"));
    w.writeStartElement(QStringLiteral("core"));
    w.writeAttribute(QStringLiteral("encoding"), QStringLiteral("UTF-8"));
    // The attribute holds a backslash and a t, which is the archive's escaped notation for a tab,
    // not a tab character itself.
    w.writeAttribute(QStringLiteral("fieldsTerminatedBy"), QStringLiteral("\\t"));
    w.writeAttribute(QStringLiteral("linesTerminatedBy"), QStringLiteral("\\n"));
    w.writeAttribute(QStringLiteral("fieldsEnclosedBy"), QStringLiteral("\""));
    w.writeAttribute(QStringLiteral("ignoreHeaderLines"), QStringLiteral("1"));
    w.writeAttribute(QStringLiteral("rowType"),
                     QString::fromLatin1(kDwc) + QStringLiteral("Occurrence"));
    w.writeStartElement(QStringLiteral("files"));
    w.writeTextElement(QStringLiteral("location"), QStringLiteral("occurrence.txt"));
    w.writeEndElement();
    // The id column is position 0, which archiveTerms keeps for catalogNumber.
    w.writeEmptyElement(QStringLiteral("id"));
    w.writeAttribute(QStringLiteral("index"), QStringLiteral("0"));
    // Every term, catalogNumber included, also gets a field element, so the index of each field
    // equals its column position in occurrence.txt.
    for (size_t i = 0; i < terms.size(); ++i) {
        w.writeEmptyElement(QStringLiteral("field"));
        w.writeAttribute(QStringLiteral("index"), QString::number(i));
        w.writeAttribute(QStringLiteral("term"), terms[i].iri);
    }
    // Closes core, then archive.
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return xml;
}

// Builds the dataset description that meta.xml names as its metadata file. `now` feeds the package
// id, pubDate, the abstract and dateStamp, so all four carry the same export time.
QByteArray emlXml(const QString& collectionName, int collectionId, int specimens,
                  const QStringList& institutions, const QDateTime& now) {
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    const QString eml = QStringLiteral("eml://ecoinformatics.org/eml-2.1.1");
    w.writeNamespace(eml, QStringLiteral("eml"));
    w.writeStartElement(eml, QStringLiteral("eml"));
    // The package id joins the collection id and `now` to the second, so two exports of one
    // collection get different ids only when they are taken in different seconds.
    w.writeAttribute(QStringLiteral("packageId"),
                     QStringLiteral("korvi-collection-%1-%2")
                         .arg(collectionId)
                         .arg(now.toString(QStringLiteral("yyyyMMddTHHmmss"))));
    w.writeAttribute(QStringLiteral("system"), QStringLiteral("KorviImport"));
    w.writeAttribute(QStringLiteral("xml:lang"), QStringLiteral("en"));
    w.writeStartElement(QStringLiteral("dataset"));
    w.writeTextElement(QStringLiteral("title"),
                       QStringLiteral("%1: stored specimens").arg(collectionName));
    // EML's order: title, creator, pubDate, abstract, contact.
    const QString organisation =
        institutions.isEmpty() ? collectionName : institutions.join(QStringLiteral(", "));
    // Creator and contact both get the same organisation. It is the sorted, distinct institution
    // codes joined by commas, or the collection name when no specimen has a code, as in an empty
    // collection.
    const auto party = [&](const char* role) {
        w.writeStartElement(QString::fromLatin1(role));
        w.writeTextElement(QStringLiteral("organizationName"), organisation);
        w.writeEndElement();
    };
    party("creator");
    w.writeTextElement(QStringLiteral("pubDate"), now.date().toString(Qt::ISODate));
    w.writeStartElement(QStringLiteral("abstract"));
    w.writeTextElement(QStringLiteral("para"),
                       QStringLiteral("The %1 specimens stored for the collection %2 (collection id "
                                      "%3), exported on %4.")
                           .arg(specimens)
                           .arg(collectionName)
                           .arg(collectionId)
                           .arg(now.toString(Qt::ISODate)));
    w.writeEndElement();
    party("contact");
    // The dataset must close before additionalMetadata, which is its sibling under eml.
    w.writeEndElement();  // dataset
    w.writeStartElement(QStringLiteral("additionalMetadata"));
    w.writeStartElement(QStringLiteral("metadata"));
    // GBIF's metadata block repeats the export time and the collection name.
    w.writeStartElement(QStringLiteral("gbif"));
    w.writeTextElement(QStringLiteral("dateStamp"), now.toString(Qt::ISODate));
    w.writeStartElement(QStringLiteral("collection"));
    w.writeTextElement(QStringLiteral("collectionName"), collectionName);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();  // eml
    w.writeEndDocument();
    return xml;
}

// Writes the members into a new zip at `path`; the file appears only when all are written.
void writeZip(const QString& path, const std::vector<std::pair<const char*, QByteArray>>& members) {
    // Wraps a reason in the archive's error text, naming the path with native separators.
    const auto failure = [&](const QString& why) {
        return Error(QStringLiteral("The Darwin Core Archive %1 cannot be written: %2")
                         .arg(QDir::toNativeSeparators(path), why));
    };
    int code = 0;
    // ZIP_TRUNCATE drops the contents of any existing archive at the path. libzip writes the file
    // at zip_close, which is why a failure before that point leaves nothing new.
    zip_t* archive = zip_open(wb::libraryPath(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    // When the open fails there is no handle, so the message comes from the code that zip_open
    // filled in.
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString why = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw failure(why);
    }
    // Reads libzip's message before zip_discard frees the handle, and discards without writing
    // anything.
    const auto zipFailure = [&] {
        const QString why = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        return failure(why);
    };
    for (const auto& [name, data] : members) {
        // The buffers live in `members` until zip_close has read them.
        zip_source_t* source =
            zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        // A freep of 0 tells libzip not to free the buffer, which stays owned by the QByteArray.
        if (!source) throw zipFailure();
        // If the add fails, the source is still owned here and must be freed. Once the add
        // succeeds, the archive owns it.
        if (zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(source);
            throw zipFailure();
        }
    }
    // zip_close is where the data is actually written. If it fails the handle is still open, and
    // zipFailure discards it.
    if (zip_close(archive) != 0) throw zipFailure();
}

}  // namespace

const std::vector<ArchiveTerm>& archiveTerms() {
    // A function-local static, initialised once, so every caller sees the same vector and the
    // positions stay stable between the header, the query and meta.xml.
    static const std::vector<ArchiveTerm> terms = [] {
        std::vector<ArchiveTerm> out;
        for (const auto& c : localdb::stagingColumns()) {
            const QString name = QString::fromLatin1(c.name);
            if (name == QLatin1String("EXCEL_ROW_ID")) continue;
            ArchiveTerm term{name, termIri(name)};
            // catalogNumber is inserted at the front; every other term keeps staging order.
            if (name == QLatin1String("catalogNumber"))
                out.insert(out.begin(), term);
            else
                out.push_back(term);
        }
        return out;
    }();
    return terms;
}

ArchiveSummary writeDarwinCoreArchive(Session& session, int collectionId, const QString& zipPath,
                                      const QDateTime& now) {
    // The import schema name prefixes every table in the queries below.
    const QString schema = QString::fromUtf16(kImportSchemaName);
    ArchiveSummary summary;
    // collectionId is an int, so formatting it into the SQL yields only digits.
    const Dataset collection =
        session.select(QStringLiteral("select NAME from %1.collection where COLLECTION_ID = %2")
                           .arg(schema)
                           .arg(collectionId));
    // An unknown collection stops the export before any file is touched.
    if (collection.isEmpty())
        throw Error(QStringLiteral("The database has no collection %1.").arg(collectionId));
    summary.collectionName = collection.rows[0][0].toString();

    // A file whose specimens were all committed before the stored record existed has no record
    // table yet: its specimens leave with the terms the view columns keep.
    const bool hasRecord =
        !session
             .select(QStringLiteral("select name from %1.sqlite_schema where type = 'table' and "
                                    "name = '%2'")
                         .arg(schema, QLatin1String(localdb::kSpecimenRecordTable)))
             .isEmpty();
    const std::vector<ArchiveTerm>& terms = archiveTerms();
    QStringList values;
    for (const ArchiveTerm& t : terms) {
        // The record's columns are quoted, upper-cased term names; for example, catalogNumber is
        // read as r."CATALOGNUMBER".
        const QString recorded = QStringLiteral("r.\"%1\"").arg(t.name.toUpper());
        const char* view = viewColumnOf(t.name);
        const QString fromView =
            view ? QStringLiteral("s.%1").arg(QLatin1String(view)) : QStringLiteral("NULL");
        // There are three cases. With a record table and a view column, coalesce prefers the
        // record and falls back to the view. A specimen with no record row has an all-NULL r from
        // the left join, so it gets the view's value. Without a record table, only the view column
        // or NULL is used.
        values << (hasRecord ? (view ? QStringLiteral("coalesce(%1, %2)").arg(recorded, fromView)
                                     : recorded)
                             : fromView);
    }
    // The left join keeps every specimen, matched to its record by collection and catalog number.
    const QString from =
        hasRecord ? QStringLiteral(
                        "%1.specimen s left join %1.%2 r on r.COLLECTION_ID = s.COLLECTION_ID "
                        "and r.CATALOGNUMBER = s.CATALOGNUMBER")
                        .arg(schema, QLatin1String(localdb::kSpecimenRecordTable))
                  : QStringLiteral("%1.specimen s").arg(schema);
    // Ordering by s.rowid keeps specimens in the order they were stored. The result columns follow
    // terms exactly.
    const Dataset stored = session.select(
        QStringLiteral("select %1 from %2 where s.COLLECTION_ID = %3 order by s.rowid")
            .arg(values.join(QStringLiteral(", ")), from)
            .arg(collectionId));

    // The header holds the bare term names; none of them needs quoting.
    QString text;
    for (size_t i = 0; i < terms.size(); ++i) {
        if (i) text += u'\t';
        text += terms[i].name;
    }
    text += u'\n';
    QStringList institutions;
    // Stays -1 if no term is named institutionCode, in which case no codes are gathered.
    int institutionColumn = -1;
    for (size_t i = 0; i < terms.size(); ++i)
        if (terms[i].name == QLatin1String("institutionCode")) institutionColumn = int(i);
    for (const auto row : stored.rows) {
        for (size_t i = 0; i < terms.size(); ++i) {
            if (i) text += u'\t';
            // A NULL value converts to an empty string, so a missing term leaves an empty field
            // between two tabs.
            appendField(text, row[i].toString());
        }
        text += u'\n';
        if (institutionColumn >= 0) {
            const QString code = row[size_t(institutionColumn)].toString();
            // Gathers each non-empty code once, for eml.xml's organisation name.
            if (!code.isEmpty() && !institutions.contains(code)) institutions << code;
        }
        ++summary.specimens;
    }
    // Sorting makes the organisation name independent of specimen order.
    institutions.sort();
    // The three buffers live in this member list until writeZip returns, and that covers the
    // zip_close that reads them.
    writeZip(zipPath, {{"occurrence.txt", text.toUtf8()},
                       {"meta.xml", metaXml(terms)},
                       {"eml.xml", emlXml(summary.collectionName, collectionId, summary.specimens,
                                          institutions, now)}});
    return summary;
}

}  // namespace korvi
