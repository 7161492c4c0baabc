/*
 * Defines the four built-in checks of the execution flow, the per-column value access of FlowRow
 * over a StagedBlock, and the FlowCheckRegistry that builds checks by name. Each built-in check
 * reads what it needs from the database in prepare() and then judges a row in checkRow() using
 * only that gathered state and the row itself, so all four declare themselves row-independent and
 * clone by copying their prepared state. The registry keeps name and factory pairs in order; its
 * default constructor adds the four built-ins, then the BDQ checks when their registration header
 * exists at build time. FlowRow widens a cell's UTF-8 bytes to UTF-16 only the first time that
 * column is read after each reset.
 */
#include "localdb/Flow.h"

#include <sqlite3.h>

#include <QHash>
#include <QSet>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/Collections.h"
#include "core/Trim.h"
#include "localdb/Schema.h"
#include "localdb/Sqlite.h"

#if __has_include("localdb/bdq/FlowRegistration.h")
#include "localdb/bdq/FlowRegistration.h"
// When this is defined, the registry's default constructor also calls bdq::registerFlowChecks
// after the built-ins.
#define KORVI_HAVE_BDQ_FLOW 1
#endif

namespace korvi::localdb {

namespace {

// Staging columns whose metadata row matches a condition, as indexes into stagingColumns().
std::vector<int> metadataColumns(sqlite3* db, const char* where) {
    std::vector<int> out;
    // The condition is pasted into the query text, so callers pass fixed SQL fragments; rows come
    // in COLUMN_ID order.
    Statement q(db, QStringLiteral("SELECT COLUMN_NAME FROM metadata WHERE TABLE_NAME = "
                                   "'TEMP_IMPORT_VALUES' AND %1 ORDER BY COLUMN_ID")
                        .arg(QLatin1String(where)));
    while (q.step()) {
        // Metadata names are trimmed and matched without regard to case; a name that is no staging
        // column is dropped.
        const int index = FlowRow::columnIndex(trimmedView(q.textView(0)));
        if (index >= 0) out.push_back(index);
    }
    return out;
}

// A value counts as present when something is left after trimming.
bool present(QStringView v) {
    return !trimmedView(v).isEmpty();
}

class MandatoryValuesCheck final : public FlowCheck {
public:
    bool rowsIndependent() const override { return true; }
    std::unique_ptr<FlowCheck> clone() const override {
        return std::make_unique<MandatoryValuesCheck>(*this);
    }
    void prepare(const FlowContext& context) override {
        // A column is mandatory when its NULLABLE, trimmed and in any case, is 'N'; only the
        // indexes are kept for checkRow.
        columns_ = metadataColumns(context.db, "upper(trim(NULLABLE)) = 'N'");
    }
    void checkRow(const FlowContext&, const FlowRow& row, FlowFindings& findings) override {
        for (int c : columns_) {
            // NULL and all-blank values both count as missing; the row gets one row error per
            // missing column.
            if (!present(row.value(c))) {
                findings.rowError(
                    QStringLiteral("%1 is empty; the import schema makes it mandatory.")
                        .arg(QLatin1String(stagingColumns()[size_t(c)].name)));
            }
        }
    }

private:
    std::vector<int> columns_;
};

// Looked up once, when the file's statics are initialized, and shared by the catalogNumber checks.
const int kCatalogNumber = FlowRow::columnIndex(u"catalogNumber");

// The current row's catalogNumber, blanks trimmed; empty when NULL or blank.
std::string_view catalogKey(sqlite3_stmt* q) {
    std::string_view key = columnUtf8(q, 0);
    // A value with no data (NULL) yields an empty key, the same as a blank one; only spaces are
    // stripped, not tabs.
    if (!key.data()) return {};
    while (!key.empty() && key.front() == ' ') key.remove_prefix(1);
    while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
    return key;
}

uint64_t hashOf(std::string_view text) {
    uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (const char c : text) h = (h ^ uint8_t(c)) * 1099511628211ull;
    return h | 1;  // never 0, the mark of an empty slot
}

// How often each 64-bit hash was added, up to twice, in an open table.
class HashCounts {
public:
    void add(uint64_t hash) {
        // The first add allocates 1024 slots. When 512 are used, any further add, even of a hash
        // already present, doubles the table before inserting. The table is therefore never more
        // than half full, so probing always ends at an empty slot.
        if ((used_ + 1) * 2 > slots_.size()) grow();
        Slot& s = slots_[find(hash)];
        if (s.hash == 0) {
            s.hash = hash;
            ++used_;
        } else if (!s.twice) {
            s.twice = true;
            anyTwice_ = true;
        }
    }
    bool anyTwice() const { return anyTwice_; }
    bool twice(uint64_t hash) const {
        // Without slots nothing was added, and find would have no mask to use.
        if (slots_.empty()) return false;
        const Slot& s = slots_[find(hash)];
        // find may return the empty slot where the hash would go, so the stored hash must match.
        return s.hash == hash && s.twice;
    }

private:
    struct Slot {
        uint64_t hash = 0;
        bool twice = false;
    };
    // The slot holding the hash, or the empty one where it would go.
    size_t find(uint64_t hash) const {
        const size_t mask = slots_.size() - 1;
        // The mask keeps only low bits, so high bits are folded in before it is applied.
        size_t i = size_t(hash ^ (hash >> 31)) & mask;
        while (slots_[i].hash != 0 && slots_[i].hash != hash) i = (i + 1) & mask;
        return i;
    }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        // Positions depend on the mask, so every used slot is placed again by find in the new
        // size, with its twice flag.
        slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
        for (const Slot& s : old)
            if (s.hash != 0) slots_[find(s.hash)] = s;
    }

