#pragma once

#include <QString>
#include <QStringView>

namespace korvi {

// The staging calls gathered between two sends, as a list of lines. Appending a text adds it as
// new lines: every line break in it (CR, LF or CR LF) ends a line, and a break at its very end
// adds no empty line. The text read back is every line followed by CR LF; the length is that
// text's length in UTF-16 code units.
class StagingBatch {
public:
    // A block is sent once the batch grows past this many characters.
    static constexpr qsizetype kSendThreshold = 25000;

    void append(QStringView text);
    // Appends what `write(QString&)` adds to the end of the batch's text, under the same rule as
    // append(); the text is written in place and moved only when it holds a line break.
    template <typename Write>
    void appendWritten(Write&& write) {
        const qsizetype from = text_.size();
        write(text_);
        endWritten(from);
    }
    // Empties the batch; its storage is kept for the next one.
    void clear() { text_.resize(0); }

    const QString& text() const { return text_; }
    qsizetype length() const { return text_.size(); }
    bool isEmpty() const { return text_.isEmpty(); }
    // Whether the batch has grown past the threshold (the threshold itself does not send).
    bool full() const { return length() > kSendThreshold; }

private:
    void endWritten(qsizetype from);

    QString text_;
};

}  // namespace korvi
