// The staging calls, their batches and the send and commit cadence of the staging load.
#include <gtest/gtest.h>

#include "core/InputTable.h"
#include "import/ImportRun.h"
#include "import/ImportSql.h"
#include "import/StagingBatch.h"

namespace korvi {
namespace {

// The schema name that prefixes every staging call and statement below.
const QString kSchema = QStringLiteral("KORVI_DARWIN_CORE_IMPORT");

// Trims spaces and control characters from both ends and gives NULL when nothing is left.
// Otherwise it quotes the text and doubles each single quote. Inner blanks, line breaks and the
// no-break space are kept, so "  Picea abies\t" becomes 'Picea abies'.
TEST(ImportValueLiteral, TrimsQuotesAndGivesNull) {
    struct Case {
        QString cell;
        QString literal;
    };
    const Case cases[] = {
        {QString(), QStringLiteral("NULL")},
        {QStringLiteral("   "), QStringLiteral("NULL")},
        {QStringLiteral("\t\r\n \x01"), QStringLiteral("NULL")},
        {QStringLiteral("it's"), QStringLiteral("'it''s'")},
        {QStringLiteral("''"), QStringLiteral("''''''")},
        {QStringLiteral("  Picea abies\t"), QStringLiteral("'Picea abies'")},
        {QStringLiteral(" a  b "), QStringLiteral("'a  b'")},
        {QStringLiteral("line1\nline2"), QStringLiteral("'line1\nline2'")},
        {QStringLiteral("\u00A0x\u00A0"), QStringLiteral("'\u00A0x\u00A0'")},  // not a control char
        {QStringLiteral("Ørland"), QStringLiteral("'Ørland'")},
        {QStringLiteral(" a'b "), QStringLiteral("'a''b'")},
        {QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz"),
         QStringLiteral("'0123456789abcdefghijklmnopqrstuvwxyz'")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(importValueLiteral(c.cell), c.literal) << c.cell.toStdString();
}

// A plain identifier starts with a letter, which may be a non-ASCII letter such as Ø. It continues
// with letters, digits, "_", "$" or "#" and is at most 128 characters long. Empty names, a leading
// underscore or digit, blanks, quotes and dashes are refused, so no name can close the call early.
TEST(PlainIdentifier, AcceptsOnlyNamesThatCannotChangeAStatement) {
    struct Case {
        QString name;
        bool plain;
    };
    const Case cases[] = {
        {QStringLiteral("Excel_row_ID"), true},
        {QStringLiteral("catalogNumber"), true},
        {QStringLiteral("A$#_9"), true},
        {QStringLiteral("Fylke_Ø"), true},
        {QString(128, QLatin1Char('a')), true},
        {QString(129, QLatin1Char('a')), false},
        {QString(), false},
        {QStringLiteral("_x"), false},
        {QStringLiteral("9lives"), false},
        {QStringLiteral("a b"), false},
        {QStringLiteral("x => NULL); drop table t; --"), false},
        {QStringLiteral("a-b"), false},
        {QStringLiteral("a'b"), false},
        {QStringLiteral("a\"b"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isPlainIdentifier(c.name), c.plain) << c.name.toStdString();
}

TEST(RowCall, IsTheStagingCallWithHeadersUnchanged) {
    // The builder takes the schema, the header of each column in order, and the number written as
    // i_SCHEMA_NAME_ID.
    const RowCallBuilder builder(kSchema,
                                 {QStringLiteral("Excel_row_ID"), QStringLiteral("catalogNumber  "),
                                  QStringLiteral("Locality"), QStringLiteral("Remarks")},
                                 5);
    const QStringList cells = {QStringLiteral("2"), QStringLiteral(" 12 "),
                               QStringLiteral("O'Hara's"), QStringLiteral(" \t ")};
    // Each header follows "i_" exactly as written, so "catalogNumber  " with its trailing blanks
    // gives "i_catalogNumber   => ". Arguments are joined by "," with no space, the schema number
    // comes last, and the call ends with "); ".
    const QString expected = QStringLiteral(
        " KORVI_DARWIN_CORE_IMPORT.PKG_IMPORT.INS_VALUES(i_Excel_row_ID => '2',"
        "i_catalogNumber   => '12',i_Locality => 'O''Hara''s',i_Remarks => NULL,"
        "i_SCHEMA_NAME_ID => 5); ");
    // build takes a function from column index to cell text, so the cells are read where they lie
    // instead of being copied into a list first.
    EXPECT_EQ(builder.build([&](int c) { return QStringView(cells[c]); }), expected);
    // Appended after text already there; the worst case of quotes fills the room made for it.
    QString out = QStringLiteral("before");
    // append writes the same call after the existing text of out and leaves that text untouched.
    builder.append(out, [&](int c) { return QStringView(cells[c]); });
    EXPECT_EQ(out, QStringLiteral("before") + expected);
    const QString quotes(300, u'\'');
    // A null QStringView becomes NULL. Each of the 300 quotes is doubled, giving 600 between the
    // literal's own quotes.
    EXPECT_EQ(builder.build([&](int c) { return c == 2 ? QStringView(quotes) : QStringView(); }),
              QStringLiteral(" KORVI_DARWIN_CORE_IMPORT.PKG_IMPORT.INS_VALUES(i_Excel_row_ID => "
                             "NULL,i_catalogNumber   => NULL,i_Locality => '") +
                  QString(600, u'\'') +
                  QStringLiteral("',i_Remarks => NULL,i_SCHEMA_NAME_ID => 5); "));
}

TEST(RowCall, RefusesAHeaderThatIsNotAPlainName) {
    // Among the refused headers, the empty and all-blank names are refused as well as the ones
    // that would change the statement.
    for (const QString& bad : {QStringLiteral("x => 1); delete t; --"), QStringLiteral("Two words"),
                               QStringLiteral(""), QStringLiteral("  ")}) {
        try {
            // The builder is made only to run its header check; the temporary is discarded at
            // once.
            RowCallBuilder(kSchema, {QStringLiteral("Excel_row_ID"), bad}, 2);
            ADD_FAILURE() << "accepted " << bad.toStdString();
        } catch (const ColumnNameError& e) {
            // The error message quotes the refused header between double quotes, so even an empty
            // or blank header shows in it.
            EXPECT_TRUE(e.text().contains(QLatin1Char('"') + bad + QLatin1Char('"')))
                << e.text().toStdString();
        }
    }
}

TEST(Statements, AreTheTextsTheSchemaExpects) {
    // The progress statements always name KORVI_DARWIN_CORE_IMPORT, while the others take the
    // schema as an argument. The texts must match exactly, including the two spaces after "begin"
    // in the progress step and commit_all calls.
    EXPECT_EQ(deleteProgressStatement(),
              QStringLiteral(
                  "begin KORVI_DARWIN_CORE_IMPORT.pkg_script_support.del_import_progress; end;"));
    EXPECT_EQ(
        progressStepStatement(QStringLiteral("Start of import.")),
        QStringLiteral("begin  KORVI_DARWIN_CORE_IMPORT.pkg_script_support.ins_import_progress("
                       "i_step_name => 'Start of import.'); end;"));
    EXPECT_EQ(deleteStagingStatement(QStringLiteral("S")),
              QStringLiteral("delete S.temp_import_values"));
    EXPECT_EQ(executionFlowStatement(QStringLiteral("S"), 7),
              QStringLiteral("begin S.PKG_EXECUTION_FLOW.EXECUTION_STEPS(7); end;"));
    EXPECT_EQ(commitAllStatement(QStringLiteral("S")),
              QStringLiteral("begin  S.pkg_import.commit_all; end;"));
    // The metadata query reads the column list of TEMP_IMPORT_VALUES from the schema's metadata
    // table.
    EXPECT_EQ(
        metadataSelect(QStringLiteral("S")),
        QStringLiteral("select c.COLUMN_NAME,c.DATA_TYPE,c.DATA_LENGTH,c.NULLABLE,c.OPTIONAL,"
                       "c.PROCESSED from S.metadata c where c.TABLE_NAME = 'TEMP_IMPORT_VALUES'"));
    EXPECT_EQ(darwinCoreSelect(QStringLiteral("S")),
              QStringLiteral("select * from S.V_ECHO_DARWINCORE t"));
    EXPECT_EQ(completeErrorSelect(QStringLiteral("S")),
              QStringLiteral("select * from S.V_ECHO_ERROR_MAIN t"));
    EXPECT_EQ(partialErrorSelect(QStringLiteral("S")),
              QStringLiteral("select * from S.V_ECHO_ERROR_LOG t"));
}

// Every appended text ends with CRLF, and each LF, CR or CRLF inside it becomes a single CRLF. A
// text that already ends in a break gets no second one, so "x\n" gives "x\r\n", and an empty text
// gives one empty line.
TEST(StagingBatch, KeepsLinesAndReadsThemBackWithCrLf) {
    struct Case {
        QStringList appended;
        QString text;
    };
    const Case cases[] = {
        {{QStringLiteral("a")}, QStringLiteral("a\r\n")},
        {{QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("a\r\nb\r\n")},
        {{QStringLiteral("x\ny")}, QStringLiteral("x\r\ny\r\n")},
        {{QStringLiteral("x\ry")}, QStringLiteral("x\r\ny\r\n")},
        {{QStringLiteral("x\r\ny")}, QStringLiteral("x\r\ny\r\n")},
        {{QStringLiteral("x\n\ny")}, QStringLiteral("x\r\n\r\ny\r\n")},
        {{QStringLiteral("x\n")}, QStringLiteral("x\r\n")},
        {{QStringLiteral("\n")}, QStringLiteral("\r\n")},
        {{QString()}, QStringLiteral("\r\n")},
        // Longer texts, whose breaks lie beyond the first few characters or come after other
        // control characters.
        {{QStringLiteral("0123456789abcdefghij\nthe rest of the line")},
         QStringLiteral("0123456789abcdefghij\r\nthe rest of the line\r\n")},
        {{QStringLiteral("\t1234567890123456789012345678901234567890\r\nZ")},
         QStringLiteral("\t1234567890123456789012345678901234567890\r\nZ\r\n")},
        {{QStringLiteral("a\tb\x01\x0b\x0c c d e f g h i j k l m n o p q r")},
         QStringLiteral("a\tb\x01\x0b\x0c c d e f g h i j k l m n o p q r\r\n")},
        {{QStringLiteral("0123456789abcdefghijklmnopqrstuv\n")},
         QStringLiteral("0123456789abcdefghijklmnopqrstuv\r\n")},
    };
    for (const Case& c : cases) {
        StagingBatch batch;
        for (const QString& t : c.appended) batch.append(t);
        EXPECT_EQ(batch.text(), c.text) << c.appended.join(QLatin1Char('|')).toStdString();
        // length() is the size of the text read back, with the CRLFs counted.
        EXPECT_EQ(batch.length(), c.text.size());
        // Written in place, after lines already there, the same lines follow them.
        StagingBatch written;
        // This first text holds a break, so it reads back as two lines, "first" and "line".
        written.append(u"first\nline");
        for (const QString& t : c.appended)
            written.appendWritten([&](QString& text) { text += t; });
        EXPECT_EQ(written.text(), QStringLiteral("first\r\nline\r\n") + c.text)
            << c.appended.join(QLatin1Char('|')).toStdString();
    }
}

TEST(StagingBatch, AClearedBatchStartsAfresh) {
    StagingBatch batch;
    // 30000 characters pass the send threshold, so the batch reports itself full.
    batch.append(QString(30000, u'x'));
    EXPECT_TRUE(batch.full());
    // clear empties the text and resets full, so later appends start from nothing.
    batch.clear();
    EXPECT_TRUE(batch.isEmpty());
    EXPECT_FALSE(batch.full());
    batch.append(u"y");
    EXPECT_EQ(batch.text(), QStringLiteral("y\r\n"));
}

// The statements and commits of a staging load, in order.
class RecordingTarget final : public StagingTarget {
public:
    // Records each sent statement and a "COMMIT" marker, in the order of the calls.
    void send(const QString& statement) override { events.append(statement); }
    void commit() override { events.append(QStringLiteral("COMMIT")); }
    QStringList events;
};

// A table with one column "A" whose data rows hold the given cells.
void fill(InputTable& table, const QStringList& cells) {
    // Cells are set by column and then row. Row 0 holds the header "A", and the data rows start at
    // row 1.
    table.setColCount(1);
    table.setRowCount(int(cells.size()) + 1);
    table.setCell(0, 0, QStringLiteral("A"));
    for (int r = 0; r < cells.size(); ++r) table.setCell(0, r + 1, cells[r]);
}

QString call(const RowCallBuilder& builder, const QString& cell) {
    // Gives the row call for a one-column table whose only cell is cell.
    return builder.build([&](int) { return QStringView(cell); });
}

// A cell whose row call, read back from a batch, is exactly `length` characters long.
QString cellForLineLength(const RowCallBuilder& builder, qsizetype length) {
    // The base is the call length for a one-character cell, plus 2 for the CRLF the batch adds,
    // minus that one character. For example, if the call for "x" were 70 characters, the base
    // would be 71, and a 12500-character line would need a cell of 12429 x's.
    const qsizetype base = call(builder, QStringLiteral("x")).size() + 2 - 1;
    return QString(length - base, QLatin1Char('x'));
}

TEST(StagingLoad, SendsOnlyPastTheThreshold) {
    const RowCallBuilder builder(kSchema, {QStringLiteral("A")}, 5);
    // Two such lines make exactly 25000 characters, which is not more than the threshold.
    const QString half = cellForLineLength(builder, 12500);
    const QString small = QStringLiteral("s");
    {
        // Two rows of 12,500: exactly 25,000, not sent; the third row takes it past and goes
        // with them.
        InputTable table;
        fill(table, {half, half, small});
        RecordingTarget target;
        stageRows(table, builder, target);
        // A block wraps the batch text, whose lines each end in CRLF, between "begin  " and "
        // end;".
        const QString block = QStringLiteral("begin  ") + call(builder, half) +
                              QStringLiteral("\r\n") + call(builder, half) +
                              QStringLiteral("\r\n") + call(builder, small) +
                              QStringLiteral("\r\n end;");
        // One block carries all three rows, and the single commit comes at the end.
        EXPECT_EQ(target.events, QStringList({block, QStringLiteral("COMMIT")}));
    }
    {
        // One more character makes the second row send at once; the third goes at the end.
        const QString longer = cellForLineLength(builder, 12501);
        InputTable table;
        // The first two lines now total 25001, which is past the threshold, so they are sent at
        // once and "s" goes alone in the final block.
        fill(table, {half, longer, small});
        RecordingTarget target;
        std::vector<std::pair<int, int>> progress;
        stageRows(table, builder, target,
                  [&](int sent, int total) { progress.emplace_back(sent, total); });
        ASSERT_EQ(target.events.size(), 3);
        EXPECT_EQ(target.events[0], QStringLiteral("begin  ") + call(builder, half) +
                                        QStringLiteral("\r\n") + call(builder, longer) +
                                        QStringLiteral("\r\n end;"));
        EXPECT_EQ(target.events[1],
                  QStringLiteral("begin  ") + call(builder, small) + QStringLiteral("\r\n end;"));
        EXPECT_EQ(target.events[2], QStringLiteral("COMMIT"));
        // The callback gets the rows sent so far and the total after each send: 2 of 3 after the
        // first block and 3 of 3 after the last.
        EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{2, 3}, {3, 3}}));
    }
}

TEST(StagingLoad, AHugeRowIsSentAlone) {
    // The 30000-character cell passes the threshold alone. Its block is sent as soon as that row
    // is added, together with the row "a" before it.
    const RowCallBuilder builder(kSchema, {QStringLiteral("A")}, 2);
    const QString huge(30000, QLatin1Char('h'));
    InputTable table;
    fill(table, {QStringLiteral("a"), huge, QStringLiteral("b")});
    RecordingTarget target;
    stageRows(table, builder, target);
    ASSERT_EQ(target.events.size(), 3);
    // The small row before it rides along in the same block; the huge row's block ends with it.
    EXPECT_TRUE(target.events[0].endsWith(call(builder, huge) + QStringLiteral("\r\n end;")));
    // The row after the huge one starts a new batch and is sent in the final block.
    EXPECT_EQ(target.events[1], QStringLiteral("begin  ") + call(builder, QStringLiteral("b")) +
                                    QStringLiteral("\r\n end;"));

    InputTable alone;
    fill(alone, {huge});
    RecordingTarget single;
    stageRows(alone, builder, single);
    // A table holding only the huge row gives one block followed by one commit.
    EXPECT_EQ(single.events, QStringList({QStringLiteral("begin  ") + call(builder, huge) +
                                              QStringLiteral("\r\n end;"),
                                          QStringLiteral("COMMIT")}));
}

TEST(StagingLoad, CommitsAfterEveryThousandthRowAndAtTheEnd) {
    const RowCallBuilder builder(kSchema, {QStringLiteral("A")}, 4);
    QStringList cells;
    // With 2500 short numeric cells, each block holds a few hundred calls, so the blocks and the
    // commits at rows 1000 and 2000 fall at different points.
    for (int i = 0; i < 2500; ++i) cells.append(QString::number(i));
    InputTable table;
    fill(table, cells);
    RecordingTarget target;
    stageRows(table, builder, target);

    // Every row is sent exactly once, in order, and the commits fall after rows 1000 and 2000
    // (taking only what was sent by then) and at the end.
    QStringList sentCalls;
    std::vector<int> rowsSentAtCommit;
    int blocks = 0;
    for (const QString& event : target.events) {
        if (event == QLatin1String("COMMIT")) {
            // Counts the calls sent before each commit, to check which rows that commit covered.
            rowsSentAtCommit.push_back(int(sentCalls.size()));
            continue;
        }
        ASSERT_TRUE(event.startsWith(QLatin1String("begin  ")));
        ASSERT_TRUE(event.endsWith(QLatin1String("\r\n end;")));
        // Cuts "begin  " (7 characters) and " end;" (5 characters) off the block to get the batch
        // text.
        const QString body = event.mid(7, event.size() - 7 - 5);
        QStringList lines = body.split(QStringLiteral("\r\n"));
        // Splitting on CRLF leaves an empty piece after the final line end, which removeLast
        // drops.
        lines.removeLast();  // the text read back ends with a line end
        sentCalls.append(lines);
        // Every block but the last has grown past the threshold, and only just.
        if (sentCalls.size() < 2500) {
            EXPECT_GT(body.size(), StagingBatch::kSendThreshold);
            EXPECT_LT(body.size(), StagingBatch::kSendThreshold + 100);
        }
        ++blocks;
    }
    EXPECT_GT(blocks, 5);
    ASSERT_EQ(sentCalls.size(), 2500);
    // Each call must match the call built for the same row, which shows that rows are neither
    // lost, repeated nor reordered.
    for (int i = 0; i < 2500; ++i) ASSERT_EQ(sentCalls[i], call(builder, cells[i]));
    ASSERT_EQ(rowsSentAtCommit.size(), 3u);
    // Rows 1000 and 2000 do not close a block (about 290 calls of this size fill one), so the
    // calls after the last send wait for a later commit.
    EXPECT_LT(rowsSentAtCommit[0], 1000);
    EXPECT_GT(rowsSentAtCommit[0], 1000 - 300);
    EXPECT_LT(rowsSentAtCommit[1], 2000);
    EXPECT_GT(rowsSentAtCommit[1], 2000 - 300);
    // The closing commit follows the final block, which covers every row.
    EXPECT_EQ(rowsSentAtCommit[2], 2500);
    EXPECT_EQ(target.events.last(), QStringLiteral("COMMIT"));
}

// The third send throws. The DatabaseError reaches the caller unchanged, and only the two earlier
// blocks are recorded. With about 290 calls per block, three blocks stay below row 1000, so no
// commit has been due yet.
TEST(StagingLoad, AFailedSendStopsTheLoad) {
    // The blocks are built ahead of the sends; a send that fails ends the load there, with
    // nothing sent or committed after it.
    class FailingTarget final : public StagingTarget {
    public:
        void send(const QString& statement) override {
            // The error is thrown before the statement is recorded, so events holds only the sends
            // that succeeded.
            if (++sends == 3) throw DatabaseError(QStringLiteral("ORA-01653: no room"));
            events.append(statement);
        }
        void commit() override { events.append(QStringLiteral("COMMIT")); }
        int sends = 0;
        QStringList events;
    } target;
    const RowCallBuilder builder(kSchema, {QStringLiteral("A")}, 4);
    QStringList cells;
    for (int i = 0; i < 20000; ++i) cells.append(QString::number(i));
    InputTable table;
    fill(table, cells);
    try {
        stageRows(table, builder, target);
        ADD_FAILURE() << "the failed send did not stop the load";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("ORA-01653: no room"));
    }
    EXPECT_EQ(target.sends, 3);
    EXPECT_EQ(target.events.size(), 2);
    EXPECT_FALSE(target.events.contains(QStringLiteral("COMMIT")));
}

// A table with only its header row builds no block, yet the load still ends with one commit.
TEST(StagingLoad, AHeaderOnlyTableSendsNothingButCommits) {
    const RowCallBuilder builder(kSchema, {QStringLiteral("A")}, 4);
    InputTable table;
    fill(table, {});
    RecordingTarget target;
    stageRows(table, builder, target);
    EXPECT_EQ(target.events, QStringList({QStringLiteral("COMMIT")}));
}

}  // namespace
}  // namespace korvi
