// The sheet reader on real workbooks from several writers, through the real back-ends.
#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>
#include <map>
#include <vector>

#include "core/InputTable.h"
#include "input/SheetReader.h"
#include "input/workbook/Workbook.h"
#include "support/TableContents.h"
#include "support/TestEnvironment.h"

using korvi::InputTable;
using korvi::ReadExcelSheet;
using korvi::SheetView;
using korvi::WorkbookError;
using korvi::test::TestEnvironment;

namespace {

using korvi::test::contents;
using korvi::test::Rows;
using korvi::test::show;

QString fixture(const char* name) {
    return QStringLiteral(KORVI_FIXTURES "/workbooks/") + QString::fromLatin1(name);
}

class View final : public SheetView {
public:
    InputTable& table() override { return table_; }
    void processEvents() override {}
    void enablePriorNext() override {}
    void setMaxSheetCount(const QString& text) override { count = text; }
    bool sheetNamesEmpty() const override { return names.isEmpty(); }
    void setSheetNames(const QStringList& list) override { names = list; }
    void setSheetNameText(const QString& name) override { nameText = name; }
    void setRowTotals(const QString& text) override { totals = text; }
    bool hideEmptyColumns() const override { return hide; }
    int textWidth(QStringView text) const override { return 7 * int(text.size()); }
    int maxCharWidth() const override { return 7; }
    void showTable() override { shown = true; }

    InputTable table_;
    bool hide = true;
    bool shown = false;
    QString count, nameText, totals;
    QStringList names;
};

// Reads as the main window does: its regional settings, then the cell errors' notices.
void read(View& view, const QString& file, int sheet, TestEnvironment& env) {
    const auto errors = ReadExcelSheet(view, file, sheet, &korvi::openWorkbook, env.regional);
    for (const QString& text : korvi::cellErrorNotices(errors))
        env.prompt.show(korvi::notice(text));
}

const QString kBeta = QStringLiteral("Beta \u00f8\u20ac");

}  // namespace

TEST(SheetReaderOnWorkbooks, TheTypesSheetOfEachFormat) {
    // The same sheet written by openpyxl and saved again by LibreOffice in three formats, its
    // formulas recalculated: texts, numbers, dates, date-times, truth values, an empty column,
    // formula results and three error values in row 5.
    const Rows expected = {
        {"Excel_row_ID", "Name", "Integer", "Decimal", "Date", "DateTime", "Flag", "Formula",
         "Comment"},
        {"2", "Alpha", "42", "3,25", "01.03.2024", "01.03.2024 10:30:00", "True", "84", "plain"},
        {"3", kBeta, "-7", "0,1", "31.12.1999", "31.12.1999 23:59:59", "False", "x" + kBeta,
         "line1\nline2"},
        {"4", "Gamma", "1234567890123", "-1,5e-07", "01.03.1900", "01.01.2000 00:00:01", "", "True",
         "  spaced  "},
        {"5", "Errors", "", "", "", "", "", "", ""},
    };
    for (const char* file :
         {"libreoffice_types.xlsx", "libreoffice_types.ods", "libreoffice_types.xls"}) {
        SCOPED_TRACE(file);
        TestEnvironment e;
        View view;
        read(view, fixture(file), 1, e);
        const Rows got = contents(view.table_);
        Rows wanted = expected;
        // The .ods file stores the comparison's result as the number 1 (shown as TRUE by a
        // number format); the value arrives, not the display.
        if (QString::fromLatin1(file).endsWith(QLatin1String(".ods")))
            wanted[3][7] = QStringLiteral("1");
        EXPECT_EQ(got, wanted) << show(got, QLatin1Char('\n')).toStdString();
        EXPECT_EQ(view.names, (QStringList{"Types", "Offset", "One", "Header"}));
        EXPECT_EQ(view.count, QStringLiteral("4"));
        EXPECT_EQ(view.totals, QStringLiteral("Total rows(with header) = 5 (data rows = 4 )"));
        const QStringList messages = e.prompt.texts();
        ASSERT_EQ(messages.size(), 6) << messages.join(u'\n').toStdString();
        EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Exception message = ")));
        EXPECT_TRUE(messages[0].contains(QStringLiteral("#DIV/0!"))) << messages[0].toStdString();
        EXPECT_EQ(messages[1],
                  QStringLiteral("Formula error in Cloumn number = 2  Row number = 5"));
        EXPECT_TRUE(messages[2].contains(QStringLiteral("#N/A"))) << messages[2].toStdString();
        EXPECT_EQ(messages[3],
                  QStringLiteral("Formula error in Cloumn number = 3  Row number = 5"));
        EXPECT_TRUE(messages[4].contains(QStringLiteral("#REF!"))) << messages[4].toStdString();
        EXPECT_EQ(messages[5],
                  QStringLiteral("Formula error in Cloumn number = 4  Row number = 5"));
        EXPECT_TRUE(view.shown);
    }
}

