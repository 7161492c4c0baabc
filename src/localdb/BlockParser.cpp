/*
 * Classifies and parses one SQL text for the local database. It accepts a BEGIN … END; block of
 * procedure calls and NULL statements, or a DELETE of a whole table; a SELECT or WITH statement is
 * only recognised. Lexer turns the UTF-16 text into tokens that are views into the source,
 * skipping blanks and comments. Parser keeps one token of lookahead and fills a caller-owned
 * ParsedStatement, reusing its calls vector through callCount. A fast path reads the common name
 * => 'text' argument directly from the characters and then moves the lexer past it. Every name and
 * raw value stored in the result points into sql, and errors are EngineErrors with Oracle-style
 * codes and a position from positionText.
 */
#include "localdb/BlockParser.h"

#include <QStringList>
#include <array>

#include "localdb/Sqlite.h"

namespace korvi::localdb {

namespace {

enum class Tok {
    End,
    Ident,
    QuotedIdent,
    String,
    Number,
    LParen,
    RParen,
    Comma,
    Semi,
    Dot,
    Arrow,
    Other
};

// pos is the offset of the token's first character (for strings and quoted names, the opening
// quote). doubled records a '' inside a string, so decoding can skip the replace when there is
// none.
struct Token {
    Tok kind = Tok::End;
    QStringView text;  // for strings: the content between the quotes
    qsizetype pos = 0;
    bool doubled = false;
};

// ASCII characters by what they may be in a name: 1 start and part, 2 part only.
constexpr std::array<unsigned char, 128> kNameChars = [] {
    std::array<unsigned char, 128> t{};
    for (int c = 'a'; c <= 'z'; ++c) t[size_t(c)] = 1;
    for (int c = 'A'; c <= 'Z'; ++c) t[size_t(c)] = 1;
    for (int c = '0'; c <= '9'; ++c) t[size_t(c)] = 2;
    // These three characters may appear inside a name but not begin it: A$1 is one name, while $A
    // is not.
    t[size_t('_')] = t[size_t('$')] = t[size_t('#')] = 2;
    return t;
}();

bool identStart(char16_t c) {
    // Outside ASCII, Qt's letter and digit classes decide, so names may contain accented letters.
    return c < 0x80 ? kNameChars[c] == 1 : QChar(c).isLetter();
}
bool identPart(char16_t c) {
    return c < 0x80 ? kNameChars[c] != 0 : QChar(c).isLetterOrNumber();
}
bool digit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

class Lexer {
public:
    explicit Lexer(QStringView sql) : sql_(sql), p_(sql.utf16()), n_(sql.size()) {}

