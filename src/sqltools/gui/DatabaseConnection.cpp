#include "sqltools/gui/DatabaseConnection.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "core/Environment.h"
#include "core/Guard.h"
#include "sqltools/ScriptGenerator.h"

namespace korvi {

QPointer<TfrmDatabase_Connection> frmDatabase_Connection;

namespace {

// The main status bar's date and time panels, whose whole texts head every script.
constexpr int kDatePanel = 2;
constexpr int kTimePanel = 3;

template <class T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace

TfrmDatabase_Connection::TfrmDatabase_Connection(Tfrmmain& main, QWidget* parent)
    : QDialog(parent), main_(main) {
    setObjectName(QStringLiteral("frmDatabase_Connection"));
    setWindowTitle(QStringLiteral("Database Connection"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(1172, 660);
    setFont(QFont(QStringLiteral("Tahoma"), 8));

    Splitter2 = named(new QSplitter(Qt::Vertical, this), "Splitter2");
    Splitter2->setChildrenCollapsible(false);

    Panel1 = named(new QWidget(Splitter2), "Panel1");
    Panel1->setMinimumHeight(40);
    Label1 = named(new QLabel(QStringLiteral("Database schema name"), Panel1), "Label1");
    Label1->setGeometry(16, 14, 140, 21);
    Edit1 = named(new QLineEdit(QStringLiteral("KORVI_DARWIN_CORE_IMPORT"), Panel1), "Edit1");
    Edit1->setGeometry(160, 12, 300, 21);
    Label2 = named(new QLabel(QStringLiteral("Package procedure name"), Panel1), "Label2");
    Label2->setGeometry(16, 44, 140, 21);
    Edit2 = named(new QLineEdit(QStringLiteral("PKG_IMPORT.INS_VALUES"), Panel1), "Edit2");
    Edit2->setGeometry(160, 42, 300, 21);

    auto button = [this](const char* name, const QString& caption, int x, int y) {
        auto* b = named(new QPushButton(caption, Panel1), name);
        b->setGeometry(x, y, 120, 25);
        b->setAutoDefault(false);
        return b;
    };
    Button1 = button("Button1", QStringLiteral("Connect to DB"), 16, 78);
    Button2 = button("Button2", QStringLiteral("&Commit"), 144, 78);
    Button3 = button("Button3", QStringLiteral("&Rollback"), 272, 78);
    Button4 = button("Button4", QStringLiteral("Send SQL"), 16, 114);
    Button5 = button("Button5", QStringLiteral("Create Procedure"), 144, 114);
    // Nothing in the program connects this window to a database.
    for (QPushButton* b : {Button1, Button2, Button3}) b->setEnabled(false);
    connect(Button4, &QPushButton::clicked, this,
            [this] { runHandler([this] { Button4Click(); }); });
    connect(Button5, &QPushButton::clicked, this,
            [this] { runHandler([this] { Button5Click(); }); });

    DBGrid1 = named(new QTableView(Splitter2), "DBGrid1");
    Splitter2->addWidget(Panel1);
    Splitter2->addWidget(DBGrid1);
    Splitter2->setStretchFactor(1, 1);
    Splitter2->setSizes({153, height() - 153});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Splitter2);
}

void TfrmDatabase_Connection::Button4Click() {
    appendScriptToLog(callScript(main_.inputTable(), Edit1->text(), Edit2->text(),
                                 main_.statusPanel(kDatePanel), main_.statusPanel(kTimePanel)));
    openScriptLog(*env().shell);
}

void TfrmDatabase_Connection::Button5Click() {
    appendScriptToLog(packageScript(main_.inputTable(), Edit2->text(),
                                    main_.statusPanel(kDatePanel), main_.statusPanel(kTimePanel)));
    openScriptLog(*env().shell);
}

}  // namespace korvi
