// The input check against the staging table's metadata: the log it writes, byte for byte, and
// when it lets the import go on, asks, or stops.
#include <gtest/gtest.h>

#include <QFile>

#include "core/InputTable.h"
#include "import/InputCheck.h"
#include "import/Session.h"
#include "support/TestEnvironment.h"

namespace korvi {
namespace {

using test::TestEnvironment;

// One log entry as the file holds it: the text, LF CR inside it, then the log's own CR LF.
QString entry(const QString& text) {
    // Every expected log below is a concatenation of entries, so each line the check writes ends
    // in these exact four characters. An empty entry is just these four characters.
    return text + QStringLiteral("\n\r\r\n");
}

// The block every log opens with: a line of 90 dots, the title padded by 53 and 38 dots, and the
// creation line with 30 trailing dots, then an empty entry. The moment is passed as the
// environment formats it: 26.05.2024 09:41:07 for the default and Norwegian environments,
// 5/26/2024 9:41:07 AM for the US one.
QString heading(const QString& moment) {
    return entry(QString(90, QLatin1Char('.'))) +
           entry(QString(53, QLatin1Char('.')) + QStringLiteral("Error in Excel file") +
                 QString(38, QLatin1Char('.'))) +
           entry(QStringLiteral("File creation data and time = ") + moment +
                 QString(30, QLatin1Char('.'))) +
           entry(QString());
}
// Precedes the extra-column entries. It is written even when no column is extra, as the
// clean-sheet test shows, so the padding and wording must match what the check writes, byte for
// byte.
QString extraHeading() {
    return entry(QString()) +
           entry(QString(35, QLatin1Char('.')) + QStringLiteral("Extra columns in Excle file") +
                 QString(30, QLatin1Char('.'))) +
           entry(QString());
}
// Precedes the per-cell findings: length, null and conversion. It is absent when the check stops
// on missing or extra columns, because values are not checked then.
QString valuesHeading() {
    return entry(QString()) +
           entry(QString(17, QLatin1Char('.')) +
                 QStringLiteral("Check the data type of excel sheet values") +
                 QString(12, QLatin1Char('.'))) +
           entry(QString());
}
// The last section. It only appears when the column and value sections found nothing, because a
// failing value check stops before it is written.
QString processedHeading() {
    return entry(QString()) +
           entry(QString(35, QLatin1Char('.')) +
                 QStringLiteral("Warning for not processed data columns in Excel file") +
                 QString(30, QLatin1Char('.'))) +
           entry(QString());
}

// The log is opened by a relative name, so it is read from the working directory the check wrote
// to. The sentinel makes a missing file fail the comparison with readable text. Decoding as UTF-8
// is what lets "Frø" compare equal.
QString readLog() {
    QFile file(QStringLiteral("ImporterErrorLog.txt"));
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("<no log>");
    return QString::fromUtf8(file.readAll());
}

// The fifth field is always "N" here. processed defaults to "Y", so a column counts as processed
// unless a test overrides it.
MetadataRow meta(const char* name, const char* type, const char* length, const char* nullable,
                 const char* processed = "Y") {
    return {QString::fromUtf8(name),     QString::fromUtf8(type), QString::fromUtf8(length),
            QString::fromUtf8(nullable), QStringLiteral("N"),     QString::fromUtf8(processed)};
}

// rows[0] the headers, then the data rows.
void fill(InputTable& table, const std::vector<QStringList>& rows) {
    // rows must not be empty, since the column count is taken from rows.front(). The headers land
    // in table row 0 and the data rows from row 1 on.
    table.setRowCount(int(rows.size()));
    table.setColCount(int(rows.front().size()));
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < rows[std::size_t(r)].size(); ++c)
            table.setCell(c, r, rows[std::size_t(r)][c]);
}

// Only a nullable of "N", trimmed and in any case, makes a column mandatory. FROM_DATE's empty
// nullable does not, which is why its absence is never reported missing. CATALOGNUMBER is
// mandatory with length 8; ALTITUDE is an optional NUMBER of length 6.
const std::vector<MetadataRow> kMetadata = {
    meta("EXCEL_ROW_ID", "NUMBER", "10", "N"),      meta("CATALOGNUMBER", "VARCHAR2", "8", "N"),
    meta("SCIENTIFICNAME", "VARCHAR2", "100", "Y"), meta("FROM_DATE", "DATE", "20", ""),
    meta("ALTITUDE", "NUMBER", "6", "Y"),
};

// The check, then what the window does with its result.
void checkAndDecide(const std::vector<MetadataRow>& metadata, const InputTable& table,
                    TestEnvironment& t) {
    // checkInputFile only computes a result. decideInputCheck then opens Notepad through the
    // shell, asks through the prompt, or throws InputCheckStop, so the tests can check each fake
    // afterwards.
    decideInputCheck(checkInputFile(metadata, table, t.environment), t.prompt, t.shell);
}

// Exactly one shell call, with the log name quoted as a single parameter.
bool notepadOpenedOnTheLog(const TestEnvironment& t) {
    return t.shell.calls.size() == 1 && t.shell.calls[0].program == QLatin1String("Notepad.exe") &&
           t.shell.calls[0].parameters == QLatin1String("\"ImporterErrorLog.txt\"");
}

// Headers match after trimming and ignoring a to z case (" catalognumber ", "from_date"). Blank
// values in optional columns pass, and the default environment accepts 1,5. With no findings, all
// four headings are still written and nothing is shown or asked.
TEST(InputCheck, ACleanSheetWritesOnlyTheHeadingsAndGoesOn) {
    TestEnvironment t;
    InputTable table;
    fill(table, {{"Excel_row_ID", " catalognumber ", "ScientificName", "from_date", "Altitude"},
                 {"2", "O-1", "Picea abies", "26.05.2024", "1,5"},
                 {"3", "O-2", "", "", ""}});
    checkAndDecide(kMetadata, table, t);
    EXPECT_EQ(readLog(), heading(QStringLiteral("26.05.2024 09:41:07")) + extraHeading() +
                             valuesHeading() + processedHeading());
    EXPECT_TRUE(t.shell.calls.isEmpty());
    EXPECT_TRUE(t.prompt.shown.isEmpty());
}

// "Frø" does not match "FRØ", so it is extra, while FRØ is optional and not reported missing.
// Mandatory2's " n " is trimmed and counts as mandatory. Missing columns follow metadata order and
// extra ones follow sheet order. There is no values section, because the check stops after the
// column sections.
TEST(InputCheck, MissingAndExtraColumnsAreAllListedThenTheImportStops) {
    TestEnvironment t;
    InputTable table;
    // CATALOGNUMBER (mandatory) is missing; ALTITUDE (optional) is missing and not reported;
    // "Fylke" is extra, and so is "FROM_DATÉ"-like naming that differs outside a to z.
    fill(table,
         {{"Excel_row_ID", "Fylke", "scientificname", "Frø"}, {"2", "x", "y", "not checked"}});
    std::vector<MetadataRow> metadata = kMetadata;
    metadata.push_back(meta("FRØ", "VARCHAR2", "1", "Y"));
    metadata.push_back(meta("Mandatory2", "VARCHAR2", "1", " n "));
    // Notepad opens on the log before the stop is thrown, and no question is asked.
    EXPECT_THROW(checkAndDecide(metadata, table, t), InputCheckStop);
    EXPECT_EQ(
        readLog(),
        heading(QStringLiteral("26.05.2024 09:41:07")) +
            entry(QStringLiteral(
                "This column is missing in Excle file for Darwin core import = CATALOGNUMBER")) +
            entry(QStringLiteral(
                "This column is missing in Excle file for Darwin core import = Mandatory2")) +
            extraHeading() +
            entry(QStringLiteral(
                "This column is extra in Excle file for Darwin core import = Fylke")) +
            entry(
                QStringLiteral("This column is extra in Excle file for Darwin core import = Frø")));
    EXPECT_TRUE(notepadOpenedOnTheLog(t));
    EXPECT_TRUE(t.prompt.shown.isEmpty());
    // The check is run a second time just to read the stop's text. The catch expects
    // InputCheckStop to be catchable as Error.
    try {
        checkAndDecide(metadata, table, t);
    } catch (const Error& e) {
        EXPECT_EQ(
            e.text(),
            QStringLiteral("Error in input file. Please check the notepad for error details."));
    }
}

// The failing cases expect ALTITUDE's finding before FROM_DATE's even though the metadata lists
// FROM_DATE first. Value findings follow the sheet's column order.
TEST(InputCheck, ValueFindingsFollowTheRegionalSettings) {
    struct Case {
        const char* name;
        test::TestEnvironment* (*make)();
        QString moment;
        QString number;  // a value of the NUMBER column ALTITUDE
        QString date;    // a value of the DATE column FROM_DATE
        bool numberOk;
        bool dateOk;
    };
    // Each case builds its own environment through make, because the regional settings decide both
    // the log's moment line and which number and date formats pass.
    const Case cases[] = {
        {"norwegian accepts comma", [] { return new TestEnvironment(test::norwegianRegional()); },
         QStringLiteral("26.05.2024 09:41:07"), QStringLiteral("1,5"), QStringLiteral("26.05.2024"),
         true, true},
        {"norwegian refuses point", [] { return new TestEnvironment(test::norwegianRegional()); },
         QStringLiteral("26.05.2024 09:41:07"), QStringLiteral("1.5"), QStringLiteral("5/26/2024"),
         false, false},
        {"us accepts point", [] { return new TestEnvironment(test::usRegional()); },
         QStringLiteral("5/26/2024 9:41:07 AM"), QStringLiteral("1.5"), QStringLiteral("5/26/2024"),
         true, true},
        {"us refuses comma", [] { return new TestEnvironment(test::usRegional()); },
         QStringLiteral("5/26/2024 9:41:07 AM"), QStringLiteral("1,5"),
         QStringLiteral("26.05.2024"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // make returns a new environment, which is owned here so it is freed after each case.
        std::unique_ptr<TestEnvironment> t(c.make());
        InputTable table;
        fill(table, {{"Excel_row_ID", "CatalogNumber", "Altitude", "From_Date"},
                     {"2", "O-1", c.number, c.date}});
        QString expected = heading(c.moment) + extraHeading() + valuesHeading();
        if (!c.numberOk)
            expected += entry(
                QStringLiteral("Cell of Excle row number = 2. Error in value of ALTITUDE column. "
                               "Error message: '") +
                c.number + QStringLiteral("' is not a valid floating point value"));
        if (!c.dateOk)
            expected += entry(
                QStringLiteral("Cell of Excle row number = 2. Error in value of FROM_DATE column. "
                               "Error message: '") +
                c.date + QStringLiteral("' is not a valid date"));
        // Only a fully passing sheet reaches the processed section. Any value finding stops the
        // import before it, with Notepad opened.
        if (c.numberOk && c.dateOk) {
            checkAndDecide(kMetadata, table, *t);
            expected += processedHeading();
        } else {
            EXPECT_THROW(checkAndDecide(kMetadata, table, *t), InputCheckStop);
            EXPECT_TRUE(notepadOpenedOnTheLog(*t));
        }
        EXPECT_EQ(readLog(), expected);
    }
}

// The decimal mark overrides only the locale's number parsing. Under Point, 59.91 and -3e2 pass
// and 1,5 fails, even for nb_NO and de_DE. -3e2 is four characters, inside ALTITUDE's length of 6.
TEST(InputCheck, TheDecimalPointChoiceReadsNumbersWithAPointUnderDecimalCommaLocales) {
    // nb_NO and de_DE write 1,5; a sheet from elsewhere holds 59.91. The choice decides which one
    // the check takes; the other is then the error.
    struct Case {
        const char* locale;
        DecimalMark mark;
        const char* number;
        bool ok;
    };
    const Case cases[] = {
        {"nb_NO", DecimalMark::Regional, "59.91", false},
        {"nb_NO", DecimalMark::Point, "59.91", true},
        {"nb_NO", DecimalMark::Point, "1,5", false},
        {"nb_NO", DecimalMark::Regional, "1,5", true},
        {"de_DE", DecimalMark::Regional, "59.91", false},
        {"de_DE", DecimalMark::Point, "59.91", true},
        {"de_DE", DecimalMark::Point, "1,5", false},
        {"de_DE", DecimalMark::Point, "-3e2", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.number);
        // withDecimalMark is applied to the locale-derived settings, so Regional keeps the
        // locale's own reading.
        const Regional regional =
            Regional::fromLocale(QLocale(QString::fromLatin1(c.locale))).withDecimalMark(c.mark);
        TestEnvironment t(regional);
        InputTable table;
        fill(table, {{"Excel_row_ID", "CatalogNumber", "Altitude"}, {"2", "O-1", c.number}});
        if (c.ok) {
            EXPECT_NO_THROW(checkAndDecide(kMetadata, table, t));
        } else {
            EXPECT_THROW(checkAndDecide(kMetadata, table, t), InputCheckStop);
            EXPECT_TRUE(readLog().contains(
                QStringLiteral("Cell of Excle row number = 2. Error in value of ALTITUDE column. "
                               "Error message: '%1' is not a valid floating point value")
                    .arg(QLatin1String(c.number))));
        }
    }
}

// "  12345678  " is 8 once trimmed and passes. " \t " is blank once trimmed, so it is a null in a
// mandatory column. "123456e" gets two entries, length first. All of CATALOGNUMBER's findings come
// before ALTITUDE's. Conversion messages quote the value upper-cased ('ABC', '123456E'), while
// length messages quote it as typed.
TEST(InputCheck, LengthsNullsAndConversionsAreReportedCellByCell) {
    TestEnvironment t;
    InputTable table;
    fill(table,
         {{"Excel_row_ID", "CATALOGNUMBER", "Altitude"},
          {"2", "  12345678  ", "1234567"},  // 8 after trimming passes; 7 digits is too long
          {"3", "123456789", "abc"},         // one too long; not a number
          {"4", " \t ", "123456e"},  // blank in a mandatory column; too long and not a number
          {"5", "ab", " "}});        // blank in an optional number column passes
    EXPECT_THROW(checkAndDecide(kMetadata, table, t), InputCheckStop);
    EXPECT_EQ(
        readLog(),
        heading(QStringLiteral("26.05.2024 09:41:07")) + extraHeading() + valuesHeading() +
            entry(QStringLiteral(
                "Cell of Excle row number = 3 column name CATALOGNUMBER has bigger length then 8. "
                "Value = 123456789")) +
            entry(QStringLiteral("Cell of Excle row number = 4. Null value is not allowed in "
                                 "CATALOGNUMBER column")) +
            entry(QStringLiteral(
                "Cell of Excle row number = 2 column name ALTITUDE has bigger length then 6. "
                "Value = 1234567")) +
            entry(QStringLiteral("Cell of Excle row number = 3. Error in value of ALTITUDE column. "
                                 "Error message: 'ABC' is not a valid floating point value")) +
            entry(QStringLiteral(
                "Cell of Excle row number = 4 column name ALTITUDE has bigger length then 6. "
                "Value = 123456e")) +
            entry(QStringLiteral("Cell of Excle row number = 4. Error in value of ALTITUDE column. "
                                 "Error message: '123456E' is not a valid floating point value")));
}

// In a sheet of many rows the findings still come column by column, each column's in row order.
TEST(InputCheck, FindingsOfALongSheetComeColumnByColumn) {
    TestEnvironment t;
    std::vector<QStringList> rows = {{"Excel_row_ID", "CATALOGNUMBER", "Altitude"}};
    // The header is Excel row 1, so data row i carries the number i + 1, and the findings quote
    // that number. For example, i = 5 is reported as row 6.
    for (int i = 1; i <= 700; ++i) {
        const bool blank = i == 5 || i == 300 || i == 650;
        const bool bad = i == 1 || i == 260 || i == 699;
        rows.push_back({QString::number(i + 1), blank ? QString() : QStringLiteral("C-%1").arg(i),
                        bad ? QStringLiteral("abc") : QStringLiteral("12")});
    }
    InputTable table;
    fill(table, rows);
    EXPECT_THROW(checkAndDecide(kMetadata, table, t), InputCheckStop);
    QString expected =
        heading(QStringLiteral("26.05.2024 09:41:07")) + extraHeading() + valuesHeading();
    // The expected log is built column by column: all of CATALOGNUMBER's null findings in row
    // order, then all of ALTITUDE's conversion findings. Row order alone would interleave them.
    for (int i : {5, 300, 650})
        expected += entry(QStringLiteral("Cell of Excle row number = %1. Null value is not "
                                         "allowed in CATALOGNUMBER column")
                              .arg(i + 1));
    for (int i : {1, 260, 699})
        expected += entry(QStringLiteral("Cell of Excle row number = %1. Error in value of "
                                         "ALTITUDE column. Error message: 'ABC' is not a valid "
                                         "floating point value")
                              .arg(i + 1));
    EXPECT_EQ(readLog(), expected);
}

TEST(InputCheck, LengthCountsUtf16CodeUnitsAndShowsTheCellUntrimmed) {
    TestEnvironment t;
    InputTable table;
    // U+1D11E is two UTF-16 code units: four of them are 8 units, five are 10.
    const QString clef = QString::fromUcs4(U"\U0001D11E");
    fill(table, {{"Excel_row_ID", "CATALOGNUMBER"},
                 {"2", clef.repeated(4)},
                 {"3", QStringLiteral(" ") + clef.repeated(5)}});
    EXPECT_THROW(checkAndDecide(kMetadata, table, t), InputCheckStop);
    // The length is measured after trimming, 10 > 8, but the value is quoted with its leading
    // blank, hence the two spaces after "=".
    EXPECT_TRUE(readLog().endsWith(
        entry(QStringLiteral("Cell of Excle row number = 3 column name CATALOGNUMBER has "
                             "bigger length then 8. Value =  ") +
              clef.repeated(5))));
    EXPECT_FALSE(readLog().contains(QStringLiteral("row number = 2")));
}

// The check itself shows and asks nothing: its findings and its question come back as values.
TEST(InputCheck, FindingsAndTheQuestionComeBackAsValues) {
    // One environment serves every case, and afterwards no shell call or prompt is expected.
    // checkInputFile alone never opens Notepad or asks.
    TestEnvironment t;
    struct Case {
        const char* name;
        std::vector<QStringList> rows;
        InputCheckVerdict verdict;
        QStringList missing, extra, notProcessed;
        size_t valueFindings;
    };
    std::vector<MetadataRow> metadata = kMetadata;
    // An empty processed value counts as not processed.
    metadata[4].processed = QString();  // ALTITUDE not processed
    // In the "values" case, altitude is in the sheet yet notProcessedColumns stays empty. A value
    // failure decides the verdict before not-processed columns are collected. The question exists
    // only for the NotProcessed verdict.
    const Case cases[] = {
        {"columns",
         {{"Excel_row_ID", "Fylke", "scientificName"}, {"2", "x", "y"}},
         InputCheckVerdict::Failed,
         {QStringLiteral("CATALOGNUMBER")},
         {QStringLiteral("Fylke")},
         {},
         0},
        {"values",
         {{"Excel_row_ID", "CatalogNumber", "scientificName", "altitude"}, {"2", "", "x", "abc"}},
         InputCheckVerdict::Failed,
         {},
         {},
         {},
         2},
        {"not processed",
         {{"Excel_row_ID", "CatalogNumber", "scientificName", "altitude"}, {"2", "O-1", "x", "3"}},
         InputCheckVerdict::NotProcessed,
         {},
         {},
         {QStringLiteral("altitude")},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputTable table;
        fill(table, c.rows);
        const InputCheckResult result = checkInputFile(metadata, table, t.environment);
        EXPECT_EQ(result.verdict, c.verdict);
        EXPECT_EQ(result.missingColumns, c.missing);
        EXPECT_EQ(result.extraColumns, c.extra);
        EXPECT_EQ(result.notProcessedColumns, c.notProcessed);
        EXPECT_EQ(result.valueFindings.size(), c.valueFindings);
        EXPECT_EQ(result.question.has_value(), c.verdict == InputCheckVerdict::NotProcessed);
        EXPECT_TRUE(result.showLog());
    }
    EXPECT_TRUE(t.shell.calls.isEmpty());
    EXPECT_TRUE(t.prompt.shown.isEmpty());
}

// 1 << 20 is 1,048,576 characters. Both a cell and a header are quoted by their first 200
// characters plus the length with thousands separators, which keeps the log under 4000 characters.
TEST(InputCheck, AHugeCellOrHeaderIsQuotedByItsStartAndLength) {
    TestEnvironment t;
    InputTable table;
    const QString huge(1 << 20, u'x');
    fill(table, {{"Excel_row_ID", "CATALOGNUMBER"}, {"2", huge}});
    EXPECT_THROW(checkAndDecide(kMetadata, table, t), InputCheckStop);
    const QString quoted = QString(200, u'x') + QStringLiteral("... (1,048,576 characters)");
    EXPECT_TRUE(readLog().endsWith(
        entry(QStringLiteral("Cell of Excle row number = 2 column name CATALOGNUMBER has "
                             "bigger length then 8. Value = ") +
              quoted)));
    // fill resets the row and column counts, so reusing the table replaces the earlier sheet. The
    // huge text is now an extra header.
    fill(table, {{"Excel_row_ID", "CATALOGNUMBER", huge}, {"2", "x", ""}});
    EXPECT_THROW(checkAndDecide(kMetadata, table, t), InputCheckStop);
    EXPECT_TRUE(readLog().contains(entry(
        QStringLiteral("This column is extra in Excle file for Darwin core import = ") + quoted)));
    EXPECT_LT(readLog().size(), 4000) << readLog().left(3000).toStdString();
}

// " y " is trimmed and counts as processed. Only the first metadata row of a name decides, so the
// later ALTITUDE row marked "Y" does not make the column processed. The header "altitude " is
// matched trimmed but reported as the sheet spells it.
TEST(InputCheck, NotProcessedColumnsWarnAndTheUserDecides) {
    std::vector<MetadataRow> metadata = kMetadata;
    metadata[2].processed = QStringLiteral(" y ");                  // SCIENTIFICNAME processed
    metadata[4].processed = QString();                              // ALTITUDE not processed
    metadata.push_back(meta("ALTITUDE", "NUMBER", "6", "Y", "Y"));  // a later row does not count
    const QString warning = QStringLiteral(
        "Warning: Please check notpad file for not processed data columns. "
        "Would you still like to import?");
    struct Case {
        PromptButton answer;
        bool goesOn;
    };
    // Only No stops. Yes, and a prompt closed with no button (None), both let the import go on.
    for (const Case& c : {Case{PromptButton::No, false}, Case{PromptButton::Yes, true},
                          Case{PromptButton::None, true}}) {
        TestEnvironment t;
        t.prompt.answers.push_back(c.answer);
        InputTable table;
        fill(table, {{"Excel_row_ID", "CatalogNumber", "scientificName", "altitude "},
                     {"2", "O-1", "x", "3"}});
        if (c.goesOn)
            EXPECT_NO_THROW(checkAndDecide(metadata, table, t));
        else
            EXPECT_THROW(checkAndDecide(metadata, table, t), InputCheckStop);
        EXPECT_EQ(readLog(),
                  heading(QStringLiteral("26.05.2024 09:41:07")) + extraHeading() +
                      valuesHeading() + processedHeading() +
                      entry(QStringLiteral(
                          "This column data is not processed in main import script = altitude ")));
        // Notepad opens on the log before the Yes/No question is asked, and the question carries
        // its own id.
        EXPECT_TRUE(notepadOpenedOnTheLog(t));
        ASSERT_EQ(t.prompt.shown.size(), 1);
        EXPECT_EQ(t.prompt.shown[0].text, warning);
        EXPECT_EQ(t.prompt.shown[0].kind, PromptKind::Custom);
        EXPECT_EQ(t.prompt.shown[0].question, QuestionId::ImportNotProcessedColumns);
        EXPECT_EQ(t.prompt.shown[0].buttons,
                  QList<PromptButton>({PromptButton::Yes, PromptButton::No}));
    }
}

// SCIENTIFICNAME's length "abc" is only converted when a data row is checked, so a sheet with
// headers only passes with the full clean log.
TEST(InputCheck, ABadDataLengthStopsOnlyWhenItIsUsed) {
    std::vector<MetadataRow> metadata = kMetadata;
    metadata[2].dataLength = QStringLiteral("abc");
    {
        TestEnvironment t;
        InputTable table;
        fill(table, {{"Excel_row_ID", "CatalogNumber", "ScientificName"}});
        EXPECT_NO_THROW(checkAndDecide(metadata, table, t));  // no data rows: nothing converted
        EXPECT_EQ(readLog(), heading(QStringLiteral("26.05.2024 09:41:07")) + extraHeading() +
                                 valuesHeading() + processedHeading());
    }
    {
        TestEnvironment t;
        InputTable table;
        fill(table, {{"Excel_row_ID", "CatalogNumber", "ScientificName"}, {"2", "123456789", "x"}});
        // InputCheckStop is caught first because it is also catchable as Error. The bad length
        // must surface as a plain Error carrying the conversion message, not as the check's stop.
        try {
            checkAndDecide(metadata, table, t);
            ADD_FAILURE() << "no error";
        } catch (const InputCheckStop&) {
            ADD_FAILURE() << "stopped with the check's own message";
        } catch (const Error& e) {
            EXPECT_EQ(e.text(), QStringLiteral("'abc' is not a valid integer value"));
        }
        // What was written before the bad length stays in the log.
        EXPECT_TRUE(readLog().endsWith(
            entry(QStringLiteral("Cell of Excle row number = 2 column name CATALOGNUMBER has "
                                 "bigger length then 8. Value = 123456789"))));
    }
}

// Fields are found by name, ignoring case and position: "processed" and "Data_Length" match. A
// qint64 of 40 becomes the text "40", and a null QVariant becomes an empty string.
TEST(InputCheck, MetadataIsReadByFieldNameAsText) {
    TestEnvironment t;
    Dataset data;
    data.columns = {QStringLiteral("processed"), QStringLiteral("COLUMN_NAME"),
                    QStringLiteral("DATA_TYPE"), QStringLiteral("Data_Length"),
                    QStringLiteral("NULLABLE"),  QStringLiteral("OPTIONAL")};
    data.rows.push_back({QVariant(QStringLiteral("Y")), QVariant(QStringLiteral("CATALOGNUMBER")),
                         QVariant(QStringLiteral("VARCHAR2")), QVariant(qint64(40)), QVariant(),
                         QVariant()});
    const std::vector<MetadataRow> rows = metadataRows(data, t.regional);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].columnName, QStringLiteral("CATALOGNUMBER"));
    EXPECT_EQ(rows[0].dataLength, QStringLiteral("40"));
    EXPECT_EQ(rows[0].nullable, QString());
    EXPECT_EQ(rows[0].processed, QStringLiteral("Y"));

    // Once PROCESSED has no column of that name, metadataRows throws Error instead of returning
    // rows.
    data.columns[0] = QStringLiteral("SOMETHING_ELSE");
    EXPECT_THROW(metadataRows(data, t.regional), Error);
}

}  // namespace
}  // namespace korvi
