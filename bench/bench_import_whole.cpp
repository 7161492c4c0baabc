// The whole import of a generated sheet on the embedded engine, as the import window runs it:
// the input check, the staging load, the execution flow and the opening of the result views.
// Prints each phase's time and the process's peak memory, and writes the same rows as CSV so
// that run_import_bench.sh can time the sqlite3 shell's .import of them.
//
// Usage: bench_import_whole [rows] [cols] [work folder]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <map>

#include "BenchSupport.h"
#include "core/Environment.h"
#include "core/InputTable.h"
#include "import/ImportRun.h"
#include "import/ImportSql.h"
#include "import/InputCheck.h"
#include "import/Session.h"

namespace {

using namespace korvi;

using bench::peakKib;

class YesPrompt final : public Prompt {
public:
    PromptButton show(const PromptRequest& request) override {
        std::fprintf(stderr, "[%s] %s\n", qUtf8Printable(request.title),
                     qUtf8Printable(request.text));
        return PromptButton::Yes;
    }
};

class NoShell final : public Shell {
public:
    bool open(const QString&, const QString&) override { return true; }
};

QString csvField(const QString& v) {
    if (!v.contains(QLatin1Char(',')) && !v.contains(QLatin1Char('"')) &&
        !v.contains(QLatin1Char('\n')))
        return v;
    QString out = v;
    out.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int cols = argc > 2 ? std::atoi(argv[2]) : 40;
    const QString work = argc > 3 ? QString::fromLocal8Bit(argv[3])
                                  : QDir::tempPath() + QStringLiteral("/korvi_import_bench");
    QDir().mkpath(work);
    QDir::setCurrent(work);
    QFile::remove(work + QStringLiteral("/bench.db"));
    QFile::remove(work + QStringLiteral("/bench.db.progress"));

    YesPrompt prompt;
    NoShell shell;
    SystemClock clock;
    ScopedEnvironment scope(Environment{
        &prompt, &shell, &clock,
        Regional(QStringLiteral("dd.MM.yyyy"), QStringLiteral("HH:mm:ss"), QLatin1Char(','))});
    const QString database = QStringLiteral("local:") + work + QStringLiteral("/bench.db");
    std::unique_ptr<Session> session = createSession(database);
    session->logOn(QStringLiteral("bench"), QStringLiteral("bench-password"), database);
    const QString schema = QString::fromUtf16(kImportSchemaName);

    // The sheet: the row-number column, then the staging columns in metadata order, mandatory
    // ones first, up to `cols`.
    const std::vector<MetadataRow> metadata =
        metadataRows(session->select(metadataSelect(schema)), env().regional);
    std::vector<const MetadataRow*> chosen;
    for (const MetadataRow& m : metadata)
        if (m.nullable == QLatin1String("N")) chosen.push_back(&m);
    for (const MetadataRow& m : metadata)
        if (m.nullable != QLatin1String("N") && m.processed == QLatin1String("Y") &&
            m.columnName.compare(QLatin1String("EXCEL_ROW_ID"), Qt::CaseInsensitive) != 0 &&
            int(chosen.size()) < cols - 1)
            chosen.push_back(&m);
    InputTable table;
    table.beginLoad();
    QFile csv(work + QStringLiteral("/bench.csv"));
    if (!csv.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 2;
    QStringList line;
    auto& sink = table.sink();
    sink.beginRow(0);
    sink.cell(0, QStringLiteral("Excel_row_ID"));
    line << QStringLiteral("Excel_row_ID");
    for (std::size_t c = 0; c < chosen.size(); ++c) {
        sink.cell(int(c) + 1, chosen[c]->columnName);
        line << chosen[c]->columnName;
    }
    sink.endRow();
    csv.write(line.join(QLatin1Char(',')).toUtf8() + '\n');
    for (int r = 1; r <= rows; ++r) {
        sink.beginRow(r);
        line.clear();
        const QString rowId = QString::number(r + 1);
        sink.cell(0, rowId);
        line << rowId;
        for (std::size_t c = 0; c < chosen.size(); ++c) {
            const MetadataRow& m = *chosen[c];
            QString v;
            const QString name = m.columnName.toUpper();
            if (name == QLatin1String("CATALOGNUMBER"))
                v = QStringLiteral("B-%1").arg(r);
            else if (m.dataType == QLatin1String("NUMBER"))
                v = name.contains(QLatin1String("LATITUDE"))
                        ? QStringLiteral("59,%1").arg(r % 100000)
                    : name == QLatin1String("YEAR")  ? QString::number(2010 + r % 10)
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
            if (const auto it = fixed.find(name); it != fixed.end()) v = it->second;
            if (name == QLatin1String("EVENTDATE") || name == QLatin1String("DATEIDENTIFIED") ||
                name == QLatin1String("MODIFIED"))
                v = isoDate;
            if (name == QLatin1String("DECIMALLONGITUDE"))
                v = QStringLiteral("10,%1").arg(r % 1000);
            if (name == QLatin1String("COORDINATEUNCERTAINTYINMETERS"))
                v = QString::number(1 + r % 1000);
            sink.cell(int(c) + 1, v);
            line << csvField(v);
        }
        sink.endRow();
        csv.write(line.join(QLatin1Char(',')).toUtf8() + '\n');
    }
    table.setRowCount(rows + 1);
    table.setColCount(int(chosen.size()) + 1);
    table.endLoad();
    csv.close();

    // The staging calls and blocks alone, sent nowhere: the import's own share of the staging.
    class Discard final : public StagingTarget {
    public:
        void send(const QString& statement) override { chars += statement.size(); }
        void commit() override {}
        qint64 chars = 0;
    } discard;
    QElapsedTimer buildOnly;
    buildOnly.start();
    stageRows(table, RowCallBuilder(schema, tableHeaders(table), 5), discard);
    const double buildSeconds = buildOnly.nsecsElapsed() / 1e9;

    // Under `perf record -D -1 --control fifo:CTL`, KORVI_PERF_CTL=CTL profiles the import alone.
    if (const QByteArray ctl = qgetenv("KORVI_PERF_CTL"); !ctl.isEmpty()) {
        QFile control(QString::fromLocal8Bit(ctl));
        if (control.open(QIODevice::WriteOnly)) control.write("enable\n");
    }
    QElapsedTimer total;
    total.start();
    qint64 checkStart = 0, checkEnd = 0, stagingEnd = 0;
    ImportHooks hooks;
    hooks.checkInput = [&] {
        checkStart = total.nsecsElapsed();
        decideInputCheck(
            checkInputFile(metadataRows(session->select(metadataSelect(schema)), env().regional),
                           table, env().regional, *env().clock),
            *env().prompt, *env().shell);
        checkEnd = total.nsecsElapsed();
    };
    hooks.rowsStaged = [&](int sent, int all) {
        if (sent == all) stagingEnd = total.nsecsElapsed();
    };
    const bool flowOk = runImport(*session, schema, 5, table, hooks);
    const qint64 flowEnd = total.nsecsElapsed();
    ResultSets sets;
    openResultViews(*session, schema, sets);
    const qint64 viewsEnd = total.nsecsElapsed();
    session->rollback();
    // Which fields the schema's checks found wrong, so that the generated sheet can be kept clean.
    std::map<QString, int> byField;
    const int fieldColumn = sets.partial.columns.indexOf(QStringLiteral("FIELD_NAME"));
    const int messageColumn = sets.partial.columns.indexOf(QStringLiteral("ERROR_MESSAGE"));
    std::map<QString, QString> example;
    for (const auto& r : sets.partial.rows) {
        const QString field = fieldColumn >= 0 ? r[std::size_t(fieldColumn)].toString() : QString();
        ++byField[field];
        if (messageColumn >= 0) example[field] = r[std::size_t(messageColumn)].toString();
    }
    for (const auto& [field, n] : byField)
        std::fprintf(stderr, "partial errors %s: %d (%s)\n", qUtf8Printable(field), n,
                     qUtf8Printable(example[field]));

    std::printf("rows=%d cols=%d flow_ok=%d validated=%zu partial=%zu complete=%zu\n", rows,
                int(chosen.size()) + 1, flowOk ? 1 : 0, sets.darwinCore.rows.size(),
                sets.partial.rows.size(), sets.complete.rows.size());
    std::printf("calls_and_blocks_only_s=%.3f sent_chars=%lld\n", buildSeconds, discard.chars);
    std::printf(
        "start_s=%.3f check_s=%.3f staging_s=%.3f flow_s=%.3f views_s=%.3f total_s=%.3f "
        "peak_rss_kib=%ld\n",
        checkStart / 1e9, (checkEnd - checkStart) / 1e9, (stagingEnd - checkEnd) / 1e9,
        (flowEnd - stagingEnd) / 1e9, (viewsEnd - flowEnd) / 1e9, viewsEnd / 1e9, peakKib());
    return 0;
}
