/*
 * Tests the delimited-file reader. ReadDelimitedFile fills an InputTable from a file, given a
 * separator and an optional encoding choice, and returns Loaded or NotOpened or throws
 * DelimitedFileError, whose text names the file and line. Each case writes raw bytes into a fresh
 * TestEnvironment folder through writeFile and compares the table, header row first, as Rows.
 * Several tests load a good file first, so a failed read can be shown to leave that table as it
 * was. The field helpers, the decoding note, encodingFromName and the sheet-size limits are
 * checked beside the reader.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QStringList>
#include <vector>

#include "core/InputTable.h"
#include "input/DelimitedReader.h"
#include "support/TableContents.h"
#include "support/TestEnvironment.h"

using korvi::CountFields;
using korvi::DelimitedFileError;
using korvi::DelimitedResult;
using korvi::ExtractField;
using korvi::fileNotOpenedBox;
using korvi::InputTable;
using korvi::PromptButton;
using korvi::PromptKind;
using korvi::PromptRequest;
using korvi::QuestionId;
using korvi::ReadDelimitedFile;
using korvi::TextEncoding;
using korvi::test::TestEnvironment;

namespace {

using korvi::test::contents;
using korvi::test::Rows;
using korvi::test::show;

// ASSERT inside a void helper returns only from the helper. QFile closes and flushes when it goes
// out of scope, before the reader opens the path.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// name feeds SCOPED_TRACE, bytes is the exact file content, and expected lists the header row
// first.
struct Case {
    const char* name;
    QByteArray bytes;
    QChar separator;
    Rows expected;
};

}  // namespace

TEST(DelimitedReader, FillsTheTableAsTheFileSays) {
    const QChar semi(u';');
    // U+FEFF as text is kept for the case where a byte-order mark after the start of the file must
    // stay in the cell.
    const QString bom = QString(QChar(0xFEFF));
    // Traced rules: "a;;b;" gives four fields, since a trailing separator adds an empty one.
    // Quotes are plain text, so "x;y" splits and widens the header to three with an empty name.
    // Short rows are padded and long rows widen the table. Lines of only blanks or tabs yield no
    // row. An empty file is one empty cell, and a mark is dropped only at the start of the file.
    const Case cases[] = {
        {"separators at the end and in a row give empty fields",
         "h1;h2;h3;h4\na;;b;\n",
         semi,
         {{"h1", "h2", "h3", "h4"}, {"a", "", "b", ""}}},
        {"a line of two separators is a row of three empty cells",
         "x;y;z\n;;\n",
         semi,
         {{"x", "y", "z"}, {"", "", ""}}},
        {"a tab line of tabs and blanks is blank",
         "a\tb\n\t \t\nc\td\n",
         QChar(u'\t'),
         {{"a", "b"}, {"c", "d"}}},
        {"quotes do not protect a separator",
         "n;m\n\"x;y\";z\n",
         semi,
         {{"n", "m", ""}, {"\"x", "y\"", "z"}}},
        {"blanks around every field go",
         "  a ; b\t;c  \n 1;  2 ; 3\n",
         semi,
         {{"a", "b", "c"}, {"1", "2", "3"}}},
        {"blank lines give no rows and keep the order",
         "h\n\n   \nr1\n\t\nr2\n\n",
         semi,
         {{"h"}, {"r1"}, {"r2"}}},
        {"CR LF line ends", "a;b\r\nc;d\r\n", semi, {{"a", "b"}, {"c", "d"}}},
        {"a CR inside a line is text", "a\rb;c\n", semi, {{"a\rb", "c"}}},
        {"the last line needs no line end", "a;b\nc;d", semi, {{"a", "b"}, {"c", "d"}}},
        {"a shorter last line keeps the header's later columns",
         "id;name;place\n1;Picea;Oslo\n2;Pinus\n",
         semi,
         {{"id", "name", "place"}, {"1", "Picea", "Oslo"}, {"2", "Pinus", ""}}},
        {"a longer later line widens the table with an empty name",
         "a\n1;2\n3\n",
         semi,
         {{"a", ""}, {"1", "2"}, {"3", ""}}},
        {"an empty file is one empty cell", "", semi, {{""}}},
        {"blank lines only are one empty cell", "\n  \r\n\t\n", semi, {{""}}},
        {"a byte-order mark is not part of the first column's name",
         "\xEF\xBB\xBFgenus;species\nA;b\n",
         semi,
         {{"genus", "species"}, {"A", "b"}}},
        {"a line of a byte-order mark only is blank", "\xEF\xBB\xBF\nx\n", semi, {{"x"}}},
        {"U+FEFF after the start is text",
         "a\n\xEF\xBB\xBF"
         "b\n",
         semi,
         {{"a"}, {bom + "b"}}},
        {"letters beyond ASCII and beyond the BMP",
         "Æ,ø,å\n\xF0\x9F\x90\x9D,\xE2\x82\xAC,z\n",
         QChar(u','),
         {{"Æ", "ø", "å"}, {QString::fromUtf8("\xF0\x9F\x90\x9D"), "€", "z"}}},
        {"every listed separator", "a|b|c\n", QChar(u'|'), {{"a", "b", "c"}}},
        {"the dot separator cuts decimals", "1.5\n", QChar(u'.'), {{"1", "5"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh environment, so the shared name in.txt never collides.
        TestEnvironment e;
        const QString path = e.path(QStringLiteral("in.txt"));
        writeFile(path, c.bytes);
        InputTable t;
        ASSERT_EQ(ReadDelimitedFile(t, path, c.separator), DelimitedResult::Loaded);
        const Rows got = contents(t);
        EXPECT_EQ(got, c.expected) << show(got).toStdString();
        // None of these loads may raise a prompt.
        EXPECT_TRUE(e.prompt.shown.isEmpty());
    }
}

TEST(DelimitedReader, ReadsLongLinesAndManyFieldsWhole) {
    TestEnvironment e;
    // 70,000 characters in one field and 1,500 fields in a line: nothing is cut.
    const QByteArray longField(70000, 'x');
    QByteArray manyFields;
    // Builds "0;1;...;1499", so the last field's text equals its column index, 1499.
    for (int k = 0; k < 1500; ++k) manyFields += (k ? ";" : "") + QByteArray::number(k);
    const QString path = e.path(QStringLiteral("wide.csv"));
    // The second line is one 70,000-character field followed by "end", which must land in column
    // 1.
    writeFile(path, manyFields + "\n" + longField + ";end\n");
    InputTable t;
    ASSERT_EQ(ReadDelimitedFile(t, path, u';'), DelimitedResult::Loaded);
    EXPECT_EQ(t.colCount(), 1500);
    EXPECT_EQ(t.rowCount(), 2);
    EXPECT_EQ(t.cell(1499, 0), QStringLiteral("1499"));
    EXPECT_EQ(t.cell(0, 1).size(), 70000);
    EXPECT_EQ(t.cell(1, 1), QStringLiteral("end"));
}

TEST(DelimitedReader, ANewLoadLeavesNoTraceOfTheEarlierOne) {
    TestEnvironment e;
    const QString big = e.path(QStringLiteral("big.csv"));
    const QString small = e.path(QStringLiteral("small.csv"));
    writeFile(big, "a;b;c;d\n1;2;3;4\n5;6;7;8\n9;10;11;12\n");
    writeFile(small, "x;y\n1\n");
    InputTable t;
    ASSERT_EQ(ReadDelimitedFile(t, big, u';'), DelimitedResult::Loaded);
    ASSERT_EQ(ReadDelimitedFile(t, small, u';'), DelimitedResult::Loaded);
    EXPECT_EQ(contents(t), (Rows{{"x", "y"}, {"1", ""}}));
    // Cells outside the new extent were cleared too.
    t.setRowCount(4);
    t.setColCount(4);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            const bool loaded = (r == 0 && c < 2) || (r == 1 && c == 0);
            if (!loaded) {
                EXPECT_EQ(t.cell(c, r), QString()) << c << "," << r;
            }
        }
    }
    // No row is fixed after a delimited load; the first column stays fixed.
    EXPECT_EQ(t.fixedRows(), 0);
    EXPECT_EQ(t.fixedCols(), 1);
}

// Under the UTF-8 choice, bytes that are not UTF-8 are refused naming the line.
TEST(DelimitedReader, RefusesBytesThatAreNotUtf8AndLeavesTheTable) {
    struct Bad {
        const char* name;
        // Each entry is a third line that is not valid UTF-8 in a different way.
        QByteArray third;  // the bad third line
    };
    const Bad bad[] = {
        {"Latin-1 letter",
         "K\xF8"
         "benhavn;x"},
        {"lone continuation byte", "a\x80;b"},
        {"overlong form", "\xC0\xAF;b"},
        {"surrogate half", "\xED\xA0\x80;b"},
        {"above U+10FFFF", "\xF4\x90\x80\x80;b"},
        {"sequence cut at the end of the file", "a;\xE2\x82"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        TestEnvironment e;
        const QString good = e.path(QStringLiteral("good.csv"));
        writeFile(good, "keep;me\n1;2\n");
        const QString path = e.path(QStringLiteral("latin.csv"));
        writeFile(path, "h1;h2\r\n\r\n" + b.third);
        InputTable t;
        ASSERT_EQ(ReadDelimitedFile(t, good, u';'), DelimitedResult::Loaded);
        try {
            ReadDelimitedFile(t, path, u';', TextEncoding::Utf8);
            // The read must throw; returning normally fails the case.
            ADD_FAILURE() << "no error";
        } catch (const DelimitedFileError& error) {
            EXPECT_EQ(error.line(), 3);
            EXPECT_TRUE(error.text().contains(QStringLiteral("line 3")))
                << error.text().toStdString();
            EXPECT_TRUE(error.text().contains(path)) << error.text().toStdString();
        }
        // The table still holds the good file, so nothing was written before the refusal.
        EXPECT_EQ(contents(t), (Rows{{"keep", "me"}, {"1", "2"}}));
    }
}

TEST(DelimitedReader, AFileThatCannotBeOpenedIsReportedAndChangesNothing) {
    TestEnvironment e;
    const QString good = e.path(QStringLiteral("good.csv"));
    writeFile(good, "a;b\n");
    // Both a missing file and a directory count as not opened.
    for (const QString& path : {e.path(QStringLiteral("missing.csv")), e.dir.path()}) {
        SCOPED_TRACE(path.toStdString());
        InputTable t;
        ASSERT_EQ(ReadDelimitedFile(t, good, u';'), DelimitedResult::Loaded);
        EXPECT_EQ(ReadDelimitedFile(t, path, u';'), DelimitedResult::NotOpened);
        EXPECT_EQ(contents(t), (Rows{{"a", "b"}}));
    }
    // What the caller shows for NotOpened: the system box "File not opened" titled "Error".
    const PromptRequest box = fileNotOpenedBox();
    EXPECT_EQ(box.kind, PromptKind::SystemError);
    EXPECT_EQ(box.title, QStringLiteral("Error"));
    EXPECT_EQ(box.text, QStringLiteral("File not opened"));
    EXPECT_EQ(box.buttons, QList<PromptButton>{PromptButton::Ok});
    EXPECT_EQ(box.question, QuestionId::None);
}

TEST(DelimitedReader, CountAndExtractFields) {
    struct Field {
        const char* line;
        int count;
        // ExtractField is 1-based: indexes 1 to count give the fields, count+1 gives an empty
        // field, and index 0 is empty.
        std::vector<const char*> fields;  // ExtractField(1..count+1); the one past the end is empty
    };
    const Field cases[] = {
        {"", 0, {""}},
        {"a", 1, {"a", ""}},
        {"a;;b;", 4, {"a", "", "b", "", ""}},
        {";", 2, {"", "", ""}},
        {" x ; y", 2, {" x ", " y", ""}},
    };
    for (const Field& c : cases) {
        const QString line = QString::fromUtf8(c.line);
        SCOPED_TRACE(c.line);
        EXPECT_EQ(CountFields(line, u';'), c.count);
        for (std::size_t k = 0; k < c.fields.size(); ++k)
            EXPECT_EQ(ExtractField(int(k) + 1, line, u';').toString(),
                      QString::fromUtf8(c.fields[k]))
                << k + 1;
        EXPECT_TRUE(ExtractField(0, line, u';').isEmpty());
    }
}

// The encodings spreadsheet programs write: each file holds the same two rows.
TEST(DelimitedReader, ReadsTheEncodingsSpreadsheetsWrite) {
    const QString header = QStringLiteral("catalogNumber\tlocality");
    const QString record = QStringLiteral("1234567890123456\tBl\u00e5b\u00e6rdal \u00d8st\u20ac");
    const QString text = header + QStringLiteral("\r\n") + record + QStringLiteral("\r\n");
    const Rows rows = {{"catalogNumber", "locality"},
                       {"1234567890123456", QStringLiteral("Bl\u00e5b\u00e6rdal \u00d8st\u20ac")}};
    // Writes each UTF-16 code unit as two bytes in the chosen order, with an optional U+FEFF
    // first. For example, 'c' (0x0063) little-endian gives 63 00.
    auto utf16 = [&](bool bigEndian, bool mark) {
        QByteArray out;
        for (const QChar c : (mark ? QString(QChar(0xFEFF)) : QString()) + text) {
            const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
            out.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
        }
        return out;
    };
    // The same two rows in single-byte Windows-1252 form, which is not valid UTF-8.
    const QByteArray cp1252 =
        "catalogNumber\tlocality\r\n1234567890123456\tBl\xE5"
        "b\xE6rdal \xD8st\x80\r\n";
    struct Encoded {
        const char* name;
        QByteArray bytes;
        TextEncoding choice;
        QString note;
    };
    // Automatic decides by the byte-order mark first, then by UTF-8 validity, and falls back to
    // Windows-1252. UTF-16 chosen without a mark is read as little-endian.
    const Encoded cases[] = {
        {"UTF-8 with a mark (Excel's CSV UTF-8)", "\xEF\xBB\xBF" + text.toUtf8(),
         TextEncoding::Automatic, "Read as UTF-8 (chosen automatically by its byte-order mark)"},
        {"UTF-8 without a mark", text.toUtf8(), TextEncoding::Automatic,
         "Read as UTF-8 (chosen automatically: the file is valid UTF-8)"},
        {"UTF-8 with a mark, chosen", "\xEF\xBB\xBF" + text.toUtf8(), TextEncoding::Utf8,
         "Read as UTF-8"},
        {"UTF-16 LE with a mark (Excel's Unicode Text)", utf16(false, true),
         TextEncoding::Automatic,
         "Read as UTF-16 LE (chosen automatically by its byte-order mark)"},
        {"UTF-16 BE with a mark", utf16(true, true), TextEncoding::Automatic,
         "Read as UTF-16 BE (chosen automatically by its byte-order mark)"},
        {"UTF-16 BE with a mark, chosen", utf16(true, true), TextEncoding::Utf16,
         "Read as UTF-16 BE"},
        {"UTF-16 without a mark is little-endian", utf16(false, false), TextEncoding::Utf16,
         "Read as UTF-16 LE"},
        {"Windows-1252 (Excel's CSV on Windows)", cp1252, TextEncoding::Automatic,
         "Read as Windows-1252 (chosen automatically: the file is not valid UTF-8 and has no "
         "byte-order mark)"},
        {"Windows-1252, chosen", cp1252, TextEncoding::Windows1252, "Read as Windows-1252"},
    };
    for (const Encoded& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnvironment e;
        const QString path = e.path(QStringLiteral("in.txt"));
        writeFile(path, c.bytes);
        InputTable t;
        // Receives what was actually used, which decodedNote turns into the user-facing text.
        korvi::DecodedAs decoded;
        ASSERT_EQ(ReadDelimitedFile(t, path, u'\t', c.choice, &decoded), DelimitedResult::Loaded);
        EXPECT_EQ(contents(t), rows) << show(contents(t)).toStdString();
        EXPECT_EQ(korvi::decodedNote(decoded), c.note);
    }

    // What cannot be read in the chosen encoding is refused, naming file and line.
    struct Refused {
        const char* name;
        QByteArray bytes;
        TextEncoding choice;
        const char* says;
    };
    const Refused refused[] = {
        {"Windows-1252 under UTF-8", cp1252, TextEncoding::Utf8, "is not UTF-8 text: line 2"},
        {"UTF-16 under UTF-8", utf16(false, true), TextEncoding::Utf8, "is not UTF-8 text: line 1"},
        {"a workbook under Automatic", QByteArray("PK\x03\x04\x14\x00\x06\x00rest", 12),
         TextEncoding::Automatic, "is a workbook (a zip package or an Excel file), not delimited"},
        {"a workbook under Windows-1252", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1xx", 10),
         TextEncoding::Windows1252, "open it with \"Open xls file\""},
        {"UTF-16 cut in half a character", utf16(false, true).chopped(1), TextEncoding::Utf16,
         "is not UTF-16 text: line 2"},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.name);
        TestEnvironment e;
        const QString path = e.path(QStringLiteral("in.txt"));
        writeFile(path, c.bytes);
        InputTable t;
        // A marker cell makes the "unchanged" check mean something for a table that had no load.
        t.setCell(0, 0, u"before");
        const Rows before = contents(t);
        try {
            ReadDelimitedFile(t, path, u'\t', c.choice);
            ADD_FAILURE() << "no error";
        } catch (const DelimitedFileError& error) {
            EXPECT_TRUE(error.text().contains(QString::fromUtf8(c.says)))
                << error.text().toStdString();
            EXPECT_TRUE(error.text().contains(path)) << error.text().toStdString();
        }
        EXPECT_EQ(contents(t), before);
    }

    // Names are matched regardless of case, and "auto" is accepted too. "latin1" is not a known
    // name.
    for (const char* name : {"Automatic", "auto", "utf-8", "UTF-16", "windows-1252"})
        EXPECT_TRUE(korvi::encodingFromName(QString::fromLatin1(name))) << name;
    EXPECT_FALSE(korvi::encodingFromName(u"latin1"));
}

// A delimited file gets a sheet's grid: at most 1,048,576 rows and 16,384 columns, refused
// before the table is touched.
TEST(DelimitedReader, RefusesFilesLargerThanASheet) {
    TestEnvironment e;
    InputTable t;
    const QString path = e.path(QStringLiteral("big.csv"));

    QByteArray widest;
    // Exactly kDelimitedMaxCols fields: the limit itself loads.
    for (int k = 0; k < korvi::kDelimitedMaxCols; ++k) widest += (k ? ";" : "") + QByteArray("x");
    writeFile(path, "h\n" + widest + "\n");
    ASSERT_EQ(ReadDelimitedFile(t, path, u';'), DelimitedResult::Loaded);
    EXPECT_EQ(t.colCount(), korvi::kDelimitedMaxCols);

    QByteArray tallest;
    tallest.reserve(2 * korvi::kDelimitedMaxRows + 16);
    // Odd k adds a data line plus a blank line, and even k adds one data line. The 1,048,576 rows
    // therefore span 524,288 + 2 × 524,288 = 1,572,864 lines, and blank lines do not count toward
    // the limit.
    for (int k = 0; k < korvi::kDelimitedMaxRows; ++k) tallest += k % 2 ? "a\n \t\n" : "a\n";
    writeFile(path, tallest);
    ASSERT_EQ(ReadDelimitedFile(t, path, u';'), DelimitedResult::Loaded);
    EXPECT_EQ(t.rowCount(), korvi::kDelimitedMaxRows);

    struct TooLarge {
        const char* name;
        QByteArray bytes;
        QChar separator;
        const char* says;
    };
    const TooLarge cases[] = {
        {"4 MB of semicolons in one line", QByteArray(4 << 20, ';'), u';',
         "has 4,194,305 fields in line 1, more columns than a sheet holds (16,384)"},
        {"16,385 fields in the third line", "a\n\n" + widest + ";x\n", u';',
         "has 16,385 fields in line 3"},
        {"a separator beyond ASCII", "a\n" + QByteArray("\xC2\xA7").repeated(16384) + "\n",
         QChar(0x00A7), "has 16,385 fields in line 2"},
        {"one row too many", tallest + "z\n", u';',
         "has more than 1,048,576 lines of data, more rows than a sheet holds (line 1,572,865"},
    };
    for (const TooLarge& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.bytes);
        try {
            ReadDelimitedFile(t, path, c.separator);
            ADD_FAILURE() << "no error";
        } catch (const DelimitedFileError& error) {
            EXPECT_TRUE(error.text().contains(QString::fromUtf8(c.says)))
                << error.text().toStdString();
        }
        // The table keeps the tallest file's rows after every refusal, so the limits are checked
        // before the table is touched.
        EXPECT_EQ(t.rowCount(), korvi::kDelimitedMaxRows);
    }
}
