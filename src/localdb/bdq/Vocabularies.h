#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

#include "localdb/bdq/TextIndex.h"

namespace korvi::bdq {

enum class Vocabulary {
    BasisOfRecord,
    OccurrenceStatus,
    DcmiType,
    EstablishmentMeans,
    DegreeOfEstablishment,
    Pathway,
    Sex,
    TypeStatus,
    TaxonRank,
    GeodeticDatum,
};

// The controlled vocabularies the validations consult, as shipped with the program (one CSV
// file each under data/vocabularies, compiled in as resources).
class Vocabularies {
public:
    // One vocabulary file as a table: its file stem, its header and its records.
    struct Table {
        QString name;
        QStringList columns;
        QList<QStringList> rows;
    };

    // The vocabularies compiled into the program; loaded once. Throws korvi::Error when a
    // resource is missing or malformed.
    static const Vocabularies& shipped();
    // Vocabularies made from tables of the same shape as the shipped files (name = file stem).
    explicit Vocabularies(const QList<Table>& tables);

    // Exact membership; for Sex, TypeStatus and TaxonRank without regard to case.
    bool contains(Vocabulary vocabulary, QStringView value) const;
    // An ISO 3166-1 alpha-2 code: assigned, or one of the user-assigned ranges (AA, QM-QZ,
    // XA-XZ, ZZ; XZ stands for the high seas).
    bool isCountryCode(QStringView code) const;
    // The country name (English short, official or common name; case and accents ignored)
    // belongs to the assigned code.
    bool countryMatchesCode(QStringView country, QStringView code) const;
    // The values of a vocabulary in file order (first column).
    QStringList values(Vocabulary vocabulary) const;
    // The English short name of an assigned code, or empty.
    QString countryName(QStringView code) const;

    // The vocabulary's value a non-standard text stands for, or a null string when there is no
    // single one: the same letters and digits in any case ("PRESERVED_SPECIMEN"), a known
    // synonym or abbreviation ("f" for female, "alien" for introduced), an abbreviation of at
    // least three letters that begins one value only ("Preserved spec."), leaves out letters of
    // one value only ("evnt") or is the last word of one value only ("Fouling" for
    // hullFouling). For GeodeticDatum also a datum or CRS name ("WGS84" for EPSG:4326).
    QString standardize(Vocabulary vocabulary, QStringView text) const;
    // The assigned ISO 3166-1 alpha-2 code of a country name or an alpha-3 or lower-case
    // alpha-2 code, or a null string.
    QString countryCodeOf(QStringView text) const;

    const QList<Table>& tables() const { return tables_; }

private:
    QList<Table> tables_;
    // By vocabulary: its values (in lower case where case is ignored), and whether it is.
    std::vector<TextIndex> sets_;
    std::vector<bool> ignoreCase_;
    QHash<int, QStringList> lists_;
    TextIndex countryCodes_;                      // the assigned codes ...
    std::vector<QString> countryNames_;           // ... and their short names, by the code's number
    QHash<QString, QSet<QString>> codesByName_;   // folded name -> codes
    TextIndex exactNames_;                        // names as written ...
    std::vector<QStringList> codesOfExactName_;   // ... and their codes, by the name's number
    std::vector<QHash<QString, QString>> byKey_;  // per vocabulary: letters and digits -> value
    QHash<QString, QString> alpha2OfAlpha3_;
};

// A text's letters and digits in lower case, accents removed: what loose matches compare.
QString letterKey(QStringView text);

// Lower case, accents removed, inner white space collapsed: the key names are compared by.
QString foldName(QStringView name);

}  // namespace korvi::bdq
