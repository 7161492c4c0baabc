// The main window's controls as the tests reach them: found by their component names, so that the
// window keeps them private. A control that is missing fails the test that asks for it.
#pragma once

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <stdexcept>
#include <string>

#include "app/StringGrid.h"

namespace korvi::test {

// Finds a descendant of the window whose object name equals `name` and whose class is T or derives
// from it. It never returns null: a missing control throws instead, and the message carries the
// name that was asked for.
template <class T>
T* partOf(const QObject& window, const char* name) {
    // The type and the name must both match, so a control with the right name but a different
    // class counts as missing. The search goes through children at every depth.
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    // An exception that leaves a test body is reported by gtest as a failure of that test, so only
    // the tests that build these parts fail when a control is missing.
    if (!found) throw std::runtime_error(std::string("the main window has no ") + name);
    return found;
}

// The pointers are not owned here. They point at children of the window, so they stay valid only
// while that window exists.
struct MainWindowParts {
    // Members are initialised in their declaration order, which matches this list. The first
    // missing name therefore throws, and no later lookups run.
    explicit MainWindowParts(const QObject& w)
        : stgReadControlsFile(partOf<StringGrid>(w, "stgReadControlsFile")),
          chkbHideEmptyColumns(partOf<QCheckBox>(w, "chkbHideEmptyColumns")),
          cmbExcelSheetName(partOf<QComboBox>(w, "cmbExcelSheetName")),
          edtExcelSheetCount(partOf<QLineEdit>(w, "edtExcelSheetCount")),
          ToolButtonOpenInputFile(partOf<QToolButton>(w, "ToolButtonOpenInputFile")),
          ToolButtonExit(partOf<QToolButton>(w, "ToolButtonExit")),
          ToolButtonPrior(partOf<QToolButton>(w, "ToolButtonPrior")),
          ToolButtonNext(partOf<QToolButton>(w, "ToolButtonNext")),
          LabelMaxSheetCount(partOf<QLabel>(w, "LabelMaxSheetCount")),
          btnCreateSQL(partOf<QPushButton>(w, "btnCreateSQL")),
          btnDarwinCoreImportVascularPlant(
              partOf<QPushButton>(w, "btnDarwinCoreImportVascularPlant")),
          btnDarwinCoreImportEnto(partOf<QPushButton>(w, "btnDarwinCoreImportEnto")),
          btnDarwinCoreImportAlgae(partOf<QPushButton>(w, "btnDarwinCoreImportAlgae")),
          btnDarwinCoreImportSopp(partOf<QPushButton>(w, "btnDarwinCoreImportSopp")),
          btnDarwinCoreImportLav(partOf<QPushButton>(w, "btnDarwinCoreImportLav")),
          btnDarwinCoreImportMose(partOf<QPushButton>(w, "btnDarwinCoreImportMose")),
          mnuOpenInputFile(partOf<QAction>(w, "mnuOpenInputFile")),
          mnuExit(partOf<QAction>(w, "mnuExit")),
          mnuExportDarwinCoreArchive(partOf<QAction>(w, "mnuExportDarwinCoreArchive")),
          mnuDCIVascularPlant(partOf<QAction>(w, "mnuDCIVascularPlant")),
          mnuDCIEntomology(partOf<QAction>(w, "mnuDCIEntomology")),
          mnuDCIAlge(partOf<QAction>(w, "mnuDCIAlge")),
          mnuDCISopp(partOf<QAction>(w, "mnuDCISopp")),
          mnuDCILav(partOf<QAction>(w, "mnuDCILav")),
          mnuDCIMose(partOf<QAction>(w, "mnuDCIMose")),
          mnuCreateSQL(partOf<QAction>(w, "mnuCreateSQL")),
          mnuShowHelp(partOf<QAction>(w, "mnuShowHelp")),
          mnuShowAbout(partOf<QAction>(w, "mnuShowAbout")),
          pnlPleaseWait(partOf<QLabel>(w, "pnlPleaseWait")),
          Timer1(partOf<QTimer>(w, "Timer1")) {}

    // Each field name matches the object name it is looked up by. Renaming a control in the window
    // means changing both this string and the field.
    StringGrid* stgReadControlsFile;
    QCheckBox* chkbHideEmptyColumns;
    QComboBox* cmbExcelSheetName;
    QLineEdit* edtExcelSheetCount;
    QToolButton* ToolButtonOpenInputFile;
    QToolButton* ToolButtonExit;
    QToolButton* ToolButtonPrior;
    QToolButton* ToolButtonNext;
    QLabel* LabelMaxSheetCount;
    QPushButton* btnCreateSQL;
    QPushButton* btnDarwinCoreImportVascularPlant;
    QPushButton* btnDarwinCoreImportEnto;
    QPushButton* btnDarwinCoreImportAlgae;
    QPushButton* btnDarwinCoreImportSopp;
    QPushButton* btnDarwinCoreImportLav;
    QPushButton* btnDarwinCoreImportMose;
    QAction* mnuOpenInputFile;
    QAction* mnuExit;
    QAction* mnuExportDarwinCoreArchive;
    QAction* mnuDCIVascularPlant;
    QAction* mnuDCIEntomology;
    QAction* mnuDCIAlge;
    QAction* mnuDCISopp;
    QAction* mnuDCILav;
    QAction* mnuDCIMose;
    QAction* mnuCreateSQL;
    QAction* mnuShowHelp;
    QAction* mnuShowAbout;
    QLabel* pnlPleaseWait;
    // findChild also reaches non-widget children, so the window's timer is found the same way as
    // its controls.
    QTimer* Timer1;
};

// Each call builds a new set and repeats every lookup, so a control replaced since an earlier call
// is found afresh.
inline MainWindowParts parts(const QObject& w) {
    return MainWindowParts(w);
}

}  // namespace korvi::test
