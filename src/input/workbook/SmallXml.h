#pragma once

#include <QString>
#include <functional>
#include <string>
#include <string_view>

namespace korvi::wb {

// An element's or attribute's name: its namespace URI (empty for none) and its local part.
struct XmlName {
    std::string_view ns;
    std::string_view local;
    bool is(std::string_view uri, std::string_view localName) const {
        return local == localName && ns == uri;
    }
};

// Events of an expat parse, with names resolved through the namespace declarations in scope:
// an element of another vocabulary that shares a local name is told apart by its namespace.
struct XmlHandler {
    std::function<void(const XmlName& name, const char** attrs)> start;
    std::function<void(const XmlName& name)> end;
    std::function<void(std::string_view text)> text;
};

// The value of the attribute with that namespace (empty for an unprefixed attribute) and local
// name in expat's attribute list, or nullptr.
const char* xmlAttribute(const char** attrs, std::string_view ns, std::string_view localName);

// Parses a document with expat, refusing document type and entity declarations. `source`
// fills a buffer and returns the bytes read (0 at the end). A handler may throw to stop.
// Failures are WorkbookErrors naming file, part and line.
void parseXml(const std::function<std::size_t(char*, std::size_t)>& source, const QString& fileName,
              const QString& part, const XmlHandler& handler);
void parseXml(const std::string& document, const QString& fileName, const QString& part,
              const XmlHandler& handler);

}  // namespace korvi::wb
