// Times the BDQ validations inside the embedded import's execution flow.
//
// Stages ROWS specimen rows of realistic Darwin Core values (about 1% with a faulty field)
// through the embedded engine as the import sends them, then runs the execution flow twice on
// the same staged rows: once with the flow's built-in checks only and once with the BDQ
// validation check as well. Prints one line with the staging time, both flow times, the time
// of the three views, the BDQ share of the whole import and the validated rows per second.
// bench/bench_bdq_run.sh adds the sqlite3 shell's .import of the same rows as the yardstick.
//
// Usage: bench_bdq_flow ROWS WORKDIR
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <cstdio>

#include "BenchSupport.h"
#include "core/InputTable.h"
#include "core/Regional.h"
#include "import/ImportRun.h"
#include "import/ImportSql.h"
#include "localdb/Engine.h"
#include "localdb/Flow.h"
#include "localdb/bdq/FlowRegistration.h"

using namespace korvi;

namespace {

const QStringList kHeaders = {"Excel_row_ID",
                              "catalogNumber",
                              "institutionCode",
                              "collectionCode",
                              "basisOfRecord",
                              "scientificName",
                              "scientificNameAuthorship",
                              "taxonRank",
                              "kingdom",
                              "family",
                              "genus",
                              "specificEpithet",
                              "identifiedBy",
                              "dateIdentified",
                              "recordedBy",
                              "eventDate",
                              "year",
                              "month",
                              "day",
                              "country",
                              "countryCode",
                              "stateProvince",
                              "municipality",
                              "locality",
                              "decimalLatitude",
                              "decimalLongitude",
                              "geodeticDatum",
                              "coordinateUncertaintyInMeters",
                              "minimumElevationInMeters",
                              "maximumElevationInMeters",
                              "typeStatus",
                              "occurrenceStatus",
                              "sex"};

QStringList rowValues(int r, QChar decimal) {
    const quint32 h = quint32(r) * 2654435761u;
    const int year = 1900 + int(h % 120);
    const int month = 1 + int((h >> 8) % 12);
    const int day = 1 + int((h >> 16) % 28);
    const QString date = QStringLiteral("%1-%2-%3")
                             .arg(year)
                             .arg(month, 2, 10, QLatin1Char('0'))
                             .arg(day, 2, 10, QLatin1Char('0'));
    static const char* const genera[] = {"Carabus", "Bombus", "Formica", "Pterostichus"};
    static const char* const epithets[] = {"nemoralis", "lapidarius", "rufa", "niger"};
    const int g = int(h % 4);
    auto dec = [&](double v) { return QString::number(v, 'f', 5).replace(u'.', decimal); };
    const bench::InlandPoint point = bench::norwegianInlandPoint(r, h);
    QStringList v = {
        QString::number(r + 1),
        QStringLiteral("TRH-E-%1").arg(r, 7, 10, QLatin1Char('0')),
        "TRH",
        "E",
        "PreservedSpecimen",
        QStringLiteral("%1 %2").arg(QLatin1String(genera[g]), QLatin1String(epithets[g])),
        "L., 1758",
        "species",
        "Animalia",
        "Carabidae",
        QLatin1String(genera[g]),
        QLatin1String(epithets[g]),
        "Olsen, K.",
        QString::number(year + 1 + int(h % 40) > 2023 ? 2023 : year + 1 + int(h % 40)),
        "Hansen, J.",
        date,
        QString::number(year),
        QString::number(month),
        QString::number(day),
        "Norway",
        "NO",
        "Trøndelag",
        "Trondheim",
        "Bymarka, near the lake",
        dec(point.lat / 10000.0),
        dec(point.lon / 10000.0),
        "EPSG:4326",
        QString::number(10 + h % 1000),
        QString::number(h % 800),
        QString::number(h % 800 + 100),
        (r % 500 == 0) ? QStringLiteral("paratype") : QString(),
        "present",
        (r % 3 == 0) ? QStringLiteral("female") : QString()};
    if (r % 100 == 7) v[15] = QStringLiteral("%1.%2.%3").arg(day).arg(month).arg(year);  // 1%
    return v;
}

QString csvField(const QString& v) {
    if (!v.contains(u',') && !v.contains(u'"')) return v;
    QString q = v;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

// Process CPU seconds: on a shared machine they show the work itself, where wall time also
// counts the waits for the processor.
using bench::cpuSeconds;

double lastFlowCpu = 0;

double runFlow(localdb::Engine& engine, const QString& schema, qint64* partial) {
    QElapsedTimer t;
    t.start();
    const double cpu = cpuSeconds();
    engine.execute(executionFlowStatement(schema, 5));
    lastFlowCpu = cpuSeconds() - cpu;
    const double s = t.nsecsElapsed() / 1e9;
    *partial = qint64(engine.select(partialErrorSelect(schema)).rows.size());
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const QString work = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath();
    // The sheet writes numbers as the engine reads them: with the system's regional settings.
    const Regional regional = Regional::system();
    const QChar decimal = regional.decimalSeparator();

    std::vector<QStringList> sheet(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) sheet[size_t(r)] = rowValues(r, decimal);
    {
        QFile csv(QDir(work).filePath(QStringLiteral("bench.csv")));
        if (!csv.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 3;
        QTextStream out(&csv);
        out << kHeaders.join(u',') << '\n';
        for (const QStringList& line : sheet) {
            QStringList fields;
            for (const QString& v : line) fields << csvField(v);
            out << fields.join(u',') << '\n';
        }
    }

    InputTable table;
    bench::fillTable(table, kHeaders, sheet);
    sheet.clear();

    const QString dbPath = QDir(work).filePath(QStringLiteral("engine.db"));
    for (const char* suffix : {"", "-wal", "-shm", ".progress", ".progress-wal", ".progress-shm"})
        QFile::remove(dbPath + QLatin1String(suffix));
    localdb::EngineOptions options;
    options.regional = regional;
    localdb::Engine engine(dbPath, options);
    const QString schema = QString::fromUtf16(kImportSchemaName);
    const RowCallBuilder builder(schema, kHeaders, 5);

    QElapsedTimer timer;
    timer.start();
    const double stageCpuStart = cpuSeconds();
    engine.execute(deleteStagingStatement(schema));
    // Staged as the import stages: calls built on a worker thread while the engine runs them.
    class EngineTarget final : public StagingTarget {
    public:
        explicit EngineTarget(localdb::Engine& engine) : engine_(engine) {}
        void send(const QString& statement) override { engine_.execute(statement); }
        void commit() override { engine_.commit(); }

    private:
        localdb::Engine& engine_;
    } target(engine);
    stageRows(table, builder, target);
    const double stage = timer.nsecsElapsed() / 1e9;
    const double stageCpu = cpuSeconds() - stageCpuStart;

    // Built-in checks only, then with the BDQ check, after a first run that warms the caches.
    // Each run is rolled back, so every run starts, as an import does, with no validated rows
    // (a committed run would leave 100,000 of them for the next one to delete first).
    localdb::FlowCheckRegistry builtInOnly;
    builtInOnly.remove(QLatin1String(localdb::bdq::kValidationCheckName));
    qint64 partialWith = 0, partialWithout = 0;
    runFlow(engine, schema, &partialWith);
    engine.rollback();
    const double flowWith = runFlow(engine, schema, &partialWith);
    const double flowWithCpu = lastFlowCpu;
    engine.rollback();
    engine.setFlowChecks(std::make_shared<const localdb::FlowCheckRegistry>(builtInOnly));
    const double flowWithout = runFlow(engine, schema, &partialWithout);
    const double flowWithoutCpu = lastFlowCpu;
    engine.rollback();
    engine.setFlowChecks(localdb::defaultFlowChecks());

    timer.restart();
    const double viewsCpuStart = cpuSeconds();
    runFlow(engine, schema, &partialWith);
    const auto dwc = engine.select(darwinCoreSelect(schema));
    const auto complete = engine.select(completeErrorSelect(schema));
    const double flowAndViews = timer.nsecsElapsed() / 1e9;
    const double flowAndViewsCpu = cpuSeconds() - viewsCpuStart;
    engine.rollback();

    const double bdq = flowWith - flowWithout;
    const double bdqCpu = flowWithCpu - flowWithoutCpu;
    const double total = stage + flowAndViews;
    const double totalCpu = stageCpu + flowAndViewsCpu;
    std::printf(
        "rows=%d validated=%zu complete_errors=%zu partial_errors_with_bdq=%lld "
        "partial_errors_without=%lld stage_s=%.3f flow_without_bdq_s=%.3f "
        "flow_with_bdq_s=%.3f bdq_s=%.3f import_total_s=%.3f stage_cpu_s=%.3f "
        "flow_without_bdq_cpu_s=%.3f flow_with_bdq_cpu_s=%.3f bdq_cpu_s=%.3f "
        "bdq_rows_per_cpu_s=%.0f import_total_cpu_s=%.3f bdq_share_cpu=%.1f%%\n",
        rows, dwc.rows.size(), complete.rows.size(), partialWith, partialWithout, stage,
        flowWithout, flowWith, bdq, total, stageCpu, flowWithoutCpu, flowWithCpu, bdqCpu,
        bdqCpu > 0 ? rows / bdqCpu : 0.0, totalCpu, 100.0 * bdqCpu / totalCpu);
    return dwc.rows.size() == size_t(rows) ? 0 : 1;
}