    std::vector<Slot> slots_;  // a power of two
    size_t used_ = 0;
    bool anyTwice_ = false;
};

class DuplicateInImportCheck final : public FlowCheck {
public:
    bool rowsIndependent() const override { return true; }
    std::unique_ptr<FlowCheck> clone() const override {
        return std::make_unique<DuplicateInImportCheck>(*this);
    }
    void prepare(const FlowContext& context) override {
        // catalogNumbers are trimmed of blanks as SQL's trim() does. A first pass only hashes
        // them; when no hash comes twice there is no duplicate, which is the common case. Else
        // a second pass, in load order, gathers the Excel rows of the numbers whose hash came
        // twice, and keeps those held by more than one row.
        Statement q(context.db,
                    "SELECT CATALOGNUMBER, coalesce(EXCEL_ROW_ID, ROW_SEQ + 1) FROM "
                    "temp_import_values WHERE SCHEMA_NAME_ID = ?1 ORDER BY ROW_SEQ");
        q.bind(1, qint64(context.collectionId));
        HashCounts counts;
        while (q.step()) {
            if (const std::string_view key = catalogKey(q.get()); !key.empty())
                counts.add(hashOf(key));
        }
        if (!counts.anyTwice()) return;
        q.reset();
        // The collection is bound again before the second pass reads the same rows.
        q.bind(1, qint64(context.collectionId));
        std::unordered_map<std::string, std::vector<std::string>> seen;
        while (q.step()) {
            const std::string_view key = catalogKey(q.get());
            // Different numbers whose hashes collide also pass here; the map keyed by the exact
            // text, with the size test below, drops them.
            if (key.empty() || !counts.twice(hashOf(key))) continue;
            // Column 1 is EXCEL_ROW_ID, or ROW_SEQ + 1 when that is NULL, collected in load order.
            // For example, if "A7" is in Excel rows 3 and 9, rows_["A7"] becomes ["3", "9"], and
            // both rows report "Excel rows 3, 9".
            seen[std::string(key)].emplace_back(columnUtf8(q.get(), 1));
        }
        for (const auto& [number, excelRows] : seen) {
            if (excelRows.size() < 2) continue;
            QStringList& rows = rows_[QString::fromUtf8(number.data(), qsizetype(number.size()))];
            for (const std::string& r : excelRows)
                rows.append(QString::fromUtf8(r.data(), qsizetype(r.size())));
        }
    }
    void checkRow(const FlowContext&, const FlowRow& row, FlowFindings& findings) override {
        // The map is empty when the first pass found no repeated hash, so every row returns at
        // once.
        if (rows_.isEmpty()) return;
        const QString key = trimmedView(row.value(kCatalogNumber)).toString();
        const auto it = rows_.constFind(key);
        if (it == rows_.constEnd()) return;
        findings.rowError(QStringLiteral("catalogNumber \"%1\" occurs more than once in the "
                                         "import (Excel rows %2).")
                              .arg(key, it->join(QStringLiteral(", "))));
    }

private:
    QHash<QString, QStringList> rows_;
};

class AlreadyStoredCheck final : public FlowCheck {
public:
    bool rowsIndependent() const override { return true; }
    std::unique_ptr<FlowCheck> clone() const override {
        return std::make_unique<AlreadyStoredCheck>(*this);
    }
    void prepare(const FlowContext& context) override {
        Statement q(context.db, "SELECT CATALOGNUMBER FROM specimen WHERE COLLECTION_ID = ?");
        q.bind(1, qint64(context.collectionId));
        while (q.step()) stored_.insert(q.text(0));
        // If the collection is not known, the title stays empty in the message.
        if (const Collection* c = collectionById(context.collectionId))
            collection_ = QString::fromLatin1(c->title);
    }
    void checkRow(const FlowContext&, const FlowRow& row, FlowFindings& findings) override {
        if (stored_.isEmpty()) return;
        const QString key = trimmedView(row.value(kCatalogNumber)).toString();
        if (!key.isEmpty() && stored_.contains(key)) {
            findings.rowError(QStringLiteral("catalogNumber \"%1\" is already stored for the "
                                             "collection %2.")
                                  .arg(key, collection_));
        }
    }

private:
    QSet<QString> stored_;
    QString collection_;
};

class ValueTypesCheck final : public FlowCheck {
public:
    bool rowsIndependent() const override { return true; }
    std::unique_ptr<FlowCheck> clone() const override {
        return std::make_unique<ValueTypesCheck>(*this);
    }
    void prepare(const FlowContext& context) override {
        numbers_ = metadataColumns(context.db, "upper(trim(DATA_TYPE)) = 'NUMBER'");
        dates_ = metadataColumns(context.db, "upper(trim(DATA_TYPE)) = 'DATE'");
    }
    void checkRow(const FlowContext& context, const FlowRow& row, FlowFindings& findings) override {
        for (int c : numbers_) {
            const QStringView v = trimmedView(row.value(c));
            // Blank values are skipped. The message shows the trimmed text, while the field error
            // records the untouched input.
            if (!v.isEmpty() && !context.regional.toFloat(v)) {
                findings.fieldError(c, row.value(c).toString(),
                                    Regional::notAFloatMessage(v.toString()));
            }
        }
        for (int c : dates_) {
            const QStringView v = trimmedView(row.value(c));
            // Dates are read under the regional settings, with the flow's today passed to the
            // parse.
            if (!v.isEmpty() && !context.regional.toDate(v, context.today)) {
                findings.fieldError(c, row.value(c).toString(),
                                    Regional::notADateMessage(v.toString()));
            }
        }
    }

private:
    std::vector<int> numbers_;
    std::vector<int> dates_;
};

}  // namespace

