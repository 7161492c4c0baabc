/*
 * Owned-string forms of trimmedView's rule; normalized upper-cases only ASCII letters, so other
 * letters compare exactly as written.
 */
#include "core/Trim.h"

namespace korvi {

QString trimmed(QStringView text) { return trimmedView(text).toString(); }

QString normalized(QStringView text) {
    QString out = trimmed(text);
    for (QChar& c : out) {
        if (c.unicode() >= u'a' && c.unicode() <= u'z') c = QChar(c.unicode() - (u'a' - u'A'));
    }
    return out;
}

}  // namespace korvi
