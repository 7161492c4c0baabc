// The implemented BDQ tests against the BDQ validation data: every row of an implemented test
// must agree on Response.status and Response.result, except the reviewed exceptions.

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include "core/Error.h"
#include "localdb/bdq/Bdq.h"
#include "localdb/bdq/Borders.h"
#include "localdb/bdq/Conformance.h"
#include "localdb/bdq/ValidationSchema.h"
#include "localdb/bdq/Vocabularies.h"

namespace {

using namespace korvi::bdq;

// KORVI_FIXTURES is a path given at build time. Both the validation data and the reviewed
// exceptions file are found relative to it.
const QString kData = QStringLiteral(KORVI_FIXTURES "/bdq/TG2_test_validation_data.csv");
const QString kExceptions =
    QStringLiteral(KORVI_FIXTURES "/../localdb/bdq_conformance_exceptions.csv");

// The context points at the shipped vocabularies and borders and takes today as the run date. Date
// range tests are therefore judged against the day the tests run.
Context shippedContext() {
    Context c;
    c.vocabularies = &Vocabularies::shipped();
    c.borders = &Borders::shipped();
    c.today = QDate::currentDate();
    return c;
}

TEST(BdqConformance, EveryRowOfTheImplementedTestsAgreesOrIsAReviewedException) {
    // Each exception names a line of the data file. A row listed there does not count as a
    // failure.
    const auto exceptions = readConformanceExceptions(kExceptions);
    const ConformanceReport report = runConformance(kData, exceptions, shippedContext());
    // An empty report would let the loop below pass without checking anything.
    ASSERT_FALSE(report.rows.isEmpty());
    // A failure is a row whose status or result differs from the data and that is not a listed
    // exception.
    for (const ConformanceRow& row : report.failures())
        ADD_FAILURE() << "line " << row.lineNumber << " " << row.label.toStdString()
                      << ": expected " << row.expectedStatus.toStdString() << "/"
                      << row.expectedResult.toStdString() << ", got " << row.status.toStdString()
                      << "/" << row.result.toStdString() << " (" << row.comment.toStdString()
                      << ")";
    // A stale exception is a listed row that now agrees. It must be removed from the exceptions
    // file.
    EXPECT_TRUE(report.staleExceptions.isEmpty())
        << report.staleExceptions.join(u'\n').toStdString();
}

TEST(BdqConformance, TheTestsTheFlowNeedsAreImplementedAndCoveredByTheData) {
    // No exceptions are passed, because this test only asks whether rows ran, not whether they
    // agreed.
    const auto report = runConformance(kData, {}, shippedContext());
    const char* required[] = {"VALIDATION_BASISOFRECORD_NOTEMPTY",
                              "VALIDATION_BASISOFRECORD_STANDARD",
                              "VALIDATION_COUNTRYCODE_STANDARD",
                              "VALIDATION_GEODETICDATUM_STANDARD",
                              "VALIDATION_OCCURRENCESTATUS_STANDARD",
                              "VALIDATION_TYPESTATUS_STANDARD",
                              "VALIDATION_EVENTDATE_STANDARD",
                              "VALIDATION_EVENTDATE_INRANGE",
                              "VALIDATION_EVENT_CONSISTENT",
                              "VALIDATION_DATEIDENTIFIED_STANDARD",
                              "VALIDATION_DATEIDENTIFIED_INRANGE",
                              "VALIDATION_DAY_STANDARD",
                              "VALIDATION_DAY_INRANGE",
                              "VALIDATION_MONTH_STANDARD",
                              "VALIDATION_YEAR_INRANGE",
                              "VALIDATION_DECIMALLATITUDE_INRANGE",
                              "VALIDATION_DECIMALLONGITUDE_INRANGE",
                              "VALIDATION_COORDINATES_NOTZERO",
                              "VALIDATION_COORDINATEUNCERTAINTY_INRANGE",
                              "VALIDATION_MINELEVATION_INRANGE",
                              "VALIDATION_MAXELEVATION_INRANGE",
                              "VALIDATION_MINDEPTH_INRANGE",
                              "VALIDATION_MAXDEPTH_INRANGE",
                              "VALIDATION_MINELEVATION_LESSTHAN_MAXELEVATION",
                              "VALIDATION_MINDEPTH_LESSTHAN_MAXDEPTH",
                              "VALIDATION_COUNTRYCOUNTRYCODE_CONSISTENT",
                              "VALIDATION_SCIENTIFICNAME_NOTEMPTY",
                              "VALIDATION_EVENTDATE_NOTEMPTY"};
    for (const char* label : required) {
        SCOPED_TRACE(label);
        const TestDefinition* test = findTest(QString::fromLatin1(label));
        ASSERT_NE(test, nullptr);
        // byLabel.value gives a default entry for a label with no rows, so its row count of 0
        // fails this check.
        EXPECT_GT(report.byLabel.value(test->label).rows, 0) << "no validation data row ran";
    }
}

TEST(BdqConformance, EveryTestOfTheDefaultProfilesIsCoveredByTheData) {
    const auto report = runConformance(kData, {}, shippedContext());
    for (const DefaultProfileTest& entry : defaultProfileTests()) {
        SCOPED_TRACE(entry.label);
        const TestDefinition* test = findTest(QString::fromLatin1(entry.label));
        ASSERT_NE(test, nullptr);
        EXPECT_GT(report.byLabel.value(test->label).rows, 0) << "no validation data row ran";
    }
}

TEST(BdqConformance, OutputHasOneCsvLinePerRowThenTheSummary) {
    const auto report =
        runConformance(kData, readConformanceExceptions(kExceptions), shippedContext());
    // The first line is the CSV header. Then comes one line per row in report order, then summary
    // lines starting with '#'.
    const QStringList lines = formatConformance(report).split(u'\n');
    ASSERT_GT(lines.size(), report.rows.size());
    EXPECT_EQ(lines[0], QStringLiteral("LineNumber,Label,status,result"));
    const ConformanceRow& first = report.rows.first();
    EXPECT_EQ(lines[1], QStringLiteral("%1,%2,%3,%4")
                            .arg(first.lineNumber)
                            .arg(first.label, first.status, first.result));
    // The second expected line shows that a label with listed exceptions also reports how many
    // were listed.
    EXPECT_TRUE(lines.contains(QStringLiteral("# VALIDATION_DAY_INRANGE: 21/21 agree")));
    EXPECT_TRUE(lines.contains(
        QStringLiteral("# VALIDATION_TAXONRANK_STANDARD: 13/14 agree, 1 listed exceptions")));
}

TEST(BdqConformance, AnExceptionWithoutAReasonIsRefused) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("exceptions.csv"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The reason holds only spaces, which counts as no reason.
    f.write("LineNumber,Label,Reason\n1113,VALIDATION_TAXONRANK_STANDARD,  \n");
    f.close();
    EXPECT_THROW(readConformanceExceptions(path), korvi::Error);
}

TEST(BdqConformance, AListedRowThatAgreesIsReportedAsStale) {
    const auto report =
        runConformance(kData, {{5, QStringLiteral("not needed")}}, shippedContext());
    ASSERT_EQ(report.staleExceptions.size(), 1);
    EXPECT_TRUE(report.staleExceptions[0].startsWith(u"5 "));
}

}  // namespace
