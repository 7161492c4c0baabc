// The whole import of a generated sheet on the embedded engine, as the import window runs it:
// the input check, the staging load, the execution flow and the opening of the result views.
// Prints each phase's time and the process's peak memory, and writes the same rows as CSV so
// that run_import_bench.sh can time the sqlite3 shell's .import of them. Then times "Check
// again": the import rolled back and run once more, views included, on the same session.
//
// Usage: bench_import_whole [rows] [cols] [work folder]
// With KORVI_BENCH_NO_SPATIAL=1 the tests on the country and land borders are taken out of the
// collection's profile first, so that a second run gives their share.
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <map>

#include "BenchSupport.h"
#include "core/Environment.h"
#include "core/InputTable.h"
#include "import/EmbeddedSession.h"
#include "import/ImportRun.h"
#include "import/ImportSql.h"
#include "import/InputCheck.h"
#include "import/Session.h"

namespace {

using namespace korvi;

using bench::cpuSeconds;
using bench::peakKib;

// Answers every prompt with Yes and echoes its title and text to stderr, so the input check's
// questions never stop the run but still show in the log.
class YesPrompt final : public Prompt {
public:
    // The answer is Yes whatever the request holds, so every choice the input check offers goes
    // ahead.
    PromptButton show(const PromptRequest& request) override {
        std::fprintf(stderr, "[%s] %s\n", qUtf8Printable(request.title),
                     qUtf8Printable(request.text));
        return PromptButton::Yes;
    }
};

// Reports every open as successful without opening anything.
class NoShell final : public Shell {
public:
    bool open(const QString&, const QString&) override { return true; }
};

// Points well inside 65 countries (name as ISO 3166 writes it, code, latitude, longitude): the
// rows' coordinates are spread around them by up to 0.05 degrees.
struct Place {
    // `code` goes into COUNTRYCODE and `name` into COUNTRY of the same row, so both agree with the
    // coordinates made around `lat` and `lon`.
    const char* code;
    const char* name;
    double lat;
    double lon;
};
// Row r uses entry r % 65. Data rows start at 1, so the first row is Sweden and row 65 is Norway.
const Place kPlaces[] = {
    {"NO", "Norway", 61.5, 9.0},
    {"SE", "Sweden", 62.0, 15.0},
    {"FI", "Finland", 63.0, 26.0},
    {"DK", "Denmark", 56.0, 9.2},
    {"DE", "Germany", 51.0, 10.0},
    {"FR", "France", 46.5, 2.5},
    {"ES", "Spain", 40.0, -3.7},
    {"PT", "Portugal", 39.7, -8.0},
    {"IT", "Italy", 43.0, 12.5},
    {"PL", "Poland", 52.0, 19.5},
    {"CZ", "Czechia", 49.8, 15.5},
    {"AT", "Austria", 47.4, 14.5},
    {"CH", "Switzerland", 46.8, 8.2},
    {"HU", "Hungary", 47.0, 19.5},
    {"RO", "Romania", 46.0, 25.0},
    {"BG", "Bulgaria", 42.7, 25.3},
    {"GR", "Greece", 39.5, 22.0},
    {"UA", "Ukraine", 49.0, 31.5},
    {"BY", "Belarus", 53.5, 28.0},
    {"LT", "Lithuania", 55.3, 24.0},
    {"LV", "Latvia", 56.9, 25.5},
    {"EE", "Estonia", 58.7, 25.5},
    {"IS", "Iceland", 64.9, -18.5},
    {"IE", "Ireland", 53.2, -8.0},
    {"GB", "United Kingdom", 52.5, -1.5},
    {"RU", "Russian Federation", 58.0, 45.0},
    {"KZ", "Kazakhstan", 48.0, 67.0},
    {"MN", "Mongolia", 46.8, 103.0},
    {"CN", "China", 34.0, 104.0},
    {"IN", "India", 22.0, 79.0},
    {"PK", "Pakistan", 30.0, 71.5},
    {"SA", "Saudi Arabia", 24.0, 45.0},
    {"EG", "Egypt", 26.5, 30.0},
    {"LY", "Libya", 27.0, 17.0},
    {"DZ", "Algeria", 28.0, 2.5},
    {"MA", "Morocco", 32.0, -6.0},
    {"NE", "Niger", 17.0, 9.0},
    {"ML", "Mali", 17.0, -2.0},
    {"TD", "Chad", 15.0, 19.0},
    {"SD", "Sudan", 15.5, 30.0},
    {"ET", "Ethiopia", 9.0, 39.5},
    {"KE", "Kenya", 0.5, 37.5},
    {"AO", "Angola", -12.5, 17.5},
    {"ZM", "Zambia", -14.0, 27.5},
    {"NA", "Namibia", -22.0, 17.0},
    {"ZA", "South Africa", -30.0, 24.0},
    {"MG", "Madagascar", -19.5, 46.5},
    {"NG", "Nigeria", 9.0, 8.0},
    {"BR", "Brazil", -10.0, -52.0},
    {"AR", "Argentina", -34.0, -64.0},
    {"CL", "Chile", -30.0, -70.8},
    {"PE", "Peru", -9.0, -75.0},
    {"CO", "Colombia", 4.0, -73.0},
    {"PY", "Paraguay", -23.0, -58.0},
    {"EC", "Ecuador", -1.5, -78.5},
    {"MX", "Mexico", 23.5, -102.5},
    {"US", "United States", 39.0, -98.0},
    {"CA", "Canada", 55.0, -105.0},
    {"AU", "Australia", -25.0, 134.0},
    {"NZ", "New Zealand", -43.5, 171.0},
    {"JP", "Japan", 36.2, 138.5},
    {"TH", "Thailand", 15.5, 101.0},
    {"MM", "Myanmar", 21.0, 96.0},
    {"ID", "Indonesia", 0.5, 114.0},
    {"PG", "Papua New Guinea", -6.0, 144.0},
};

// A coordinate in the regional form of the bench (decimal comma).
QString regionalDegrees(double v) {
    // QString::number always writes '.', so the point is swapped for the decimal comma of the
    // Regional set up in main. For example, 61.987 becomes "61,98700".
    return QString::number(v, 'f', 5).replace(QLatin1Char('.'), QLatin1Char(','));
}

// A field is quoted when it holds a comma, a quote or a newline, and inner quotes are doubled.
// Every coordinate has a decimal comma, so "61,98700" goes into the CSV inside quotes.
QString csvField(const QString& v) {
    if (!v.contains(QLatin1Char(',')) && !v.contains(QLatin1Char('"')) &&
        !v.contains(QLatin1Char('\n')))
        return v;
    QString out = v;
    out.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

}  // namespace

// Runs the import as the import window does: a fresh database, the sheet built from the schema's
// metadata into both an InputTable and a CSV, a build-only staging pass, then the timed check,
// staging, flow and views, and finally the timed "Check again".
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // std::atoi gives 0 for a text that is not a number. With 0 rows the sheet is only its header
    // row.
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int cols = argc > 2 ? std::atoi(argv[2]) : 40;
    // The work folder is created if needed and made current, so any relative paths used later
    // resolve inside it.
    const QString work = argc > 3 ? QString::fromLocal8Bit(argv[3])
                                  : QDir::tempPath() + QStringLiteral("/korvi_import_bench");
    QDir().mkpath(work);
    QDir::setCurrent(work);
    // Only the database and its .progress file are removed here, so the session starts on a
    // database of its own.
    QFile::remove(work + QStringLiteral("/bench.db"));
    QFile::remove(work + QStringLiteral("/bench.db.progress"));

