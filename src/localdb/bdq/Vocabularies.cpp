/*
 * Loads the controlled vocabularies from CSV resources compiled into the program and builds the
 * lookups the validations use: exact membership, country codes and names, and loose
 * standardization of non-standard text. shipped() reads each file in kFiles plus the countries
 * file once and passes the tables to the constructor. The constructor fills the per-vocabulary
 * indexes (sets_, lists_, byKey_) and the country maps, then adds the synonyms whose target value
 * the vocabulary holds. The query methods only read those indexes; foldName and letterKey make the
 * keys on both the building and the querying side, so both sides must keep using the same
 * function.
 */
#include "localdb/bdq/Vocabularies.h"

#include <QFile>
#include <QVarLengthArray>
#include <algorithm>

#include "core/Error.h"
#include "localdb/bdq/Csv.h"

namespace korvi::bdq {
namespace {

// One vocabulary's resource stem and whether its values match without regard to case; the
// constructor sizes its per-vocabulary vectors from the highest enum value listed here.
struct FileOf {
    Vocabulary vocabulary;
    const char* stem;
    bool ignoreCase;
};

constexpr FileOf kFiles[] = {
    {Vocabulary::BasisOfRecord, "basis_of_record", false},
    {Vocabulary::OccurrenceStatus, "occurrence_status", false},
    {Vocabulary::DcmiType, "dcmi_type", false},
    {Vocabulary::EstablishmentMeans, "establishment_means", false},
    {Vocabulary::DegreeOfEstablishment, "degree_of_establishment", false},
    {Vocabulary::Pathway, "pathway", false},
    {Vocabulary::Sex, "sex", true},
    {Vocabulary::TypeStatus, "type_status", true},
    {Vocabulary::TaxonRank, "taxon_rank", true},
    {Vocabulary::GeodeticDatum, "epsg_geodetic", true},
};
// The countries file is read with the others but indexed separately: each row is an alpha-2 code,
// an alpha-3 code, then names starting with the English short name in column 2.
constexpr const char* kCountries = "countries";

// The first CSV record becomes the header and the rest the rows; a missing resource or a file with
// no records throws Error, while a header-only file gives a table with no rows.
Vocabularies::Table readResource(const QString& stem) {
    QFile file(QStringLiteral(":/bdq/vocabularies/%1.csv").arg(stem));
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("The vocabulary %1 is not in the program").arg(stem));
    QList<QStringList> records = parseCsv(QString::fromUtf8(file.readAll()));
    if (records.isEmpty()) throw Error(QStringLiteral("The vocabulary %1 is empty").arg(stem));
    Vocabularies::Table t;
    t.name = stem;
    t.columns = records.takeFirst();
    t.rows = std::move(records);
    return t;
}

// Abbreviations and synonyms met in collection data, by vocabulary (key -> standard value).
struct Synonym {
    Vocabulary vocabulary;
    const char* key;
    const char* value;
};
// Keys are compared with letterKey of the text, so they are written lower case with letters only;
// the gender signs survive letterKey as Symbol_Other characters. Being inserted after the file
// values, a key equal to a value's letter key replaces it.
constexpr Synonym kSynonyms[] = {
    {Vocabulary::Sex, "f", "female"},
    {Vocabulary::Sex, "m", "male"},
    {Vocabulary::Sex, "\u2640", "female"},
    {Vocabulary::Sex, "\u2642", "male"},
    {Vocabulary::Sex, "indet", "indeterminate"},
    {Vocabulary::OccurrenceStatus, "1", "present"},
    {Vocabulary::OccurrenceStatus, "0", "absent"},
    {Vocabulary::OccurrenceStatus, "yes", "present"},
    {Vocabulary::OccurrenceStatus, "no", "absent"},
    {Vocabulary::EstablishmentMeans, "alien", "introduced"},
    {Vocabulary::EstablishmentMeans, "exotic", "introduced"},
    {Vocabulary::EstablishmentMeans, "nonnative", "introduced"},
    {Vocabulary::EstablishmentMeans, "indigenous", "native"},
    {Vocabulary::TaxonRank, "sp", "species"},
    {Vocabulary::TaxonRank, "spp", "species"},
    {Vocabulary::TaxonRank, "especie", "species"},
    {Vocabulary::TaxonRank, "espece", "species"},
    {Vocabulary::TaxonRank, "art", "species"},
    {Vocabulary::TaxonRank, "ssp", "subspecies"},
    {Vocabulary::TaxonRank, "subsp", "subspecies"},
    {Vocabulary::TaxonRank, "underart", "subspecies"},
    {Vocabulary::TaxonRank, "var", "variety"},
    {Vocabulary::TaxonRank, "f", "form"},
    {Vocabulary::TaxonRank, "fo", "form"},
    {Vocabulary::TaxonRank, "forma", "form"},
    {Vocabulary::TaxonRank, "gen", "genus"},
    {Vocabulary::TaxonRank, "slekt", "genus"},
    {Vocabulary::TaxonRank, "fam", "family"},
    {Vocabulary::TaxonRank, "familie", "family"},
    {Vocabulary::BasisOfRecord, "specimen", "PreservedSpecimen"},
};

// Expects exactly two characters, which isCountryCode checks first; "QM" and "XZ" give true, "QA"
// false.
bool isUserAssigned(QStringView code) {
    if (code == u"AA" || code == u"ZZ") return true;
    if (code[0] == u'Q') return code[1] >= u'M' && code[1] <= u'Z';
    if (code[0] == u'X') return code[1] >= u'A' && code[1] <= u'Z';
    return false;
}

}  // namespace

