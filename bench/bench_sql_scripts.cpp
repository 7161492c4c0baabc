// Writing the Create SQL scripts of a large sheet, next to the floor of writing the same bytes.
//
//   bench_sql_scripts [rows] [columns]      (default 100000 x 40)
//
// Fills an input table with a workbook-like sheet, then for the call script measures building
// the text, appending it to the error log (as the window does), and the whole press; next to it
// two floors on the same machine and folder: writing a byte buffer of the log's size to a new
// file, and copying the finished log file. Each figure is the best of three runs. Files go to a
// temporary folder below the current directory; only the last floor is synced to the disk.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "BenchSupport.h"
#include "core/ErrorLog.h"
#include "core/InputTable.h"
#include "sqltools/ScriptGenerator.h"

using namespace korvi;

namespace {

// The log's boxes, should it fail, go to standard error.
class ConsolePrompt final : public Prompt {
public:
    PromptButton show(const PromptRequest& request) override {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(request.title),
                     qUtf8Printable(request.text));
        return PromptButton::None;
    }
};

void fillSheet(InputTable& table, int rows, int cols) {
    const QString words[] = {
        QStringLiteral("Picea abies"),  QStringLiteral("O'Brien"),
        QStringLiteral("\u00C5lesund"), QStringLiteral("1987-06-14"),
        QStringLiteral("63.4305"),      QStringLiteral("leg. Hansen, det. Berg"),
        QStringLiteral("TRH"),          QStringLiteral("Under stein ved bekk")};
    table.beginLoad();
    CellSink& sink = table.sink();
    sink.beginRow(0);
    sink.cell(0, u"Excel_row_ID");
    for (int c = 1; c < cols; ++c) sink.cell(c, QStringLiteral("Column_%1").arg(c));
    sink.endRow();
    for (int r = 1; r < rows + 1; ++r) {
        sink.beginRow(r);
        sink.cell(0, QString::number(r + 1));
        for (int c = 1; c < cols; ++c)
            if ((r * 31 + c * 7) % 10) sink.cell(c, words[(r + c) % 8]);  // one cell in ten empty
        sink.endRow();
    }
    table.setRowCount(rows + 1);
    table.setColCount(cols);
    table.endLoad();
}

double bestSeconds(const std::function<void()>& run) {
    return bench::timeRuns(3, run).best();
}

void report(const char* what, double seconds, qint64 bytes) {
    std::printf("%-44s %8.3f s  %8.1f MB/s\n", what, seconds, double(bytes) / seconds / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int cols = argc > 2 ? std::atoi(argv[2]) : 40;

    QTemporaryDir dir(QDir::current().filePath(QStringLiteral("bench_sql_XXXXXX")));
    if (!dir.isValid() || !QDir::setCurrent(dir.path())) {
        std::fprintf(stderr, "cannot use a temporary folder here\n");
        return 1;
    }

    InputTable table;
    fillSheet(table, rows, cols);
    const QString schema = QStringLiteral("KORVI_DARWIN_CORE_IMPORT");
    const QString procedure = QStringLiteral("PKG_IMPORT.INS_VALUES");
    const QString date = QStringLiteral("Date :- 26.05.2024");
    const QString time = QStringLiteral("Time :- 09:41:07");

    QString script;
    const double build =
        bestSeconds([&] { script = callScript(table, schema, procedure, date, time); });
    const QString log = QString::fromUtf16(kErrorLogFileName);
    ConsolePrompt prompt;
    const double append = bestSeconds([&] {
        QFile::remove(log);
        writeToLogFile(prompt, script);
    });
    const double press = bestSeconds([&] {
        QFile::remove(log);
        writeToLogFile(prompt, callScript(table, schema, procedure, date, time));
    });
    const qint64 bytes = QFileInfo(log).size();

    const QByteArray buffer(bytes, 'x');
    const double plainWrite = bestSeconds([&] {
        QFile out(QStringLiteral("plain_write.txt"));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(buffer) != bytes)
            std::fprintf(stderr, "plain write failed\n");
    });
#ifndef _WIN32
    const double syncedWrite = bestSeconds([&] {
        QFile out(QStringLiteral("synced_write.txt"));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(buffer) != bytes ||
            !out.flush() || ::fsync(out.handle()) != 0)
            std::fprintf(stderr, "synced write failed\n");
    });
#endif
    const double plainCopy = bestSeconds([&] {
        std::filesystem::copy_file(log.toStdString(), "plain_copy.txt",
                                   std::filesystem::copy_options::overwrite_existing);
    });

    std::printf(
        "sheet %d data rows x %d columns; call script %lld bytes (UTF-8), %lld characters\n", rows,
        cols, static_cast<long long>(bytes), static_cast<long long>(script.size()));
    report("build the call script (text only)", build, bytes);
    report("append it to the log (UTF-8 + write)", append, bytes);
    report("whole press: build + append", press, bytes);
    report("floor: write a buffer of that size", plainWrite, bytes);
    report("floor: copy the log file", plainCopy, bytes);
#ifndef _WIN32
    report("floor: write that buffer and fsync it", syncedWrite, bytes);
    std::printf("whole press / synced write: %.2fx\n", press / syncedWrite);
#endif
    std::printf("whole press / plain write: %.2fx   whole press / copy: %.2fx\n",
                press / plainWrite, press / plainCopy);

    const double package =
        bestSeconds([&] { script = packageScript(table, procedure, date, time); });
    std::printf("package script of %d columns: %.6f s\n", cols, package);
    return 0;
}
