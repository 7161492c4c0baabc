// The execution flow checks rows on several threads when its checks allow it: the views must
// be exactly what one thread gives, over many blocks of rows, with errors anywhere.
#include <gtest/gtest.h>

#include "localdb/Engine.h"
#include "localdb/Flow.h"
#include "support/TestEngine.h"
#include "support/TestEnvironment.h"

using namespace korvi;
using namespace korvi::localdb;

namespace {

constexpr int kRows = 3000;  // about three blocks of the flow's reading

bool badCountryCode(int row) {
    return row % 7 == 0;
}
bool badLatitude(int row) {
    return row % 500 == 3;
}

// Stages rows 1..kRows of collection 5; `duplicates` repeat catalogNumber C-1 on those rows.
void stage(Engine& e, const QList<int>& duplicates = {}) {
    for (int from = 1; from <= kRows; from += 250) {
        QString block = QStringLiteral("begin ");
        for (int i = from; i < from + 250; ++i) {
            const QString catalog =
                duplicates.contains(i) ? QStringLiteral("C-1") : QStringLiteral("C-%1").arg(i);
            block += QStringLiteral(
                         "KORVI_DARWIN_CORE_IMPORT.PKG_IMPORT.INS_VALUES(i_Excel_row_ID => '%1', "
                         "i_catalogNumber => '%2', i_institutionCode => 'NHM', "
                         "i_collectionCode => 'ENT', i_scientificName => 'Bombus lapidarius', "
                         "i_basisOfRecord => 'PreservedSpecimen', i_countryCode => '%3', "
                         "i_decimalLatitude => '%4', i_decimalLongitude => '10', "
                         "i_geodeticDatum => 'EPSG:4326', i_eventDate => '2020-05-01', "
                         "i_SCHEMA_NAME_ID => 5);\r\n")
                         .arg(QString::number(i + 1), catalog,
                              badCountryCode(i) ? QStringLiteral("NQ") : QStringLiteral("NO"),
                              badLatitude(i) ? QStringLiteral("abc") : QStringLiteral("59"));
        }
        e.execute(block + QStringLiteral("end;"));
    }
}

const QString kFlow =
    QStringLiteral("begin KORVI_DARWIN_CORE_IMPORT.PKG_EXECUTION_FLOW.EXECUTION_STEPS(5); end;");

QList<QStringList> view(Engine& e, const char* name) {
    QList<QStringList> out;
    const ResultSet r =
        e.select(QStringLiteral("select * from KORVI_DARWIN_CORE_IMPORT.") + QLatin1String(name));
    for (const auto& row : r.rows) {
        QStringList cells;
        for (const QVariant& v : row)
            cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        out << cells;
    }
    return out;
}

// A check that finds nothing and does not let the flow use other threads.
class OneThreadCheck final : public FlowCheck {
public:
    void checkRow(const FlowContext&, const FlowRow&, FlowFindings&) override {}
};

class FlowThreadsTest : public ::testing::Test {
protected:
    test::TestEnvironment env;
    EngineOptions options = test::engineOptions(env, FlowCheckRegistry());
    // The same checks, and one that keeps the flow on one thread.
    EngineOptions oneThreadOptions() {
        FlowCheckRegistry checks;
        checks.add(u"one-thread"_qs, [] { return std::make_unique<OneThreadCheck>(); });
        return test::engineOptions(env, std::move(checks));
    }
    QString file = env.path(QStringLiteral("import.db"));
};

}  // namespace

TEST_F(FlowThreadsTest, ManyBlocksGiveTheViewsOfOneThread) {
    Engine e(file, options);
    stage(e);
    e.execute(kFlow);
    const auto validated = view(e, "V_ECHO_DARWINCORE");
    const auto fieldErrors = view(e, "V_ECHO_ERROR_LOG");

    // What the checks found: every faulty row, in load order, and nothing else.
    QList<int> expectedRows;
    for (int i = 1; i <= kRows; ++i)
        if (badCountryCode(i) || badLatitude(i)) expectedRows << i + 1;
    QList<int> foundRows;
    for (const auto& f : fieldErrors)
        if (foundRows.isEmpty() || foundRows.last() != f[0].toInt()) foundRows << f[0].toInt();
    EXPECT_EQ(foundRows, expectedRows);
    ASSERT_EQ(validated.size(), kRows);
    EXPECT_TRUE(view(e, "V_ECHO_ERROR_MAIN").isEmpty());

    // The same rows through one thread.
    e.rollback();
    Engine one(file, oneThreadOptions());
    stage(one);
    one.execute(kFlow);
    EXPECT_EQ(view(one, "V_ECHO_DARWINCORE"), validated);
    EXPECT_EQ(view(one, "V_ECHO_ERROR_LOG"), fieldErrors);
}

TEST_F(FlowThreadsTest, RowErrorsInLaterBlocksStopTheFlowWithNoValidatedRows) {
    for (const bool oneThread : {false, true}) {
        SCOPED_TRACE(oneThread ? "one thread" : "several threads");
        Engine e(file, oneThread ? oneThreadOptions() : options);
        e.execute(u"delete KORVI_DARWIN_CORE_IMPORT.temp_import_values");
        stage(e, {1, 1500, 2999});
        EXPECT_THROW(e.execute(kFlow), EngineError);
        const auto rowErrors = view(e, "V_ECHO_ERROR_MAIN");
        ASSERT_EQ(rowErrors.size(), 3);
        EXPECT_EQ(rowErrors[0][0], u"2"_qs);
        EXPECT_EQ(rowErrors[1][0], u"1501"_qs);
        EXPECT_EQ(rowErrors[2][0], u"3000"_qs);
        for (const auto& r : rowErrors)
            EXPECT_EQ(r[1],
                      u"catalogNumber \"C-1\" occurs more than once in the import (Excel rows "
                      u"2, 1501, 3000)."_qs);
        EXPECT_TRUE(view(e, "V_ECHO_DARWINCORE").isEmpty());
        EXPECT_FALSE(view(e, "V_ECHO_ERROR_LOG").isEmpty());
        e.rollback();
    }
}