    YesPrompt prompt;
    NoShell shell;
    SystemClock clock;
    // The regional settings (dd.MM.yyyy dates, decimal comma) are the forms the generated DATE
    // cells and coordinates are written in.
    const Environment environment{
        &prompt, &shell, &clock,
        Regional(QStringLiteral("dd.MM.yyyy"), QStringLiteral("HH:mm:ss"), QLatin1Char(','))};
    // The same database text is given both to createSession and to logOn.
    const QString database = QStringLiteral("local:") + work + QStringLiteral("/bench.db");
    // The engine reads numbers in text as the bench writes them: with its regional settings.
    std::unique_ptr<Session> session = createSession(database, sessionOptions(environment));
    session->logOn(QStringLiteral("bench"), QStringLiteral("bench-password"), database);
    const QString schema = QString::fromUtf16(kImportSchemaName);
    // The four profile tests are deleted through a separate sqlite3 handle after the log-on and
    // before the metadata is read and the import runs. If the open or the DELETE fails, the
    // program returns 2.
    if (qEnvironmentVariableIntValue("KORVI_BENCH_NO_SPATIAL") == 1) {
        sqlite3* db = nullptr;
        if (sqlite3_open((work + QStringLiteral("/bench.db")).toUtf8().constData(), &db) !=
                SQLITE_OK ||
            sqlite3_exec(db,
                         "DELETE FROM bdq_profile_test WHERE LABEL IN "
                         "('VALIDATION_COORDINATES_COUNTRYCODE_CONSISTENT', "
                         "'VALIDATION_COORDINATES_TERRESTRIALMARINE', "
                         "'AMENDMENT_COORDINATES_TRANSPOSED', "
                         "'AMENDMENT_COUNTRYCODE_FROM_COORDINATES')",
                         nullptr, nullptr, nullptr) != SQLITE_OK)
            return 2;
        sqlite3_close(db);
    }

