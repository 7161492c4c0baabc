#include "gui/WindowOptions.h"

#include <QFileDialog>
#include <QInputDialog>

#include "core/Collections.h"
#include "import/gui/LogonDialog.h"
#include "input/gui/SyntaxConverter.h"

namespace korvi {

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
          return ArchiveChoice{kCollections[names.indexOf(name)].id, file};
      }) {}

}  // namespace korvi
