// The statements the import sends, run for real on the embedded engine.
#include <gtest/gtest.h>

#include <QFile>
#include <cmath>
#include <random>

#include "localdb/Engine.h"
#include "localdb/Flow.h"
#include "localdb/Schema.h"
#include "support/TestEngine.h"
#include "support/TestEnvironment.h"

using namespace korvi;
using namespace korvi::localdb;

namespace {

// Builds a progress call with the step name placed between single quotes exactly as given.
QString stepCall(const QString& step) {
    return QStringLiteral(
               "begin  KORVI_DARWIN_CORE_IMPORT.pkg_script_support.ins_import_progress(i_step_name "
               "=> '%1'); end;")
        .arg(step);
}

// Builds one INS_VALUES call with no begin or end, so that several can share one block. excelRow,
// catalog and name go in as SQL literal text, so the caller writes the quotes ('2', 'it''s'). The
// first arg fills %1 to %3, and the second puts collection into %4 as i_SCHEMA_NAME_ID.
QString rowCall(const QString& excelRow, const QString& catalog, const QString& name,
                int collection = 5) {
    return QStringLiteral(
               " KORVI_DARWIN_CORE_IMPORT.PKG_IMPORT.INS_VALUES(i_Excel_row_ID => "
               "%1,i_catalogNumber "
               "=> %2,i_institutionCode => 'NHM',i_collectionCode => 'ENT',i_scientificName => "
               "%3,i_SCHEMA_NAME_ID => %4); ")
        .arg(excelRow, catalog, name)
        .arg(collection);
}

// count(*) always gives one row with one column, so the first cell is the count.
qint64 count(Engine& e, const QString& from) {
    return e.select(QStringLiteral("select count(*) from ") + from).rows.at(0).at(0).toLongLong();
}

// Each test gets its own environment and database path, so no test sees the rows of another.
class EngineTest : public ::testing::Test {
protected:
    test::TestEnvironment env;
    EngineOptions options = test::engineOptions(env);  // the flow runs the built-in checks only
    QString file = env.path(QStringLiteral("import.db"));
};

}  // namespace

// Runs the import's own order of calls. It clears progress, records a step, clears staging, stages
// two rows in one block and commits. It then runs the flow for collection 5, reads the views, and
// moves the rows on with commit_all.
TEST_F(EngineTest, WholeImportSequenceStagesValidatesAndCommits) {
    Engine e(file, options);
    e.execute(u"begin KORVI_DARWIN_CORE_IMPORT.pkg_script_support.del_import_progress; end;");
    e.execute(stepCall(QStringLiteral("Start of import.")));
    e.execute(u"delete KORVI_DARWIN_CORE_IMPORT.temp_import_values");
    // The two calls are joined by CR LF inside one block. The second call's name 'it''s' checks
    // that a doubled quote arrives as a single one.
    e.execute(QStringLiteral("begin  ") +
              rowCall(u"'2'"_qs, u"'E-1'"_qs, u"'Carabus nemoralis'"_qs) + QStringLiteral("\r\n") +
              rowCall(u"'3'"_qs, u"'E-2'"_qs, u"'it''s'"_qs) + QStringLiteral("\r\n end;"));
    e.commit();
    // The flow is run for collection 5, the id both staged rows carry.
    e.execute(u"begin KORVI_DARWIN_CORE_IMPORT.PKG_EXECUTION_FLOW.EXECUTION_STEPS(5); end;");

    const ResultSet dwc = e.select(u"select * from KORVI_DARWIN_CORE_IMPORT.V_ECHO_DARWINCORE t");
    EXPECT_EQ(dwc.columns, darwinCoreViewColumns());
    ASSERT_EQ(dwc.rows.size(), 2u);
    // The staged Excel row '2' comes back as the number 2 in the first column.
    EXPECT_EQ(dwc.rows[0][0].toLongLong(), 2);  // the Excel row number
    EXPECT_EQ(dwc.rows[1][2].toString(), QStringLiteral("it's"));
    // Two valid rows give no error rows.
    EXPECT_TRUE(
        e.select(u"select * from KORVI_DARWIN_CORE_IMPORT.V_ECHO_ERROR_MAIN t").rows.empty());

    e.execute(u"begin  KORVI_DARWIN_CORE_IMPORT.pkg_import.commit_all; end;");
    e.commit();
    // Both staged rows end up as specimens once commit_all has been committed.
    EXPECT_EQ(count(e, u"KORVI_DARWIN_CORE_IMPORT.specimen"_qs), 2);
}

