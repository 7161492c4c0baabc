/*
 * Writes a legacy .xls file: BIFF8 records in one "Workbook" stream of an OLE2 compound file made
 * with libgsf, and spreads long row lists over several sheets. writeXlsWorkbook checks every sheet
 * name, then builds each sheet's record stream, which feeds its texts into one shared StringTable.
 * Only then does it build the globals (fonts, XFs, one BOUNDSHEET8 per sheet, the shared-string
 * table). The sheets must come first, because the SST needs every string. Each BOUNDSHEET8's sheet
 * offset is patched in last, once the globals' length is known, and the globals and then the
 * sheets in order are written as one stream.
 */
#include "input/biff/XlsWriter.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <cmath>

#include "input/biff/BiffRecords.h"
#include "input/workbook/ReaderLimits.h"
#include "input/workbook/Workbook.h"

namespace korvi {
namespace {

using namespace biff;

// Cell formats (XF indexes) the writer uses.
constexpr std::uint16_t kXfGeneral = 15;
// These indexes follow the order in which writeXlsWorkbook appends XF records: fifteen style XFs
// take 0 to 14, then the general, date and date-time cell XFs take 15, 16 and 17.
constexpr std::uint16_t kXfDate = 16;
constexpr std::uint16_t kXfDateTime = 17;
// Built-in number formats: short date, date and time.
constexpr std::uint16_t kFormatDate = 14;
constexpr std::uint16_t kFormatDateTime = 22;

// Never returns, so callers use it as a guard; the message carries the file name with native
// separators.
[[noreturn]] void refuse(const QString& fileName, const QString& what) {
    throw WorkbookError(QStringLiteral("The workbook \"%1\" cannot be written: %2.")
                            .arg(QDir::toNativeSeparators(fileName), what));
}

// Writes a record header (id, then body length, two little-endian bytes each) and the body. Only
// the SST builder splits data over CONTINUE records, so other callers must keep bodies within
// kMaxRecordBody.
void appendRecord(std::string& out, std::uint16_t id, const std::string& body) {
    Body h;
    h.u16(id).u16(std::uint16_t(body.size()));
    out += h.bytes;
    out += body;
}

// Decides the compressed string form (one byte per character): every UTF-16 unit must be at most
// 0xFF.
bool fitsLatin1(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() > 0xFF) return false;
    return true;
}

// The shared-string table: unique strings in first-use order.
class StringTable {
public:
    // Every call counts toward total_, but only the first use of a string gets a new index. For
    // example, adding "a", "b", "a" returns 0, 1, 0, leaving total_ at 3 with two unique strings.
    std::uint32_t add(const QString& s) {
        ++total_;
        const auto it = index_.constFind(s);
        if (it != index_.constEnd()) return *it;
        const auto i = std::uint32_t(strings_.size());
        index_.insert(s, i);
        strings_.push_back(s);
        return i;
    }

