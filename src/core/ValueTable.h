#pragma once

#include <QDate>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <cstdint>
#include <memory>
#include <vector>

namespace korvi {

// The rows of a select, stored compactly: a kind and an 8-byte slot per value, the texts in one
// shared buffer. A value is read as a QVariant: null for NULL, otherwise qint64, double,
// QString, QDate, or whatever other QVariant was stored. Rows read like vectors of QVariant.
class ValueTable {
public:
    class Row;

    // An iterator over positions that yields values (rows, or a row's values) by value.
    template <class Owner, class Value>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Value;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Value;

        Iterator(const Owner* owner, std::size_t at) : owner_(owner), at_(at) {}
        Value operator*() const { return (*owner_)[at_]; }
        Iterator& operator++() {
            ++at_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator old = *this;
            ++at_;
            return old;
        }
        bool operator==(const Iterator& o) const { return at_ == o.at_; }
        bool operator!=(const Iterator& o) const { return at_ != o.at_; }

    private:
        const Owner* owner_;
        std::size_t at_;
    };

    // One row; valid while its table lives and is not changed.
    class Row {
    public:
        Row(const ValueTable* table, std::size_t row) : table_(table), row_(row) {}
        std::size_t size() const { return table_->width(row_); }
        bool empty() const { return size() == 0; }
        QVariant operator[](std::size_t column) const { return table_->value(row_, column); }
        // Throws std::out_of_range past the row's end.
        QVariant at(std::size_t column) const;
        Iterator<Row, QVariant> begin() const { return {this, 0}; }
        Iterator<Row, QVariant> end() const { return {this, size()}; }

    private:
        const ValueTable* table_;
        std::size_t row_;
    };

    std::size_t size() const { return rowStart_.size() - 1; }
    bool empty() const { return size() == 0; }
    Row operator[](std::size_t row) const { return Row(this, row); }
    // Throws std::out_of_range past the last row.
    Row at(std::size_t row) const;
    Row front() const { return at(0); }
    Row back() const { return at(size() - 1); }
    Iterator<ValueTable, Row> begin() const { return {this, 0}; }
    Iterator<ValueTable, Row> end() const { return {this, size()}; }

    std::size_t width(std::size_t row) const { return rowStart_[row + 1] - rowStart_[row]; }
    QVariant value(std::size_t row, std::size_t column) const;

    // Adds a row of values.
    void push_back(const std::vector<QVariant>& values);
    // Or a row one value at a time, then endRow().
    void addNull() { add(Kind::Null, 0); }
    void addInteger(qint64 v) { add(Kind::Integer, std::uint64_t(v)); }
    void addDouble(double v);
    void addText(QStringView text);
    void addUtf8(const char* text, std::size_t bytes);
    void addDate(QDate date);
    void addVariant(const QVariant& value);
    void endRow() { rowStart_.push_back(cellCount_); }

private:
    enum class Kind : std::uint8_t { Null, Integer, Double, Text, Date, Other };
    void add(Kind kind, std::uint64_t slot) {
        const std::size_t at = cellCount_ & (kCellChunk - 1);
        if (at == 0) cells_.push_back(CellChunk());
        cells_.back().kinds[at] = kind;
        cells_.back().bits[at] = slot;
        ++cellCount_;
    }
    // Room for a text of `length` code units, its slot recorded; returns where its units go.
    char16_t* addTextRoom(std::size_t length);

    // Cells in chunks that never move, as the texts below.
    static constexpr std::size_t kCellChunk = std::size_t(1) << 16;
    struct CellChunk {
        std::unique_ptr<Kind[]> kinds = std::make_unique_for_overwrite<Kind[]>(kCellChunk);
        // The value's bits, a text's place, or an index into others_.
        std::unique_ptr<std::uint64_t[]> bits =
            std::make_unique_for_overwrite<std::uint64_t[]>(kCellChunk);
    };
    std::vector<CellChunk> cells_;
    std::size_t cellCount_ = 0;
    std::vector<std::size_t> rowStart_{0};
    // Each text: its length in two code units (low half first), then its code units, in
    // chunks that never move once made (a growing buffer would copy and touch every text
    // again at each growth). A text's slot: its chunk in the high 32 bits, its offset below.
    static constexpr std::size_t kChunkUnits = std::size_t(1) << 20;
    std::vector<std::unique_ptr<char16_t[]>> chunks_;
    std::size_t chunkCapacity_ = 0;  // of the last chunk
    std::size_t chunkUsed_ = 0;
    std::vector<QVariant> others_;
};

}  // namespace korvi
