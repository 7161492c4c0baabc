#pragma once

#include <QString>
#include <vector>

#include "import/Findings.h"

namespace korvi {

struct Environment;
struct WindowOptions;
struct Workspace;

// What a window opened from the main window may do to it: the workspace, the environment (the
// platform's seams), the wait panel, the sheet controls a load sets, and the status texts the
// scripts quote. The windows know nothing else of the main window.
class MainView {
public:
    virtual Workspace& workspace() = 0;
    // The program's environment, as main() built it; the windows show their boxes, start programs
    // and read the clock and the regional settings through it.
    virtual Environment& environment() = 0;
    // The dialogs the windows ask the user with, as main() built them.
    virtual const WindowOptions& windowOptions() const = 0;

    // Shows or hides "Please wait..." and lets pending messages run so that it paints.
    virtual void setPleaseWaitVisible(bool visible) = 0;
    // Shows the count of rows staged under "Please wait...", or the plain text again.
    virtual void setPleaseWaitProgress(int sent, int total) = 0;
    virtual void resetPleaseWaitText() = 0;

    // Reads sheet `sheetNumber` of the workspace's workbook into the table and the sheet
    // controls. Throws WorkbookError when the workbook cannot be read.
    virtual void readSheet(int sheetNumber) = 0;
    // Sets the sheet-number box (and the workspace's sheet number).
    virtual void setSheetNumber(int sheetNumber) = 0;
    // Empties the sheet-name list, so that the next read fills it from its workbook.
    virtual void clearSheetNames() = 0;
    // After a successful load: the table shown, the import and Create SQL commands usable; with
    // `sheetSteps`, also the prior and next sheet buttons.
    virtual void showLoaded(bool sheetSteps) = 0;
    // The main window's "Hide empty data columns " box.
    virtual bool hideEmptyColumns() const = 0;
    virtual void setHideEmptyColumns(bool hide) = 0;

    // Shows the workspace's kept logon in the status bar (or nothing when none is kept).
    virtual void keptLogonChanged() = 0;
    // The whole text of a status bar panel (0..6), and setting it.
    virtual QString statusPanel(int index) const = 0;
    virtual void setStatusPanel(int index, const QString& text) = 0;

    // Lays an import's findings over the input table (replacing the last ones) and counts them in
    // the status bar.
    virtual void showFindings(std::vector<Finding> findings) = 0;
    // Selects the cell of finding `finding` (an index into the findings shown last) in the input
    // table and scrolls to it.
    virtual void goToFinding(int finding) = 0;
    // Writes the suggested values of findings `findings` (indexes as above) into the input table
    // as one undoable edit: each onto its own cell, or with `toEqualValues` onto every cell of
    // its column that holds the same value. Returns how many cells changed.
    virtual int applySuggestions(const std::vector<int>& findings, bool toEqualValues) = 0;

protected:
    ~MainView() = default;
};

}  // namespace korvi
