#pragma once

#include <QString>
#include <QStringView>
#include <vector>

namespace korvi::localdb {

// A literal argument of a procedure call: NULL, a quoted string or a number.
struct Literal {
    enum class Kind { Null, String, Number };
    Kind kind = Kind::Null;
    // For a string the text between the quotes, inner quotes still doubled; for a number its
    // digits as written (sign included).
    QStringView raw;
    bool hasDoubledQuote = false;

    // The string's value with doubled quotes made single; a number's text; null for NULL.
    QString value() const;
};

struct Argument {
    QStringView name;  // empty for a positional argument
    Literal value;
    qsizetype position = 0;  // offset of the argument in the statement text
};

// One procedure call of an anonymous block: up to three name parts (schema, package,
// procedure) and its arguments.
struct Call {
    QStringView parts[3];
    int partCount = 0;
    qsizetype position = 0;
    std::vector<Argument> arguments;

    QStringView procedure() const { return parts[partCount - 1]; }
    // The call's name in upper case, as a server names it in messages: "PKG.PROC".
    QString displayName() const;
};

// A statement as the engine understands it.
struct ParsedStatement {
    enum class Kind { Block, Delete, Select };
    Kind kind = Kind::Block;
    // Block: calls[0 .. callCount); the vector keeps spare calls for reuse.
    std::vector<Call> calls;
    size_t callCount = 0;
    QStringView deleteParts[2];  // Delete: [schema,] table
    int deletePartCount = 0;
};

// Parses SQL text into a statement: an anonymous block ("begin" calls "end;"), a plain
// "delete [from] [schema.]table" or a select (left to the engine). Throws EngineError naming
// the line and column of the first fault. The views in the result point into `sql`.
void parseStatement(QStringView sql, ParsedStatement& out);

// "line L, column C" of an offset, both 1-based.
QString positionText(QStringView sql, qsizetype offset);

// Case-insensitive comparison of a name with an upper-case ASCII keyword.
bool sameName(QStringView name, QStringView upperKeyword) noexcept;

}  // namespace korvi::localdb
