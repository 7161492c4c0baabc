#pragma once

#include <QDialog>
#include <memory>

class QKeyEvent;

namespace Ui {
class TfrmDatabase_Connection;
}

namespace korvi {

class MainView;

// "Database Connection": turns the workspace's loaded sheet into PL/SQL text (a script of
// staging calls, or the source of a staging package), appends it to the error log and shows the
// log. Nothing is sent to a database: the connection buttons stay disabled and the grid empty.
// Created fresh for every use, so both fields start from their initial texts. Its components
// (DatabaseConnection.ui) are found by their names.
class TfrmDatabase_Connection final : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDatabase_Connection(MainView& main, QWidget* parent = nullptr);
    ~TfrmDatabase_Connection() override;
    Q_DISABLE_COPY_MOVE(TfrmDatabase_Connection)

    // "Send SQL": the call script of every data row.
    void Button4Click();
    // "Create Procedure": the staging package built from the column names.
    void Button5Click();

protected:
    // The window closes by its close box only; Escape does nothing.
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::TfrmDatabase_Connection> ui;
    MainView& main_;
};

}  // namespace korvi