namespace {

// kRow is a valid staging call. Tests use it as a known first row, or as the good call that comes
// before a faulty one.
const QString kRow = QStringLiteral(
    " KORVI_DARWIN_CORE_IMPORT.PKG_IMPORT.INS_VALUES(i_catalogNumber => 'A-1',"
    "i_institutionCode => 'NHM',i_collectionCode => 'ENT',i_scientificName => "
    "'Apis mellifera',i_SCHEMA_NAME_ID => 5); ");

// column is a select expression, not only a name, so a case can read two columns at once as one
// text.
struct Accepted {
    const char* name;
    QString sql;
    QString column;  // staging column read back from the first staged row
    QVariant expected;
};

}  // namespace

// Every form of statement the import sends, and the variations a server accepts, run for real.
TEST_F(EngineTest, AcceptsTheStatementFormsAServerAccepts) {
    const Accepted cases[] = {
        {"the import's row call", QStringLiteral("begin  ") + kRow + QStringLiteral(" end;"),
         u"CATALOGNUMBER"_qs, u"A-1"_qs},
        {"names in any case, no schema",
         u"BEGIN pkg_import.ins_values(I_CATALOGNUMBER => 'b', i_schema_name_id => 5); END;"_qs,
         u"CATALOGNUMBER"_qs, u"b"_qs},
        {"doubled quotes",
         u"begin pkg_import.ins_values(i_locality => 'it''s ''here''', i_SCHEMA_NAME_ID => 5); end;"_qs,
         u"LOCALITY"_qs, u"it's 'here'"_qs},
        {"a line break inside a value arrives as CR LF",
         u"begin\r\n pkg_import.ins_values(i_locality => 'a\r\nb',\r\n i_SCHEMA_NAME_ID => 5);\r\n end;"_qs,
         u"LOCALITY"_qs, u"a\r\nb"_qs},
        {"letters beyond ASCII, outside the basic plane too",
         u"begin pkg_import.ins_values(i_locality => 'Trøndelag – Ørland 𝄞', i_SCHEMA_NAME_ID => 5); end;"_qs,
         u"LOCALITY"_qs, u"Trøndelag – Ørland 𝄞"_qs},
        {"a lone surrogate, as a damaged sheet can hold, is stored as U+FFFD",
         u"begin pkg_import.ins_values(i_locality => 'a"_qs + QChar(0xD800) + u"b"_qs +
             QChar(0xDC00) + u"', i_SCHEMA_NAME_ID => 5); end;"_qs,
         u"LOCALITY"_qs, u"a\uFFFDb\uFFFD"_qs},
        {"blanks around a value are dropped, an all-blank value is NULL",
         u"begin pkg_import.ins_values(i_locality => '  Oslo\t', i_county => '   ', i_SCHEMA_NAME_ID => 5); end;"_qs,
         u"LOCALITY || '|' || coalesce(COUNTY, 'null')"_qs, u"Oslo|null"_qs},
        {"NULL and an unquoted number",
         u"begin pkg_import.ins_values(i_locality => NULL, i_year => 1999, i_SCHEMA_NAME_ID => 5); end;"_qs,
         u"YEAR"_qs, u"1999"_qs},
        {"an argument name with trailing blanks",
         u"begin pkg_import.ins_values(i_catalogNumber   => 'c', i_SCHEMA_NAME_ID => '5'); end;"_qs,
         u"CATALOGNUMBER"_qs, u"c"_qs},
        {"comments and tabs",
         u"begin -- staged\n\tpkg_import.ins_values(/* one */ i_catalogNumber => 'd', i_SCHEMA_NAME_ID => 5);\nend;"_qs,
         u"CATALOGNUMBER"_qs, u"d"_qs},
        {"a quoted schema name",
         u"begin \"KORVI_DARWIN_CORE_IMPORT\".pkg_import.ins_values(i_catalogNumber => 'e', i_SCHEMA_NAME_ID => 5); end;"_qs,
         u"CATALOGNUMBER"_qs, u"e"_qs},
    };
    // Each case opens the engine again on the same file and empties staging first. Exactly one
    // staged row is then expected.
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e(file, options);
        e.execute(u"delete KORVI_DARWIN_CORE_IMPORT.temp_import_values");
        e.execute(c.sql);
        const ResultSet r = e.select(QStringLiteral("select %1, SCHEMA_NAME_ID from "
                                                    "KORVI_DARWIN_CORE_IMPORT.temp_import_values")
                                         .arg(c.column));
        ASSERT_EQ(r.rows.size(), 1u);
        EXPECT_EQ(r.rows[0][0], c.expected);
        // SCHEMA_NAME_ID reads back as 5 even where it was sent as the text '5'.
        EXPECT_EQ(r.rows[0][1].toLongLong(), 5);
    }
}

