#pragma once

#include <QList>
#include <QString>

#include "localdb/bdq/Bdq.h"
#include "localdb/bdq/Vocabularies.h"

struct sqlite3;

namespace korvi::bdq {

// The tables of the validation flow in the embedded schema:
//   bdq_profile_test(COLLECTION_ID, LABEL)              which tests run for a collection
//   bdq_profile_parameter(COLLECTION_ID, LABEL, NAME, VALUE)  parameters that replace defaults
//   vocab_<name>(<columns of data/vocabularies/<name>.csv>)   the shipped vocabularies
// Creates what is missing and seeds new tables with the shipped vocabularies and the default
// profiles of collections 2 to 7. Runs in the caller's transaction; idempotent.
void createValidationSchema(sqlite3* db);

// One test of a collection's profile with the parameters it runs with.
struct ProfileEntry {
    const TestDefinition* test = nullptr;
    Parameters parameters;
};

// The profile of a collection as stored, in the order of the registry. A stored label that
// names no implemented test is refused with korvi::Error, so a typing error in the profile
// data does not silently switch a test off.
QList<ProfileEntry> loadProfile(sqlite3* db, int collectionId);

// The vocabularies as stored in the schema's vocab_ tables.
Vocabularies loadVocabularies(sqlite3* db);

// The default profile rows: (collection id, label) and (collection id, label, name, value).
struct DefaultProfileTest {
    int collectionId;
    const char* label;
};
struct DefaultProfileParameter {
    int collectionId;
    const char* label;
    const char* name;
    const char* value;
};
const QList<DefaultProfileTest>& defaultProfileTests();
const QList<DefaultProfileParameter>& defaultProfileParameters();

}  // namespace korvi::bdq
