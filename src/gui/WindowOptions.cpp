/*
 * Builds the real dialogs behind the WindowOptions members. Each one turns a cancel into false, an
 * empty text or no value.
 */
#include "gui/WindowOptions.h"

#include <QFileDialog>
#include <QInputDialog>

#include "core/Collections.h"
#include "import/gui/LogonDialog.h"
#include "input/gui/SyntaxConverter.h"

namespace korvi {
namespace {

const QString kXlsxFilter = QStringLiteral("Excel workbook (*.xlsx)");
const QString kCsvFilter = QStringLiteral("CSV, UTF-8, separated by ; (*.csv)");

QString chooseSheetFile(QWidget* parent, const QString& suggested) {
    // getSaveFileName writes the chosen filter back into `filter`; starting it at the xlsx filter
    // makes .xlsx the default choice.
    QString filter = kXlsxFilter;
    QString file =
        QFileDialog::getSaveFileName(parent, QStringLiteral("Save sheet as"), suggested,
                                     kXlsxFilter + QStringLiteral(";;") + kCsvFilter, &filter);
    if (file.isEmpty()) return file;
    // The filter decides the format; a name typed without its suffix gets the filter's.
    const QString suffix = filter == kCsvFilter ? QStringLiteral(".csv") : QStringLiteral(".xlsx");
    // The suffix check ignores case. For example, "data" with the CSV filter becomes "data.csv",
    // "Data.XLSX" with the xlsx filter stays as it is, and "data.csv" with the xlsx filter becomes
    // "data.csv.xlsx".
    if (!file.endsWith(suffix, Qt::CaseInsensitive)) file += suffix;
    return file;
}

}  // namespace

WindowOptions::WindowOptions()
    : logonDialog([](LogonFields& fields) {
          LogonHistory history;
          return runLogonDialog(fields, history);
      }),
      sourceFileChooser([](TSyntax_Converter& dialog) { return dialog.runFileChooser(); }),
      archiveChooser([](QWidget* parent) -> std::optional<ArchiveChoice> {
          QStringList names;
          for (const Collection& c : kCollections)
              names << QString::fromLatin1(c.caption).remove(u'&');
          bool ok = false;
          const QString name =
              QInputDialog::getItem(parent, QStringLiteral("Export Darwin Core Archive"),
                                    QStringLiteral("Collection:"), names, 0, false, &ok);
          if (!ok) return std::nullopt;
          const QString file = QFileDialog::getSaveFileName(
              parent, QStringLiteral("Export Darwin Core Archive"), QStringLiteral("dwca.zip"),
              QStringLiteral("Darwin Core Archive (*.zip)"));
          if (file.isEmpty()) return std::nullopt;
          // The list cannot be edited, so `name` is one of `names`. Those names were built in
          // kCollections order, so its position is the collection's index; two equal captions
          // would both map to the first.
          return ArchiveChoice{kCollections[names.indexOf(name)].id, file};
      }),
      sheetSaveChooser(chooseSheetFile) {}

}  // namespace korvi
