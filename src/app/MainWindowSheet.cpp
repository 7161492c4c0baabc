// The main window's sheet controls as the sheet reader sees them, and the reading of a sheet of
// the workspace's workbook into them.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QtMath>
#include <algorithm>
#include <vector>

#include "app/MainWindow.h"
#include "app/StringGrid.h"
#include "input/SheetReader.h"
#include "input/gui/ExcelSheet.h"

namespace korvi {

namespace {
// The pixels a column keeps beyond its widest text, as the sheet reader gives them.
constexpr int kColumnSpare = 5;
}  // namespace

// The main window's sheet controls as the sheet reader sees them.
class Tfrmmain::SheetControls final : public SheetView {
public:
    explicit SheetControls(Tfrmmain& w)
        : w_(w),
          metrics_(w.stgReadControlsFile->font()),
          advances_(kSimpleBelow, -1),
          padding_(cellPadding(*w.stgReadControlsFile)) {}
    InputTable& table() override { return w_.inputTable(); }
    void processEvents() override { QCoreApplication::processEvents(); }
    void enablePriorNext() override {
        w_.ToolButtonPrior->setEnabled(true);
        w_.ToolButtonNext->setEnabled(true);
    }
    void setMaxSheetCount(const QString& text) override {
        w_.workspace().sheetCount = text.trimmed().toInt();
        w_.LabelMaxSheetCount->setText(text);
    }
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
    // The room a text takes in a cell: the sum of its characters' advances, as the platform
    // measures a text, and the cell's own padding beyond the two pixels a grid cell keeps left of
    // its text, so that a column of the widest text + 5 shows that text whole. Texts with
    // control characters or characters beyond the Latin blocks (which may combine or be shaped)
    // are measured whole.
    int textWidth(QStringView text) const override {
        if (text.isEmpty()) return 0;
        qreal width = 0;
        for (QChar c : text) {
            const char16_t u = c.unicode();
            if (u < 0x20 || u >= kSimpleBelow)
                return w_.stgReadControlsFile->textWidth(text) + padding_;
            qreal& advance = advances_[u];
            if (advance < 0) advance = metrics_.horizontalAdvance(c);
            width += advance;
        }
        return qRound(width) + padding_;
    }
    int maxCharWidth() const override { return qCeil(metrics_.maxWidth()); }
    void showTable() override { w_.stgReadControlsFile->setVisible(true); }

private:
    // The item view keeps a margin on both sides of a cell's text, and a grid line.
    static int cellPadding(const QTableView& grid) {
        const int margin =
            grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
        return std::max(0, 2 * margin + 1 - 2);
    }

    static constexpr char16_t kSimpleBelow = 0x0300;
    Tfrmmain& w_;
    QFontMetricsF metrics_;
    mutable std::vector<qreal> advances_;
    int padding_;
};

void Tfrmmain::fitColumnsToContent() {
    const SheetControls measure(*this);
    InputTable& table = inputTable();
    const int maxChar = measure.maxCharWidth();
    std::vector<int> widths(std::size_t(std::max(0, table.colCount())), 0);
    // Row by row, the order the table keeps its cells in.
    for (int r = 0; r < table.rowCount(); ++r) {
        for (int c = 0; c < int(widths.size()); ++c) {
            const QStringView text = table.cellView(c, r);
            int& width = widths[std::size_t(c)];
            // A text of few characters cannot be wider than the widest so far.
            if (text.isEmpty() || (maxChar > 0 && text.size() * qsizetype(maxChar) <= width))
                continue;
            width = std::max(width, measure.textWidth(text));
        }
    }
    for (int c = 0; c < int(widths.size()); ++c)
        table.setColWidth(c, widths[std::size_t(c)] + kColumnSpare);
}

void Tfrmmain::fitColumnsToHeaders() {
    const SheetControls measure(*this);
    InputTable& table = inputTable();
    for (int c = 0; c < table.colCount(); ++c) {
        const int header = measure.textWidth(table.cellView(c, 0)) + kColumnSpare;
        if (table.colWidth(c) < header) table.setColWidth(c, header);
    }
}

void Tfrmmain::readSheet(int sheetNumber) {
    SheetControls view(*this);
    ReadExcelSheet(view, workspace_->fileName, sheetNumber, environment_);
    // A sheet of one cell gets no measured widths from the reader.
    fitColumnsToHeaders();
}

}  // namespace korvi
