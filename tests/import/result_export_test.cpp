// Exported result views: captions, native value types, and views longer than one legacy sheet.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "import/ResultExport.h"
#include "import/Session.h"
#include "input/workbook/Workbook.h"

namespace korvi {
namespace {

// exportRows puts dataset columns into the grid's column order and maps each QVariant to an
// XlsValue: integers and doubles become Number, strings Text, dates Date, and a null value or an
// empty string Empty.
TEST(ResultExport, RowsKeepNumbersDatesAndTextsInGridOrder) {
    Dataset data;
    data.columns = {QStringLiteral("ERROR_MESSAGE"), QStringLiteral("SERIAL_NUMBER")};
    // The dataset lists ERROR_MESSAGE before SERIAL_NUMBER, the reverse of completeErrorColumns,
    // so each expected index below is swapped against the row literals.
    data.rows.push_back({QVariant(QStringLiteral("bad row")), QVariant(qint64(7))});
    data.rows.push_back({QVariant(), QVariant(2.5)});
    // The empty string here is expected as Empty, just like the null QVariant in the row above.
    data.rows.push_back({QVariant(QDate(2024, 5, 26)), QVariant(QStringLiteral(""))});
    const auto rows = exportRows(completeErrorColumns(), data);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0].kind, XlsValue::Kind::Number);  // SERIAL_NUMBER comes first in the grid
    EXPECT_EQ(rows[0][0].number, 7.0);
    EXPECT_EQ(rows[0][1].kind, XlsValue::Kind::Text);
    EXPECT_EQ(rows[0][1].text, QStringLiteral("bad row"));
    EXPECT_EQ(rows[1][0].number, 2.5);
    EXPECT_EQ(rows[1][1].kind, XlsValue::Kind::Empty);
    EXPECT_EQ(rows[2][0].kind, XlsValue::Kind::Empty);
    EXPECT_EQ(rows[2][1].kind, XlsValue::Kind::Date);
    EXPECT_EQ(rows[2][1].date.date(), QDate(2024, 5, 26));
    EXPECT_EQ(exportCaptions(completeErrorColumns()),
              QStringList({QStringLiteral("Excel row number"), QStringLiteral("Error message")}));
}

// The 65535 + 3 records overflow one sheet. The first sheet holds a caption row plus records 0 to
// 65534, which is 65536 rows. The second sheet repeats the captions and holds the last 3 records,
// which is 4 rows.
TEST(ResultExport, AViewLongerThanASheetGoesOnInAnotherSheetWithTheCaptions) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("CompleteError_1.xls"));
    Dataset data;
    data.columns = {QStringLiteral("SERIAL_NUMBER"), QStringLiteral("ERROR_MESSAGE")};
    const int records = 65535 + 3;
    for (int i = 0; i < records; ++i)
        data.rows.push_back({QVariant(qint64(i + 2)), QVariant(QStringLiteral("e%1").arg(i))});
    exportToXls(file, QStringLiteral("CompleteError"), completeErrorColumns(), data);

    auto book = openWorkbook(file);
    ASSERT_EQ(book->sheetCount(), 2);
    EXPECT_EQ(book->usedRange(1).rowCount(), 65536);
    EXPECT_EQ(book->usedRange(2).rowCount(), 4);
    // Reads 4 rows and 2 columns of sheet 2, addressed from 1: row 1 holds the captions and rows 2
    // to 4 hold the records.
    const SheetBlock second = book->readBlock(2, 4, 2);
    EXPECT_EQ(second.text(1, 1).toString(), QStringLiteral("Excel row number"));
    EXPECT_EQ(second.text(1, 2).toString(), QStringLiteral("Error message"));
    // Record 65535 carries serial number 65535 + 2 and is the first data row of the second sheet.
    EXPECT_EQ(second.number(2, 1), 65535.0 + 2);
    EXPECT_EQ(second.text(4, 2).toString(), QStringLiteral("e%1").arg(records - 1));
    const SheetBlock first = book->readBlock(1, 65536, 2);
    // The last row of the first sheet is record 65534, whose serial number is 65534 + 2.
    EXPECT_EQ(first.number(65536, 1), 65534.0 + 2);
}

// A path into a folder that does not exist inside the temporary directory cannot be written, and
// exportToXls reports this by throwing Error.
TEST(ResultExport, AFileThatCannotBeWrittenIsAnError) {
    QTemporaryDir dir;
    Dataset data;
    data.columns = {QStringLiteral("SERIAL_NUMBER")};
    EXPECT_THROW(exportToXls(dir.filePath(QStringLiteral("missing/folder/x.xls")),
                             completeErrorColumns(), data),
                 Error);
}

}  // namespace
}  // namespace korvi
