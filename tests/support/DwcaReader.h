/*
 * Runs read_dwca.py under /usr/bin/python3 on an archive and turns the JSON it prints into a
 * ReadArchive, so tests can compare what the program wrote with what a separate zip and CSV reader
 * sees. readArchive waits up to sixty seconds. A timeout or a nonzero exit fills only error, with
 * the script's stderr, and leaves every other field at its default.
 */
#pragma once

// Reads a Darwin Core Archive back through Python's zipfile and csv (tests/support/read_dwca.py),
// a reader independent of the program's writer.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <vector>

namespace korvi::test {

struct ReadArchive {
    QString error;  // empty when the archive was read
    QStringList members;
    bool trailingNewline = false;
    QStringList header;
    std::vector<QStringList> rows;
    QString rowType;
    int idIndex = -1;
    std::vector<std::pair<int, QString>> fields;  // index, term IRI
    QString title, pubDate, collectionName;
};

inline QStringList stringList(const QJsonValue& value) {
    // A missing or non-array value gives an empty list, and any item that is not a string becomes
    // an empty string.
    QStringList out;
    for (const QJsonValue& v : value.toArray()) out << v.toString();
    return out;
}

inline ReadArchive readArchive(const QString& zipPath) {
    ReadArchive out;
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(KORVI_FIXTURES "/../support/read_dwca.py"), zipPath});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        out.error =
            QStringLiteral("python3 failed: ") + QString::fromUtf8(python.readAllStandardError());
        return out;
    }
    const QJsonObject o = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    out.members = stringList(o.value(u"members"));
    out.trailingNewline = o.value(u"trailingNewline").toBool();
    out.header = stringList(o.value(u"header"));
    for (const QJsonValue& row : o.value(u"rows").toArray()) out.rows.push_back(stringList(row));
    out.rowType = o.value(u"rowType").toString();
    // The id arrives as a JSON string and is parsed, so a missing or non-numeric id gives 0 rather
    // than the default of -1.
    out.idIndex = o.value(u"id").toString().toInt();
    for (const QJsonValue& f : o.value(u"fields").toArray())
        out.fields.emplace_back(f.toArray().at(0).toInt(), f.toArray().at(1).toString());
    out.title = o.value(u"title").toString();
    out.pubDate = o.value(u"pubDate").toString();
    out.collectionName = o.value(u"collectionName").toString();
    return out;
}

}  // namespace korvi::test
