#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVarLengthArray>
#include <algorithm>

#include "core/Error.h"
#include "core/Trim.h"

namespace korvi {

// The schema that the import works in.
inline constexpr const char16_t* kImportSchemaName = u"KORVI_DARWIN_CORE_IMPORT";

// A column header that cannot be sent to the database as an argument name.
class ColumnNameError : public Error {
public:
    using Error::Error;
};

// The SQL text of one staged cell value: trimmed; NULL when nothing is left, otherwise the value
// in single quotes with every quote inside doubled.
QString importValueLiteral(QStringView cell);
// Writes the literal of a value already trimmed at `d`, which has room for twice its length
// plus four; returns the end of what was written.
inline char16_t* putValueLiteral(char16_t* d, QStringView value) {
    if (value.isEmpty()) return std::copy_n(u"NULL", 4, d);
    *d++ = u'\'';
    for (const char16_t *p = value.utf16(), *end = p + value.size(); p != end; ++p) {
        const char16_t c = *p;
        *d++ = c;
        if (c == u'\'') *d++ = u'\'';
    }
    *d++ = u'\'';
    return d;
}

// True when the text is a plain identifier: a letter first, then letters, digits, _, $ or #, at
// most 128 characters.
bool isPlainIdentifier(QStringView name);

// Builds the staging call of one data row. The headers are checked once, up front: each one,
// trimmed, must be a plain identifier, otherwise ColumnNameError names it. Headers are then used
// unchanged (blanks and case kept) after "i_".
class RowCallBuilder {
public:
    RowCallBuilder(QString schemaName, QStringList headers, int collectionId);

    int columnCount() const { return int(headers_.size()); }
    // Appends the call for a row whose cells are given by `cell(col)`. The call is written
    // straight into `out`: room for the longest it can be is made once, and what is left over
    // is cut off at the end.
    template <typename CellAt>
    void append(QString& out, CellAt&& cell) const {
        const qsizetype count = headers_.size();
        QVarLengthArray<QStringView, 64> values(count);
        qsizetype room = fixedLength_;
        for (qsizetype c = 0; c < count; ++c) {
            values[c] = trimmedView(cell(int(c)));
            room += 2 * values[c].size() + 4;  // every quote doubled, two quotes or "NULL"
        }
        const qsizetype at = out.size();
        out.resize(at + room);
        char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
        char16_t* d = put(begin + at, prefix_);
        for (qsizetype c = 0; c < count; ++c) {
            d = put(d, argNames_[c]);
            d = putValueLiteral(d, values[c]);
            *d++ = u',';
        }
        d = put(d, suffix_);
        out.resize(d - begin);
    }
    template <typename CellAt>
    QString build(CellAt&& cell) const {
        QString out;
        append(out, std::forward<CellAt>(cell));
        return out;
    }

private:
    static char16_t* put(char16_t* d, const QString& text) {
        return std::copy(text.utf16(), text.utf16() + text.size(), d);
    }
    QStringList headers_;
    QStringList argNames_;  // "i_" + header + " => "
    QString prefix_;
    QString suffix_;
    qsizetype fixedLength_ = 0;  // prefix, suffix, argument names and commas
};

// Statement texts of the import.
QString deleteProgressStatement();
QString progressStepStatement(const QString& stepText);
QString deleteStagingStatement(const QString& schemaName);
QString executionFlowStatement(const QString& schemaName, int collectionId);
QString commitAllStatement(const QString& schemaName);
// A staging block as it is sent: "begin  " + the batch text + " end;".
QString stagingBlockStatement(const QString& batchText);

// The selects of the four datasets.
QString darwinCoreSelect(const QString& schemaName);
QString metadataSelect(const QString& schemaName);
QString completeErrorSelect(const QString& schemaName);
QString partialErrorSelect(const QString& schemaName);

// The progress step texts of an import, in the order they are recorded.
namespace step {
inline constexpr const char* kStart = "Start of import.";
inline constexpr const char* kCheck = "Check column names and data type of input file.";
inline constexpr const char* kDelete = "Delete temp_import_values values.";
inline constexpr const char* kInsert =
    "Start inserting values from Excel sheet to temp_import_values table.";
inline constexpr const char* kFlow = "Start PKG_EXECUTION_FLOW.EXECUTION_STEPS.";
inline constexpr const char* kRollback = "Rollbck for main error and end of import.";
inline constexpr const char* kOpenComplete = "Open CompleteError dataset.";
inline constexpr const char* kOpenPartial = "Open PartialError dataset.";
inline constexpr const char* kOpenDarwinCore = "Open DarwinCore dataset.";
inline constexpr const char* kTabOrder = "Order of tabs to show data.";
inline constexpr const char* kEnd = "End of import.";
}  // namespace step

}  // namespace korvi