// Progress rows are read back in STEP_ID order, so the named call comes first and the positional
// call second. The flow is then called with a named and with a positional argument.
TEST_F(EngineTest, ProgressCallsAndTheFlowAcceptPositionalAndNamedForms) {
    Engine e(file, options);
    e.execute(u"begin KORVI_DARWIN_CORE_IMPORT.pkg_script_support.del_import_progress; end;");
    e.execute(stepCall(QStringLiteral("Start of import.")));
    e.execute(u"begin pkg_script_support.INS_IMPORT_PROGRESS('Second step.'); end;");
    const ResultSet p =
        e.select(u"select STEP_NAME from KORVI_IMPORT_PROGRESS.import_progress order by STEP_ID");
    ASSERT_EQ(p.rows.size(), 2u);
    EXPECT_EQ(p.rows[0][0].toString(), QStringLiteral("Start of import."));
    EXPECT_EQ(p.rows[1][0].toString(), QStringLiteral("Second step."));
    e.execute(
        u"begin KORVI_DARWIN_CORE_IMPORT.PKG_EXECUTION_FLOW.EXECUTION_STEPS(i_schema_name_id => "
        u"3); end;");
    e.execute(u"begin KORVI_DARWIN_CORE_IMPORT.PKG_EXECUTION_FLOW.EXECUTION_STEPS(3); end;");
    // Nothing was staged in this test, so the echo view stays empty after both flows.
    EXPECT_TRUE(
        e.select(u"select * from KORVI_DARWIN_CORE_IMPORT.V_ECHO_DARWINCORE t").rows.empty());
}

namespace {

struct Refused {
    const char* name;
    QString sql;
    QString message;  // a part of the error text
};

}  // namespace

