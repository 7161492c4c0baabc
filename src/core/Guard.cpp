/*
 * Runs a command and turns an Error, an allocation failure or any other standard exception that
 * escapes it into the general error report.
 */
#include "core/Guard.h"

#include <new>

#include "core/Error.h"

namespace korvi {

void runHandler(Prompt& prompt, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const Error& e) {
        reportError(prompt, e.text());
    } catch (const std::bad_alloc&) {
        reportError(prompt, QStringLiteral("Out of memory"));
    } catch (const std::exception& e) {
        reportError(prompt, QString::fromLocal8Bit(e.what()));
    }
}

}  // namespace korvi
