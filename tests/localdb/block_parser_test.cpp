// The arguments of a block's calls as the parser reads them, in the common shape of a staging
// call and in every shape around it: the one-pass reading of "name => 'text'" must give what
// the token-by-token reading gives, and leave faults to it.
#include <gtest/gtest.h>

#include <QStringList>
#include <cstring>

#include "localdb/BlockParser.h"
#include "localdb/Sqlite.h"

namespace korvi::localdb {
namespace {

// One argument as "name|kind|raw|doubled" (kind: N null, S string, D number).
QString describe(const Argument& a) {
    // Any kind that is neither Null nor String is shown as D, the number case.
    const char kind = a.value.kind == Literal::Kind::Null     ? 'N'
                      : a.value.kind == Literal::Kind::String ? 'S'
                                                              : 'D';
    // The fourth field is "d" only when the string kept doubled quotes. raw holds them as written,
    // so 'it''s' reads back as it''s.
    return QStringLiteral("%1|%2|%3|%4")
        .arg(a.name.toString(), QChar::fromLatin1(kind), a.value.raw.toString(),
             a.value.hasDoubledQuote ? QStringLiteral("d") : QString());
}

// Parses the statement and lists the arguments of every call in order. Each argument is described
// with "@" and its offset in the text appended, so both what was read and where it was read are
// compared.
QStringList arguments(const QString& sql) {
    ParsedStatement parsed;
    // Only the first callCount entries of calls are filled, and that count bounds the loop below.
    parseStatement(sql, parsed);
    QStringList out;
    for (size_t c = 0; c < parsed.callCount; ++c) {
        for (const Argument& a : parsed.calls[c].arguments)
            out << describe(a) + QStringLiteral("@%1").arg(a.position);
    }
    return out;
}

// Offsets count from the start of the whole text. In "i_a => 'x', i_b", the part before i_b is 12
// characters long, so i_b sits at 10 + 12 = 22. A positional value is placed at its own first
// character.
TEST(BlockParser, ReadsArgumentsTheSameInEveryShape) {
    struct Case {
        const char* name;
        QString args;  // between "begin p.q(" and "); end;"
        QStringList expected;
    };
    // Arguments start at offset 10 of "begin p.q(".
    const Case cases[] = {
        {"the staging shape",
         u"i_a => 'x', i_b => NULL, i_c => 'y'"_qs,
         {u"i_a|S|x|@10"_qs, u"i_b|N||@22"_qs, u"i_c|S|y|@35"_qs}},
        {"no blanks", u"i_a=>'x',i_b=>null"_qs, {u"i_a|S|x|@10"_qs, u"i_b|N||@19"_qs}},
        {"line breaks and tabs",
         u"i_a\r\n=>\t'x'\r\n,\ni_b => 'z'"_qs,
         {u"i_a|S|x|@10"_qs, u"i_b|S|z|@25"_qs}},
        {"doubled and empty quotes",
         u"i_a => 'it''s', i_b => '', i_c => ''''"_qs,
         {u"i_a|S|it''s|d@10"_qs, u"i_b|S||@26"_qs, u"i_c|S|''|d@37"_qs}},
        {"a value holding the shape's own marks",
         u"i_a => 'a, b => ''c'')', i_b => 'NULL'"_qs,
         {u"i_a|S|a, b => ''c'')|d@10"_qs, u"i_b|S|NULL|@35"_qs}},
        {"a number", u"i_a => 12, i_b => -3.5e2"_qs, {u"i_a|D|12|@10"_qs, u"i_b|D|-3.5e2|@21"_qs}},
        {"comments",
         u"i_a /* c */ => 'x' -- c\n, i_b => /* c */ NULL"_qs,
         {u"i_a|S|x|@10"_qs, u"i_b|N||@36"_qs}},
        {"positional values", u"NULL, 'x', 7"_qs, {u"|N||@10"_qs, u"|S|x|@16"_qs, u"|D|7|@21"_qs}},
        {"names and values beyond ASCII", u"i_Ø => 'Ørland – 𝄞'"_qs, {u"i_Ø|S|Ørland – 𝄞|@10"_qs}},
        {"names beyond ASCII after a comma",
         u"i_a => 'x', i_Ø => 'y', Øb => 'z'"_qs,
         {u"i_a|S|x|@10"_qs, u"i_Ø|S|y|@22"_qs, u"Øb|S|z|@34"_qs}},
        {"a comment or a quoted name after a comma",
         u"i_a => 'x', /* c */ i_b => 'y', \"i_c\" => NULL"_qs,
         {u"i_a|S|x|@10"_qs, u"i_b|S|y|@30"_qs, u"i_c|N||@42"_qs}},
        {"a quoted name", u"\"i_a\" => 'x'"_qs, {u"i_a|S|x|@10"_qs}},
    };
    // Every shape is wrapped in the same block text, so the expected offsets compare directly.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(arguments(u"begin p.q("_qs + c.args + u"); end;"_qs), c.expected);
    }
}

// Each faulty argument list must raise an EngineError whose text holds the expected message. That
// is the message the full reading gives. Take the open quote: "begin p.q(i_a => " is 17
// characters, so the quote is at column 18.
TEST(BlockParser, LeavesFaultsOfTheCommonShapeToTheFullReading) {
    struct Case {
        const char* name;
        QString args;
        QString message;
    };
    const Case cases[] = {
        {"a quote left open", u"i_a => 'x, i_b => NULL"_qs,
         u"ORA-01756: quoted string not properly terminated (the quote opened at line 1, "
         u"column 18)"_qs},
        {"NULL glued to more letters", u"i_a => NULLX"_qs,
         u"Encountered the symbol \"NULLX\" when expecting a literal value"_qs},
        {"NULL glued to a letter beyond ASCII", u"i_a => NULLØ"_qs,
         u"Encountered the symbol \"NULLØ\" when expecting a literal value"_qs},
        {"two values", u"i_a => 'x' 'y'"_qs,
         u"Encountered the symbol \"'y'\" when expecting \",\" or \")\""_qs},
        {"no arrow", u"i_a = 'x'"_qs, u"Encountered the symbol \"=\" when expecting \"=>\""_qs},
        {"no value", u"i_a => , i_b => 'x'"_qs,
         u"Encountered the symbol \",\" when expecting a literal value"_qs},
        {"the end of the text after a value", u"i_a => 'x'"_qs, u"when expecting"_qs},
    };
    // The loop runs each faulty argument list through the parser and checks that it is refused
    // with the expected message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case stops right after the value: nothing follows it.
        const QString sql = u"begin p.q("_qs + c.args +
                            (std::strncmp(c.name, "the end", 7) == 0 ? QString() : u"); end;"_qs);
        // A statement that parses without throwing is itself the failure.
        try {
            arguments(sql);
            ADD_FAILURE() << "accepted: " << sql.toStdString();
        } catch (const EngineError& e) {
            // Only EngineError is caught, so any other exception still fails the test. The message
            // is checked as part of the text, not as the whole of it.
            EXPECT_TRUE(e.text().contains(c.message)) << e.text().toStdString();
        }
    }
}

}  // namespace
}  // namespace korvi::localdb