    // SST and its CONTINUE records, then EXTSST; `at` is the stream offset where SST starts.
    std::string records(std::size_t at) const {
        std::string out;
        Body body;
        // The SST body opens with the total number of uses, then the number of unique strings.
        body.u32(total_).u32(std::uint32_t(strings_.size()));
        std::uint16_t recordId = kSst;
        // Kept as an absolute stream offset so that EXTSST entries can point straight at string
        // headers.
        std::size_t recordStart = at;  // stream offset of the current record's header
        // One EXTSST entry is written for every eighth string.
        constexpr std::uint16_t kBucket = 8;
        Body ext;
        ext.u16(kBucket);
        // Emits the pending body under the current id and moves recordStart past its 4-byte header
        // and body; every later record is a CONTINUE.
        auto flush = [&](std::uint16_t nextId) {
            appendRecord(out, recordId, body.bytes);
            recordStart += 4 + body.bytes.size();
            body.bytes.clear();
            recordId = nextId;
        };
        for (std::size_t i = 0; i < strings_.size(); ++i) {
            const QString& s = strings_[i];
            const bool narrow = fitsLatin1(s);
            const std::size_t width = narrow ? 1 : 2;
            // The header and at least one character stay in one record.
            if (body.bytes.size() + 3 + width > kMaxRecordBody) flush(kContinue);
            // The entry holds the absolute offset of the string's header (record start + 4 header
            // bytes + bytes already in the body), that offset within the record, and a zero.
            if (i % kBucket == 0) {
                ext.u32(std::uint32_t(recordStart + 4 + body.bytes.size()))
                    .u16(std::uint16_t(4 + body.bytes.size()))
                    .u16(0);
            }
            body.u16(std::uint16_t(s.size())).u8(narrow ? 0x00 : 0x01);
            qsizetype done = 0;
            for (;;) {
                // Counts whole characters only; with width 2 and an odd byte left, that byte stays
                // unused.
                const std::size_t room = (kMaxRecordBody - body.bytes.size()) / width;
                qsizetype take = std::min<qsizetype>(s.size() - done, qsizetype(room));
                // A surrogate pair stays in one record: readers decode each record's run alone.
                if (take > 1 && done + take < s.size() && s[done + take - 1].isHighSurrogate())
                    --take;
                for (qsizetype k = done; k < done + take; ++k) {
                    if (narrow)
                        body.u8(std::uint8_t(s[k].unicode()));
                    else
                        body.u16(s[k].unicode());
                }
                done += take;
                if (done >= s.size()) break;
                flush(kContinue);
                // After a flush the body is empty, so the option byte opens the CONTINUE record
                // and the loop computes the room again.
                body.u8(narrow ? 0x00 : 0x01);  // a continued string restarts with its option byte
            }
        }
        // The last record is written even with no strings, when the SST holds just its two counts.
        flush(kContinue);
        appendRecord(out, kExtSst, ext.bytes);
        return out;
    }

private:
    QHash<QString, std::uint32_t> index_;
    std::vector<QString> strings_;
    std::uint32_t total_ = 0;
};

// One FONT body naming Arial, in the one-byte-length unicode form; writeXlsWorkbook appends four
// identical copies.
std::string fontRecord() {
    Body b;
    b.u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0).unicode(
        QStringLiteral("Arial"), 1);
    return b.bytes;
}

// `style` selects the form used for the fifteen style XFs; the cell XFs carry `format`, a built-in
// number format id.
std::string xfRecord(std::uint16_t format, bool style) {
    Body b;
    b.u16(0).u16(format).u16(style ? 0xFFF5 : 0x0001).u8(0x20).u8(0).u8(0).u8(style ? 0x00 : 0xFC);
    b.u32(0).u32(0).u16(0x20C0);
    return b.bytes;
}

// Counts days from 1899-12-30 and adds the fraction of the day. sheetStream passes only dates from
// 1900-03-01 on, which gives 61 for that day and 61.5 for its noon.
double serialOf(const QDateTime& d) {
    const qint64 days = QDate(1899, 12, 30).daysTo(d.date());
    return double(days) + double(d.time().msecsSinceStartOfDay()) / 86400000.0;
}

// Checks run in order: length 1 to 31, no forbidden or control character, no apostrophe at either
// end, and no repeat ignoring case (after "Data", "data" is refused). The lower-cased name is
// stored in `seen`.
QString checkName(const QString& fileName, const QString& name, QSet<QString>& seen) {
    static const QString bad = QStringLiteral(":\\/?*[]");
    if (name.isEmpty() || name.size() > 31)
        refuse(fileName,
               QStringLiteral("the sheet name \"%1\" is not 1 to 31 characters long").arg(name));
    for (const QChar c : name)
        if (bad.contains(c) || c.unicode() < 0x20)
            refuse(fileName,
                   QStringLiteral("the sheet name \"%1\" holds the character '%2'").arg(name, c));
    if (name.startsWith(u'\'') || name.endsWith(u'\''))
        refuse(fileName,
               QStringLiteral("the sheet name \"%1\" begins or ends with an apostrophe").arg(name));
    if (seen.contains(name.toLower()))
        refuse(fileName, QStringLiteral("the sheet name \"%1\" is used twice").arg(name));
    seen.insert(name.toLower());
    return name;
}

