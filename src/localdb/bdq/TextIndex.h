#pragma once

#include <QString>
#include <QStringView>
#include <vector>

namespace korvi::bdq {

// A fixed set of texts, each with its number in the order added, looked up by exact text. The
// validations look up a few values of every row in small vocabularies: a plain hash of the
// UTF-16 units and an open table keep that cheap and make no string for the look-up.
class TextIndex {
public:
    // Adds the text unless present; returns its number.
    int add(const QString& text) {
        if (const int found = indexOf(text); found >= 0) return found;
        texts_.push_back(text);
        if (texts_.size() * 2 > slots_.size())
            rebuild(slots_.empty() ? 16 : slots_.size() * 2);
        else
            place(int(texts_.size()) - 1);
        return int(texts_.size()) - 1;
    }

    // The text's number, or -1.
    int indexOf(QStringView text) const {
        if (slots_.empty()) return -1;
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash(text) & mask;; i = (i + 1) & mask) {
            const int at = slots_[i];
            if (at < 0) return -1;
            if (texts_[size_t(at)] == text) return at;
        }
    }
    bool contains(QStringView text) const { return indexOf(text) >= 0; }

    const QString& text(int index) const { return texts_[size_t(index)]; }
    int size() const { return int(texts_.size()); }

private:
    static size_t hash(QStringView text) {
        size_t h = 14695981039346656037ull;  // FNV-1a
        const char16_t* p = text.utf16();
        for (qsizetype i = 0; i < text.size(); ++i) h = (h ^ p[i]) * 1099511628211ull;
        return h ^ (h >> 29);
    }
    void place(int index) {
        const size_t mask = slots_.size() - 1;
        size_t i = hash(texts_[size_t(index)]) & mask;
        while (slots_[i] >= 0) i = (i + 1) & mask;
        slots_[i] = index;
    }
    void rebuild(size_t count) {
        slots_.assign(count, -1);
        for (int i = 0; i < int(texts_.size()); ++i) place(i);
    }

    std::vector<QString> texts_;
    std::vector<int> slots_;  // a power of two; -1 where empty
};

}  // namespace korvi::bdq
