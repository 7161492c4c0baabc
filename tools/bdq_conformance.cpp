// Runs the implemented BDQ tests over the BDQ validation data and prints one CSV line per row
// (LineNumber,Label,status,result), then the agreement per test.
//
//   bdq_conformance [validation-data.csv [exceptions.csv]]
//
// Without arguments it reads TG2_test_validation_data.csv from the BDQ data folder beside the
// repository and the reviewed exceptions from tests/localdb/bdq_conformance_exceptions.csv. Exit
// code 0 when every row agrees or is a listed exception, 1 otherwise, 2 when the files cannot be
// read.

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QTextStream>

#include "core/Error.h"
#include "localdb/bdq/Borders.h"
#include "localdb/bdq/Conformance.h"
#include "localdb/bdq/Vocabularies.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QString data = args.size() > 1
                             ? args[1]
                             : QDir(QStringLiteral(KORVI_BDQ_DATA_DIR))
                                   .filePath(QStringLiteral("TG2_test_validation_data.csv"));
    try {
        const QHash<int, QString> exceptions = korvi::bdq::readConformanceExceptions(
            args.size() > 2 ? args[2] : QStringLiteral(KORVI_BDQ_EXCEPTIONS));
        korvi::bdq::Context context;
        context.vocabularies = &korvi::bdq::Vocabularies::shipped();
        context.borders = &korvi::bdq::Borders::shipped();
        context.today = QDate::currentDate();
        const auto report = korvi::bdq::runConformance(data, exceptions, context);
        out << korvi::bdq::formatConformance(report);
        out.flush();
        return report.failures().isEmpty() ? 0 : 1;
    } catch (const korvi::Error& e) {
        err << e.text() << '\n';
        return 2;
    }
}
