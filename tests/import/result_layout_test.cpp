// The front-tab rule, the fixed grid columns and the export file name.
#include <gtest/gtest.h>

#include "import/ImportRun.h"
#include "import/ResultLayout.h"
#include "support/TestEnvironment.h"

namespace korvi {
namespace {

TEST(FrontTab, TheMostUrgentNonEmptyViewComesFirst) {
    struct Case {
        bool darwinCoreEmpty, partialEmpty, completeEmpty;
        ResultTab front;
    };
    // Each case gives the empty flags of the three views and the tab expected in front. A
    // non-empty complete-error view wins. Otherwise a non-empty partial-error view wins. Otherwise
    // the validated view is chosen if it has rows. When all three views are empty, PartialError is
    // chosen.
    const Case cases[] = {
        {true, true, true, ResultTab::PartialError},
        {false, true, true, ResultTab::ValidatedData},
        {false, false, true, ResultTab::PartialError},
        {true, false, true, ResultTab::PartialError},
        {true, true, false, ResultTab::CompleteError},
        {false, false, false, ResultTab::CompleteError},
        {false, true, false, ResultTab::CompleteError},
    };
    // The streamed flags name the failing case in the test message.
    for (const Case& c : cases)
        EXPECT_EQ(frontTab(c.darwinCoreEmpty, c.partialEmpty, c.completeEmpty), c.front)
            << c.darwinCoreEmpty << c.partialEmpty << c.completeEmpty;
}

TEST(ResultColumns, HaveTheirCaptionsAndOrder) {
    // Each grid column pairs a dataset field with a caption. The first validated column binds
    // SCHEMA_NAME_ID but is captioned "Excel row no.".
    const auto validated = darwinCoreColumns();
    ASSERT_EQ(validated.size(), 49u);
    EXPECT_EQ(validated[0].field, QStringLiteral("SCHEMA_NAME_ID"));
    EXPECT_EQ(validated[0].caption, QStringLiteral("Excel row no."));
    EXPECT_EQ(validated[1].caption, QStringLiteral("INSTITUTIONCODE"));
    EXPECT_EQ(validated[48].caption, QStringLiteral("OBJECT_ID"));
    const auto partial = partialErrorColumns();
    ASSERT_EQ(partial.size(), 5u);
    EXPECT_EQ(partial[0].caption, QStringLiteral("Excel row number"));
    EXPECT_EQ(partial[3].field, QStringLiteral("ERROR_MESSAGE"));
    EXPECT_EQ(partial[4].field, QStringLiteral("SUGGESTED_VALUE"));
    EXPECT_EQ(partial[4].caption, QStringLiteral("Suggested value"));
    const auto complete = completeErrorColumns();
    ASSERT_EQ(complete.size(), 2u);
    EXPECT_EQ(complete[0].field, QStringLiteral("SERIAL_NUMBER"));

    // boundColumns gives, for each grid column in order, the index of the dataset column with the
    // same name regardless of case, or -1 when there is none. A dataset column that no grid column
    // names, such as "OTHER", is left out.
    Dataset data;
    data.columns = {QStringLiteral("error_message"), QStringLiteral("OTHER"),
                    QStringLiteral("Serial_Number")};
    // SERIAL_NUMBER finds "Serial_Number" at index 2 and ERROR_MESSAGE finds "error_message" at
    // index 0.
    EXPECT_EQ(boundColumns(data, complete), (std::vector<int>{2, 0}));
    // Of the five partial-error columns, only ERROR_MESSAGE, at grid position 3, exists in this
    // dataset.
    EXPECT_EQ(boundColumns(data, partial), (std::vector<int>{-1, -1, -1, 0, -1}));
}

// The name is the stem, "_", the moment in the regional date and time formats, and ".xls".
// Characters unfit for a file name, such as ":" in 09:41:07, become ".".
TEST(ExportFileName, IsStemAndRegionalMomentWithoutUnfitCharacters) {
    const QDateTime at(QDate(2024, 5, 26), QTime(9, 41, 7));
    EXPECT_EQ(exportFileName(QStringLiteral("DarwinCore"), at, test::norwegianRegional()),
              QStringLiteral("DarwinCore_26.05.2024 09.41.07.xls"));
    // A month/day/year date would put "/" in the name: it becomes "." like ":".
    EXPECT_EQ(exportFileName(QStringLiteral("PartialError"), at, test::usRegional()),
              QStringLiteral("PartialError_5.26.2024 9.41.07 AM.xls"));
    // Dashes in a yyyy-MM-dd date are kept as they are. Only the colons of the HH:mm:ss time are
    // replaced, giving 09.41.07.
    const Regional dashes(QStringLiteral("yyyy-MM-dd"), QStringLiteral("HH:mm:ss"),
                          QLatin1Char('.'));
    EXPECT_EQ(exportFileName(QStringLiteral("CompleteError"), at, dashes),
              QStringLiteral("CompleteError_2024-05-26 09.41.07.xls"));
    // Equal arguments must give equal names, so the name depends on nothing but its arguments, not
    // on the current time.
    EXPECT_EQ(exportFileName(QStringLiteral("A"), at, dashes),
              exportFileName(QStringLiteral("A"), at, dashes));
}

}  // namespace
}  // namespace korvi
