#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "localdb/Flow.h"
#include "localdb/bdq/Bdq.h"
#include "localdb/bdq/ValidationSchema.h"
#include "localdb/bdq/Vocabularies.h"

namespace korvi::bdq {

// Where a NOT_COMPLIANT result lands. Row: the row cannot be a specimen record; it is listed in
// the "Complete error" view and not validated. Field: the blamed fields are listed in the
// "Partial error" view and left out of the validated row.
enum class Level { Row, Field };

struct LevelRule {
    const char* label;
    Level level;
    // The staging columns a field-level failure blames; empty: every term the test acts on
    // that the schema stages.
    QStringList fields;
};

// The table of levels. Tests not listed are field-level and blame the terms they act on.
const QList<LevelRule>& levelRules();

// The execution flow's check that runs a collection's BDQ profile on every staged row.
class ValidationCheck final : public localdb::FlowCheck {
public:
    void prepare(const localdb::FlowContext& context) override;
    void checkRow(const localdb::FlowContext& context, const localdb::FlowRow& row,
                  localdb::FlowFindings& findings) override;
    bool rowsIndependent() const override { return true; }
    std::unique_ptr<localdb::FlowCheck> clone() const override {
        return std::make_unique<ValidationCheck>(*this);
    }

private:
    struct Planned {
        const TestDefinition* test;
        ParameterValues parameters;
        Level level;
        std::vector<int> blamed;  // staging column indexes
    };
    class RowRecord;

    // Where an amendment's proposals land: the findings of its row, by field.
    void suggest(const RowRecord& record, const localdb::FlowContext& context,
                 const localdb::FlowRow& row);

    std::vector<Planned> plan_;
    // The profile's amendments: run on a row only when its validations found something, and
    // recorded as suggested values beside those findings.
    std::vector<Planned> amendments_;
    struct Pending {
        int column;
        QString message;
    };
    std::vector<Pending> pending_;                      // the current row's field findings
    std::vector<std::pair<int, QString>> suggestions_;  // the current row's proposals
    std::shared_ptr<const Vocabularies> vocabularies_;  // shared by the copies of a check
    Context context_;
    QHash<QString, int> columnOfTerm_;  // "dwc:eventDate" -> staging column
    // The same by the address of the term's text: the tests ask with the same term strings
    // row after row. keepAlive_ holds each such string so that its address stays its own.
    QHash<const QChar*, int> columnOfTermData_;
    QList<QString> keepAlive_;
    std::vector<bool> numeric_;  // staging column holds a NUMBER
    // The current row's values as the tests read them, made on first use.
    std::vector<QString> cache_;
    std::vector<bool> cached_;
};

}  // namespace korvi::bdq
