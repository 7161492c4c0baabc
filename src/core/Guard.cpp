#include "core/Guard.h"

#include <new>

#include "core/Error.h"
#include "core/Prompt.h"

namespace korvi {

void runHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const Error& e) {
        reportError(e.text());
    } catch (const std::bad_alloc&) {
        reportError(QStringLiteral("Out of memory"));
    } catch (const std::exception& e) {
        reportError(QString::fromLocal8Bit(e.what()));
    }
}

}  // namespace korvi
