#pragma once

#include <QString>
#include <stdexcept>

namespace korvi {

// The one exception type of the program. Handlers that cannot act on an error let it travel to
// the general error report, which shows text() to the user.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const noexcept { return text_; }

private:
    QString text_;
};

// An input/output failure of the error-log procedures ("I/O error 103" and the like). The detail,
// when given, follows the code: which file and what went wrong.
class IoError : public Error {
public:
    explicit IoError(int code, const QString& detail = QString())
        : Error(detail.isEmpty() ? QStringLiteral("I/O error %1").arg(code)
                                 : QStringLiteral("I/O error %1: %2").arg(code).arg(detail)),
          code_(code) {}
    int code() const noexcept { return code_; }

private:
    int code_;
};

}  // namespace korvi
