#pragma once

#include <QString>
#include <functional>
#include <string>
#include <string_view>

namespace korvi::wb {

// Events of an expat parse, with names reduced to their local part.
struct XmlHandler {
    std::function<void(std::string_view name, const char** attrs)> start;
    std::function<void(std::string_view name)> end;
    std::function<void(std::string_view text)> text;
};

// The value of the attribute with that local name in expat's attribute list, or nullptr.
const char* xmlAttribute(const char** attrs, std::string_view localName);

// Parses a document with expat, refusing document type and entity declarations. `source`
// fills a buffer and returns the bytes read (0 at the end). A handler may throw to stop.
// Failures are WorkbookErrors naming file, part and line.
void parseXml(const std::function<std::size_t(char*, std::size_t)>& source, const QString& fileName,
              const QString& part, const XmlHandler& handler);
void parseXml(const std::string& document, const QString& fileName, const QString& part,
              const XmlHandler& handler);

}  // namespace korvi::wb
