// The statements the import sends, run for real on the embedded engine.
#include <gtest/gtest.h>

#include <QFile>

#include "localdb/Engine.h"
#include "localdb/Schema.h"
#include "support/TestEnvironment.h"

using namespace korvi;
using namespace korvi::localdb;

namespace {

QString stepCall(const QString& step) {
    return QStringLiteral(
               "begin  KORVI_DARWIN_CORE_IMPORT.pkg_script_support.ins_import_progress(i_step_name "
               "=> '%1'); end;")
        .arg(step);
}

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

qint64 count(Engine& e, const QString& from) {
    return e.select(QStringLiteral("select count(*) from ") + from).rows.at(0).at(0).toLongLong();
}

class EngineTest : public ::testing::Test {
protected:
    test::TestEnvironment env;
    QString file = env.path(QStringLiteral("import.db"));
};

}  // namespace

TEST_F(EngineTest, WholeImportSequenceStagesValidatesAndCommits) {
    Engine e(file);
    e.execute(u"begin KORVI_DARWIN_CORE_IMPORT.pkg_script_support.del_import_progress; end;");
    e.execute(stepCall(QStringLiteral("Start of import.")));
    e.execute(u"delete KORVI_DARWIN_CORE_IMPORT.temp_import_values");
    e.execute(QStringLiteral("begin  ") +
              rowCall(u"'2'"_qs, u"'E-1'"_qs, u"'Carabus nemoralis'"_qs) + QStringLiteral("\r\n") +
              rowCall(u"'3'"_qs, u"'E-2'"_qs, u"'it''s'"_qs) + QStringLiteral("\r\n end;"));
    e.commit();
    e.execute(u"begin KORVI_DARWIN_CORE_IMPORT.PKG_EXECUTION_FLOW.EXECUTION_STEPS(5); end;");

    const ResultSet dwc = e.select(u"select * from KORVI_DARWIN_CORE_IMPORT.V_ECHO_DARWINCORE t");
    EXPECT_EQ(dwc.columns, darwinCoreViewColumns());
    ASSERT_EQ(dwc.rows.size(), 2u);
    EXPECT_EQ(dwc.rows[0][0].toLongLong(), 2);  // the Excel row number
    EXPECT_EQ(dwc.rows[1][2].toString(), QStringLiteral("it's"));
    EXPECT_TRUE(
        e.select(u"select * from KORVI_DARWIN_CORE_IMPORT.V_ECHO_ERROR_MAIN t").rows.empty());

    e.execute(u"begin  KORVI_DARWIN_CORE_IMPORT.pkg_import.commit_all; end;");
    e.commit();
    EXPECT_EQ(count(e, u"KORVI_DARWIN_CORE_IMPORT.specimen"_qs), 2);
}
