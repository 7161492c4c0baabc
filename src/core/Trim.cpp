#include "core/Trim.h"

namespace korvi {

QStringView trimmedView(QStringView text) noexcept {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 0x20) ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20) --end;
    return text.sliced(begin, end - begin);
}

QString trimmed(QStringView text) { return trimmedView(text).toString(); }

QString normalized(QStringView text) {
    QString out = trimmed(text);
    for (QChar& c : out) {
        if (c.unicode() >= u'a' && c.unicode() <= u'z') c = QChar(c.unicode() - (u'a' - u'A'));
    }
    return out;
}

}  // namespace korvi