    // The sheet: the row-number column, then the staging columns in metadata order, mandatory
    // ones first, up to `cols`.
    const std::vector<MetadataRow> metadata =
        metadataRows(session->select(metadataSelect(schema)), environment.regional);
    // All non-nullable columns come first, whatever `cols` is. Then processed columns that are not
    // EXCEL_ROW_ID are added until `chosen` holds cols - 1. If there are cols - 1 or more
    // mandatory columns, no optional one is added and the sheet can be wider than `cols`. `chosen`
    // points into `metadata`, which stays unchanged until main ends.
    std::vector<const MetadataRow*> chosen;
    for (const MetadataRow& m : metadata)
        if (m.nullable == QLatin1String("N")) chosen.push_back(&m);
    for (const MetadataRow& m : metadata)
        if (m.nullable != QLatin1String("N") && m.processed == QLatin1String("Y") &&
            m.columnName.compare(QLatin1String("EXCEL_ROW_ID"), Qt::CaseInsensitive) != 0 &&
            int(chosen.size()) < cols - 1)
            chosen.push_back(&m);
    // The table and the CSV are written in the same pass, cell for cell, so both hold the same
    // text.
    InputTable table;
    table.beginLoad();
    QFile csv(work + QStringLiteral("/bench.csv"));
    if (!csv.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 2;
    QStringList line;
    auto& sink = table.sink();
    // Table row 0 is the header: the row-number column and then the chosen column names.
    sink.beginRow(0);
    sink.cell(0, QStringLiteral("Excel_row_ID"));
    line << QStringLiteral("Excel_row_ID");
    for (std::size_t c = 0; c < chosen.size(); ++c) {
        sink.cell(int(c) + 1, chosen[c]->columnName);
        line << chosen[c]->columnName;
    }
    sink.endRow();
    csv.write(line.join(QLatin1Char(',')).toUtf8() + '\n');
    // Data rows go into table rows 1..rows. Their row-number column holds r + 1, so the first data
    // row reads "2".
    for (int r = 1; r <= rows; ++r) {
        sink.beginRow(r);
        line.clear();
        const QString rowId = QString::number(r + 1);
        sink.cell(0, rowId);
        line << rowId;
        for (std::size_t c = 0; c < chosen.size(); ++c) {
            const MetadataRow& m = *chosen[c];
            QString v;
            // Column names are compared in upper case, so the metadata's spelling doesn't matter.
            const QString name = m.columnName.toUpper();
            // A value by type first. CATALOGNUMBER is unique per row. NUMBER gives YEAR
            // 2010..2019, MONTH 1..12, DAY 1..28, and r % 1000 otherwise. DATE gives dd.MM.20yy:
            // for r = 5 that is "06.06.2015". Other columns get up to 8 letters of the name and r
            // % 977, cut to the column's length.
            if (name == QLatin1String("CATALOGNUMBER"))
                v = QStringLiteral("B-%1").arg(r);
            else if (m.dataType == QLatin1String("NUMBER"))
                v = name == QLatin1String("YEAR")    ? QString::number(2010 + r % 10)
                    : name == QLatin1String("MONTH") ? QString::number(1 + r % 12)
                    : name == QLatin1String("DAY")   ? QString::number(1 + r % 28)
                                                     : QString::number(r % 1000);
            else if (m.dataType == QLatin1String("DATE"))
                v = QStringLiteral("%1.%2.20%3")
                        .arg(1 + r % 28, 2, 10, QLatin1Char('0'))
                        .arg(1 + r % 12, 2, 10, QLatin1Char('0'))
                        .arg(10 + r % 10);
            else
                v = QStringLiteral("%1 %2")
                        .arg(m.columnName.left(8))
                        .arg(r % 977)
                        .left(m.dataLength.toInt());
            // Values the schema's data-quality checks accept, so that the views hold what a
            // clean import gives.
            const QString isoDate = QStringLiteral("20%1-%2-%3")
                                        .arg(10 + r % 10)
                                        .arg(1 + r % 12, 2, 10, QLatin1Char('0'))
                                        .arg(1 + r % 28, 2, 10, QLatin1Char('0'));
            // Built once and shared by every cell. COUNTRYCODE and COUNTRY here are replaced just
            // below by the row's place.
            static const std::map<QString, QString> fixed = {
                {QStringLiteral("COUNTRYCODE"), QStringLiteral("NO")},
                {QStringLiteral("COUNTRY"), QStringLiteral("Norway")},
                {QStringLiteral("BASISOFRECORD"), QStringLiteral("PreservedSpecimen")},
                {QStringLiteral("GEODETICDATUM"), QStringLiteral("EPSG:4326")},
                {QStringLiteral("SCIENTIFICNAME"), QStringLiteral("Carabus nemoralis")},
                {QStringLiteral("GENUS"), QStringLiteral("Carabus")},
                {QStringLiteral("SPECIFICEPITHET"), QStringLiteral("nemoralis")},
                {QStringLiteral("INFRASPECIFICEPITHET"), QString()},
                {QStringLiteral("TAXONRANK"), QStringLiteral("species")},
                {QStringLiteral("TYPESTATUS"), QStringLiteral("holotype")},
                {QStringLiteral("KINGDOM"), QStringLiteral("Animalia")},
                {QStringLiteral("PHYLUM"), QStringLiteral("Arthropoda")},
                {QStringLiteral("CLASS"), QStringLiteral("Insecta")},
                {QStringLiteral("ORDER"), QStringLiteral("Coleoptera")},
                {QStringLiteral("FAMILY"), QStringLiteral("Carabidae")},
            };
            // These replacements come after the value chosen by type and override it.
            if (const auto it = fixed.find(name); it != fixed.end()) v = it->second;
            // The place and offsets follow bench_bdq_spatial's points: within 0.05 degrees of the
            // place. For r = 1 (Sweden) this gives "61,98700" and "15,00300".
            const Place& place = kPlaces[std::size_t(r) % std::size(kPlaces)];
            if (name == QLatin1String("COUNTRYCODE")) v = QLatin1String(place.code);
            if (name == QLatin1String("COUNTRY")) v = QLatin1String(place.name);
            if (name == QLatin1String("DECIMALLATITUDE"))
                v = regionalDegrees(place.lat + ((r * 37) % 101 - 50) / 1000.0);
            // These three columns get the ISO form of the same day the DATE columns carry,
            // whatever their type. For r = 5 that is "2015-06-06".
            if (name == QLatin1String("EVENTDATE") || name == QLatin1String("DATEIDENTIFIED") ||
                name == QLatin1String("MODIFIED"))
                v = isoDate;
            if (name == QLatin1String("DECIMALLONGITUDE"))
                v = regionalDegrees(place.lon + ((r * 53) % 101 - 50) / 1000.0);
            // The uncertainty ranges over 1..1000 metres.
            if (name == QLatin1String("COORDINATEUNCERTAINTYINMETERS"))
                v = QString::number(1 + r % 1000);
            // The same text goes to the table and, quoted as needed, to the CSV line.
            sink.cell(int(c) + 1, v);
            line << csvField(v);
        }
        sink.endRow();
        csv.write(line.join(QLatin1Char(',')).toUtf8() + '\n');
    }
    // Both counts include the header row and the row-number column, and both are set before
    // endLoad.
    table.setRowCount(rows + 1);
    table.setColCount(int(chosen.size()) + 1);
    table.endLoad();
    csv.close();

    // The staging calls and blocks alone, sent nowhere: the import's own share of the staging.
    class Discard final : public StagingTarget {
    public:
        // Nothing is executed: each block only adds its length to `chars`.
        void send(const QString& statement) override { chars += statement.size(); }
        void commit() override {}
        qint64 chars = 0;
    } discard;
    QElapsedTimer buildOnly;
    buildOnly.start();
    // This pass runs before the timed import, so its time is kept out of the phase figures. The
    // headers are read back from the loaded table.
    stageRows(table, RowCallBuilder(schema, tableHeaders(table), 5), discard);
    const double buildSeconds = buildOnly.nsecsElapsed() / 1e9;

    // Under `perf record -D -1 --control fifo:CTL`, KORVI_PERF_CTL=CTL profiles the import alone.
    if (const QByteArray ctl = qgetenv("KORVI_PERF_CTL"); !ctl.isEmpty()) {
        // Writes "enable" to the perf control fifo, so profiling starts only after the sheet is
        // generated and the build-only pass is done. If the fifo can't be opened, the run goes on
        // unprofiled.
        QFile control(QString::fromLocal8Bit(ctl));
        if (control.open(QIODevice::WriteOnly)) control.write("enable\n");
    }
    // The phase marks below are nanoseconds since this start, and CPU is counted over all threads
    // from here.
    QElapsedTimer total;
    total.start();
    const double cpuStart = cpuSeconds();
    double flowCpuStart = 0, flowCpuEnd = 0;
    qint64 checkStart = 0, checkEnd = 0, stagingEnd = 0;
    ImportHooks hooks;
    // The input check is bracketed by marks. Its prompts reach YesPrompt, so decideInputCheck
    // always goes on with the import.
    hooks.checkInput = [&] {
        checkStart = total.nsecsElapsed();
        decideInputCheck(checkInputFile(metadataRows(session->select(metadataSelect(schema)),
                                                     environment.regional),
                                        table, environment),
                         *environment.prompt, *environment.shell);
        checkEnd = total.nsecsElapsed();
    };
    // Staging ends, and the flow's CPU starts, when a report has every row sent. If that report
    // never comes, both marks stay 0.
    hooks.rowsStaged = [&](int sent, int all) {
        if (sent == all) {
            stagingEnd = total.nsecsElapsed();
            flowCpuStart = cpuSeconds();
        }
    };
    // flow_s runs from the staging-end mark to this point, so it holds everything runImport does
    // after the last row is staged.
    const bool flowOk = runImport(*session, schema, 5, table, hooks);
    const qint64 flowEnd = total.nsecsElapsed();
    flowCpuEnd = cpuSeconds();
    ResultSets sets;
    // Opening the views is timed on its own, from flowEnd to viewsEnd.
    openResultViews(*session, schema, sets);
    const qint64 viewsEnd = total.nsecsElapsed();
    const double cpuEnd = cpuSeconds();

    // "Check again" as the import window runs it: the open import rolled back, one value
    // corrected in the table, then the check, the staging, the flow and the views once more on
    // the same session.
    QElapsedTimer again;
    again.start();
    const double againCpuStart = cpuSeconds();
    // The open import is rolled back first, so the second run stages into the same state the first
    // one started from.
    session->rollback();
    // One cell becomes "B-corrected", so the second run's input differs from the first.
    table.setCell(1, rows / 2, QStringLiteral("B-corrected"));
    ImportHooks againHooks;  // the first run's phase marks stay as they were
    againHooks.checkInput = [&] {
        decideInputCheck(checkInputFile(metadataRows(session->select(metadataSelect(schema)),
                                                     environment.regional),
                                        table, environment),
                         *environment.prompt, *environment.shell);
    };
    const bool againOk = runImport(*session, schema, 5, table, againHooks);
    ResultSets againSets;
    openResultViews(*session, schema, againSets);
    // The time covers the rollback, the whole second import and its views.
    const double againSeconds = again.nsecsElapsed() / 1e9;
    const double againCpu = cpuSeconds() - againCpuStart;
    // Rolls back the second import, so the database is left without it.
    session->rollback();
    // Which fields the schema's checks found wrong, so that the generated sheet can be kept clean.
    std::map<QString, int> byField;
    // indexOf gives -1 for a missing column. The field is then empty and no example message is
    // kept.
    const int fieldColumn = sets.partial.columns.indexOf(QStringLiteral("FIELD_NAME"));
    const int messageColumn = sets.partial.columns.indexOf(QStringLiteral("ERROR_MESSAGE"));
    std::map<QString, QString> example;
    // Errors are counted per field, and the last message seen for each field is kept as its
    // example. The std::map prints the fields in sorted order.
    for (const auto& r : sets.partial.rows) {
        const QString field = fieldColumn >= 0 ? r[std::size_t(fieldColumn)].toString() : QString();
        ++byField[field];
        if (messageColumn >= 0) example[field] = r[std::size_t(messageColumn)].toString();
    }
    // These go to stderr, so stdout holds only the result lines.
    for (const auto& [field, n] : byField)
        std::fprintf(stderr, "partial errors %s: %d (%s)\n", qUtf8Printable(field), n,
                     qUtf8Printable(example[field]));

    // cols is printed as the real sheet width, chosen plus the row-number column, which can differ
    // from the argument.
    std::printf("rows=%d cols=%d flow_ok=%d validated=%zu partial=%zu complete=%zu\n", rows,
                int(chosen.size()) + 1, flowOk ? 1 : 0, sets.darwinCore.rows.size(),
                sets.partial.rows.size(), sets.complete.rows.size());
    std::printf("calls_and_blocks_only_s=%.3f sent_chars=%lld\n", buildSeconds, discard.chars);
    // start_s is the time before the check began. staging_s runs from the check's end to the last
    // staged row, and total_s runs up to the opened views.
    std::printf(
        "start_s=%.3f check_s=%.3f staging_s=%.3f flow_s=%.3f views_s=%.3f total_s=%.3f "
        "peak_rss_kib=%ld\n",
        checkStart / 1e9, (checkEnd - checkStart) / 1e9, (stagingEnd - checkEnd) / 1e9,
        (flowEnd - stagingEnd) / 1e9, (viewsEnd - flowEnd) / 1e9, viewsEnd / 1e9, peakKib());
    // CPU seconds of every thread: on a loaded machine a fairer clock than the wall.
    std::printf("flow_cpu_s=%.3f total_cpu_s=%.3f\n", flowCpuEnd - flowCpuStart, cpuEnd - cpuStart);
    // The "Check again" time is printed in both wall and CPU seconds.
    std::printf("check_again_ok=%d check_again_s=%.3f check_again_cpu_s=%.3f\n", againOk ? 1 : 0,
                againSeconds, againCpu);
    // Returns 0 even when flowOk or againOk is false. Those outcomes show only in the printed
    // flags.
    return 0;
}
