#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include "localdb/bdq/Bdq.h"

namespace korvi::bdq {

// One row of the BDQ validation data, run through the implemented test of its label.
struct ConformanceRow {
    int lineNumber = 0;
    QString label;
    QString expectedStatus;
    QString expectedResult;
    QString status;
    QString result;
    QString comment;
    bool agrees = false;
    QString exceptionReason;  // non-empty: listed as an accepted exception
};

struct ConformanceTally {
    int rows = 0;
    int agreed = 0;
    int excepted = 0;
};

struct ConformanceReport {
    QList<ConformanceRow> rows;  // rows of implemented tests, in file order
    QMap<QString, ConformanceTally> byLabel;
    QMap<QString, int> notImplemented;  // label -> rows skipped
    // Rows that disagree and are not listed as exceptions.
    QList<ConformanceRow> failures() const;
    // Listed exceptions whose rows agree anyway (or do not exist): the list is stale.
    QStringList staleExceptions;
};

// Accepted exceptions by LineNumber: a CSV with the columns LineNumber, Label, Reason. A row
// without a reason is refused (korvi::Error).
QHash<int, QString> readConformanceExceptions(const QString& path);

// Runs every row of TG2_test_validation_data.csv whose label names an implemented test.
// Terms come from the dwc:, dc: and dcterms: columns, parameters from non-empty bdqval:
// columns. Throws korvi::Error when the file cannot be read or lacks a needed column.
ConformanceReport runConformance(const QString& validationDataPath,
                                 const QHash<int, QString>& exceptions, const Context& context);

// One CSV line per row (LineNumber,Label,status,result), then a summary: agreement per test.
QString formatConformance(const ConformanceReport& report);

}  // namespace korvi::bdq
