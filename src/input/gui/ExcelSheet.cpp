#include "input/gui/ExcelSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QToolButton>
#include <QtMath>
#include <vector>

#include "app/MainWindow.h"
#include "app/StringGrid.h"
#include "input/SheetReader.h"
#include "input/workbook/Workbook.h"

namespace korvi {
namespace {

// The main window's sheet controls as the sheet reader sees them.
class MainSheetView final : public SheetView {
public:
    explicit MainSheetView(Tfrmmain& w)
        : w_(w), metrics_(w.stgReadControlsFile->font()), advances_(kSimpleBelow, -1) {}
    InputTable& table() override { return w_.inputTable(); }
    void processEvents() override { QCoreApplication::processEvents(); }
    void enablePriorNext() override {
        w_.ToolButtonPrior->setEnabled(true);
        w_.ToolButtonNext->setEnabled(true);
    }
    void setMaxSheetCount(const QString& text) override { w_.LabelMaxSheetCount->setText(text); }
    bool sheetNamesEmpty() const override { return w_.cmbExcelSheetName->count() == 0; }
    void setSheetNames(const QStringList& names) override { w_.cmbExcelSheetName->addItems(names); }
    void setSheetNameText(const QString& name) override {
        QComboBox* box = w_.cmbExcelSheetName;
        const int at = box->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (at >= 0)
            box->setCurrentIndex(at);
        else
            box->setEditText(name);
    }
    void setRowTotals(const QString& text) override { w_.setStatusPanel(6, text); }
    bool hideEmptyColumns() const override { return w_.chkbHideEmptyColumns->isChecked(); }
    int textWidth(QStringView text) const override {
        return w_.stgReadControlsFile->textWidth(text);
    }
    int maxCharWidth() const override {
        return QFontMetrics(w_.stgReadControlsFile->font()).maxWidth();
    }
    void showTable() override { w_.stgReadControlsFile->setVisible(true); }

private:
    static constexpr char16_t kSimpleBelow = 0x0300;
    Tfrmmain& w_;
    QFontMetricsF metrics_;
    mutable std::vector<qreal> advances_;
};

}  // namespace

void ReadExcelSheet(int SheetNumber) {
    MainSheetView view(*frmmain);
    ReadExcelSheet(view, frmmain->ExcelFileName, SheetNumber, &openWorkbook);
}

}  // namespace korvi
