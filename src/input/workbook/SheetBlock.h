#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <cstring>
#include <vector>

namespace korvi {

// The values of a rectangle of one worksheet, from its first cell (row 1, column 1) to
// (rows, cols), indexed from 1 as the automation array of the Excel server is. Values keep their
// kind; turning them into cell text belongs to the sheet reader. Stored compactly: one kind byte
// and one 8-byte slot per cell, texts in one shared buffer.
class SheetBlock {
public:
    enum class Kind : std::uint8_t { Empty, Text, Number, Boolean, Error, Date };

    SheetBlock() = default;
    SheetBlock(int rows, int cols);

    int rows() const { return rows_; }
    int cols() const { return cols_; }

    // Outside the rectangle every cell is Empty.
    Kind kind(int row, int col) const {
        return inside(row, col) ? kinds_[at(row, col)] : Kind::Empty;
    }
    // Text: the text; Error: the error's own text, such as "#DIV/0!" or "#N/A".
    QStringView text(int row, int col) const {
        const Kind k = kind(row, col);
        if (k != Kind::Text && k != Kind::Error) return {};
        const std::uint64_t slot = slots_[at(row, col)];
        return QStringView(texts_.data() + (slot >> kLengthBits), qsizetype(slot & kLengthMask));
    }
    // Number: the value; Boolean: 1 or 0; Date: the serial number (days since 1899-12-30).
    double number(int row, int col) const {
        const Kind k = kind(row, col);
        if (k != Kind::Number && k != Kind::Boolean && k != Kind::Date) return 0;
        double v;
        std::memcpy(&v, &slots_[at(row, col)], sizeof v);
        return v;
    }
    bool boolean(int row, int col) const { return number(row, col) != 0; }
    // Date: the moment the serial number names; whether it has a time of day.
    QDateTime dateTime(int row, int col) const;
    bool hasTime(int row, int col) const;

    void setText(int row, int col, QStringView text);
    void setError(int row, int col, QStringView text);
    void setNumber(int row, int col, double value);
    void setBoolean(int row, int col, bool value);
    // `serial` counts days from 1899-12-30 (the 1900 date system after Excel's leap-year bug);
    // readers of 1904-system workbooks add 1462 first. A serial outside 0001-01-01 to 9999-12-31
    // (or not a number) is stored as a Number.
    void setDate(int row, int col, double serial);
    // The serials of 0001-01-01 and 9999-12-31.
    static constexpr double kFirstDateSerial = -693593;
    static constexpr double kLastDateSerial = 2958465;

    std::size_t bytes() const;

    // The longest text one cell can hold.
    static constexpr qsizetype kMaxTextLength = (qsizetype(1) << 24) - 1;

    // A text stored once in the block, which any number of cells can then refer to (a shared
    // string table lives in the block this way, not once per cell).
    struct TextRef {
        std::uint64_t offset = 0;
        std::uint32_t length = 0;
    };
    // Stores a text of at most kMaxTextLength code units (longer ones are cut there).
    TextRef addText(QStringView text);
    void setText(int row, int col, TextRef text);
    void setError(int row, int col, TextRef text);

    // Grows or shrinks the rectangle; cells inside both the old and the new rectangle keep their
    // values, new cells are Empty. Growing rows only is amortised constant time per row.
    void resize(int rows, int cols);
    // Reserves room for that many cells and text code units.
    void reserve(std::size_t cells, std::size_t textUnits);

private:
    // A slot holds a text's offset in its high bits and its length in the low kLengthBits.
    static constexpr int kLengthBits = 24;
    static constexpr std::uint64_t kLengthMask = (std::uint64_t(1) << kLengthBits) - 1;

    std::size_t at(int row, int col) const {
        return std::size_t(row - 1) * std::size_t(cols_) + std::size_t(col - 1);
    }
    bool inside(int row, int col) const {
        return row >= 1 && col >= 1 && row <= rows_ && col <= cols_;
    }
    void setString(int row, int col, Kind kind, QStringView text);
    void setRef(int row, int col, Kind kind, TextRef text);

    int rows_ = 0;
    int cols_ = 0;
    std::vector<Kind> kinds_;
    std::vector<std::uint64_t> slots_;  // a double, or a text's offset (high 40 bits) and length
    std::vector<char16_t> texts_;
};

}  // namespace korvi
