/*
 * Runs the rows of a BDQ validation data file through the implemented tests and reports how far
 * their responses agree with the expected status and result. runConformance reads the file with
 * parseCsv, finds columns by header name, builds a MapRecord and Parameters for each row, and runs
 * the test that findTest returns for the row's label. A LineNumber-to-reason map read by
 * readConformanceExceptions turns disagreements into listed exceptions and is checked for stale
 * entries. formatConformance writes the report as CSV lines and a commented summary, taking the
 * count of unexplained disagreements from failures().
 */
#include "localdb/bdq/Conformance.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include "core/Error.h"
#include "core/Trim.h"
#include "localdb/bdq/Csv.h"

namespace korvi::bdq {
namespace {

// Reads the whole file as UTF-8. An empty record list is refused here, so callers can takeFirst()
// the header without checking.
QList<QStringList> readCsvFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    QList<QStringList> records = parseCsv(QString::fromUtf8(file.readAll()));
    if (records.isEmpty()) throw Error(QStringLiteral("%1 is empty").arg(path));
    return records;
}

// Throws, naming the file, instead of returning -1, so later r[i] lookups never get a negative
// index.
int column(const QStringList& header, const QString& name, const QString& path) {
    const int i = header.indexOf(name);
    if (i < 0) throw Error(QStringLiteral("%1 has no column %2").arg(path, name));
    return i;
}

// An amendment's result is a JSON object of proposed values: the same pairs in any order agree.
bool sameResult(const QString& got, const QString& expected) {
    if (got == expected) return true;
    // Text that is not a JSON object must match exactly. Malformed JSON parses to a non-object
    // document and so disagrees unless the strings are identical.
    if (!expected.startsWith(u'{') || !got.startsWith(u'{')) return false;
    const QJsonDocument a = QJsonDocument::fromJson(got.toUtf8());
    const QJsonDocument b = QJsonDocument::fromJson(expected.toUtf8());
    // QJsonObject equality ignores key order, so {"a":"1","b":"2"} agrees with {"b":"2","a":"1"}.
    return a.isObject() && b.isObject() && a.object() == b.object();
}

}  // namespace

// A listed reason excuses a disagreement, and an agreeing row is never a failure. So rows = agreed
// + excepted + failures.
QList<ConformanceRow> ConformanceReport::failures() const {
    QList<ConformanceRow> out;
    for (const ConformanceRow& r : rows)
        if (!r.agrees && r.exceptionReason.isEmpty()) out.append(r);
    return out;
}

QHash<int, QString> readConformanceExceptions(const QString& path) {
    QList<QStringList> records = readCsvFile(path);
    const QStringList header = records.takeFirst();
    const int line = column(header, QStringLiteral("LineNumber"), path);
    const int reason = column(header, QStringLiteral("Reason"), path);
    QHash<int, QString> out;
    for (const QStringList& r : records) {
        // A blank line parses to a single empty field and is skipped. The Label column is never
        // required here.
        if (r.size() == 1 && r[0].isEmpty()) continue;
        bool ok = false;
        const int n = r.value(line).toInt(&ok);
        if (!ok) throw Error(QStringLiteral("%1: bad LineNumber \"%2\"").arg(path, r.value(line)));
        if (trimmed(r.value(reason)).isEmpty())
            throw Error(QStringLiteral("%1: line %2 is listed without a reason").arg(path).arg(n));
        // A LineNumber listed twice keeps the later row's reason, because QHash::insert replaces
        // the value.
        out.insert(n, r.value(reason));
    }
    return out;
}