    // Names are tried before numbers. A sign or a dot begins a number only when a digit follows,
    // or for a sign, a dot: -1, +.5 and .5 are numbers, while "- x" gives an Other token. Because
    // of this, "a-1" lexes as a name followed by the number -1.
    Token next() {
        skipBlanks();
        Token t;
        t.pos = i_;
        if (i_ >= n_) return t;
        const char16_t c = p_[i_];
        if (identStart(c)) {
            qsizetype j = i_ + 1;
            while (j < n_ && identPart(p_[j])) ++j;
            t.kind = Tok::Ident;
            t.text = sql_.sliced(i_, j - i_);
            i_ = j;
            return t;
        }
        if (c == u'\'') {
            qsizetype j = i_ + 1;
            for (;;) {
                while (j < n_ && p_[j] != u'\'') ++j;
                if (j >= n_) {
                    throw EngineError(
                        QStringLiteral("ORA-01756: quoted string not properly terminated (the "
                                       "quote opened at %1)")
                            .arg(positionText(sql_, i_)));
                }
                // A doubled quote stays inside the string: 'it''s' gives the text it''s with
                // doubled set, and Literal::value turns the '' back into '.
                if (j + 1 < n_ && p_[j + 1] == u'\'') {
                    t.doubled = true;
                    j += 2;
                    continue;
                }
                break;
            }
            t.kind = Tok::String;
            t.text = sql_.sliced(i_ + 1, j - i_ - 1);
            i_ = j + 1;
            return t;
        }
        if (c == u'"') {
            qsizetype j = i_ + 1;
            while (j < n_ && p_[j] != u'"') ++j;
            // Both an unclosed "… and an empty "" are rejected.
            if (j >= n_ || j == i_ + 1) {
                throw EngineError(QStringLiteral("ORA-06550: %1:\nPLS-00103: a quoted name is not "
                                                 "properly terminated")
                                      .arg(positionText(sql_, i_)));
            }
            t.kind = Tok::QuotedIdent;
            t.text = sql_.sliced(i_ + 1, j - i_ - 1);
            i_ = j + 1;
            return t;
        }
        if (digit(c) || ((c == u'-' || c == u'+' || c == u'.') && i_ + 1 < n_ &&
                         (digit(p_[i_ + 1]) || (p_[i_ + 1] == u'.' && c != u'.')))) {
            qsizetype j = i_;
            if (p_[j] == u'-' || p_[j] == u'+') ++j;
            while (j < n_ && digit(p_[j])) ++j;
            if (j < n_ && p_[j] == u'.') {
                ++j;
                while (j < n_ && digit(p_[j])) ++j;
            }
            // An exponent is taken only when digits follow it, so "1e" lexes as the number 1
            // followed by the name e.
            if (j < n_ && (p_[j] == u'e' || p_[j] == u'E')) {
                qsizetype k = j + 1;
                if (k < n_ && (p_[k] == u'-' || p_[k] == u'+')) ++k;
                if (k < n_ && digit(p_[k])) {
                    while (k < n_ && digit(p_[k])) ++k;
                    j = k;
                }
            }
            t.kind = Tok::Number;
            t.text = sql_.sliced(i_, j - i_);
            i_ = j;
            return t;
        }
        t.text = sql_.sliced(i_, 1);
        switch (c) {
            case u'(':
                t.kind = Tok::LParen;
                break;
            case u')':
                t.kind = Tok::RParen;
                break;
            case u',':
                t.kind = Tok::Comma;
                break;
            case u';':
                t.kind = Tok::Semi;
                break;
            case u'.':
                t.kind = Tok::Dot;
                break;
            case u'=':
                if (i_ + 1 < n_ && p_[i_ + 1] == u'>') {
                    t.kind = Tok::Arrow;
                    t.text = sql_.sliced(i_, 2);
                    i_ += 2;
                    return t;
                }
                t.kind = Tok::Other;
                break;
            default:
                t.kind = Tok::Other;
                break;
        }
        ++i_;
        return t;
    }

    // Where the next token starts to be looked for, and where the text lies.
    qsizetype position() const { return i_; }
    void setPosition(qsizetype i) { i_ = i; }
    const char16_t* chars() const { return p_; }
    qsizetype size() const { return n_; }

private:
    void skipBlanks() {
        for (;;) {
            while (i_ < n_ && p_[i_] <= 0x20) ++i_;
            if (i_ + 1 < n_ && p_[i_] == u'-' && p_[i_ + 1] == u'-') {
                while (i_ < n_ && p_[i_] != u'\n') ++i_;
                continue;
            }
            if (i_ + 1 < n_ && p_[i_] == u'/' && p_[i_ + 1] == u'*') {
                const qsizetype start = i_;
                i_ += 2;
                while (i_ + 1 < n_ && !(p_[i_] == u'*' && p_[i_ + 1] == u'/')) ++i_;
                if (i_ + 1 >= n_) {
                    throw EngineError(QStringLiteral("ORA-01742: comment not terminated properly "
                                                     "(the comment opened at %1)")
                                          .arg(positionText(sql_, start)));
                }
                i_ += 2;
                continue;
            }
            return;
        }
    }

    QStringView sql_;
    const char16_t* p_;
    qsizetype n_;
    qsizetype i_ = 0;
};

// Renders a token for error messages: strings are cut to 30 characters and unquoted names are
// shown upper-cased.
QString describe(const Token& t) {
    switch (t.kind) {
        case Tok::End:
            return QStringLiteral("end-of-file");
        case Tok::String:
            return QStringLiteral("'%1'").arg(t.text.left(30));
        case Tok::QuotedIdent:
            return QStringLiteral("\"%1\"").arg(t.text);
        case Tok::Ident:
            return t.text.toString().toUpper();
        default:
            return t.text.toString();
    }
}

class Parser {
public:
    // The first token is read here, so every method below starts with tok_ already holding the
    // next token.
    explicit Parser(QStringView sql) : sql_(sql), lex_(sql) { advance(); }

