// Stages rows through the embedded engine exactly as the import sends them (row calls gathered
// into blocks of a little over 25,000 characters, a commit after every 1,000th row and at the
// end), runs the execution flow and reads the three views. Writes the same rows as CSV for the
// sqlite3 shell's .import (bench/run_engine_bench.sh compares the two).
//
// Usage: bench_engine_stage ROWS COLS WORKDIR
// Prints one line: rows=.. cols=.. stage_s=.. flow_s=.. views_s=.. total_s=.. rows_per_s=..
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTextStream>
#include <cstdio>

#include "BenchSupport.h"
#include "core/InputTable.h"
#include "core/Regional.h"
#include "import/ImportRun.h"
#include "import/ImportSql.h"
#include "localdb/Engine.h"
#include "localdb/Flow.h"
#include "localdb/Schema.h"

using namespace korvi;

namespace {

// Deterministic cell texts for a staging column, valid for its type and length and plausible
// for a Darwin Core validation (consistent dates, coordinates in range, known vocabularies).
QString cellText(const localdb::StagingColumn& column, int row, int col, QChar decimal) {
    const QLatin1String name(column.name);
    const quint32 h = quint32(row) * 2654435761u ^ quint32(col) * 40503u;
    const quint32 d = quint32(row) * 2246822519u;  // one date per row
    const QString year = QString::number(1950 + d % 70);
    const QString month = QString::number(1 + (d >> 8) % 12);
    const QString day = QString::number(1 + (d >> 12) % 28);
    const auto two = [](const QString& v) { return v.rightJustified(2, QLatin1Char('0')); };
    const auto number = [&](int whole, int fraction) {
        return QStringLiteral("%1%2%3").arg(whole).arg(decimal).arg(fraction, 4, 10,
                                                                    QLatin1Char('0'));
    };
    static const QHash<QString, QString> fixed = {
        {u"institutionCode"_qs, u"NTNU-VM"_qs},
        {u"collectionCode"_qs, u"E"_qs},
        {u"basisOfRecord"_qs, u"PreservedSpecimen"_qs},
        {u"taxonRank"_qs, u"species"_qs},
        {u"kingdom"_qs, u"Animalia"_qs},
        {u"phylum"_qs, u"Arthropoda"_qs},
        {u"class"_qs, u"Insecta"_qs},
        {u"order"_qs, u"Coleoptera"_qs},
        {u"family"_qs, u"Carabidae"_qs},
        {u"genus"_qs, u"Carabus"_qs},
        {u"infraspecificEpithet"_qs, QString()},
        {u"specificEpithet"_qs, u"nemoralis"_qs},
        {u"scientificNameAuthorship"_qs, u"O.F. Müller, 1764"_qs},
        {u"country"_qs, u"Norway"_qs},
        {u"countryCode"_qs, u"NO"_qs},
        {u"stateProvince"_qs, u"Trøndelag"_qs},
        {u"county"_qs, u"Trøndelag"_qs},
        {u"municipality"_qs, u"Trondheim"_qs},
        {u"geodeticDatum"_qs, u"EPSG:4326"_qs},
        {u"occurrenceStatus"_qs, u"present"_qs},
        {u"verbatimCoordinateSystem"_qs, u"UTM"_qs},
        {u"typeStatus"_qs, u"paratype"_qs},
    };
    const QString key = QString::fromLatin1(column.name);
    if (const auto it = fixed.constFind(key); it != fixed.constEnd()) return *it;
    if (name == QLatin1String("EXCEL_ROW_ID")) return QString::number(row + 1);
    if (name == QLatin1String("catalogNumber"))
        return QStringLiteral("TRH-E-%1").arg(row, 7, 10, QLatin1Char('0'));
    if (name == QLatin1String("scientificName")) return QStringLiteral("Carabus nemoralis");
    if (name == QLatin1String("year")) return year;
    if (name == QLatin1String("month")) return month;
    if (name == QLatin1String("day")) return day;
    if (name == QLatin1String("eventDate") || name == QLatin1String("dateIdentified") ||
        name == QLatin1String("modified")) {
        return QStringLiteral("%1-%2-%3").arg(year, two(month), two(day));
    }
    if (name == QLatin1String("verbatimEventDate"))
        return QStringLiteral("%1.%2.%3").arg(day, month, year);
    if (name == QLatin1String("registrationDate")) {
        return QStringLiteral("%1.%2.%3").arg(two(day), two(month)).arg(1990 + h % 30);
    }
    if (name == QLatin1String("decimalLatitude") || name == QLatin1String("decimalLongitude")) {
        const bench::InlandPoint p = bench::norwegianInlandPoint(row, d);
        const int v = name == QLatin1String("decimalLatitude") ? p.lat : p.lon;
        return number(v / 10000, v % 10000);
    }
    if (name == QLatin1String("coordinateUncertaintyInMeters"))
        return QString::number(10 + h % 500);
    if (name == QLatin1String("minimumElevationInMeters")) return QString::number(h % 800);
    if (name == QLatin1String("maximumElevationInMeters")) return QString::number(800 + h % 800);
    if (name == QLatin1String("verbatimCoordinates")) {
        return QStringLiteral("32V %1 %2").arg(500000 + h % 90000).arg(6600000 + h % 90000);
    }
    if (QLatin1String(column.dataType) == QLatin1String("NUMBER")) return QString::number(h % 1000);
    static const char* const words[] = {"Bymarka", "leg.",  "Olsen", "spruce", "forest", "near",
                                        "lake",    "north", "it's",  "Hansen", "det.",   "pitfall"};
    QString out;
    const int limit = qMin(column.length, 24);
    for (int i = 0; out.size() < limit - 8; ++i) {
        if (!out.isEmpty()) out += QLatin1Char(' ');
        out += QString::fromUtf8(words[(h + quint32(i) * 7u) % 12]);
    }
    return out.left(limit);
}

QString csvField(const QString& v) {
    if (!v.contains(QLatin1Char(',')) && !v.contains(QLatin1Char('"'))) return v;
    QString q = v;
    q.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

}  // namespace

// The machine may be busy, so both wall and CPU times count.
using bench::cpuSeconds;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int cols = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 40;
    const QString work = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QDir::tempPath();
    const auto& columns = localdb::stagingColumns();
    if (cols < 5 || size_t(cols) > columns.size()) {
        std::fprintf(stderr, "COLS must be 5..%zu\n", columns.size());
        return 2;
    }

