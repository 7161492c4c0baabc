/*
 * Reads and writes CSV text. parseCsv walks the text one character at a time, switching between a
 * quoted and an unquoted state, and closes a field at each comma and a record at each line break.
 * csvField quotes a value only when it needs it.
 */
#include "localdb/bdq/Csv.h"

#include "core/Error.h"

namespace korvi::bdq {

QList<QStringList> parseCsv(QStringView text) {
    QList<QStringList> records;
    QStringList fields;
    QString field;
    bool inQuotes = false;
    // Whether the unfinished last line has any content. It lets text ending in a line break avoid
    // adding an empty record.
    bool fieldStarted = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (inQuotes) {
            if (c == u'"') {
                // A doubled quote inside quotes stands for one quote character.
                if (i + 1 < n && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        // A quote opens quoting even mid-field, and the text around it is kept: a"b"c gives abc.
        if (c == u'"') {
            inQuotes = true;
            fieldStarted = true;
        } else if (c == u',') {
            fields.append(field);
            field.clear();
            fieldStarted = true;
        } else if (c == u'\n' || c == u'\r') {
            // CRLF counts as one break. A lone CR also ends a record.
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
            fields.append(field);
            records.append(fields);
            fields.clear();
            field.clear();
            fieldStarted = false;
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (inQuotes) throw Error(QStringLiteral("CSV text ends inside a quoted field"));
    if (fieldStarted || !fields.isEmpty()) {
        fields.append(field);
        records.append(fields);
    }
    return records;
}

// Doubles each quote and wraps the value in quotes, so parseCsv reads it back unchanged.
QString csvField(const QString& value) {
    if (!value.contains(u',') && !value.contains(u'"') && !value.contains(u'\n') &&
        !value.contains(u'\r'))
        return value;
    QString quoted = value;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

}  // namespace korvi::bdq
