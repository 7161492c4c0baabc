// Parses an input as a statement of the embedded engine and reads back everything the engine
// takes from the result: call names, argument values and fault positions.
#include <QString>
#include <cstddef>
#include <cstdint>

#include "localdb/BlockParser.h"
#include "localdb/Sqlite.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // Parsed twice into one statement, as the engine reuses a statement's spare calls.
    korvi::localdb::ParsedStatement statement;
    try {
        korvi::localdb::parseStatement(sql, statement);
        korvi::localdb::parseStatement(sql, statement);
    } catch (const korvi::localdb::EngineError&) {
        return 0;  // a syntax fault, named by line and column
    }
    using Kind = korvi::localdb::ParsedStatement::Kind;
    if (statement.kind == Kind::Block) {
        for (std::size_t i = 0; i < statement.callCount; ++i) {
            const auto& call = statement.calls[i];
            (void)call.displayName();
            (void)korvi::localdb::sameName(call.procedure(), u"IMPORT");
            (void)korvi::localdb::positionText(sql, call.position);
            for (const auto& argument : call.arguments) {
                (void)argument.value.value();
                (void)korvi::localdb::positionText(sql, argument.position);
            }
        }
    } else if (statement.kind == Kind::Delete) {
        for (int i = 0; i < statement.deletePartCount; ++i)
            (void)statement.deleteParts[i].toString();
    }
    return 0;
}
