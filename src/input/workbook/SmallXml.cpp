/*
 * Runs a streaming, namespace-aware expat parse that forwards elements and text to an XmlHandler
 * whose callbacks may each be absent. parseXml pulls chunks from a source function and passes them
 * to expat, whose callbacks reach the handler through a shared Context. A handler's exception is
 * stored in the Context, the parser is stopped, and the exception is rethrown once XML_Parse
 * returns. A document type or entity declaration also stops the parse and fails with the part and
 * line. The string overload feeds a whole document through the same loop.
 */
#include "input/workbook/SmallXml.h"

#include <expat.h>

#include <cstring>
#include <exception>
#include <vector>

#include "input/workbook/ReaderLimits.h"

namespace korvi::wb {
namespace {

XmlName split(const char* name) {
    // Names arrive as "uri|local" from the namespace-aware parser, names in no namespace bare.
    const char* bar = std::strrchr(name, '|');
    if (!bar) return {std::string_view(), std::string_view(name)};
    return {std::string_view(name, std::size_t(bar - name)), std::string_view(bar + 1)};
}

// error holds the first exception a handler throws, and declaration is set by the declaration
// callbacks; parseXml reads both after each XML_Parse call.
struct Context {
    XML_Parser parser;
    const XmlHandler* handler;
    bool declaration = false;
    std::exception_ptr error;
};

void stopFor(Context* c) {
    // XML_FALSE makes the stop final; the pending XML_Parse then returns an error status.
    XML_StopParser(c->parser, XML_FALSE);
}

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attrs) {
    auto* c = static_cast<Context*>(data);
    // Once an error is stored, callbacks that expat still delivers are ignored.
    if (c->error || !c->handler->start) return;
    try {
        c->handler->start(split(name), attrs);
    } catch (...) {
        // The exception cannot unwind through expat's C frames, so it is kept and rethrown by
        // parseXml.
        c->error = std::current_exception();
        stopFor(c);
    }
}

void XMLCALL onEnd(void* data, const XML_Char* name) {
    auto* c = static_cast<Context*>(data);
    if (c->error || !c->handler->end) return;
    try {
        c->handler->end(split(name));
    } catch (...) {
        c->error = std::current_exception();
        stopFor(c);
    }
}

void XMLCALL onText(void* data, const XML_Char* s, int len) {
    auto* c = static_cast<Context*>(data);
    if (c->error || !c->handler->text) return;
    try {
        // expat may split one run of character data over several calls and does not terminate it
        // with a null, so the handler gets a sized view of each piece.
        c->handler->text(std::string_view(s, std::size_t(len)));
    } catch (...) {
        c->error = std::current_exception();
        stopFor(c);
    }
}

void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    auto* c = static_cast<Context*>(data);
    // Any document type declaration, even an empty one, ends the parse.
    c->declaration = true;
    stopFor(c);
}

void XMLCALL onEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                      const XML_Char*, const XML_Char*, const XML_Char*) {
    auto* c = static_cast<Context*>(data);
    c->declaration = true;
    stopFor(c);
}

}  // namespace

const char* xmlAttribute(const char** attrs, std::string_view ns, std::string_view localName) {
    // expat passes attributes as name and value pairs ending in a null entry; the test on a also
    // covers a null array.
    for (const char** a = attrs; a && *a; a += 2) {
        if (split(a[0]).is(ns, localName)) return a[1];
    }
    return nullptr;
}

void parseXml(const std::function<std::size_t(char*, std::size_t)>& source, const QString& fileName,
              const QString& part, const XmlHandler& handler) {
    // '|' is the separator that split() looks for.
    XML_Parser parser = XML_ParserCreateNS(nullptr, '|');
    // Frees the parser on every exit, including the throws from fail and rethrow_exception.
    struct Free {
        XML_Parser p;
        ~Free() { XML_ParserFree(p); }
    } freeParser{parser};
    Context context{parser, &handler, false, nullptr};
    XML_SetUserData(parser, &context);
    XML_SetElementHandler(parser, onStart, onEnd);
    XML_SetCharacterDataHandler(parser, onText);
    XML_SetStartDoctypeDeclHandler(parser, onDoctype);
    XML_SetEntityDeclHandler(parser, onEntity);
    // External parameter entities are never read.
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const std::size_t n = source(buffer.data(), buffer.size());
        const XML_Status status =
            XML_Parse(parser, buffer.data(), int(n), n == 0 ? XML_TRUE : XML_FALSE);
        // A handler's exception is checked before the status, so it wins over the abort error that
        // stopping causes.
        if (context.error) std::rethrow_exception(context.error);
        if (context.declaration)
            fail(fileName,
                 QStringLiteral("part %1, line %2").arg(part).arg(XML_GetCurrentLineNumber(parser)),
                 QStringLiteral(
                     "the XML holds a document type or entity declaration, which is refused"));
        if (status != XML_STATUS_OK)
            fail(fileName,
                 QStringLiteral("part %1, line %2").arg(part).arg(XML_GetCurrentLineNumber(parser)),
                 QStringLiteral("the XML is damaged (%1)")
                     .arg(QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(parser)))));
        // The loop ends only after the final call has been checked.
        if (n == 0) break;
    }
}

void parseXml(const std::string& document, const QString& fileName, const QString& part,
              const XmlHandler& handler) {
    std::size_t at = 0;
    parseXml(
        [&](char* buffer, std::size_t size) {
            // at advances through the document; once it reaches the end, n is 0 and the parse loop
            // finishes.
            const std::size_t n = std::min(size, document.size() - at);
            std::memcpy(buffer, document.data() + at, n);
            at += n;
            return n;
        },
        fileName, part, handler);
}

}  // namespace korvi::wb
