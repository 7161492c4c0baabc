#include "localdb/bdq/Vocabularies.h"

#include <QFile>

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

const FileOf& fileOf(Vocabulary v) {
    for (const auto& f : kFiles)
        if (f.vocabulary == v) return f;
    throw Error(QStringLiteral("Unknown vocabulary"));
}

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
    for (const Table& t : tables_) {
        if (t.name == QLatin1String(kCountries)) {
            for (const QStringList& row : t.rows) {
                if (row.size() < 3 || row[0].size() != 2) continue;
                const QString code = row[0];
                countryNames_.insert(code, row[2]);
                for (int i = 2; i < row.size(); ++i)
                    if (!row[i].isEmpty()) {
                        codesByName_[foldName(row[i])].insert(code);
                        codesByExactName_[row[i]].insert(code);
                    }
            }
            continue;
        }
        for (const auto& f : kFiles) {
            if (t.name != QLatin1String(f.stem)) continue;
            QSet<QString>& set = sets_[int(f.vocabulary)];
            QStringList& list = lists_[int(f.vocabulary)];
            for (const QStringList& row : t.rows) {
                if (row.isEmpty() || row[0].isEmpty()) continue;
                set.insert(f.ignoreCase ? row[0].toLower() : row[0]);
                if (f.ignoreCase) exact_[int(f.vocabulary)].insert(row[0]);
                list.append(row[0]);
            }
        }
    }
}

bool Vocabularies::contains(Vocabulary vocabulary, QStringView value) const {
    const auto it = sets_.constFind(int(vocabulary));
    if (it == sets_.cend()) return false;
    return it->contains(fileOf(vocabulary).ignoreCase ? value.toString().toLower()
                                                      : value.toString());
}

bool Vocabularies::contains(Vocabulary vocabulary, const QString& value) const {
    const auto it = sets_.constFind(int(vocabulary));
    if (it == sets_.cend()) return false;
    if (!fileOf(vocabulary).ignoreCase) return it->contains(value);
    // Most values are written as the vocabulary writes them: try that before folding case.
    const auto exact = exact_.constFind(int(vocabulary));
    return (exact != exact_.cend() && exact->contains(value)) || it->contains(value.toLower());
}

bool Vocabularies::isCountryCode(QStringView code) const {
    if (code.size() != 2 || !code[0].isUpper() || !code[1].isUpper()) return false;
    return countryNames_.contains(code.toString()) || isUserAssigned(code);
}

bool Vocabularies::countryMatchesCode(QStringView country, QStringView code) const {
    const auto exact = codesByExactName_.constFind(country.toString());
    if (exact != codesByExactName_.cend() && exact->contains(code.toString())) return true;
    const auto it = codesByName_.constFind(foldName(country));
    return it != codesByName_.cend() && it->contains(code.toString());
}

QStringList Vocabularies::values(Vocabulary vocabulary) const {
    return lists_.value(int(vocabulary));
}

QString Vocabularies::countryName(QStringView code) const {
    return countryNames_.value(code.toString());
}

}  // namespace korvi::bdq
