#include "localdb/bdq/ValidationCheck.h"

#include <algorithm>

#include "core/Trim.h"
#include "localdb/Schema.h"
#include "localdb/bdq/Borders.h"
#include "localdb/bdq/FlowRegistration.h"
#include "localdb/bdq/Values.h"

namespace korvi::bdq {

const QList<LevelRule>& levelRules() {
    static const QList<LevelRule> rules = {
        // Without a name or any taxon term the row is no specimen record.
        {"VALIDATION_SCIENTIFICNAME_NOTEMPTY", Level::Row, {}},
        {"VALIDATION_TAXON_NOTEMPTY", Level::Row, {}},
        // Multi-term tests blame the term whose value is judged.
        {"VALIDATION_EVENT_CONSISTENT", Level::Field, {"eventDate"}},
        {"VALIDATION_COUNTRYCOUNTRYCODE_CONSISTENT", Level::Field, {"countryCode"}},
        {"VALIDATION_COUNTRY_NOTEMPTY", Level::Field, {"country"}},
        {"VALIDATION_POLYNOMIAL_CONSISTENT", Level::Field, {"scientificName"}},
        {"VALIDATION_DAY_INRANGE", Level::Field, {"day"}},
        {"VALIDATION_EVENTTEMPORAL_NOTEMPTY", Level::Field, {"eventDate"}},
        {"VALIDATION_LOCATION_NOTEMPTY", Level::Field, {"locality"}},
        // The coordinates are judged against the country code.
        {"VALIDATION_COORDINATES_COUNTRYCODE_CONSISTENT",
         Level::Field,
         {"decimalLatitude", "decimalLongitude"}},
    };
    return rules;
}

// The staged row as the tests read it: Darwin Core terms by their qualified names. Numbers are
// staged in the user's regional form; tests read them in the plain form.
class ValidationCheck::RowRecord final : public Record {
public:
    RowRecord(ValidationCheck& check, const localdb::FlowContext& context,
              const localdb::FlowRow& row)
        : check_(check), context_(context), row_(row) {
        std::fill(check_.cached_.begin(), check_.cached_.end(), false);
    }

    QString value(const QString& term) const override {
        auto it = check_.columnOfTermData_.constFind(term.constData());
        if (it == check_.columnOfTermData_.cend()) {
            check_.keepAlive_.append(term);
            it = check_.columnOfTermData_.insert(term.constData(),
                                                 check_.columnOfTerm_.value(term, -1));
        }
        if (*it < 0) return {};
        const size_t c = size_t(*it);
        if (!check_.cached_[c]) {
            check_.cache_[c] = read(*it);
            check_.cached_[c] = true;
        }
        return check_.cache_[c];
    }

private:
    // The texts share the staged row's storage (no copy): they live only while the flow
    // checks this row, and tests keep no value beyond their run.
    QString read(int column) const {
        const QStringView raw = row_.value(column);
        if (!check_.numeric_[size_t(column)]) return QString::fromRawData(raw.data(), raw.size());
        // A number in the regional form becomes the plain form: the decimal separator a point.
        const QStringView t = trimmedView(raw);
        const QChar separator = context_.regional.decimalSeparator();
        if (t.isEmpty() || separator == u'.' || !t.contains(separator) ||
            !context_.regional.toFloat(t))
            return QString::fromRawData(raw.data(), raw.size());
        QString plain = t.toString();
        plain.replace(separator, u'.');
        return plain;
    }

