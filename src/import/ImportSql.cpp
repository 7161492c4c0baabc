/*
 * Builds the statement texts the import sends. Cell values become quoted literals through
 * putValueLiteral, while header, schema and step names are pasted into the text as given.
 * RowCallBuilder therefore checks each header as a plain identifier before any row call is built.
 * It also works out its fixed parts once, so that each row call can be written into a buffer sized
 * in one step.
 */
#include "import/ImportSql.h"

#include <algorithm>

#include "core/Trim.h"

namespace korvi {

// Sizes the buffer for the worst case and then cuts it to what was written. The worst case is
// every character a quote (doubled) plus the two enclosing quotes, or four for NULL. Example:
// O'Hara (6 characters) gets room for 16 and ends as 'O''Hara', 9 characters.
QString importValueLiteral(QStringView cell) {
    const QStringView value = trimmedView(cell);
    QString out(2 * value.size() + 4, Qt::Uninitialized);
    char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
    out.resize(putValueLiteral(begin, value) - begin);
    return out;
}

bool isPlainIdentifier(QStringView name) {
    if (name.isEmpty() || name.size() > 128 || !name[0].isLetter()) return false;
    for (QChar c : name) {
        // Digits are limited to ASCII 0 to 9, while letters are any character that QChar counts as
        // a letter.
        const bool ok = c.isLetter() || (c.unicode() >= u'0' && c.unicode() <= u'9') || c == u'_' ||
                        c == u'$' || c == u'#';
        if (!ok) return false;
    }
    return true;
}

RowCallBuilder::RowCallBuilder(QString schemaName, QStringList headers, int collectionId)
    : headers_(std::move(headers)) {
    for (const QString& header : headers_) {
        // The check runs on the trimmed header, while the argument name below uses the header as
        // it stands.
        if (!isPlainIdentifier(trimmedView(header)))
            throw ColumnNameError(
                QStringLiteral("The column name \"%1\" cannot be sent to the database. A column "
                               "name must begin with a letter and hold only letters, digits, _, "
                               "$ and # (at most 128 characters). Please rename the column and "
                               "import again.")
                    .arg(header));
        argNames_.append(QStringLiteral("i_") + header + QStringLiteral(" => "));
    }
    prefix_ = QLatin1Char(' ') + schemaName + QStringLiteral(".PKG_IMPORT.INS_VALUES(");
    suffix_ = QStringLiteral("i_SCHEMA_NAME_ID => ") + QString::number(collectionId) +
              QStringLiteral("); ");
    // One character per argument name is added for the comma that follows each value. Example:
    // headers A and B give argument names of 7 characters each, so 16 plus the prefix and the
    // suffix.
    fixedLength_ = prefix_.size() + suffix_.size();
    for (const QString& name : argNames_) fixedLength_ += name.size() + 1;
}

QString deleteProgressStatement() {
    return QStringLiteral("begin ") + QString::fromUtf16(kImportSchemaName) +
           QStringLiteral(".pkg_script_support.del_import_progress; end;");
}

QString progressStepStatement(const QString& stepText) {
    return QStringLiteral("begin  ") + QString::fromUtf16(kImportSchemaName) +
           QStringLiteral(".pkg_script_support.ins_import_progress(i_step_name => '") + stepText +
           QStringLiteral("'); end;");
}

QString deleteStagingStatement(const QString& schemaName) {
    return QStringLiteral("delete ") + schemaName + QStringLiteral(".temp_import_values");
}

QString executionFlowStatement(const QString& schemaName, int collectionId) {
    return QStringLiteral("begin ") + schemaName +
           QStringLiteral(".PKG_EXECUTION_FLOW.EXECUTION_STEPS(") + QString::number(collectionId) +
           QStringLiteral("); end;");
}

QString commitAllStatement(const QString& schemaName) {
    return QStringLiteral("begin  ") + schemaName + QStringLiteral(".pkg_import.commit_all; end;");
}

QString stagingBlockStatement(const QString& batchText) {
    return QStringLiteral("begin  ") + batchText + QStringLiteral(" end;");
}

QString darwinCoreSelect(const QString& schemaName) {
    return QStringLiteral("select * from ") + schemaName + QStringLiteral(".V_ECHO_DARWINCORE t");
}

QString metadataSelect(const QString& schemaName) {
    return QStringLiteral(
               "select c.COLUMN_NAME,c.DATA_TYPE,c.DATA_LENGTH,c.NULLABLE,c.OPTIONAL,c.PROCESSED "
               "from ") +
           schemaName + QStringLiteral(".metadata c where c.TABLE_NAME = 'TEMP_IMPORT_VALUES'");
}

QString completeErrorSelect(const QString& schemaName) {
    return QStringLiteral("select * from ") + schemaName + QStringLiteral(".V_ECHO_ERROR_MAIN t");
}

QString partialErrorSelect(const QString& schemaName) {
    return QStringLiteral("select * from ") + schemaName + QStringLiteral(".V_ECHO_ERROR_LOG t");
}

}  // namespace korvi
