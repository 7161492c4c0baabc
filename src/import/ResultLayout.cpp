/*
 * Defines the fixed columns of the three result grids, binds them to a select's columns by name,
 * and builds export file names. The column lists are plain field and caption pairs. boundColumns
 * maps each pair to a dataset index, which exportRows reads when writing cells. exportFileName
 * gives the name the export writes to.
 */
#include "import/ResultLayout.h"

#include "core/Regional.h"
#include "import/Session.h"

namespace korvi {

std::vector<ResultColumn> darwinCoreColumns() {
    // The order of this array is the grid's column order and so the order of the exported columns.
    static const char* const fields[] = {"SCHEMA_NAME_ID",
                                         "INSTITUTIONCODE",
                                         "SCIENTIFICNAME",
                                         "CLASSTERM",
                                         "VALID_CLASSTERM",
                                         "VALID_DET",
                                         "REG_DATE",
                                         "LAST_MODIFIED",
                                         "VALID_LEG",
                                         "KOMMUNE",
                                         "FYLKE",
                                         "LAND",
                                         "LOCALITY",
                                         "COORDINATE_STRING",
                                         "TYPETERM",
                                         "FROM_DATE",
                                         "ALTITUDE_STRING",
                                         "ALTITUDE_UNIT",
                                         "ALT_H",
                                         "ALT_L",
                                         "BELT",
                                         "CA_ALTITUDE",
                                         "CA_UTM",
                                         "COLLECTORS_NOTE",
                                         "DATUM",
                                         "FIRST_CLASS",
                                         "IS_APPROVED",
                                         "IS_CORRECTED",
                                         "LAST_CLASS",
                                         "LATITUDE_H",
                                         "LATITUDE_L",
                                         "LAT_DIRECTION",
                                         "LONGITUDE_H",
                                         "LONGITUDE_L",
                                         "LONG_DIRECTION",
                                         "MAP_SHEET",
                                         "MGRS_H",
                                         "MGRS_L",
                                         "NOTE_TEXT",
                                         "PRECISION",
                                         "TAXON_NOTE",
                                         "UTM_SENERE",
                                         "UTM_X",
                                         "UTM_Y",
                                         "ZONE",
                                         "COLLECTIONCODE",
                                         "CATALOGNUMBER",
                                         "IDENTIFIER_NUM",
                                         "OBJECT_ID"};
    std::vector<ResultColumn> out;
    // Each field starts as its own caption.
    for (const char* f : fields) out.push_back({QString::fromLatin1(f), QString::fromLatin1(f)});
    // Only the first column, SCHEMA_NAME_ID, gets a caption of its own; the rest are shown under
    // their field names.
    out.front().caption = QStringLiteral("Excel row no.");
    return out;
}

std::vector<ResultColumn> partialErrorColumns() {
    // In this grid CATALOGNUMBER is shown as the Excel row number; in the complete-error grid
    // SERIAL_NUMBER carries that caption.
    return {{QStringLiteral("CATALOGNUMBER"), QStringLiteral("Excel row number")},
            {QStringLiteral("FIELD_NAME"), QStringLiteral("Field name")},
            {QStringLiteral("INPUT_VALUE"), QStringLiteral("Input value")},
            {QStringLiteral("ERROR_MESSAGE"), QStringLiteral("Error message")},
            {QStringLiteral("SUGGESTED_VALUE"), QStringLiteral("Suggested value")}};
}

std::vector<ResultColumn> completeErrorColumns() {
    return {{QStringLiteral("SERIAL_NUMBER"), QStringLiteral("Excel row number")},
            {QStringLiteral("ERROR_MESSAGE"), QStringLiteral("Error message")}};
}

std::vector<int> boundColumns(const Dataset& dataset, const std::vector<ResultColumn>& columns) {
    std::vector<int> out;
    out.reserve(columns.size());
    for (const ResultColumn& column : columns) {
        int found = -1;
        // The search stops at the first match, so if the dataset repeats a name in another case
        // the earliest column wins; a grid column with no match stays -1.
        for (qsizetype c = 0; c < dataset.columns.size() && found < 0; ++c)
            if (dataset.columns[c].compare(column.field, Qt::CaseInsensitive) == 0) found = int(c);
        out.push_back(found);
    }
    return out;
}

QString exportFileName(const QString& stem, const QDateTime& now, const Regional& regional) {
    // ".xls" is added before the replacement below, which never touches ".", so the extension
    // survives intact.
    QString moment = regional.dateTime(now) + QStringLiteral(".xls");
#ifdef Q_OS_WIN
    const QString unfit = QStringLiteral(":/\\*?\"<>|");
#else
    const QString unfit = QStringLiteral(":/");
#endif
    // A regional time such as "14:05:09" becomes "14.05.09", since ":" is replaced on every
    // platform.
    for (QChar& c : moment)
        if (unfit.contains(c)) c = QLatin1Char('.');
    return stem + QLatin1Char('_') + moment;
}

}  // namespace korvi