// Decomposes to form D and drops non-spacing marks, so "é" becomes "e"; a space is written only
// before a following character and only once something is in out, so "  São  Tomé " gives "sao
// tome".
QString foldName(QStringView name) {
    const QString decomposed = name.toString().normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    bool space = false;
    for (QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing) continue;
        if (c.isSpace()) {
            space = !out.isEmpty();
            continue;
        }
        if (space) out += u' ';
        space = false;
        out += c.toCaseFolded();
    }
    return out;
}

// The function-local static is built on the first call; if readResource throws, the exception
// reaches the caller and the next call tries again.
const Vocabularies& Vocabularies::shipped() {
    static const Vocabularies instance = [] {
        QList<Table> tables;
        for (const auto& f : kFiles) tables.append(readResource(QString::fromLatin1(f.stem)));
        tables.append(readResource(QString::fromLatin1(kCountries)));
        return Vocabularies(tables);
    }();
    return instance;
}

// After folding, only letters, digits and Symbol_Other characters stay; "PRESERVED_SPECIMEN" and
// "Preserved specimen" both give "preservedspecimen".
QString letterKey(QStringView text) {
    const QString folded = foldName(text);
    QString out;
    out.reserve(folded.size());
    for (QChar c : folded)
        if (c.isLetterOrNumber() || c.category() == QChar::Symbol_Other) out += c;
    return out;
}