// Malformed statements are refused with a clear, positioned error, and nothing of the failing
// statement stays (the first, valid call of each block included).
TEST_F(EngineTest, RefusesMalformedStatementsWithoutPartialEffect) {
    // Every faulty statement starts with this valid call. The rows counted afterwards show that
    // the valid call was undone along with the faulty part.
    const QString valid = QStringLiteral("begin ") + kRow;
    const Refused cases[] = {
        {"unterminated quote",
         valid + u"pkg_import.ins_values(i_locality => 'abc, i_SCHEMA_NAME_ID => 5); end;"_qs,
         u"ORA-01756: quoted string not properly terminated (the quote opened at line 1, column 230)"_qs},
        {"unknown procedure", valid + u"pkg_import.ins_value(i_SCHEMA_NAME_ID => 5); end;"_qs,
         u"PLS-00201: identifier 'PKG_IMPORT.INS_VALUE' must be declared"_qs},
        {"unknown package", valid + u"pkg_other.ins_values(i_SCHEMA_NAME_ID => 5); end;"_qs,
         u"PLS-00201: identifier 'PKG_OTHER.INS_VALUES' must be declared"_qs},
        {"another schema", valid + u"OTHER.pkg_import.ins_values(i_SCHEMA_NAME_ID => 5); end;"_qs,
         u"PLS-00201: identifier 'OTHER.PKG_IMPORT.INS_VALUES' must be declared"_qs},
        {"unknown parameter",
         valid + u"pkg_import.ins_values(i_colour => 'red', i_SCHEMA_NAME_ID => 5); end;"_qs,
         u"PLS-00306: wrong number or types of arguments in call to 'INS_VALUES' (there is no parameter named I_COLOUR)"_qs},
        {"missing collection id", valid + u"pkg_import.ins_values(i_locality => 'x'); end;"_qs,
         u"(parameter I_SCHEMA_NAME_ID has no value)"_qs},
        {"parameter twice",
         valid +
             u"pkg_import.ins_values(i_locality => 'x', I_LOCALITY => 'y', i_SCHEMA_NAME_ID => 5); end;"_qs,
         u"PLS-00703: multiple instances of named argument I_LOCALITY"_qs},
        {"positional after named",
         valid + u"pkg_script_support.ins_import_progress(i_step_name => 'a', 'b'); end;"_qs,
         u"PLS-00312"_qs},
        {"two blocks glued", valid + u"end; begin pkg_import.commit_all; end;"_qs,
         u"PLS-00103: Encountered the symbol \"BEGIN\" when expecting end-of-file after \"end;\""_qs},
        {"calls not separated", valid + u"pkg_import.commit_all pkg_import.commit_all; end;"_qs,
         u"PLS-00103: Encountered the symbol \"PKG_IMPORT\" when expecting \";\""_qs},
        {"no end", valid, u"when expecting END"_qs},
        {"a value too long for its column",
         valid + u"pkg_import.ins_values(i_countryCode => 'NOR', i_SCHEMA_NAME_ID => 5); end;"_qs,
         u"ORA-12899: value too large for column \"KORVI_DARWIN_CORE_IMPORT\".\"TEMP_IMPORT_VALUES\".\"COUNTRYCODE\" (actual: 3, maximum: 2)"_qs},
        {"an unknown collection", valid + u"pkg_import.ins_values(i_SCHEMA_NAME_ID => 9); end;"_qs,
         u"ORA-02291"_qs},
        {"a collection id that is no number",
         valid + u"pkg_import.ins_values(i_SCHEMA_NAME_ID => 'five'); end;"_qs, u"ORA-06502"_qs},
        {"an update", u"update KORVI_DARWIN_CORE_IMPORT.temp_import_values set LOCALITY = 'x'"_qs,
         u"ORA-00900: invalid SQL statement"_qs},
        {"a delete of another table", u"delete KORVI_DARWIN_CORE_IMPORT.metadata"_qs,
         u"ORA-01031: insufficient privileges"_qs},
        {"a delete with a condition",
         u"delete from KORVI_DARWIN_CORE_IMPORT.temp_import_values where 1 = 1"_qs,
         u"ORA-01031"_qs},
        {"a select glued to a delete",
         u"select * from KORVI_DARWIN_CORE_IMPORT.metadata; delete from KORVI_DARWIN_CORE_IMPORT.temp_import_values"_qs,
         u"ORA-00933: SQL command not properly ended"_qs},
        {"a select of the accounts", u"select * from KORVI_DARWIN_CORE_IMPORT.accounts"_qs,
         u"ORA-01031"_qs},
    };
    // Each case opens the engine, leaves exactly one staged row, and then sends the faulty
    // statement.
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e(file, options);
        e.execute(u"delete KORVI_DARWIN_CORE_IMPORT.temp_import_values");
        e.execute(QStringLiteral("begin ") + kRow + QStringLiteral(" end;"));
        try {
            e.execute(c.sql);
            ADD_FAILURE() << "accepted: " << c.sql.toStdString();
        } catch (const EngineError& error) {
            // The message is matched as part of the error text, so a longer text that holds it
            // still passes.
            EXPECT_TRUE(error.text().contains(c.message)) << error.text().toStdString();
        }
        // Still one row: the faulty statement neither added a row nor removed the staged one.
        EXPECT_EQ(count(e, u"KORVI_DARWIN_CORE_IMPORT.temp_import_values"_qs), 1);
        // The metadata keeps one row per staging column, which shows that the refused delete of
        // metadata removed nothing.
        EXPECT_EQ(count(e, u"KORVI_DARWIN_CORE_IMPORT.metadata"_qs),
                  qint64(stagingColumns().size()));
    }
}