TEST(SheetReaderOnWorkbooks, TheLibxlsxwriterFile) {
    // Rich text, a number shown with leading zeros (the bare value arrives), cached formula
    // results of each type (this writer stores the error results as text), and the empty column
    // kept when not hiding.
    TestEnvironment e;
    View view;
    view.hide = false;
    read(view, fixture("xlsxwriter_types.xlsx"), 1, e);
    const Rows got = contents(view.table_);
    ASSERT_EQ(got.size(), 5u) << show(got, QLatin1Char('\n')).toStdString();
    EXPECT_EQ(got[0], (QStringList{"Excel_row_ID", "Name", "Integer", "Decimal", "Date", "DateTime",
                                   "Flag", "Empty", "Formula", "Comment"}));
    EXPECT_EQ(got[1], (QStringList{"2", "Alpha", "42", "3,25", "01.03.2024", "01.03.2024 10:30:00",
                                   "True", "", "84", "bold and plain"}));
    EXPECT_EQ(got[2][8], "x" + kBeta);
    EXPECT_EQ(got[3][8], QStringLiteral("1"));
    EXPECT_EQ(got[4].mid(0, 4), (QStringList{"5", "Errors", "#DIV/0!", "#N/A"}));
    EXPECT_TRUE(e.prompt.shown.isEmpty());
}

TEST(SheetReaderOnWorkbooks, OffsetOneCellAndHeaderOnlySheets) {
    for (const char* file :
         {"libreoffice_types.xlsx", "libreoffice_types.ods", "libreoffice_types.xls",
          "xlsxwriter_types.xlsx", "openpyxl_types.xlsx"}) {
        SCOPED_TRACE(file);
        TestEnvironment e;
        View view;
        // The used range C3:D5 is read from A1 through D5: nothing is lost and the row numbers
        // are the sheet's.
        read(view, fixture(file), 2, e);
        EXPECT_EQ(view.nameText, QStringLiteral("Offset"));
        EXPECT_EQ(contents(view.table_), (Rows{{"Excel_row_ID", "", ""},
                                               {"2", "", ""},
                                               {"3", "left", "right"},
                                               {"4", "1", "2"},
                                               {"5", "x", ""}}))
            << show(contents(view.table_), QLatin1Char('\n')).toStdString();
        read(view, fixture(file), 3, e);
        EXPECT_EQ(contents(view.table_), (Rows{{"only"}}));
        EXPECT_EQ(view.table_.colWidth(0), 5);
        read(view, fixture(file), 4, e);
        EXPECT_EQ(contents(view.table_), (Rows{{"H3"}}));
        view.hide = false;
        read(view, fixture(file), 4, e);
        EXPECT_EQ(contents(view.table_), (Rows{{"Excel_row_ID", "H1", "H2", "H3"}}));
        EXPECT_TRUE(e.prompt.shown.isEmpty());
    }
}

