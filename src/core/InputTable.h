#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

#include "core/CellSink.h"

namespace korvi {

// The loaded sheet: a grid of text cells, row 0 the column names, rows 1.. the records.
// rowCount()/columnCount() are the table's extent (RowCount/ColCount), each at least 1. Cells
// written outside the extent are kept and become part of the table when the counts grow.
// Cells are stored compactly: one text buffer and one offset array per row.
class InputTable final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit InputTable(QObject* parent = nullptr);

    // The extent. Setting a count below 1 gives 1; setting it not above the number of fixed
    // columns (rows) lowers that number to the count - 1.
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    void setRowCount(int count);
    void setColCount(int count);
    int colCount() const { return colCount_; }

    QString cell(int col, int row) const;
    // Valid until the row is next written.
    QStringView cellView(int col, int row) const;
    void setCell(int col, int row, QStringView text);

    // Row `row` becomes exactly the cells whose texts lie one after another in `text`, cell k
    // ending at ends[k] (a reader that puts whole rows together stores each this way).
    void setRowCells(int row, QStringView text, const std::vector<std::uint32_t>& ends);

    // Empties every cell, inside the extent and outside it. Counts and widths stay.
    void clearCells();
    // Every stored row becomes the cells of its columns sources[0], sources[1], ... in that
    // order (a source may repeat; columns not named are dropped). Counts and widths stay.
    void regroupColumns(const std::vector<int>& sources);

    int fixedRows() const { return fixedRows_; }
    int fixedCols() const { return fixedCols_; }
    void setFixedRows(int count);
    void setFixedCols(int count);

    // Column widths in pixels; -1 where none was set.
    int colWidth(int col) const;
    void setColWidth(int col, int pixels);

    // Moves data row `from` to position `to`, as dragging a fixed-column cell does. Fixed rows
    // do not move, and nothing moves while no column is fixed. Returns whether it moved.
    bool moveRowTo(int from, int to);

    // A bulk load: views see one reset at the end instead of a signal per cell.
    void beginLoad();
    void endLoad();
    bool loading() const { return loading_ > 0; }

    // beginLoad on construction, endLoad on destruction, also when the load ends with an error.
    class LoadScope {
    public:
        explicit LoadScope(InputTable& table) : table_(table) { table_.beginLoad(); }
        ~LoadScope() { table_.endLoad(); }
        LoadScope(const LoadScope&) = delete;
        LoadScope& operator=(const LoadScope&) = delete;

    private:
        InputTable& table_;
    };

    // Writes whole rows through the sink interface (readers). Use between beginLoad/endLoad.
    CellSink& sink() { return sink_; }

    // Bytes held for cells (texts and offsets), for the memory budget.
    std::size_t cellBytes() const;

    // QAbstractItemModel
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void colWidthChanged(int col, int pixels);
    void fixedCountsChanged();

private:
    struct Row {
        std::vector<char16_t> text;
        std::vector<std::uint32_t> ends;  // end offset of each cell in text
    };
    class Sink final : public CellSink {
    public:
        explicit Sink(InputTable& table) : table_(table) {}
        void beginRow(int row) override;
        void cell(int col, QStringView text) override;
        void endRow() override;

    private:
        struct Piece {
            int col;
            std::uint32_t start;
            std::uint32_t length;
        };
        InputTable& table_;
        int row_ = 0;
        std::vector<char16_t> text_;
        std::vector<Piece> pieces_;
    };

    Row& rowForWrite(int row);
    void changeExtent(int rows, int cols);

    std::vector<Row> rows_;
    std::vector<int> widths_;
    int rowCount_ = 16;
    int colCount_ = 2;
    int fixedRows_ = 1;
    int fixedCols_ = 1;
    int loading_ = 0;
    Sink sink_{*this};
};

}  // namespace korvi