TEST_F(EngineTest, ErrorsNameLineAndColumn) {
    Engine e(file, options);
    try {
        e.execute(u"begin\r\n  pkg_import.commit_all;\r\n  x y;\r\nend;");
        FAIL() << "accepted";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.text(),
                  QStringLiteral("ORA-06550: line 3, column 5:\nPLS-00103: Encountered "
                                 "the symbol \"Y\" when expecting \";\""));
    }
    try {
        e.execute(
            u"begin\n pkg_import.ins_values(i_SCHEMA_NAME_ID => 5);\n "
            u"pkg_import.ins_values(i_countryCode => 'NOR', i_SCHEMA_NAME_ID => 5);\nend;");
        FAIL() << "accepted";
    } catch (const EngineError& error) {
        EXPECT_TRUE(error.text().endsWith(QStringLiteral("\nORA-06512: at line 3, column 2")))
            << error.text().toStdString();
    }
}

// The validated rows write numbers (coordinates, elevations) in their shortest form with up to
// 10 significant digits, exactly as Qt writes them, whatever their size.
TEST_F(EngineTest, ShortNumbersAreWrittenAsQtWritesThem) {
    // The fixed seed 7 gives the same 3000 random literals on every run, on top of the edge cases
    // in the list.
    Engine e(file, options);
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    QStringList literals = {u"0.0"_qs,       u"-0.0"_qs,         u"1e300"_qs,
                            u"-2.5e-320"_qs, u"123456789012"_qs, u"9999999999.5"_qs,
                            u"0.0001"_qs,    u"0.00001"_qs,      u"-59.123456"_qs};
    for (int i = 0; i < 3000; ++i) {
        // random() % 50 gives 0 to 49, so the exponent runs from -25 to 24.
        const int exponent = int(random() % 50) - 25;
        // The literal is written with 17 significant digits so that it reads back as the same
        // double.
        literals << QString::number(mantissa(random) * std::pow(10.0, exponent), 'g', 17);
    }
    // Literals go 300 per select. The 3009 literals take 11 selects, and the last holds 9.
    for (qsizetype from = 0; from < literals.size(); from += 300) {
        QStringList pairs;
        for (const QString& v : literals.mid(from, 300))
            pairs << QStringLiteral("%1, korvi_g(%1)").arg(v);
        const ResultSet r = e.select(u"select "_qs + pairs.join(u", "_qs));
        ASSERT_EQ(r.rows.size(), 1u);
        // Columns come in pairs: the literal, then korvi_g of it.
        for (size_t c = 0; c + 1 < r.rows[0].size(); c += 2) {
            // The expected text is formatted from the value the engine returned for the literal,
            // so only korvi_g's formatting is under test.
            const double v = r.rows[0][c].toDouble();
            EXPECT_EQ(r.rows[0][c + 1].toString(), QString::number(v, 'g', 10))
                << r.rows[0][c].toString().toStdString();
        }
    }
}