int FlowRow::columnIndex(QStringView name) {
    const auto& cols = stagingColumns();
    // A linear search with no regard to case; the first matching column wins.
    for (size_t i = 0; i < cols.size(); ++i) {
        if (name.compare(QLatin1String(cols[i].name), Qt::CaseInsensitive) == 0) return int(i);
    }
    return -1;
}

QStringView FlowRow::value(QStringView name) const {
    const int i = columnIndex(name);
    return i < 0 ? QStringView() : value(i);
}

QStringView FlowRow::value(int column) const {
    const size_t c = size_t(column);
    // Each column is widened at most once per reset; later reads return the cached view.
    if (fetched_[c]) return views_[c];
    fetched_[c] = 1;
    // The cells are stored row after row. For example, with 40 staging columns, column 5 of row 2
    // is cell 2 * 40 + 5 = 85.
    const size_t cell = firstCell_ + c;
    const int n = block_->lengths[cell];
    // A length of -1 marks NULL and gives a null view, unlike the empty view given for empty text.
    if (n < 0) return views_[c] = QStringView();
    const auto* p =
        reinterpret_cast<const unsigned char*>(block_->text.data()) + block_->offsets[cell];
    // Staged values are UTF-8: widened here into the column's own buffer, which keeps its
    // storage from row to row.
    bool ascii = true;
    for (int i = 0; i < n && ascii; ++i) ascii = p[i] < 0x80;
    QString& buffer = widened_[c];
    // Pure ASCII is copied byte for byte into UTF-16, with no UTF-8 decoding. The view points into
    // this buffer, so it holds only until this column is read after the next reset.
    if (ascii) {
        buffer.resize(n);
        char16_t* out = reinterpret_cast<char16_t*>(buffer.data());
        for (int i = 0; i < n; ++i) out[i] = char16_t(p[i]);
    } else {
        buffer = QString::fromUtf8(reinterpret_cast<const char*>(p), n);
    }
    // An empty text stays an empty text (not NULL).
    return views_[c] = n == 0 ? QStringView(u"", 0) : QStringView(buffer);
}

