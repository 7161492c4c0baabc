#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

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
    bool contains(Vocabulary vocabulary, const QString& value) const;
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

    const QList<Table>& tables() const { return tables_; }

private:
    QList<Table> tables_;
    QHash<int, QSet<QString>> sets_;
    QHash<int, QStringList> lists_;
    QHash<int, QSet<QString>> exact_;            // case-insensitive vocabularies as written
    QHash<QString, QString> countryNames_;       // code -> short name
    QHash<QString, QSet<QString>> codesByName_;  // folded name -> codes
    QHash<QString, QSet<QString>> codesByExactName_;
};

// Lower case, accents removed, inner white space collapsed: the key names are compared by.
QString foldName(QStringView name);

}  // namespace korvi::bdq
