#include "localdb/bdq/Vocabularies.h"

#include <QFile>
#include <QVarLengthArray>
#include <algorithm>

#include "core/Error.h"
#include "localdb/bdq/Csv.h"

namespace korvi::bdq {
namespace {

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
constexpr const char* kCountries = "countries";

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

bool isUserAssigned(QStringView code) {
    if (code == u"AA" || code == u"ZZ") return true;
    if (code[0] == u'Q') return code[1] >= u'M' && code[1] <= u'Z';
    if (code[0] == u'X') return code[1] >= u'A' && code[1] <= u'Z';
    return false;
}

}  // namespace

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

const Vocabularies& Vocabularies::shipped() {
    static const Vocabularies instance = [] {
        QList<Table> tables;
        for (const auto& f : kFiles) tables.append(readResource(QString::fromLatin1(f.stem)));
        tables.append(readResource(QString::fromLatin1(kCountries)));
        return Vocabularies(tables);
    }();
    return instance;
}

Vocabularies::Vocabularies(const QList<Table>& tables) : tables_(tables) {
    int vocabularies = 0;
    for (const auto& f : kFiles) vocabularies = std::max(vocabularies, int(f.vocabulary) + 1);
    sets_.resize(size_t(vocabularies));
    ignoreCase_.assign(size_t(vocabularies), false);
    for (const auto& f : kFiles) ignoreCase_[size_t(f.vocabulary)] = f.ignoreCase;
    for (const Table& t : tables_) {
        if (t.name == QLatin1String(kCountries)) {
            for (const QStringList& row : t.rows) {
                if (row.size() < 3 || row[0].size() != 2) continue;
                const QString code = row[0];
                const size_t number = size_t(countryCodes_.add(code));
                if (countryNames_.size() <= number) countryNames_.resize(number + 1);
                countryNames_[number] = row[2];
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
        for (const auto& f : kFiles) {
            if (t.name != QLatin1String(f.stem)) continue;
            TextIndex& set = sets_[size_t(f.vocabulary)];
            QStringList& list = lists_[int(f.vocabulary)];
            for (const QStringList& row : t.rows) {
                if (row.isEmpty() || row[0].isEmpty()) continue;
                set.add(f.ignoreCase ? row[0].toLower() : row[0]);
                list.append(row[0]);
            }
        }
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

bool Vocabularies::isCountryCode(QStringView code) const {
    if (code.size() != 2 || !code[0].isUpper() || !code[1].isUpper()) return false;
    return countryCodes_.contains(code) || isUserAssigned(code);
}

bool Vocabularies::countryMatchesCode(QStringView country, QStringView code) const {
    if (const int name = exactNames_.indexOf(country); name >= 0) {
        for (const QString& c : codesOfExactName_[size_t(name)])
            if (c == code) return true;
    }
    const auto it = codesByName_.constFind(foldName(country));
    return it != codesByName_.cend() && it->contains(code.toString());
}

QStringList Vocabularies::values(Vocabulary vocabulary) const {
    return lists_.value(int(vocabulary));
}

QString Vocabularies::countryName(QStringView code) const {
    const int number = countryCodes_.indexOf(code);
    return number < 0 ? QString() : countryNames_[size_t(number)];
}

}  // namespace korvi::bdq
