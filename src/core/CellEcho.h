#pragma once

#include <QString>
#include <QStringView>

namespace korvi {

// How many characters of a cell a message or the log quotes.
inline constexpr qsizetype kEchoedCellCharacters = 200;

// A cell's text as a message or the log quotes it: whole up to kEchoedCellCharacters characters;
// a longer text as its first kEchoedCellCharacters characters, "..." and its length ("...
// (1,048,576 characters)"), so that one huge cell cannot flood a message or the log.
QString echoedCell(QStringView text);

}  // namespace korvi
