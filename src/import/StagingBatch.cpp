#include "import/StagingBatch.h"

namespace korvi {

void StagingBatch::append(QStringView text) {
    static const QString crlf = QStringLiteral("\r\n");
    qsizetype from = 0;
    const qsizetype n = text.size();
    bool endsWithBreak = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c != u'\r' && c != u'\n') continue;
        text_ += text.sliced(from, i - from);
        text_ += crlf;
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
        from = i + 1;
        endsWithBreak = from == n;
    }
    if (!endsWithBreak) {
        text_ += text.sliced(from);
        text_ += crlf;
    }
}

}  // namespace korvi