ConformanceReport runConformance(const QString& path, const QHash<int, QString>& exceptions,
                                 const Context& context) {
    QList<QStringList> records = readCsvFile(path);
    const QStringList header = records.takeFirst();
    const int cLine = column(header, QStringLiteral("LineNumber"), path);
    const int cLabel = column(header, QStringLiteral("Label"), path);
    const int cStatus = column(header, QStringLiteral("Response.status"), path);
    const int cResult = column(header, QStringLiteral("Response.result"), path);
    // Columns are classified by prefix alone. Terms go into the record and bdqval: columns become
    // parameters; any other column is ignored.
    QList<int> termColumns, parameterColumns;
    for (int i = 0; i < header.size(); ++i) {
        const QString& h = header[i];
        if (h.startsWith(u"dwc:") || h.startsWith(u"dc:") || h.startsWith(u"dcterms:"))
            termColumns.append(i);
        else if (h.startsWith(u"bdqval:"))
            parameterColumns.append(i);
    }
    ConformanceReport report;
    QSet<int> seen;
    for (const QStringList& r : records) {
        // Rows shorter than the header are skipped, blank lines included. Exceptions pointing at
        // them are later reported as stale.
        if (r.size() < header.size()) continue;
        // A label may end in a no-break space in the BDQ material (AMENDMENT_DATEIDENTIFIED_
        // STANDARDIZED does): labels are names, trimmed of any white space.
        const QString label = r[cLabel].trimmed();
        const TestDefinition* test = findTest(label);
        if (!test) {
            // Unknown labels are counted per label, so the summary can give both the row count and
            // the test count.
            ++report.notImplemented[label];
            continue;
        }
        MapRecord record;
        for (int i : termColumns) record.set(header[i], r[i]);
        Parameters parameters;
        for (int i : parameterColumns)
            if (!isEmptyValue(r[i])) parameters.insert(header[i], r[i]);
        const Response response = test->run(record, parameters, context);
        ConformanceRow row;
        // Unchecked toInt: a LineNumber that is not a number becomes 0.
        row.lineNumber = r[cLine].toInt();
        row.label = label;
        row.expectedStatus = trimmed(r[cStatus]);
        row.expectedResult = trimmed(r[cResult]);
        row.status = statusName(response.status);
        row.result = response.result;
        row.comment = response.comment;
        row.agrees = row.status == row.expectedStatus && sameResult(row.result, row.expectedResult);
        row.exceptionReason = exceptions.value(row.lineNumber);
        seen.insert(row.lineNumber);
        // Tallies are keyed by the test's own label, not by the row's trimmed text.
        ConformanceTally& tally = report.byLabel[test->label];
        ++tally.rows;
        if (row.agrees)
            ++tally.agreed;
        else if (!row.exceptionReason.isEmpty())
            ++tally.excepted;
        if (row.agrees && !row.exceptionReason.isEmpty())
            report.staleExceptions << QStringLiteral("%1 agrees but is listed").arg(row.lineNumber);
        report.rows.append(row);
    }
    // Exceptions for line numbers never run count as stale too. These include rows of
    // unimplemented tests and skipped short rows.
    for (auto it = exceptions.cbegin(); it != exceptions.cend(); ++it)
        if (!seen.contains(it.key()))
            report.staleExceptions
                << QStringLiteral("%1 is listed but is no row of an implemented test")
                       .arg(it.key());
    return report;
}

QString formatConformance(const ConformanceReport& report) {
    QString out = QStringLiteral("LineNumber,Label,status,result\n");
    for (const ConformanceRow& r : report.rows)
        out += QStringLiteral("%1,%2,%3,%4\n")
                   .arg(r.lineNumber)
                   .arg(csvField(r.label), csvField(r.status), csvField(r.result));
    // byLabel is a QMap, so the per-test lines come out sorted by label.
    int rows = 0, agreed = 0, excepted = 0;
    out += QStringLiteral("\n# Agreement with Response.status and Response.result, per test\n");
    for (auto it = report.byLabel.cbegin(); it != report.byLabel.cend(); ++it) {
        out += QStringLiteral("# %1: %2/%3 agree").arg(it.key()).arg(it->agreed).arg(it->rows);
        if (it->excepted) out += QStringLiteral(", %1 listed exceptions").arg(it->excepted);
        out += u'\n';
        rows += it->rows;
        agreed += it->agreed;
        excepted += it->excepted;
    }
    int skipped = 0;
    for (int n : report.notImplemented) skipped += n;
    // Because every row is agreed, excepted or failed, these totals add up to the row count.
    const int failures = int(report.failures().size());
    out += QStringLiteral(
               "# Total: %1 tests, %2/%3 rows agree, %4 listed exceptions, %5 "
               "unexplained disagreements; %6 rows of %7 tests not implemented\n")
               .arg(report.byLabel.size())
               .arg(agreed)
               .arg(rows)
               .arg(excepted)
               .arg(failures)
               .arg(skipped)
               .arg(report.notImplemented.size());
    for (const QString& s : report.staleExceptions)
        out += QStringLiteral("# Stale exception: %1\n").arg(s);
    return out;
}

}  // namespace korvi::bdq
