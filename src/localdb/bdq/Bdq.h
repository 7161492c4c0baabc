#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korvi::bdq {

class Vocabularies;
class Borders;
struct DateInterval;

// Response.status of a test, with the BDQ names given by statusName().
enum class Status {
    RunHasResult,
    InternalPrerequisitesNotMet,
    ExternalPrerequisitesNotMet,
    // Amendments: values proposed for terms that hold a value, for empty terms, or none.
    Amended,
    FilledIn,
    NotAmended,
};
QString statusName(Status status);

// The BDQ response of one test on one record. result is COMPLIANT / NOT_COMPLIANT for a
// validation, POTENTIAL_ISSUE / NOT_ISSUE for an issue, a number for a measure, and empty
// where the test gives none (NOT_REPORTED for a measure that could not run). An amendment
// (status AMENDED or FILLED_IN) proposes values for terms: `proposed`, and as its result the
// same pairs as a JSON object ({"dwc:month":"4"}).
struct Response {
    Status status = Status::RunHasResult;
    QString result;
    QString comment;
    QList<std::pair<QString, QString>> proposed;

    bool isNotCompliant() const { return result == QLatin1String("NOT_COMPLIANT"); }
    bool proposes() const { return status == Status::Amended || status == Status::FilledIn; }
    // The value proposed for the term, or a null string.
    QString proposedValue(QStringView term) const;
};

// The terms of one record, by their qualified names ("dwc:eventDate", "dc:type",
// "dcterms:license"). A term the record does not have reads as an empty text.
class Record {
public:
    virtual ~Record() = default;
    virtual QString value(const QString& term) const = 0;
};

// A record held in a hash, for tests and the conformance run.
class MapRecord final : public Record {
public:
    MapRecord() = default;
    explicit MapRecord(QHash<QString, QString> values) : values_(std::move(values)) {}
    void set(const QString& term, const QString& value) { values_.insert(term, value); }
    QString value(const QString& term) const override { return values_.value(term); }

private:
    QHash<QString, QString> values_;
};

// Parameter values by their BDQ names ("bdqval:earliestValidDate", "bdqval:sourceAuthority").
// A parameter that is not given takes the test's default.
using Parameters = QHash<QString, QString>;

// What a test may consult besides the record: the shipped vocabularies, the shipped country and
// land borders (tests that need them answer EXTERNAL_PREREQUISITES_NOT_MET without), and the
// current day (for the defaults "{current day}" and "{current year}").
struct Context {
    const Vocabularies* vocabularies = nullptr;
    const Borders* borders = nullptr;
    QDate today;
};

enum class TestType { Validation, Issue, Measure, Amendment };

struct ParameterDefinition {
    QString name;
    QString defaultValue;  // may be "{current day}" or "{current year}"
};

// The resolved parameter values one run of a test sees (a test has at most a few, so they are
// kept in a short list and found by name without hashing).
class ParameterValues {
public:
    ParameterValues(const QList<ParameterDefinition>& definitions, const Parameters& given,
                    QDate today);
    QString value(const QString& name) const;
    // True when the caller gave the parameter (not its default).
    bool isGiven(const QString& name) const;
    // The value read as a plain decimal number, or nothing.
    std::optional<double> number(const QString& name) const;
    // The value read as an ISO 8601 date, or nullptr when it is none.
    const DateInterval* date(const QString& name) const;

private:
    struct Entry;
    const Entry* find(const QString& name) const;
    std::shared_ptr<const std::vector<Entry>> entries_;
};

struct TestDefinition {
    QString label;        // the BDQ label
    QStringList aliases;  // other spellings of the label met in BDQ material
    TestType type = TestType::Validation;
    QStringList actedUpon;  // terms whose values the test judges
    QStringList consulted;  // terms it only reads
    QList<ParameterDefinition> parameters;
    std::function<Response(const Record&, const ParameterValues&, const Context&)> body;

    Response run(const Record& record, const Parameters& given, const Context& context) const;
    // With the parameters resolved once (ParameterValues(parameters, given, today)), for runs
    // over many records.
    Response run(const Record& record, const ParameterValues& values,
                 const Context& context) const {
        return body(record, values, context);
    }
};

// Adds the amendments (Amendments.cpp) and the tests on the shipped borders (SpatialTests.cpp).
void addAmendments(QList<TestDefinition>& tests);
void addSpatialTests(QList<TestDefinition>& tests);

// Every implemented test, in a fixed order.
const QList<TestDefinition>& allTests();
// The test with this label or alias, or nullptr.
const TestDefinition* findTest(QStringView label);

// The BDQ notion of an empty value: nothing but characters up to U+0020.
bool isEmptyValue(QStringView value);

}  // namespace korvi::bdq