    // The sheet: headers as a user's sheet has them, then the cells.
    QStringList headers;
    for (int c = 0; c < cols; ++c) {
        headers << (c == 0 ? QStringLiteral("Excel_row_ID")
                           : QString::fromLatin1(columns[size_t(c)].name));
    }
    // The sheet writes numbers as the engine reads them: with the system's regional settings.
    const Regional regional = Regional::system();
    const QChar decimal = regional.decimalSeparator();
    std::vector<QStringList> sheet{size_t(rows)};
    for (int r = 0; r < rows; ++r) {
        QStringList& line = sheet[size_t(r)];
        for (int c = 0; c < cols; ++c) line << cellText(columns[size_t(c)], r + 1, c, decimal);
    }
    {
        QFile csv(QDir(work).filePath(QStringLiteral("bench.csv")));
        if (!csv.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 3;
        QTextStream out(&csv);
        out << headers.join(QLatin1Char(',')) << '\n';
        for (const QStringList& line : sheet) {
            QStringList fields;
            for (const QString& v : line) fields << csvField(v);
            out << fields.join(QLatin1Char(',')) << '\n';
        }
    }

    InputTable table;
    bench::fillTable(table, headers, sheet);
    sheet.clear();

    const QString dbPath = QDir(work).filePath(QStringLiteral("engine.db"));
    for (const char* suffix : {"", "-wal", "-shm", ".progress", ".progress-wal", ".progress-shm"}) {
        QFile::remove(dbPath + QLatin1String(suffix));
    }
    // KORVI_BENCH_CHECKS=builtin runs the flow with the built-in checks only.
    // KORVI_BENCH_CHECKS=none runs it without checks (the cost of filling the validated rows).
    localdb::EngineOptions options;
    options.regional = regional;
    if (qgetenv("KORVI_BENCH_CHECKS") == "builtin") {
        localdb::FlowCheckRegistry checks;
        checks.keepOnly(localdb::builtInFlowChecks());
        options.checks = std::make_shared<const localdb::FlowCheckRegistry>(std::move(checks));
    } else if (qgetenv("KORVI_BENCH_CHECKS") == "none") {
        options.checks =
            std::make_shared<const localdb::FlowCheckRegistry>(localdb::FlowCheckRegistry::empty());
    }
    localdb::Engine engine(dbPath, options);
    const QString schema = QString::fromUtf16(kImportSchemaName);
    const RowCallBuilder builder(schema, headers, 5);

    QElapsedTimer timer;
    const double cpuStart = cpuSeconds();
    timer.start();
    engine.execute(deleteStagingStatement(schema));
    // Staged as the import stages: the row calls are built on a worker thread while the engine
    // runs the blocks already built. Send and commit times are the engine's alone.
    class EngineTarget final : public StagingTarget {
    public:
        explicit EngineTarget(localdb::Engine& engine) : engine_(engine) {}
        void send(const QString& statement) override {
            QElapsedTimer t;
            t.start();
            const double c0 = bench::threadCpuSeconds();
            engine_.execute(statement);
            cpu += bench::threadCpuSeconds() - c0;
            sendNs += t.nsecsElapsed();
            ++blocks;
        }
        void commit() override {
            QElapsedTimer t;
            t.start();
            engine_.commit();
            commitNs += t.nsecsElapsed();
        }
        qint64 sendNs = 0;
        qint64 commitNs = 0;
        double cpu = 0;
        qint64 blocks = 0;

    private:
        localdb::Engine& engine_;
    } target(engine);
    stageRows(table, builder, target);
    const qint64 blocks = target.blocks;
    const qint64 sendNs = target.sendNs;
    const qint64 commitNs = target.commitNs;
    const double sendCpu = target.cpu;
    const double stage = timer.nsecsElapsed() / 1e9;
    const double stageCpu = cpuSeconds() - cpuStart;

    timer.restart();
    engine.execute(executionFlowStatement(schema, 5));
    const double flow = timer.nsecsElapsed() / 1e9;
    const double flowCpu = cpuSeconds() - cpuStart - stageCpu;

    timer.restart();
    const auto complete = engine.select(completeErrorSelect(schema));
    const auto partial = engine.select(partialErrorSelect(schema));
    const auto dwc = engine.select(darwinCoreSelect(schema));
    const double views = timer.nsecsElapsed() / 1e9;
    engine.rollback();
    const double cpu = stageCpu + flowCpu;

    // The engine's own figure: the load and the flow (the views are read by the import window).
    const double total = stage + flow;
    std::printf(
        "rows=%d cols=%d blocks=%lld validated=%zu partial_errors=%zu complete_errors=%zu "
        "stage_s=%.3f send_s=%.3f send_cpu_s=%.3f commit_s=%.3f flow_s=%.3f views_s=%.3f "
        "total_s=%.3f "
        "stage_cpu_s=%.3f flow_cpu_s=%.3f cpu_s=%.3f "
        "rows_per_s=%.0f\n",
        rows, cols, blocks, dwc.rows.size(), partial.rows.size(), complete.rows.size(), stage,
        sendNs / 1e9, sendCpu, commitNs / 1e9, flow, views, total, stageCpu, flowCpu, cpu,
        rows / total);
    return dwc.rows.size() + complete.rows.size() == size_t(rows) ? 0 : 1;
}
