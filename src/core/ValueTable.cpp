/*
 * Stores each value as a kind byte plus a 64-bit slot appended by add, with endRow recording in
 * rowStart_ where the next row begins; value decodes a slot back into a QVariant, and the at
 * methods add bounds checks over it. Texts go into chunked char16_t buffers behind a two-unit
 * length prefix, and values without a compact form stay whole in others_.
 */
#include "core/ValueTable.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace korvi {

QVariant ValueTable::Row::at(std::size_t column) const {
    if (column >= size()) throw std::out_of_range("ValueTable::Row::at");
    return (*this)[column];
}

ValueTable::Row ValueTable::at(std::size_t row) const {
    if (row >= size()) throw std::out_of_range("ValueTable::at");
    return Row(this, row);
}

QVariant ValueTable::value(std::size_t row, std::size_t column) const {
    // Cells lie end to end across rows, and chunks of 65536 cells let division and masking pick
    // chunk and place: cell 70000 is chunk 1, place 4464.
    const std::size_t i = rowStart_[row] + column;
    const CellChunk& chunk = cells_[i / kCellChunk];
    const std::uint64_t slot = chunk.bits[i & (kCellChunk - 1)];
    switch (chunk.kinds[i & (kCellChunk - 1)]) {
        case Kind::Null:
            return {};
        case Kind::Integer:
            return QVariant(qint64(slot));
        case Kind::Double: {
            double v;
            std::memcpy(&v, &slot, sizeof v);
            return QVariant(v);
        }
        case Kind::Text: {
            // The slot's high half picks the text chunk and its low half the offset of the length
            // prefix; a length of 70000 is stored as the units 4464 and 1.
            const char16_t* p = chunks_[std::size_t(slot >> 32)].get() + (slot & 0xFFFFFFFFu);
            const std::size_t length = std::size_t(p[0]) | (std::size_t(p[1]) << 16);
            // An empty text stays an empty text, not a null one.
            return QVariant(length == 0 ? QString::fromUtf16(u"", 0)
                                        : QString::fromUtf16(p + 2, qsizetype(length)));
        }
        case Kind::Date:
            return QVariant(QDate::fromJulianDay(qint64(slot)));
        case Kind::Other:
            return others_[std::size_t(slot)];
    }
    return {};
}

void ValueTable::push_back(const std::vector<QVariant>& values) {
    for (const QVariant& v : values) addVariant(v);
    endRow();
}

void ValueTable::addDouble(double v) {
    std::uint64_t slot;
    std::memcpy(&slot, &v, sizeof slot);
    add(Kind::Double, slot);
}

char16_t* ValueTable::addTextRoom(std::size_t length) {
    // Two extra units hold the length; when the last chunk cannot take them, its rest stays unused
    // and a new chunk of 2^20 units, or the text's whole need if larger, is made. The first text
    // always makes one, since chunkCapacity_ starts at 0.
    const std::size_t need = length + 2;
    if (chunkUsed_ + need > chunkCapacity_) {
        const std::size_t size = std::max(need, kChunkUnits);
        chunks_.push_back(std::make_unique_for_overwrite<char16_t[]>(size));
        chunkCapacity_ = size;
        chunkUsed_ = 0;
    }
    char16_t* p = chunks_.back().get() + chunkUsed_;
    // Recorded before chunkUsed_ advances, so the slot points at the length prefix.
    add(Kind::Text, (std::uint64_t(chunks_.size() - 1) << 32) | chunkUsed_);
    chunkUsed_ += need;
    p[0] = char16_t(length & 0xFFFF);
    p[1] = char16_t((length >> 16) & 0xFFFF);
    return p + 2;
}

void ValueTable::addText(QStringView text) {
    // Longer texts than 2^32 - 1 code units are not a database's; kept whole as a QVariant.
    if (std::uint64_t(text.size()) > 0xFFFFFFFFu) {
        addVariant(QVariant(text.toString()));
        return;
    }
    char16_t* out = addTextRoom(std::size_t(text.size()));
    std::copy(text.utf16(), text.utf16() + text.size(), out);
}

void ValueTable::addUtf8(const char* text, std::size_t bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    std::size_t i = 0;
    while (i < bytes && p[i] < 0x80) ++i;
    // Any byte of 0x80 or more, or a text too long for the prefix, goes through full UTF-8
    // decoding instead.
    if (i < bytes || bytes > 0xFFFFFFFFu) {
        addText(QString::fromUtf8(text, qsizetype(bytes)));
        return;
    }
    // Plain ASCII, by far the most common: widened straight into place.
    char16_t* out = addTextRoom(bytes);
    for (std::size_t k = 0; k < bytes; ++k) out[k] = char16_t(p[k]);
}

void ValueTable::addDate(QDate date) {
    // Invalid dates have no usable Julian day, so they are kept as a QVariant.
    if (!date.isValid()) {
        addVariant(QVariant(date));
        return;
    }
    add(Kind::Date, std::uint64_t(date.toJulianDay()));
}

void ValueTable::addVariant(const QVariant& value) {
    if (!value.isValid()) {
        addNull();
        return;
    }
    switch (value.typeId()) {
        case QMetaType::LongLong:
            addInteger(value.toLongLong());
            return;
        case QMetaType::Double:
            addDouble(value.toDouble());
            return;
        case QMetaType::QString:
            // A null QString goes to others_, since the Text kind reads back as an empty, non-null
            // string.
            if (!value.toString().isNull()) {
                addText(value.toString());
                return;
            }
            break;
        case QMetaType::QDate:
            if (value.toDate().isValid()) {
                addDate(value.toDate());
                return;
            }
            break;
        default:
            break;
    }
    // Every other type, and the cases that broke out above, keeps its QVariant; the slot is its
    // index in others_.
    add(Kind::Other, others_.size());
    others_.push_back(value);
}

}  // namespace korvi