    void statement(ParsedStatement& out) {
        // Only the counts are reset; the calls vector keeps its entries so that a reused
        // ParsedStatement does not reallocate them.
        out.callCount = 0;
        out.deletePartCount = 0;
        if (tok_.kind == Tok::Ident && sameName(tok_.text, u"BEGIN")) {
            out.kind = ParsedStatement::Kind::Block;
            advance();
            block(out);
            return;
        }
        if (tok_.kind == Tok::Ident && sameName(tok_.text, u"DELETE")) {
            out.kind = ParsedStatement::Kind::Delete;
            advance();
            if (tok_.kind == Tok::Ident && sameName(tok_.text, u"FROM")) advance();
            // At most two parts are read, table or owner.table; anything left over is an error.
            out.deleteParts[out.deletePartCount++] = name("a table name");
            if (tok_.kind == Tok::Dot) {
                advance();
                out.deleteParts[out.deletePartCount++] = name("a table name");
            }
            if (tok_.kind != Tok::End) {
                // A WHERE clause gets its own privileges error instead of the generic syntax
                // error.
                if (tok_.kind == Tok::Ident && sameName(tok_.text, u"WHERE")) {
                    throw EngineError(
                        QStringLiteral("ORA-01031: insufficient privileges: the local database "
                                       "deletes only whole tables (%1)")
                            .arg(positionText(sql_, tok_.pos)));
                }
                unexpected("end of the statement");
            }
            return;
        }
        if (tok_.kind == Tok::Ident &&
            (sameName(tok_.text, u"SELECT") || sameName(tok_.text, u"WITH"))) {
            // Only the kind is set; nothing after the keyword is read here.
            out.kind = ParsedStatement::Kind::Select;
            return;
        }
        if (tok_.kind == Tok::End) {
            throw EngineError(
                QStringLiteral("ORA-00900: invalid SQL statement: the text is empty"));
        }
        throw EngineError(QStringLiteral("ORA-00900: invalid SQL statement: %1 at %2 is not a "
                                         "statement the local database runs")
                              .arg(describe(tok_), positionText(sql_, tok_.pos)));
    }

private:
    void advance() { tok_ = lex_.next(); }

    [[noreturn]] void unexpected(const char* expecting) {
        throw EngineError(
            QStringLiteral("ORA-06550: %1:\nPLS-00103: Encountered the symbol \"%2\" "
                           "when expecting %3")
                .arg(positionText(sql_, tok_.pos), describe(tok_), QString::fromLatin1(expecting)));
    }

    // For a quoted name the view excludes the quotes and keeps its case.
    QStringView name(const char* expecting) {
        if (tok_.kind != Tok::Ident && tok_.kind != Tok::QuotedIdent) unexpected(expecting);
        const QStringView text = tok_.text;
        advance();
        return text;
    }

    // A block needs at least one statement, must end with END; and nothing after it, and may not
    // nest BEGIN or DECLARE.
    void block(ParsedStatement& out) {
        bool any = false;
        for (;;) {
            if (tok_.kind == Tok::Ident && sameName(tok_.text, u"END")) {
                if (!any) unexpected("a statement");
                advance();
                if (tok_.kind != Tok::Semi) unexpected("\";\" after END");
                advance();
                if (tok_.kind != Tok::End) unexpected("end-of-file after \"end;\"");
                return;
            }
            if (tok_.kind == Tok::End) unexpected("END");
            if (tok_.kind == Tok::Ident && sameName(tok_.text, u"NULL")) {
                advance();
                if (tok_.kind != Tok::Semi) unexpected("\";\"");
                advance();
                any = true;
                continue;
            }
            if (tok_.kind == Tok::Ident &&
                (sameName(tok_.text, u"BEGIN") || sameName(tok_.text, u"DECLARE"))) {
                unexpected("a procedure call");
            }
            // The vector grows only when callCount reaches its size. Earlier Call objects are
            // reused, with their part count and arguments reset.
            if (out.callCount == out.calls.size()) out.calls.emplace_back();
            Call& c = out.calls[out.callCount++];
            c.partCount = 0;
            c.arguments.clear();
            call(c);
            if (tok_.kind != Tok::Semi) unexpected("\";\"");
            advance();
            any = true;
        }
    }