// rowCount includes the caption row, and the column count is the widest of the caption and any
// row. Texts go into `sst` as they are met, so shared-string indexes depend on the order of the
// sheets. Records: BOF, DIMENSIONS, WINDOW2, the cells, EOF.
std::string sheetStream(const QString& fileName, const XlsSheet& sheet, bool first,
                        StringTable& sst) {
    const std::size_t rowCount = sheet.rows.size() + 1;
    if (rowCount > std::size_t(kXlsMaxSheetRows))
        refuse(fileName,
               QStringLiteral("the sheet \"%1\" has %2 rows, more than the %3 an .xls sheet holds")
                   .arg(sheet.name)
                   .arg(rowCount)
                   .arg(kXlsMaxSheetRows));
    std::size_t cols = std::size_t(sheet.caption.size());
    for (const auto& r : sheet.rows) cols = std::max(cols, r.size());
    if (cols > std::size_t(kXlsMaxSheetCols))
        refuse(
            fileName,
            QStringLiteral("the sheet \"%1\" has %2 columns, more than the %3 an .xls sheet holds")
                .arg(sheet.name)
                .arg(cols)
                .arg(kXlsMaxSheetCols));

    std::string out;
    appendRecord(out, kBof,
                 Body()
                     .u16(kBiff8Version)
                     .u16(kBofWorksheet)
                     .u16(0x0DBB)
                     .u16(0x07CC)
                     .u32(0)
                     .u32(0x06)
                     .bytes);
    // The row and column ends are one past the last; the column end is at least 1 even for a sheet
    // with no columns.
    appendRecord(out, kDimensions,
                 Body()
                     .u32(0)
                     .u32(std::uint32_t(rowCount))
                     .u16(0)
                     .u16(std::uint16_t(std::max<std::size_t>(cols, 1)))
                     .u16(0)
                     .bytes);
    appendRecord(
        out, kWindow2,
        Body().u16(first ? 0x06B6 : 0x04B6).u16(0).u16(0).u32(0x40).u16(0).u16(0).u32(0).bytes);

    // The length check comes before sst.add, so a refused text never enters the table; row and
    // column in the message count from 1.
    auto text = [&](std::uint16_t row, std::uint16_t col, const QString& s) {
        if (s.size() > kXlsMaxTextLength)
            refuse(fileName, QStringLiteral("the text in sheet \"%1\", row %2, column %3 has %4 "
                                            "characters, more than the %5 an .xls cell holds")
                                 .arg(sheet.name)
                                 .arg(row + 1)
                                 .arg(col + 1)
                                 .arg(s.size())
                                 .arg(kXlsMaxTextLength));
        appendRecord(out, kLabelSst,
                     Body().u16(row).u16(col).u16(kXfGeneral).u32(sst.add(s)).bytes);
    };
    auto number = [&](std::uint16_t row, std::uint16_t col, std::uint16_t xf, double v) {
        appendRecord(out, kNumber, Body().u16(row).u16(col).u16(xf).f64(v).bytes);
    };
    // The caption fills row 0 and data starts at row 1; empty texts write no cell at all.
    for (qsizetype c = 0; c < sheet.caption.size(); ++c)
        if (!sheet.caption[c].isEmpty()) text(0, std::uint16_t(c), sheet.caption[c]);
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
        const auto row = std::uint16_t(r + 1);
        const auto& values = sheet.rows[r];
        for (std::size_t c = 0; c < values.size(); ++c) {
            const XlsValue& v = values[c];
            const auto col = std::uint16_t(c);
            switch (v.kind) {
                case XlsValue::Kind::Empty:
                    break;
                case XlsValue::Kind::Text:
                    if (!v.text.isEmpty()) text(row, col, v.text);
                    break;
                case XlsValue::Kind::Number:
                    // NaN and infinities become their QString::number text, since a NUMBER record
                    // is only written for finite values.
                    if (std::isfinite(v.number))
                        number(row, col, kXfGeneral, v.number);
                    else
                        text(row, col, QString::number(v.number));
                    break;
                case XlsValue::Kind::Date:
                    // An invalid date writes no cell. A date before 1900-03-01 becomes ISO text,
                    // carrying the time only when the time of day is not midnight. Later dates
                    // become serial numbers, using the date-time XF when there is a time of day.
                    if (!v.date.isValid()) break;
                    if (v.date.date() < QDate(1900, 3, 1)) {
                        text(row, col,
                             v.date.time().msecsSinceStartOfDay()
                                 ? v.date.toString(Qt::ISODate)
                                 : v.date.date().toString(Qt::ISODate));
                    } else {
                        number(row, col,
                               v.date.time().msecsSinceStartOfDay() ? kXfDateTime : kXfDate,
                               serialOf(v.date));
                    }
                    break;
            }
        }
    }
    appendRecord(out, kEof, {});
    return out;
}

