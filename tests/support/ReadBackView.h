#pragma once

#include <QStringList>

#include "core/InputTable.h"
#include "input/SheetReader.h"

namespace korvi::test {

// The sheet reader's view for reading written files back into a table of their own: widths in
// characters, the sheet names kept, nothing shown.
class ReadBackView final : public SheetView {
public:
    explicit ReadBackView(bool hideEmpty) : hide_(hideEmpty) {}
    InputTable& table() override { return table_; }
    void processEvents() override {}
    void enablePriorNext() override {}
    void setMaxSheetCount(const QString&) override {}
    bool sheetNamesEmpty() const override { return names.isEmpty(); }
    void setSheetNames(const QStringList& list) override { names = list; }
    void setSheetNameText(const QString&) override {}
    void setRowTotals(const QString&) override {}
    bool hideEmptyColumns() const override { return hide_; }
    int textWidth(QStringView text) const override { return 7 * int(text.size()); }
    int maxCharWidth() const override { return 7; }
    void showTable() override {}

    InputTable table_;
    QStringList names;

private:
    bool hide_;
};

}  // namespace korvi::test