    // Accepts up to three dotted parts, such as a.b.c; a fourth dot throws. The argument list is
    // optional, but an empty "()" is rejected.
    void call(Call& c) {
        c.position = tok_.pos;
        c.parts[c.partCount++] = name("a procedure call");
        while (tok_.kind == Tok::Dot) {
            advance();
            if (c.partCount == 3) unexpected("\"(\" or \";\"");
            c.parts[c.partCount++] = name("a name");
        }
        if (tok_.kind != Tok::LParen) return;
        advance();
        if (tok_.kind == Tok::RParen) unexpected("an argument");
        for (;;) {
            Argument& a = c.arguments.emplace_back();
            a.position = tok_.pos;
            // When the fast path succeeds, tok_ is the synthesized "," or ")". After a comma,
            // plainName reads the next name directly, or else advance() lexes it the general way;
            // either way the loop resumes with tok_ on that name.
            if (tok_.kind == Tok::Ident && namedStringArgument(a)) {
                if (tok_.kind == Tok::Comma) {
                    if (!plainName()) advance();
                    continue;
                }
                advance();  // the closing parenthesis
                return;
            }
            // A name that is not NULL must be followed by => to form a named argument. A literal
            // or NULL is read as a positional argument.
            if ((tok_.kind == Tok::Ident || tok_.kind == Tok::QuotedIdent) &&
                !sameName(tok_.text, u"NULL")) {
                a.name = tok_.text;
                advance();
                if (tok_.kind != Tok::Arrow) unexpected("\"=>\"");
                advance();
            } else if (tok_.kind == Tok::Ident) {
                // NULL as a positional argument, handled below.
            }
            literal(a.value);
            if (tok_.kind == Tok::Comma) {
                advance();
                continue;
            }
            if (tok_.kind == Tok::RParen) {
                advance();
                return;
            }
            unexpected("\",\" or \")\"");
        }
    }

    // The shape nearly every argument of a staging call has, read in one pass:
    // name => 'text' (or NULL), then "," or ")", with only blanks and line breaks between.
    // The current token is the name. Anything else (a comment, a number, a missing arrow, a
    // quote left open) returns false with nothing consumed, and the general path reads it and
    // reports any fault. On success the current token is the "," or ")" after the value.
    bool namedStringArgument(Argument& a) {
        // The string scan follows the Lexer's rules, including doubled quotes. NULL must not run
        // on into a name character, so NULLX falls back to the general path. blanks() skips no
        // comments, so any comment also falls back. On success the lexer restarts just past the
        // "," or ")".
        if (sameName(tok_.text, u"NULL")) return false;  // a positional NULL
        const char16_t* p = lex_.chars();
        const qsizetype n = lex_.size();
        qsizetype i = lex_.position();
        const auto blanks = [&] {
            while (i < n && p[i] <= 0x20) ++i;
        };
        blanks();
        if (i + 1 >= n || p[i] != u'=' || p[i + 1] != u'>') return false;
        i += 2;
        blanks();
        if (i >= n) return false;
        Literal v;
        if (p[i] == u'\'') {
            const qsizetype open = i;
            qsizetype j = i + 1;
            bool doubled = false;
            for (;;) {
                while (j < n && p[j] != u'\'') ++j;
                if (j >= n) return false;
                if (j + 1 < n && p[j + 1] == u'\'') {
                    doubled = true;
                    j += 2;
                    continue;
                }
                break;
            }
            v.kind = Literal::Kind::String;
            v.raw = sql_.sliced(open + 1, j - open - 1);
            v.hasDoubledQuote = doubled;
            i = j + 1;
        } else if (i + 4 <= n && sameName(sql_.sliced(i, 4), u"NULL") &&
                   (i + 4 == n || !identPart(p[i + 4]))) {
            v.kind = Literal::Kind::Null;
            i += 4;
        } else {
            return false;
        }
        blanks();
        if (i >= n || (p[i] != u',' && p[i] != u')')) return false;
        a.name = tok_.text;
        a.value = v;
        tok_.kind = p[i] == u',' ? Tok::Comma : Tok::RParen;
        tok_.text = sql_.sliced(i, 1);
        tok_.pos = i;
        tok_.doubled = false;
        lex_.setPosition(i + 1);
        return true;
    }