// Holds one GObject reference and drops it on scope exit, so refuse's throw releases every object
// made so far; the objects go in reverse order of declaration.
struct GsfRef {
    GObject* p = nullptr;
    ~GsfRef() {
        if (p) g_object_unref(p);
    }
};

}  // namespace

// All names are checked before any record is built, so a bad name is refused with nothing written.
void writeXlsWorkbook(const QString& fileName, const std::vector<XlsSheet>& sheets) {
    if (sheets.empty()) refuse(fileName, QStringLiteral("a workbook needs at least one sheet"));
    QSet<QString> seen;
    for (const auto& s : sheets) checkName(fileName, s.name, seen);

    StringTable sst;
    std::vector<std::string> sheetData;
    for (std::size_t i = 0; i < sheets.size(); ++i)
        sheetData.push_back(sheetStream(fileName, sheets[i], i == 0, sst));

    // The globals, with each BOUNDSHEET8's position of its sheet filled in once known.
    std::string globals;
    appendRecord(globals, kBof,
                 Body()
                     .u16(kBiff8Version)
                     .u16(kBofWorkbookGlobals)
                     .u16(0x0DBB)
                     .u16(0x07CC)
                     .u32(0)
                     .u32(0x06)
                     .bytes);
    appendRecord(globals, kCodePage, Body().u16(kCodePageUtf16).bytes);
    appendRecord(globals, kWindow1,
                 Body()
                     .u16(0)
                     .u16(0)
                     .u16(0x4000)
                     .u16(0x2000)
                     .u16(0x0038)
                     .u16(0)
                     .u16(0)
                     .u16(1)
                     .u16(0x0258)
                     .bytes);
    for (int i = 0; i < 4; ++i) appendRecord(globals, kFont, fontRecord());
    for (int i = 0; i < 15; ++i) appendRecord(globals, kXf, xfRecord(0, true));
    appendRecord(globals, kXf, xfRecord(0, false));
    appendRecord(globals, kXf, xfRecord(kFormatDate, false));
    appendRecord(globals, kXf, xfRecord(kFormatDateTime, false));
    appendRecord(globals, kStyle, Body().u16(0x8000).u8(0).u8(0xFF).bytes);
    // Each entry is the offset of a BOUNDSHEET8 body (past its 4-byte header), where a zero is
    // written as the sheet's position until it is known.
    std::vector<std::size_t> positionAt;
    for (const auto& s : sheets) {
        positionAt.push_back(globals.size() + 4);
        appendRecord(globals, kBoundSheet8,
                     Body().u32(0).u8(0).u8(kSheetTypeWorksheet).unicode(s.name, 1).bytes);
    }
    // Given the globals' current size because the globals start at offset 0 of the stream, so
    // EXTSST offsets come out absolute.
    globals += sst.records(globals.size());
    appendRecord(globals, kEof, {});

    // Sheets follow the globals in order. With 1000 bytes of globals and a first sheet of 300
    // bytes, the sheets start at 1000 and 1300; each position is patched in little-endian, byte by
    // byte.
    std::size_t at = globals.size();
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const auto pos = std::uint32_t(at);
        for (int k = 0; k < 4; ++k)
            globals[positionAt[i] + std::size_t(k)] = char((pos >> (8 * k)) & 0xFF);
        at += sheetData[i].size();
    }

    // A function-local static runs gsf_init once per process.
    static const bool gsfReady = [] {
        gsf_init();
        return true;
    }();
    (void)gsfReady;
    GError* error = nullptr;
    // On failure the GError's message is copied and the error freed before refuse throws.
    GsfRef sink{G_OBJECT(gsf_output_stdio_new(wb::libraryPath(fileName).constData(), &error))};
    if (!sink.p) {
        const QString why = error ? QString::fromUtf8(error->message) : QString();
        if (error) g_error_free(error);
        refuse(fileName, QStringLiteral("the file cannot be created (%1)").arg(why));
    }
    GsfRef ole{G_OBJECT(gsf_outfile_msole_new(GSF_OUTPUT(sink.p)))};
    GsfRef stream{G_OBJECT(gsf_outfile_new_child(GSF_OUTFILE(ole.p), "Workbook", FALSE))};
    // Once a write fails, `ok` stays false and no further writes run. The stream and the compound
    // file are still closed, stream first, and a failed close also makes the write fail.
    bool ok = stream.p && gsf_output_write(GSF_OUTPUT(stream.p), globals.size(),
                                           reinterpret_cast<const guint8*>(globals.data()));
    for (const auto& d : sheetData)
        ok = ok && gsf_output_write(GSF_OUTPUT(stream.p), d.size(),
                                    reinterpret_cast<const guint8*>(d.data()));
    ok = stream.p && gsf_output_close(GSF_OUTPUT(stream.p)) && ok;
    ok = gsf_output_close(GSF_OUTPUT(ole.p)) && ok;
    // Closing the compound file closes its sink too.
    if (!gsf_output_is_closed(GSF_OUTPUT(sink.p))) ok = gsf_output_close(GSF_OUTPUT(sink.p)) && ok;
    if (!ok) refuse(fileName, QStringLiteral("writing the file failed"));
}