void FlowRow::reset(const StagedBlock& block, int row, int collectionId) {
    block_ = &block;
    // The row's cells start at row times the column count. The caches are cleared, while the
    // widened buffers are kept so their storage is reused.
    const size_t n = stagingColumns().size();
    firstCell_ = size_t(row) * n;
    rowSeq_ = block.rows[size_t(row)].rowSeq;
    excelRow_ = block.rows[size_t(row)].excelRow;
    collectionId_ = collectionId;
    views_.assign(n, QStringView());
    fetched_.assign(n, 0);
    if (widened_.size() != n) widened_.resize(n);
}

bool FlowFindings::hasFieldError(int column) const {
    for (const auto& e : fieldErrors_) {
        if (e.column == column) return true;
    }
    return false;
}

FlowCheckRegistry::FlowCheckRegistry() {
    // This order is the order in which checks run, and builtInFlowChecks lists the same four
    // names.
    add(QLatin1String(kCheckMandatory), [] { return std::make_unique<MandatoryValuesCheck>(); });
    add(QLatin1String(kCheckDuplicateInImport),
        [] { return std::make_unique<DuplicateInImportCheck>(); });
    add(QLatin1String(kCheckAlreadyStored), [] { return std::make_unique<AlreadyStoredCheck>(); });
    add(QLatin1String(kCheckValueTypes), [] { return std::make_unique<ValueTypesCheck>(); });
#ifdef KORVI_HAVE_BDQ_FLOW
    bdq::registerFlowChecks(*this);
#endif
}

FlowCheckRegistry FlowCheckRegistry::empty() {
    // The private tag constructor skips the built-ins.
    return FlowCheckRegistry(NoChecks{});
}

std::shared_ptr<const FlowCheckRegistry> defaultFlowChecks() {
    // Built once on first call, which C++ makes thread-safe for a function-local static; every
    // caller shares the same registry.
    static const auto checks = std::make_shared<const FlowCheckRegistry>();
    return checks;
}

void FlowCheckRegistry::add(const QString& name, FlowCheckFactory factory) {
    for (auto& e : entries_) {
        // A name added again gets the new factory but keeps its original place in the order.
        if (e.name == name) {
            e.factory = std::move(factory);
            return;
        }
    }
    entries_.push_back({name, std::move(factory)});
}

void FlowCheckRegistry::remove(const QString& name) {
    std::erase_if(entries_, [&](const Entry& e) { return e.name == name; });
}

void FlowCheckRegistry::keepOnly(const QStringList& names) {
    // Names in the list that are not registered are ignored.
    std::erase_if(entries_, [&](const Entry& e) { return !names.contains(e.name); });
}

QStringList builtInFlowChecks() {
    return {QLatin1String(kCheckMandatory), QLatin1String(kCheckDuplicateInImport),
            QLatin1String(kCheckAlreadyStored), QLatin1String(kCheckValueTypes)};
}

QStringList FlowCheckRegistry::names() const {
    QStringList out;
    for (const auto& e : entries_) out.append(e.name);
    return out;
}

std::vector<std::unique_ptr<FlowCheck>> FlowCheckRegistry::create() const {
    std::vector<std::unique_ptr<FlowCheck>> out;
    // Each call builds fresh instances, one per entry, in registry order.
    for (const auto& e : entries_) out.push_back(e.factory());
    return out;
}

}  // namespace korvi::localdb