// Staged numbers are read under the regional settings of the running flow; a text read under
// one decimal separator is read again under another.
TEST_F(EngineTest, StagedNumbersAreReadUnderTheFlowsRegionalSettings) {
    // The order Norwegian, US, Norwegian makes each setting follow another one. A value kept from
    // the previous flow would then show up as a wrong reading.
    Engine e(file, options);
    const QString flow =
        u"begin KORVI_DARWIN_CORE_IMPORT.PKG_EXECUTION_FLOW.EXECUTION_STEPS(5); end;"_qs;
    // No more texts than the engine keeps, so that all of them are kept from one flow to the next.
    const QStringList texts = {u"1,5"_qs, u"-2.25"_qs, u"x"_qs, u""_qs};
    // Each text twice in a row, so that the second reading may come from what the first kept,
    // and what the last flow kept may be asked for again under other settings.
    QStringList calls;
    for (const QString& t : texts)
        calls << QStringLiteral("korvi_number('%1')").arg(t)
              << QStringLiteral("korvi_number('%1')").arg(t);
    const QString select = u"select "_qs + calls.join(u", "_qs);
    // Each regional setting in turn is set, the flow is run, and the same select is read back.
    for (const Regional& regional :
         {test::norwegianRegional(), test::usRegional(), test::norwegianRegional()}) {
        e.setRegional(regional);
        e.execute(flow);
        const ResultSet r = e.select(select);
        ASSERT_EQ(r.rows.size(), 1u);
        for (qsizetype i = 0; i < calls.size(); ++i) {
            // Each text appears twice in calls, so entries i and i + 1 share the text at index i /
            // 2.
            const QString& text = texts[i / 2];
            // An empty text is expected to give NULL. Any other text is expected to give whatever
            // the setting's own toFloat makes of it, a missing value included.
            const std::optional<double> expected =
                text.isEmpty() ? std::nullopt : regional.toFloat(text);
            const QVariant got = r.rows[0][size_t(i)];
            SCOPED_TRACE(text.toStdString() + " under " +
                         QString(regional.decimalSeparator()).toStdString());
            // Null and non-null must agree before the values are compared, and the check stops at
            // the first mismatch.
            ASSERT_EQ(got.isNull(), !expected.has_value());
            if (expected) {
                EXPECT_DOUBLE_EQ(got.toDouble(), *expected);
            }
        }
    }
}

// Reads the metadata rows that describe the staging table, in the order the engine returns them.
TEST_F(EngineTest, MetadataDescribesTheStagingTable) {
    Engine e(file, options);
    const ResultSet m = e.select(
        u"select c.COLUMN_NAME,c.DATA_TYPE,c.DATA_LENGTH,c.NULLABLE,c.OPTIONAL,c.PROCESSED from "
        "KORVI_DARWIN_CORE_IMPORT.metadata c where c.TABLE_NAME = 'TEMP_IMPORT_VALUES'");
    EXPECT_EQ(m.columns, (QStringList{u"COLUMN_NAME"_qs, u"DATA_TYPE"_qs, u"DATA_LENGTH"_qs,
                                      u"NULLABLE"_qs, u"OPTIONAL"_qs, u"PROCESSED"_qs}));
    // One metadata row per staging column.
    ASSERT_EQ(m.rows.size(), stagingColumns().size());
    EXPECT_EQ(m.rows[0][0].toString(), QStringLiteral("EXCEL_ROW_ID"));
    // EXCEL_ROW_ID, the first row, may be null.
    EXPECT_EQ(m.rows[0][3].toString(), QStringLiteral("Y"));
    QStringList mandatory;
    int dates = 0;
    QStringList notProcessed;
    for (const auto& r : m.rows) {
        // DATA_LENGTH must come back as a 64-bit integer in every row.
        EXPECT_EQ(r[2].typeId(), QMetaType::LongLong);
        if (r[3].toString() == u"N") mandatory << r[0].toString();
        if (r[1].toString() == u"DATE") ++dates;
        if (r[5].toString() != u"Y") notProcessed << r[0].toString();
    }
    // Exactly these four columns are mandatory, in this order.
    EXPECT_EQ(mandatory, (QStringList{u"catalogNumber"_qs, u"institutionCode"_qs,
                                      u"collectionCode"_qs, u"scientificName"_qs}))
        << mandatory.join(u',').toStdString();
    EXPECT_EQ(dates, 1);
    EXPECT_TRUE(notProcessed.contains(u"habitat"_qs));
    // Every metadata column can be staged through its parameter.
    QStringList args;
    // One NULL argument per metadata column. If any column name were no parameter of ins_values,
    // the call would be refused with PLS-00306.
    for (const auto& r : m.rows) args << QStringLiteral("i_%1 => NULL").arg(r[0].toString());
    e.execute(QStringLiteral("begin pkg_import.ins_values(%1, i_SCHEMA_NAME_ID => 2); end;")
                  .arg(args.join(u", ")));
    // The call stages exactly one row.
    EXPECT_EQ(count(e, u"KORVI_DARWIN_CORE_IMPORT.temp_import_values"_qs), 1);
}