    // Reads the next token when it is a name of ASCII letters, digits, _, $ and #, as the
    // names of a staging call's arguments are; false with nothing consumed otherwise.
    bool plainName() {
        // Gives up when a non-ASCII character follows the ASCII run, because identPart would carry
        // the name on: for "abé", the general lexer reads all three characters.
        const char16_t* p = lex_.chars();
        const qsizetype n = lex_.size();
        qsizetype i = lex_.position();
        while (i < n && p[i] <= 0x20) ++i;
        if (i >= n || p[i] >= 0x80 || kNameChars[p[i]] != 1) return false;
        qsizetype j = i + 1;
        while (j < n && p[j] < 0x80 && kNameChars[p[j]] != 0) ++j;
        if (j < n && p[j] >= 0x80) return false;  // the name may go on beyond ASCII
        tok_.kind = Tok::Ident;
        tok_.text = sql_.sliced(i, j - i);
        tok_.pos = i;
        tok_.doubled = false;
        lex_.setPosition(j);
        return true;
    }

    // NULL arrives as a name token. A number's text is kept as written, unconverted.
    void literal(Literal& v) {
        switch (tok_.kind) {
            case Tok::String:
                v.kind = Literal::Kind::String;
                v.raw = tok_.text;
                v.hasDoubledQuote = tok_.doubled;
                break;
            case Tok::Number:
                v.kind = Literal::Kind::Number;
                v.raw = tok_.text;
                break;
            case Tok::Ident:
                if (!sameName(tok_.text, u"NULL")) unexpected("a literal value");
                v.kind = Literal::Kind::Null;
                break;
            default:
                unexpected("a literal value");
        }
        advance();
    }

    QStringView sql_;
    Lexer lex_;
    Token tok_;
};

}  // namespace

// NULL gives a null QString. The replace runs only when the lexer saw a doubled quote, turning
// each '' into '.
QString Literal::value() const {
    switch (kind) {
        case Kind::Null:
            return QString();
        case Kind::Number:
            return raw.toString();
        case Kind::String:
            // As on the server, the empty string is NULL.
            if (!hasDoubledQuote) return raw.toString();
            {
                QString s = raw.toString();
                s.replace(QStringLiteral("''"), QStringLiteral("'"));
                return s;
            }
    }
    return QString();
}

// Every part is upper-cased, quoted ones included: pkg."Proc" displays as PKG.PROC.
QString Call::displayName() const {
    QStringList names;
    for (int i = 0; i < partCount; ++i) names.append(parts[i].toString().toUpper());
    return names.join(u'.');
}

void parseStatement(QStringView sql, ParsedStatement& out) {
    Parser parser(sql);
    parser.statement(out);
}

QString positionText(QStringView sql, qsizetype offset) {
    qsizetype line = 1;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < offset && i < sql.size(); ++i) {
        if (sql[i] == u'\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return QStringLiteral("line %1, column %2").arg(line).arg(offset - lineStart + 1);
}

// Only ASCII a–z in name are folded, so the keyword must already be upper case: "Begin" matches
// "BEGIN", while non-ASCII letters are never folded.
bool sameName(QStringView name, QStringView upperKeyword) noexcept {
    if (name.size() != upperKeyword.size()) return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        char16_t c = name[i].unicode();
        if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
        if (c != upperKeyword[i].unicode()) return false;
    }
    return true;
}

}  // namespace korvi::localdb