Vocabularies::Vocabularies(const QList<Table>& tables) : tables_(tables) {
    int vocabularies = 0;
    // Vocabulary values above the highest one in kFiles get no slot, so contains and standardize
    // answer false or null for them.
    for (const auto& f : kFiles) vocabularies = std::max(vocabularies, int(f.vocabulary) + 1);
    sets_.resize(size_t(vocabularies));
    byKey_.resize(size_t(vocabularies));
    ignoreCase_.assign(size_t(vocabularies), false);
    for (const auto& f : kFiles) ignoreCase_[size_t(f.vocabulary)] = f.ignoreCase;
    for (const Table& t : tables_) {
        if (t.name == QLatin1String(kCountries)) {
            for (const QStringList& row : t.rows) {
                // Rows with fewer than three fields or a code that is not two characters long are
                // skipped.
                if (row.size() < 3 || row[0].size() != 2) continue;
                const QString code = row[0];
                if (row[1].size() == 3) alpha2OfAlpha3_.insert(row[1], code);
                // The number add returns for the code indexes countryNames_, which grows to fit
                // it.
                const size_t number = size_t(countryCodes_.add(code));
                if (countryNames_.size() <= number) countryNames_.resize(number + 1);
                countryNames_[number] = row[2];
                // Each non-empty name from column 2 on is indexed twice: folded, for
                // countryMatchesCode's and countryCodeOf's loose lookup, and as written, with each
                // code listed once per name.
                for (int i = 2; i < row.size(); ++i)
                    if (!row[i].isEmpty()) {
                        codesByName_[foldName(row[i])].insert(code);
                        const size_t name = size_t(exactNames_.add(row[i]));
                        if (codesOfExactName_.size() <= name) codesOfExactName_.resize(name + 1);
                        if (!codesOfExactName_[name].contains(code))
                            codesOfExactName_[name].append(code);
                    }
            }
            continue;
        }
        // A table whose name is neither countries nor a stem in kFiles adds nothing.
        for (const auto& f : kFiles) {
            if (t.name != QLatin1String(f.stem)) continue;
            TextIndex& set = sets_[size_t(f.vocabulary)];
            QStringList& list = lists_[int(f.vocabulary)];
            for (const QStringList& row : t.rows) {
                if (row.isEmpty() || row[0].isEmpty()) continue;
                // Case-ignoring vocabularies store lowered values, matching the way contains
                // lowers its input.
                set.add(f.ignoreCase ? row[0].toLower() : row[0]);
                list.append(row[0]);
                // A later value with the same letter key replaces the earlier one in byKey_.
                byKey_[size_t(f.vocabulary)].insert(letterKey(row[0]), row[0]);
            }
            // A datum is also named by its name ("WGS 84"); the first code of a name wins (the
            // geographic 2D CRS comes first in the file).
            if (f.vocabulary == Vocabulary::GeodeticDatum)
                for (const QStringList& row : t.rows)
                    if (row.size() > 2 && !row[2].isEmpty())
                        if (!byKey_[size_t(f.vocabulary)].contains(letterKey(row[2])))
                            byKey_[size_t(f.vocabulary)].insert(letterKey(row[2]), row[0]);
        }
    }
    // Runs after every table is indexed, so contains already sees all values a synonym could point
    // to.
    for (const Synonym& s : kSynonyms) {
        auto& keys = byKey_[size_t(s.vocabulary)];
        const QString value = QString::fromUtf8(s.value);
        // Only a synonym of a value the vocabulary holds.
        if (contains(s.vocabulary, value)) keys.insert(QString::fromUtf8(s.key), value);
    }
}

bool Vocabularies::contains(Vocabulary vocabulary, QStringView value) const {
    const size_t v = size_t(vocabulary);
    if (v >= sets_.size()) return false;
    if (!ignoreCase_[v]) return sets_[v].contains(value);
    // Values in ASCII are lowered here without making a string; others as Qt lowers them.
    QVarLengthArray<char16_t, 64> lower(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = value.utf16()[i];
        if (c >= 0x80) return sets_[v].contains(value.toString().toLower());
        lower[i] = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    }
    return sets_[v].contains(QStringView(lower.data(), lower.size()));
}

// Requires two upper-case letters, so "no" is refused here although countryCodeOf accepts it.
bool Vocabularies::isCountryCode(QStringView code) const {
    if (code.size() != 2 || !code[0].isUpper() || !code[1].isUpper()) return false;
    return countryCodes_.contains(code) || isUserAssigned(code);
}

// Tries the name exactly as written first, then its folded form, so "NORWAY" still matches when
// the file writes "Norway".
bool Vocabularies::countryMatchesCode(QStringView country, QStringView code) const {
    if (const int name = exactNames_.indexOf(country); name >= 0) {
        for (const QString& c : codesOfExactName_[size_t(name)])
            if (c == code) return true;
    }
    const auto it = codesByName_.constFind(foldName(country));
    return it != codesByName_.cend() && it->contains(code.toString());
}

