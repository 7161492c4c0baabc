#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTableView;
class QWidget;

namespace korvi {

class MainView;

// "Database Connection": turns the workspace's loaded sheet into PL/SQL text (a script of
// staging calls, or the source of a staging package), appends it to the error log and shows the
// log. Nothing is sent to a database: the connection buttons stay disabled and the grid empty.
// Created fresh for every use, so both fields start from their initial texts.
class TfrmDatabase_Connection final : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDatabase_Connection(MainView& main, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(TfrmDatabase_Connection)

    // "Send SQL": the call script of every data row.
    void Button4Click();
    // "Create Procedure": the staging package built from the column names.
    void Button5Click();

    QWidget* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* Button5 = nullptr;
    QSplitter* Splitter2 = nullptr;
    QTableView* DBGrid1 = nullptr;

private:
    MainView& main_;
};

}  // namespace korvi