TEST(SheetReaderOnWorkbooks, DamagedFilesEndTheReadNamingTheFile) {
    for (const char* file :
         {"damaged_cut_sheet.xlsx", "damaged_entity_bomb.xlsx", "damaged_sst_index.xlsx",
          "damaged_truncated.ods", "damaged_truncated.xls", "damaged_truncated.xlsx",
          "damaged_zip_bomb.xlsx", "not_a_workbook.xlsx", "missing.xlsx"}) {
        SCOPED_TRACE(file);
        TestEnvironment e;
        View view;
        view.table_.setCell(0, 0, u"before");
        try {
            read(view, fixture(file), 1, e);
            ADD_FAILURE() << "no error";
        } catch (const WorkbookError& error) {
            EXPECT_TRUE(error.text().contains(QString::fromLatin1(file)))
                << error.text().toStdString();
        }
        EXPECT_FALSE(view.shown);
        EXPECT_TRUE(e.prompt.shown.isEmpty());
    }
}

TEST(SheetReaderOnWorkbooks, AHugeDateSerialBecomesItsNumbersText) {
    TestEnvironment e;
    View view;
    read(view, fixture("date_huge_serial.xlsx"), 1, e);
    const Rows got = contents(view.table_);
    ASSERT_EQ(got.size(), 3u) << show(got, QLatin1Char('\n')).toStdString();
    EXPECT_EQ(got[1][2], QStringLiteral("-29") + QString(47, u'0'));
    EXPECT_EQ(got[2][2], QStringLiteral("1") + QString(300, u'0'));
}

TEST(SheetReaderOnWorkbooks, NumbersKeepEveryDigitAndDatesCountFrom1904) {
    // One workbook counting from 1904, written by openpyxl, saved again by LibreOffice in three
    // formats, and given the x15:workbookPr of newer Excel (which has no date1904 of its own).
    // Column B of each row holds the number named in column A.
    struct Case {
        const char* label;
        QString text;
    };
    const std::vector<Case> cases = {
        {"16 digits", "1234567890123456"},
        {"2^53 + 1", "9007199254740992"},  // the double nearest 2^53 + 1 is 2^53
        {"1e20", "100000000000000000000"},
        {"0.1", "0,1"},
        {"1/3", "0,333333333333333"},
        {"-0", "0"},
        {"2.5e-7", "2,5e-07"},
        {"1e14", "100000000000000"},
        {"1e15", "1000000000000000"},
        {"16 digits, 05", "1234567890123405"},
        {"16 digits, 10", "1234567890123410"},
        {"-16 digits", "-1234567890123456"},
        {"date", "12.01.1904"},
        {"date", "14.06.2019"},
        {"date and time", "14.06.2019 13:45:00"},
    };
    struct File {
        const char* name;
        // LibreOffice 7.4 writes numbers into .xlsx and .ods with 15 significant digits: what
        // the file holds arrives.
        std::map<QString, QString> holds;
    };
    const File files[] = {
        {"openpyxl_numbers_1904.xlsx", {}},
        {"numbers_1904_x15.xlsx", {}},
        {"libreoffice_numbers_1904.xls", {}},
        {"libreoffice_numbers_1904.ods", {{"2^53 + 1", "9007199254740990"}}},
        {"libreoffice_numbers_1904.xlsx",
         {{"16 digits", "1234567890123460"},
          {"2^53 + 1", "9007199254740990"},
          {"16 digits, 05", "1234567890123410"},
          {"-16 digits", "-1234567890123460"}}},
    };
    for (const File& file : files) {
        SCOPED_TRACE(file.name);
        TestEnvironment e;
        View view;
        read(view, fixture(file.name), 1, e);
        const Rows got = contents(view.table_);
        ASSERT_EQ(got.size(), cases.size() + 1) << show(got, QLatin1Char('\n')).toStdString();
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const QString label = QString::fromUtf8(cases[i].label);
            const auto held = file.holds.find(label);
            EXPECT_EQ(got[i + 1],
                      (QStringList{QString::number(i + 2), label,
                                   held != file.holds.end() ? held->second : cases[i].text}));
        }
    }
}
