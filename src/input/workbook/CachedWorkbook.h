#pragma once

#include <memory>
#include <vector>

#include "input/workbook/SheetBuilder.h"
#include "input/workbook/Workbook.h"

namespace korvi::wb {

// What every format's workbook shares: the file's name, the worksheets' names, and the one sheet
// read last. Asking for a sheet's used range reads the whole sheet once; reading its block then
// hands over what was read, so a sheet is parsed once per load whatever the caller asks first.
class CachedWorkbook : public Workbook {
public:
    int sheetCount() const final { return int(sheetNames_.size()); }
    QString sheetName(int sheetNumber) const final;
    UsedRange usedRange(int sheetNumber) final;
    SheetBlock readBlock(int sheetNumber, int rows, int cols) final;

protected:
    explicit CachedWorkbook(const QString& fileName) : fileName_(fileName) {}

    // Reads every cell of worksheet `sheetNumber` (1-based, already checked).
    virtual std::unique_ptr<SheetBuilder> readSheet(int sheetNumber) = 0;

    const QString& fileName() const { return fileName_; }
    // The worksheets in workbook order, as the formats' readers find them.
    void addSheetName(const QString& name) { sheetNames_.push_back(name); }
    void clearSheetNames() { sheetNames_.clear(); }
    // Keeps sheet `sheetNumber` read ahead as the one read last.
    void keepSheet(int sheetNumber, std::unique_ptr<SheetBuilder> sheet) {
        cached_ = std::move(sheet);
        cachedSheet_ = sheetNumber;
    }
    // "sheet "NAME"", the start of every place a sheet's fault is reported at.
    QString sheetWhere(int sheetNumber) const;

private:
    void checkSheet(int sheetNumber) const;
    void parse(int sheetNumber);

    QString fileName_;
    std::vector<QString> sheetNames_;
    std::unique_ptr<SheetBuilder> cached_;
    int cachedSheet_ = 0;
};

}  // namespace korvi::wb