// A vocabulary with no table gives an empty list.
QStringList Vocabularies::values(Vocabulary vocabulary) const {
    return lists_.value(int(vocabulary));
}

// User-assigned codes are not in countryCodes_ and so give an empty name.
QString Vocabularies::countryName(QStringView code) const {
    const int number = countryCodes_.indexOf(code);
    return number < 0 ? QString() : countryNames_[size_t(number)];
}

}  // namespace korvi::bdq

namespace korvi::bdq {
namespace {

// The words of a camel-case or spaced value, in lower case: "hullFouling" -> hull, fouling.
QStringList valueWords(const QString& value) {
    // A word ends at each character that is not a letter or digit and before each upper-case
    // letter that follows others: "hullFouling" gives hull, fouling and "DNA" gives d, n, a.
    QStringList words;
    QString w;
    for (QChar c : value) {
        if (!c.isLetterOrNumber() || (c.isUpper() && !w.isEmpty())) {
            if (!w.isEmpty()) words << w.toLower();
            w.clear();
            if (!c.isLetterOrNumber()) continue;
        }
        w += c;
    }
    if (!w.isEmpty()) words << w.toLower();
    return words;
}

// Walks big once and advances through small at each matching character; "evnt" in "event" matches
// e, v, n, t in order and gives true.
bool isSubsequence(const QString& small, const QString& big) {
    qsizetype j = 0;
    for (QChar c : big)
        if (j < small.size() && small[j] == c) ++j;
    return j == small.size();
}

}  // namespace

QString Vocabularies::standardize(Vocabulary vocabulary, QStringView text) const {
    const size_t v = size_t(vocabulary);
    if (v >= byKey_.size()) return {};
    const QString key = letterKey(text);
    if (key.isEmpty()) return {};
    const auto& keys = byKey_[v];
    if (const auto it = keys.constFind(key); it != keys.cend()) return *it;
    // Keys shorter than three characters, and any GeodeticDatum text, stop after the exact lookup.
    if (key.size() < 3 || vocabulary == Vocabulary::GeodeticDatum) return {};
    // One value only may fit each looser rule, tried in turn.
    const QStringList values = lists_.value(int(vocabulary));
    // Returns the one fitting value, or a null string when none or more than one fits; both cases
    // let the next rule be tried.
    auto single = [&](auto&& fits) {
        QString found;
        for (const QString& value : values) {
            if (!fits(value)) continue;
            if (!found.isNull()) return QString();
            found = value;
        }
        return found;
    };
    // "Preserved spec." gives the key "preservedspec", a prefix of "preservedspecimen" only.
    QString out = single([&](const QString& value) { return letterKey(value).startsWith(key); });
    if (out.isNull())
        out = single([&](const QString& value) { return valueWords(value).contains(key); });
    if (out.isNull())
        out = single([&](const QString& value) {
            // Letters left out: at least four kept, and at least half of the value's.
            const QString k = letterKey(value);
            // The key "evnt" (4 letters) against "event" (5): 4 * 2 >= 5, both begin with e and
            // the letters appear in order, so it fits.
            return key.size() >= 4 && key.size() * 2 >= k.size() && k.front() == key.front() &&
                   isSubsequence(key, k);
        });
    return out;
}

// Tries an alpha-2 code in any case (user-assigned ones are not accepted), then an alpha-3 code,
// then a folded name that maps to exactly one code.
QString Vocabularies::countryCodeOf(QStringView text) const {
    const QString t = text.trimmed().toString();
    if (t.size() == 2 && countryCodes_.contains(t.toUpper())) return t.toUpper();
    if (t.size() == 3) {
        const auto it = alpha2OfAlpha3_.constFind(t.toUpper());
        if (it != alpha2OfAlpha3_.cend()) return *it;
    }
    const auto it = codesByName_.constFind(foldName(t));
    if (it != codesByName_.cend() && it->size() == 1) return *it->cbegin();
    return {};
}

}  // namespace korvi::bdq