std::vector<XlsSheet> splitIntoSheets(const QString& baseName, const QStringList& caption,
                                      std::vector<std::vector<XlsValue>> rows, int maxRows) {
    // One row of each sheet goes to the caption, and maxRows below 2 counts as 2, so each sheet
    // takes at least one data row. With 130000 rows and 65536 per sheet: 65535 rows per sheet, 2
    // sheets of 65535 and 64465.
    const std::size_t perSheet = std::size_t(std::max(maxRows, 2) - 1);
    const std::size_t count = std::max<std::size_t>(1, (rows.size() + perSheet - 1) / perSheet);
    std::vector<XlsSheet> out;
    for (std::size_t i = 0; i < count; ++i) {
        const QString suffix = i == 0 ? QString() : QStringLiteral(" (%1)").arg(i + 1);
        XlsSheet sheet;
        // The base is cut so that base and suffix together fit 31 characters: on sheet 2 the
        // suffix " (2)" leaves 27. writeXlsWorkbook still checks the names.
        sheet.name = baseName.left(31 - suffix.size()) + suffix;
        sheet.caption = caption;
        const std::size_t from = i * perSheet;
        const std::size_t to = std::min(rows.size(), from + perSheet);
        sheet.rows.reserve(to - from);
        // Rows are moved out of the by-value parameter, which leaves its entries empty.
        for (std::size_t r = from; r < to; ++r) sheet.rows.push_back(std::move(rows[r]));
        out.push_back(std::move(sheet));
    }
    return out;
}

}  // namespace korvi
