/*
 * Turns text added to a staging batch into lines that each end in CR LF. append and endWritten
 * both call hasLineBreak first. Text with no break is added in one piece and then CR LF. Only text
 * that holds a CR, an LF or a CR LF is cut into lines.
 */
#include "import/StagingBatch.h"

namespace korvi {

namespace {

// Whether the text holds a CR or LF; looked for in blocks, as most texts hold neither.
bool hasLineBreak(QStringView text) {
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Checks 16 units per pass while a full block remains. A text of 40 units with an LF at index
    // 20 passes block 0–15, stops at the block that starts at 16, and the loop below finds the LF
    // at 20.
    for (; i + 16 <= n; i += 16) {
        bool any = false;
        // Any unit at or below CR (13) matches, which takes in both LF (10) and CR. A tab or
        // another control character also stops the block scan, and every unit from that block's
        // start to the end is then checked one by one.
        for (int j = 0; j < 16; ++j) any |= p[i + j] <= u'\r';
        if (any) break;
    }
    for (; i < n; ++i) {
        if (p[i] == u'\r' || p[i] == u'\n') return true;
    }
    return false;
}

const QString crlf = QStringLiteral("\r\n");

}  // namespace

void StagingBatch::append(QStringView text) {
    // An empty text also takes this path and adds one empty line.
    if (!hasLineBreak(text)) {
        text_ += text;
        text_ += crlf;
        return;
    }
    qsizetype from = 0;
    const qsizetype n = text.size();
    bool endsWithBreak = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c != u'\r' && c != u'\n') continue;
        text_ += text.sliced(from, i - from);
        text_ += crlf;
        // A CR followed by an LF is one break. "a\r\nb\n" gives "a\r\nb\r\n", with no empty line
        // between.
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
        from = i + 1;
        // Only the last break counts here. When it closes the text, the tail below is skipped, so
        // no empty line is added at the end.
        endsWithBreak = from == n;
    }
    if (!endsWithBreak) {
        text_ += text.sliced(from);
        text_ += crlf;
    }
}

void StagingBatch::endWritten(qsizetype from) {
    const QStringView written = QStringView(text_).sliced(from);
    if (!hasLineBreak(written)) {
        text_ += crlf;
        return;
    }
    // The written part is copied out first, because the view points into text_ itself, which the
    // truncate and append below change.
    const QString text = written.toString();
    text_.truncate(from);
    append(text);
}

}  // namespace korvi
