/*
 * Builds the Database Connection dialog's two actions. Each button handler builds a PL/SQL script
 * from the workspace's table and appends it to the error log through the environment's prompt. It
 * then opens the log through a WrittenFileShell that wraps the environment's shell. The scripts
 * come from ScriptGenerator, with the main status bar's date and time panels as their header
 * texts. Each click runs inside runHandler with the environment's prompt, so a handler's errors go
 * to that prompt and not to the Qt signal.
 */
#include "sqltools/gui/DatabaseConnection.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QSplitter>

#include "core/Environment.h"
#include "core/Guard.h"
#include "gui/MainView.h"
#include "gui/Workspace.h"
#include "gui/WrittenFile.h"
#include "sqltools/ScriptGenerator.h"
#include "ui_DatabaseConnection.h"

namespace korvi {

namespace {

// The main status bar's date and time panels, whose whole texts head every script.
constexpr int kDatePanel = 2;
constexpr int kTimePanel = 3;

}  // namespace

TfrmDatabase_Connection::TfrmDatabase_Connection(MainView& main, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmDatabase_Connection>()), main_(main) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Nothing in the program connects this window to a database: Button1 to Button3 stay off.
    connect(ui->Button4, &QPushButton::clicked, this,
            [this] { runHandler(*main_.environment().prompt, [this] { Button4Click(); }); });
    connect(ui->Button5, &QPushButton::clicked, this,
            [this] { runHandler(*main_.environment().prompt, [this] { Button5Click(); }); });
    ui->Splitter2->setStretchFactor(1, 1);
    // Stretch factor 1 gives the second pane any later growth of the splitter. At construction the
    // first pane gets 153 pixels and the second gets the rest of the dialog's current height.
    ui->Splitter2->setSizes({153, height() - 153});
}

TfrmDatabase_Connection::~TfrmDatabase_Connection() = default;

void TfrmDatabase_Connection::keyPressEvent(QKeyEvent* event) {
    // Escape (the Cancel key sequence) is accepted and dropped here, so QDialog's default reject
    // on Escape never runs. Every other key takes the default path.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmDatabase_Connection::Button4Click() {
    appendScriptToLog(*main_.environment().prompt,
                      callScript(main_.workspace().table, ui->Edit1->text(), ui->Edit2->text(),
                                 main_.statusPanel(kDatePanel), main_.statusPanel(kTimePanel)));
    WrittenFileShell shell(*main_.environment().shell, *main_.environment().prompt);
    openScriptLog(shell);
}

void TfrmDatabase_Connection::Button5Click() {
    appendScriptToLog(*main_.environment().prompt,
                      packageScript(main_.workspace().table, ui->Edit2->text(),
                                    main_.statusPanel(kDatePanel), main_.statusPanel(kTimePanel)));
    WrittenFileShell shell(*main_.environment().shell, *main_.environment().prompt);
    openScriptLog(shell);
}

}  // namespace korvi