    ValidationCheck& check_;
    const localdb::FlowContext& context_;
    const localdb::FlowRow& row_;
};

void ValidationCheck::prepare(const localdb::FlowContext& context) {
    // Files made before the validation tables were part of the schema get them here.
    createValidationSchema(context.db);
    vocabularies_ = std::make_shared<const Vocabularies>(loadVocabularies(context.db));
    context_.vocabularies = vocabularies_.get();
    // Read once per process and shared, read-only, by every check and thread.
    context_.borders = &Borders::shipped();
    context_.today = context.today;

    const auto& columns = localdb::stagingColumns();
    numeric_.assign(columns.size(), false);
    cache_.assign(columns.size(), QString());
    cached_.assign(columns.size(), false);
    columnOfTerm_.clear();
    columnOfTermData_.clear();
    keepAlive_.clear();
    for (size_t i = 0; i < columns.size(); ++i) {
        columnOfTerm_.insert(QStringLiteral("dwc:") + QLatin1String(columns[i].name), int(i));
        numeric_[i] = QLatin1String(columns[i].dataType) == QLatin1String("NUMBER");
    }

    plan_.clear();
    amendments_.clear();
    for (const ProfileEntry& entry : loadProfile(context.db, context.collectionId)) {
        Planned p{entry.test,
                  ParameterValues(entry.test->parameters, entry.parameters, context.today),
                  Level::Field,
                  {}};
        if (entry.test->type == TestType::Amendment) {
            amendments_.push_back(std::move(p));
            continue;
        }
        QStringList fields;
        for (const LevelRule& rule : levelRules()) {
            if (entry.test->label == QLatin1String(rule.label)) {
                p.level = rule.level;
                fields = rule.fields;
            }
        }
        if (fields.isEmpty())
            for (const QString& term : entry.test->actedUpon) fields << term.section(u':', 1);
        for (const QString& f : fields) {
            const int c = localdb::FlowRow::columnIndex(f);
            if (c >= 0) p.blamed.push_back(c);
        }
        // A field-level test on terms the schema does not stage has nothing to judge.
        if (p.level == Level::Field && p.blamed.empty()) continue;
        plan_.push_back(std::move(p));
    }
}

void ValidationCheck::checkRow(const localdb::FlowContext& context, const localdb::FlowRow& row,
                               localdb::FlowFindings& findings) {
    const RowRecord record(*this, context, row);
    pending_.clear();
    for (const Planned& p : plan_) {
        const Response r = p.test->run(record, p.parameters, context_);
        if (!r.isNotCompliant()) continue;
        // For curators: what is wrong with which value first, the test's label after.
        const QString message = QStringLiteral("%1 (%2)").arg(r.comment, p.test->label);
        if (p.level == Level::Row) {
            findings.rowError(message);
            continue;
        }
        for (int c : p.blamed) pending_.push_back({c, message});
    }
    if (pending_.empty()) return;
    suggest(record, context, row);
    for (Pending& p : pending_) {
        QString suggestion;
        for (const auto& [column, value] : suggestions_)
            if (column == p.column) suggestion = value;
        findings.fieldError(p.column, row.value(p.column).toString(), std::move(p.message),
                            std::move(suggestion));
    }
}

void ValidationCheck::suggest(const RowRecord& record, const localdb::FlowContext& context,
                              const localdb::FlowRow& row) {
    suggestions_.clear();
    for (const Planned& a : amendments_) {
        const Response r = a.test->run(record, a.parameters, context_);
        if (!r.proposes()) continue;
        for (const auto& [term, value] : r.proposed) {
            const int column = columnOfTerm_.value(term, -1);
            // A value proposed as it stands (in the plain form tests read) is no suggestion.
            if (column < 0 || trimmed(record.value(term)) == value) continue;
            // Only beside a finding; the first amendment's proposal for a field stands.
            const bool answers = std::any_of(pending_.begin(), pending_.end(),
                                             [&](const Pending& p) { return p.column == column; });
            const bool taken = std::any_of(suggestions_.begin(), suggestions_.end(),
                                           [&](const auto& s) { return s.first == column; });
            if (!answers || taken) continue;
            // A number is proposed in the form the user writes numbers in.
            QString shown = value;
            const QChar separator = context.regional.decimalSeparator();
            if (numeric_[size_t(column)] && separator != u'.' && plainNumber(value))
                shown.replace(u'.', separator);
            suggestions_.emplace_back(column, shown);
        }
    }
}

}  // namespace korvi::bdq

namespace korvi::localdb::bdq {

void registerFlowChecks(korvi::localdb::FlowCheckRegistry& registry) {
    registry.add(QLatin1String(kValidationCheckName),
                 [] { return std::make_unique<korvi::bdq::ValidationCheck>(); });
}

}  // namespace korvi::localdb::bdq
