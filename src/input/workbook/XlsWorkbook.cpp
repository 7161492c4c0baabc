/*
 * Reads legacy Excel .xls files. libgsf opens the compound file, and the Workbook stream is copied
 * into memory whole. At construction the globals are scanned once for the date mode, number
 * formats, cell formats, shared strings and the worksheets' stream offsets. A sheet's cells are
 * decoded only when usedRange or readBlock asks for them, into a SheetBuilder kept for the last
 * parsed sheet; readBlock hands its block out and drops that cache. Records that run on into
 * CONTINUE records are read through ContinuedReader, and damage is reported with the file and a
 * byte offset or sheet.
 */
#include "input/workbook/XlsWorkbook.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>

#include <QFile>
#include <map>
#include <vector>

#include "input/biff/BiffRecords.h"
#include "input/workbook/NumberFormats.h"
#include "input/workbook/ReaderLimits.h"
#include "input/workbook/SheetBuilder.h"

namespace korvi::wb {
namespace {

using namespace korvi::biff;

// A log handler that drops every message it receives.
void ignoreLog(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void initGsf() {
    // The function-local static makes the initialisation run once per process, however many
    // workbooks are opened.
    static const bool done = [] {
        gsf_init();
        // Damage in a compound file is reported as a WorkbookError; the library's own warnings
        // about it would only reach the console.
        g_log_set_handler("libgsf:msole",
                          GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL), ignoreLog,
                          nullptr);
        return true;
    }();
    (void)done;
}

// Holds one GObject reference and drops it when the scope is left, so every exit from readStream,
// including a failure, releases what was opened.
template <typename T>
struct GObjectPtr {
    T* p = nullptr;
    ~GObjectPtr() {
        if (p) g_object_unref(p);
    }
};

// One record of the stream: its id, body and offset.
struct RecordView {
    std::uint16_t id = 0;
    // Points into the workbook's copy of the stream, just past the four-byte header.
    const std::uint8_t* body = nullptr;
    std::size_t size = 0;
    // The offset of the record header. ContinuedReader::offset adds the four header bytes to it.
    std::size_t offset = 0;
};

// Reads the bytes of a record and its CONTINUE records as one sequence, where a string's
// characters that cross into a CONTINUE record restart with a fresh option byte.
class ContinuedReader {
public:
    // parts holds the first record and its CONTINUE records in stream order. Each caller passes a
    // broken handler that ends in the [[noreturn]] XlsWorkbook::broken, so next never steps past
    // the last part.
    ContinuedReader(std::vector<RecordView> parts, std::function<void(const QString&)> broken)
        : parts_(std::move(parts)), broken_(std::move(broken)) {}

    // Wider values are read byte by byte through settle, so a number split across two records
    // still reads correctly.
    std::uint8_t u8() {
        settle();
        return parts_[seg_].body[pos_++];
    }
    // Little-endian: the first byte read is the low one.
    std::uint16_t u16() { return std::uint16_t(u8() | (u8() << 8)); }
    std::uint32_t u32() { return std::uint32_t(u16()) | (std::uint32_t(u16()) << 16); }
    // A skip crosses record boundaries without consuming any option byte, unlike chars.
    void skip(std::size_t n) {
        while (n > 0) {
            settle();
            const std::size_t take = std::min(n, parts_[seg_].size - pos_);
            pos_ += take;
            n -= take;
        }
    }
    // `count` characters, the first run stored compressed (one byte each) unless `high`.
    void chars(std::size_t count, bool high, std::u16string& out) {
        while (count > 0) {
            if (pos_ >= parts_[seg_].size) {
                // The characters go on in the next record that holds anything, after its own
                // option byte; an empty CONTINUE record holds not even that.
                do next();
                while (parts_[seg_].size == 0);
                // Only bit 0 of the new option byte is used. It sets whether the remaining
                // characters take one byte or two.
                high = parts_[seg_].body[pos_++] & 0x01;
            }
            const RecordView& r = parts_[seg_];
            const std::size_t width = high ? 2 : 1;
            const std::size_t avail = (r.size - pos_) / width;
            // A single byte left where a two-byte character is due is reported. With nothing left,
            // the loop goes back to the record switch above.
            if (avail == 0) {
                if (r.size - pos_ > 0)
                    broken_(QStringLiteral("a string's character is split across records"));
                continue;
            }
            // Takes as many characters as this record holds. For example, 5 bytes left with
            // two-byte characters give 2, and the lone last byte is then reported.
            const std::size_t take = std::min(count, avail);
            const std::uint8_t* p = r.body + pos_;
            if (high) {
                for (std::size_t i = 0; i < take; ++i)
                    out.push_back(char16_t(p[2 * i] | (p[2 * i + 1] << 8)));
            } else {
                for (std::size_t i = 0; i < take; ++i) out.push_back(char16_t(p[i]));  // Latin-1
            }
            pos_ += take * width;
            count -= take;
        }
    }
    // The stream offset of the next byte: the header offset, plus the four header bytes, plus the
    // position in the body.
    std::size_t offset() const { return seg_ < parts_.size() ? parts_[seg_].offset + 4 + pos_ : 0; }

private:
    // Steps over exhausted parts, including empty CONTINUE records, before a byte is read.
    void settle() {
        while (pos_ >= parts_[seg_].size) next();
    }
    void next() {
        if (seg_ + 1 >= parts_.size())
            broken_(QStringLiteral("the record ends before its data does"));
        ++seg_;
        pos_ = 0;
    }
    std::vector<RecordView> parts_;
    std::function<void(const QString&)> broken_;
    // seg_ is the index of the current part and pos_ the read position inside its body.
    std::size_t seg_ = 0;
    std::size_t pos_ = 0;
};

// A worksheet's name, and the stream offset of its BOF record as given by BOUNDSHEET8.
struct SheetInfo {
    QString name;
    std::size_t offset;
};

class XlsWorkbook final : public Workbook {
public:
    // Construction does all the reading that is not per sheet, so a failing file yields no
    // workbook object.
    explicit XlsWorkbook(const QString& fileName) : fileName_(fileName) {
        readStream();
        readGlobals();
    }

    int sheetCount() const override { return int(sheets_.size()); }
    QString sheetName(int n) const override {
        check(n);
        return sheets_[std::size_t(n - 1)].name;
    }
    // Parses the sheet unless it is the cached one and leaves it cached, so a readBlock of the
    // same sheet that follows does not parse again.
    UsedRange usedRange(int n) override {
        parse(n);
        return cached_->usedRange();
    }
    SheetBlock readBlock(int n, int rows, int cols) override {
        parse(n);
        // finish gives the builder's data away, so the builder is dropped afterwards, and reading
        // the same sheet again parses it afresh.
        SheetBlock block = cached_->finish(rows, cols, fileName_, sheetName(n));
        cached_.reset();
        cachedSheet_ = 0;
        return block;
    }

private:
    // Every damage message names the byte offset in the Workbook stream.
    [[noreturn]] void broken(std::size_t offset, const QString& what) const {
        fail(fileName_, QStringLiteral("Workbook stream at byte %1").arg(offset), what);
    }

    // Sheet numbers are 1-based. For example, with 3 worksheets both 0 and 4 are refused.
    void check(int n) const {
        if (n < 1 || n > sheetCount())
            failFile(fileName_, QStringLiteral("it has no worksheet number %1 (it has %2)")
                                    .arg(n)
                                    .arg(sheetCount()));
    }

    void readStream() {
        initGsf();
        GError* error = nullptr;
        // libgsf opens the file by the path that libraryPath gives for the name.
        GObjectPtr<GsfInput> input{gsf_input_stdio_new(libraryPath(fileName_).constData(), &error)};
        if (!input.p) {
            const QString why = error ? QString::fromUtf8(error->message) : QString();
            if (error) g_error_free(error);
            failFile(fileName_, QStringLiteral("the file cannot be opened (%1)").arg(why));
        }
        GObjectPtr<GsfInfile> ole{gsf_infile_msole_new(input.p, &error)};
        if (!ole.p) {
            const QString why = error ? QString::fromUtf8(error->message) : QString();
            if (error) g_error_free(error);
            failFile(fileName_, QStringLiteral("the file is damaged or truncated (its "
                                               "compound-file structure is unreadable: %1)")
                                    .arg(why));
        }
        GObjectPtr<GsfInput> stream;
        bool book = false, encryptedPackage = false;
        const int children = gsf_infile_num_children(ole.p);
        // Stream names are compared in lower case. Encryption is checked first, and a Workbook
        // stream is preferred over a Book stream.
        for (int i = 0; i < children; ++i) {
            const QString name = QString::fromUtf8(gsf_infile_name_by_index(ole.p, i)).toLower();
            if (name == QLatin1String("workbook"))
                stream.p = gsf_infile_child_by_index(ole.p, i);
            else if (name == QLatin1String("book"))
                book = true;
            else if (name == QLatin1String("encryptedpackage"))
                encryptedPackage = true;
        }
        if (encryptedPackage)
            failFile(fileName_,
                     QStringLiteral("it is password-protected (encrypted); remove the password in "
                                    "the spreadsheet program and save it again"));
        if (!stream.p) {
            if (book)
                failFile(fileName_,
                         QStringLiteral("it is in the Excel 5.0/95 format, which is not supported; "
                                        "save it as .xlsx or as Excel 97-2003 .xls"));
            failFile(fileName_,
                     QStringLiteral(
                         "it is not a workbook (the compound file holds no Workbook stream)"));
        }
        const gsf_off_t size = gsf_input_size(stream.p);
        // A negative size, or one over kMaxXlsStreamBytes, is refused before the buffer is
        // allocated.
        if (size < 0 || std::uint64_t(size) > kMaxXlsStreamBytes)
            failFile(fileName_,
                     QStringLiteral(
                         "its Workbook stream of %1 bytes is larger than the reader's limit of %2")
                         .arg(size)
                         .arg(kMaxXlsStreamBytes));
        // The whole stream stays in data_ for the object's life, and every RecordView points into
        // it.
        data_.resize(std::size_t(size));
        if (size > 0 && !gsf_input_read(stream.p, std::size_t(size), data_.data()))
            failFile(fileName_,
                     QStringLiteral(
                         "the file is damaged or truncated (its Workbook stream cannot be read)"));
    }

    // The record at `offset`, or false at the end of the stream.
    bool record(std::size_t offset, RecordView& r) const {
        // An offset exactly at the end is the normal end of the stream; fewer than four bytes
        // after it is damage.
        if (offset >= data_.size()) return false;
        if (data_.size() - offset < 4)
            broken(offset, QStringLiteral("the stream is truncated inside a record header"));
        r.id = le16(&data_[offset]);
        r.size = le16(&data_[offset + 2]);
        r.offset = offset;
        // Written as remaining bytes minus size so the test cannot overflow. For example, 10 bytes
        // left after the header with a size of 12 is a truncated record.
        if (data_.size() - offset - 4 < r.size)
            broken(offset, QStringLiteral("the stream is truncated inside a record"));
        r.body = &data_[offset + 4];
        return true;
    }

    // Guards every fixed-layout read of a body. The message gives the record id as four hex
    // digits.
    void need(const RecordView& r, std::size_t size) const {
        if (r.size < size)
            broken(
                r.offset,
                QStringLiteral("the record 0x%1 is too short").arg(r.id, 4, 16, QLatin1Char('0')));
    }

    // The record at `offset` with every CONTINUE record after it; `offset` moves past them all.
    std::vector<RecordView> continued(std::size_t& offset) const {
        std::vector<RecordView> parts;
        RecordView r;
        // The result is not tested, because both callers reach this at an offset where record has
        // just succeeded.
        record(offset, r);
        parts.push_back(r);
        offset += 4 + r.size;
        // Gathering stops at the first record with another id, or at the end of the stream.
        while (record(offset, r) && r.id == kContinue) {
            parts.push_back(r);
            offset += 4 + r.size;
        }
        return parts;
    }

    void readGlobals() {
        RecordView r;
        if (!record(0, r) || r.id != kBof)
            broken(0, QStringLiteral("the Workbook stream does not begin with a BOF record"));
        need(r, 4);
        // Only BIFF8 is read. The first 16-bit field of the BOF body is compared with
        // kBiff8Version.
        if (le16(r.body) != kBiff8Version)
            failFile(fileName_, QStringLiteral("it is in an Excel format older than Excel 97 (BIFF "
                                               "version 0x%1), which is not supported")
                                    .arg(le16(r.body), 4, 16, QLatin1Char('0')));
        // Maps custom format ids to whether their code is a date format. An entry here overrides
        // the built-in format of the same id.
        std::map<int, bool> customDate;
        // One number format id per XF record in stream order, so index i is the XF number that
        // cells refer to.
        std::vector<int> xfFormat;
        std::size_t offset = 4 + r.size;
        bool ended = false;
        while (!ended && record(offset, r)) {
            switch (r.id) {
                case kFilePass:
                    failFile(
                        fileName_,
                        QStringLiteral("it is password-protected (encrypted); remove the password "
                                       "in the spreadsheet program and save it again"));
                case kDateMode:
                    need(r, 2);
                    // Only the value 1 selects the 1904 date mode; any other value keeps the
                    // default.
                    date1904_ = le16(r.body) == 1;
                    break;
                case kFormat: {
                    need(r, 5);
                    const int id = le16(r.body);
                    const std::uint16_t cch = le16(r.body + 2);
                    const bool high = r.body[4] & 1;
                    if (r.size < 5 + std::size_t(cch) * (high ? 2 : 1))
                        broken(r.offset, QStringLiteral("a FORMAT record is too short"));
                    std::string code;
                    for (std::size_t i = 0; i < cch; ++i) {
                        // Non-ASCII characters become '?' before isDateFormatCode sees the code.
                        const std::uint16_t c = high ? le16(r.body + 5 + 2 * i) : r.body[5 + i];
                        code.push_back(c < 0x80 ? char(c) : '?');
                    }
                    customDate[id] = isDateFormatCode(code);
                    break;
                }
                case kXf:
                    need(r, 4);
                    // Bytes 2-3 of an XF body hold its number format id.
                    xfFormat.push_back(le16(r.body + 2));
                    break;
                case kSst: {
                    // The SST and its CONTINUE records are consumed together. continue skips the
                    // advance at the end of the loop, since at already points past them all.
                    std::size_t at = offset;
                    readSst(continued(at));
                    offset = at;
                    continue;
                }
                case kBoundSheet8: {
                    need(r, 8);
                    const std::uint32_t pos = le32(r.body);
                    const std::uint8_t type = r.body[5];
                    const std::uint8_t cch = r.body[6];
                    const bool high = r.body[7] & 1;
                    if (r.size < 8 + std::size_t(cch) * (high ? 2 : 1))
                        broken(r.offset, QStringLiteral("a BOUNDSHEET8 record is too short"));
                    QString name;
                    for (std::size_t i = 0; i < cch; ++i)
                        name.append(QChar(high ? le16(r.body + 8 + 2 * i) : r.body[8 + i]));
                    // Only worksheets are kept, so other sheet types take no place in the sheet
                    // numbering.
                    if (type == kSheetTypeWorksheet) sheets_.push_back({name, pos});
                    break;
                }
                case kEof:
                    ended = true;
                    break;
                default:
                    break;
            }
            offset += 4 + r.size;
        }
        if (!ended)
            broken(offset, QStringLiteral("the workbook globals end before their EOF record"));
        // Resolved only after the whole globals are read, so a FORMAT record counts wherever it
        // stands relative to the XF records.
        for (const int fmt : xfFormat) {
            const auto c = customDate.find(fmt);
            xfIsDate_.push_back(c != customDate.end() ? c->second : isBuiltInDateFormat(fmt));
        }
        if (sheets_.empty()) failFile(fileName_, QStringLiteral("the workbook has no worksheet"));
    }

    void readSst(std::vector<RecordView> parts) {
        const std::size_t at = parts.front().offset;
        std::size_t total = 0;
        for (const auto& p : parts) total += p.size;
        ContinuedReader in(std::move(parts), [&](const QString& what) {
            broken(at, QStringLiteral("shared strings: ") + what);
        });
        // The first count is read and dropped; only the count of unique strings is used.
        in.u32();
        const std::uint32_t unique = in.u32();
        // Each string needs at least 3 bytes, a 2-byte length and an option byte, which bounds the
        // count. For example, 300 bytes allow at most 101, and this keeps the reserve below in
        // proportion to the table.
        if (unique > total / 3 + 1)
            broken(at, QStringLiteral(
                           "the shared-string table claims %1 strings, more than its size allows")
                           .arg(unique));
        // One start per string plus a final end, so string i spans sst_ from sstStart_[i] to
        // sstStart_[i+1].
        sstStart_.reserve(unique + 1);
        std::u16string s;
        for (std::uint32_t i = 0; i < unique; ++i) {
            const std::uint16_t cch = in.u16();
            const std::uint8_t flags = in.u8();
            std::uint16_t runs = 0;
            std::uint32_t ext = 0;
            // Option bit 3 announces formatting runs of 4 bytes each, and bit 2 announces extended
            // data of ext bytes. Both follow the characters and are skipped.
            if (flags & 0x08) runs = in.u16();
            if (flags & 0x04) ext = in.u32();
            sstStart_.push_back(sst_.size());
            in.chars(cch, flags & 0x01, sst_);
            in.skip(std::size_t(runs) * 4 + ext);
        }
        sstStart_.push_back(sst_.size());
    }

    void parse(int n) {
        check(n);
        if (cachedSheet_ == n) return;
        // Cleared first, so a failure below leaves no half-built sheet cached.
        cached_.reset();
        cachedSheet_ = 0;
        const SheetInfo& sheet = sheets_[std::size_t(n - 1)];
        const QString where = QStringLiteral("sheet \"%1\"").arg(sheet.name);
        // The builder is bounded by kXlsMaxRows and kXlsMaxCols, and its callback reports a cell
        // outside them with the sheet's name.
        auto builder = std::make_unique<SheetBuilder>(
            kXlsMaxRows, kXlsMaxCols, [this, where](int row, int col) {
                fail(fileName_, where,
                     QStringLiteral("the cell in row %1, column %2 lies outside the sheet")
                         .arg(row)
                         .arg(col));
            });
        SheetBuilder& b = *builder;
        SheetBlock& block = b.block();
        // Shared strings are added to the block lazily and once each. sstDone marks those already
        // added, so a string used by many cells is stored once and an unused one not at all.
        std::vector<SheetBlock::TextRef> sstRefs(sstStart_.empty() ? 0 : sstStart_.size() - 1);
        std::vector<bool> sstDone(sstRefs.size(), false);
        // The shift is applied only when the workbook uses the 1904 date mode, and only to values
        // whose XF is a date format.
        const double shift = date1904_ ? 1462.0 : 0.0;
        // An XF index past the table counts as not a date.
        auto isDate = [&](std::uint16_t xf) { return xf < xfIsDate_.size() && xfIsDate_[xf]; };
        auto number = [&](int row, int col, std::uint16_t xf, double v) {
            if (isDate(xf))
                b.setDate(row, col, v + shift);
            else
                b.setNumber(row, col, v);
        };
        auto text = [&](int row, int col, const std::u16string& s) {
            b.setText(row, col, block.addText(QStringView(s.data(), qsizetype(s.size()))));
        };

        RecordView r;
        std::size_t offset = sheet.offset;
        if (!record(offset, r) || r.id != kBof)
            broken(offset, QStringLiteral("the sheet \"%1\" does not begin with a BOF record")
                               .arg(sheet.name));
        offset += 4 + r.size;
        int pendingRow = 0, pendingCol = 0;  // a FORMULA whose string result follows
        bool ended = false;
        std::u16string s;
        while (!ended && record(offset, r)) {
            const std::uint8_t* p = r.body;
            switch (r.id) {
                case kBof: {
                    // An embedded substream (a chart on the sheet): skip to its EOF.
                    int depth = 1;
                    offset += 4 + r.size;
                    // Each nested BOF raises the depth, so the skip ends at the EOF that matches
                    // the first BOF.
                    while (depth > 0 && record(offset, r)) {
                        if (r.id == kBof) ++depth;
                        if (r.id == kEof) --depth;
                        offset += 4 + r.size;
                    }
                    continue;
                }
                case kLabelSst: {
                    need(r, 10);
                    // Row and column are 0-based in bytes 0-3 and become 1-based. Bytes 4-5 hold
                    // the XF and 6-9 the string index.
                    const std::uint32_t index = le32(p + 6);
                    if (index >= sstRefs.size())
                        fail(fileName_,
                             where + QStringLiteral(", cell %1")
                                         .arg(cellName(le16(p) + 1, le16(p + 2) + 1)),
                             QStringLiteral(
                                 "the cell refers to shared string %1, but the workbook has %2")
                                 .arg(index)
                                 .arg(sstRefs.size()));
                    if (!sstDone[index]) {
                        sstRefs[index] = block.addText(
                            QStringView(sst_.data() + sstStart_[index],
                                        qsizetype(sstStart_[index + 1] - sstStart_[index])));
                        sstDone[index] = true;
                    }
                    b.setText(le16(p) + 1, le16(p + 2) + 1, sstRefs[index]);
                    break;
                }
                case kLabel:
                case kRString: {
                    need(r, 9);
                    // LABEL and RSTRING are read together with their CONTINUE records. Row, column
                    // and XF (6 bytes) come first, then the length and the option byte. offset =
                    // at then passes over anything left in the record, such as RSTRING's
                    // formatting.
                    std::size_t at = offset;
                    auto parts = continued(at);
                    ContinuedReader in(std::move(parts),
                                       [&](const QString& what) { broken(r.offset, what); });
                    in.skip(6);
                    const std::uint16_t cch = in.u16();
                    const std::uint8_t flags = in.u8();
                    s.clear();
                    in.chars(cch, flags & 1, s);
                    text(le16(p) + 1, le16(p + 2) + 1, s);
                    offset = at;
                    continue;
                }
                case kNumber:
                    need(r, 14);
                    // NUMBER holds the value as a little-endian double at bytes 6-13.
                    number(le16(p) + 1, le16(p + 2) + 1, le16(p + 4), leDouble(p + 6));
                    break;
                case kRk:
                    need(r, 10);
                    // RK packs a number into 32 bits, and decodeRk expands it.
                    number(le16(p) + 1, le16(p + 2) + 1, le16(p + 4), decodeRk(le32(p + 6)));
                    break;
                case kMulRk: {
                    need(r, 6);
                    const int row = le16(p) + 1;
                    const int first = le16(p + 2);
                    // MULRK holds the row and first column (4 bytes), then 6 bytes per cell, then
                    // 2 more bytes. So (size-6)/6 counts the cells; for example, a size of 18
                    // gives 2.
                    const std::size_t count = (r.size - 6) / 6;
                    if (r.size != 6 + count * 6)
                        broken(r.offset, QStringLiteral("a MULRK record has a broken length"));
                    for (std::size_t i = 0; i < count; ++i)
                        number(row, first + int(i) + 1, le16(p + 4 + 6 * i),
                               decodeRk(le32(p + 6 + 6 * i)));
                    break;
                }
                case kBoolErr: {
                    need(r, 8);
                    const int row = le16(p) + 1, col = le16(p + 2) + 1;
                    // A nonzero byte 7 makes byte 6 an error code; otherwise byte 6 is the
                    // boolean.
                    if (p[7])
                        error(b, block, where, row, col, p[6]);
                    else
                        b.setBoolean(row, col, p[6] != 0);
                    break;
                }
                case kFormula: {
                    need(r, 20);
                    const int row = le16(p) + 1, col = le16(p + 2) + 1;
                    // 0xFFFF at bytes 12-13 marks a result that is not a number, with its kind in
                    // byte 6. Otherwise bytes 6-13 are the double result.
                    if (le16(p + 12) == 0xFFFF) {
                        switch (FormulaResult(p[6])) {
                            case FormulaResult::String:
                                // The text arrives in the STRING record that follows, so the cell
                                // is remembered until then.
                                pendingRow = row, pendingCol = col;
                                break;
                            case FormulaResult::Boolean:
                                b.setBoolean(row, col, p[8] != 0);
                                break;
                            case FormulaResult::Error:
                                error(b, block, where, row, col, p[8]);
                                break;
                            case FormulaResult::EmptyString:
                                b.setText(row, col, block.addText(u""));
                                break;
                            default:
                                fail(fileName_,
                                     where + QStringLiteral(", cell %1").arg(cellName(row, col)),
                                     QStringLiteral("the formula's result has the unknown kind %1")
                                         .arg(p[6]));
                        }
                    } else {
                        number(row, col, le16(p + 4), leDouble(p + 6));
                    }
                    break;
                }
                case kString: {
                    need(r, 3);
                    std::size_t at = offset;
                    auto parts = continued(at);
                    ContinuedReader in(std::move(parts),
                                       [&](const QString& what) { broken(r.offset, what); });
                    const std::uint16_t cch = in.u16();
                    const std::uint8_t flags = in.u8();
                    s.clear();
                    in.chars(cch, flags & 1, s);
                    // A STRING with no pending formula cell is read and dropped. Either way the
                    // pending cell is cleared.
                    if (pendingRow) text(pendingRow, pendingCol, s);
                    pendingRow = 0;
                    offset = at;
                    continue;
                }
                case kEof:
                    ended = true;
                    break;
                default:
                    break;
            }
            offset += 4 + r.size;
        }
        if (!ended)
            broken(offset,
                   QStringLiteral("the sheet \"%1\" ends before its EOF record").arg(sheet.name));
        // Cached only after the sheet's EOF, so a failed parse leaves cachedSheet_ at 0.
        cached_ = std::move(builder);
        cachedSheet_ = n;
    }

    void error(SheetBuilder& b, SheetBlock& block, const QString& where, int row, int col,
               std::uint8_t code) {
        // An empty text from errorText marks an unknown code, which is refused instead of stored.
        const QString text = errorText(code);
        if (text.isEmpty())
            fail(fileName_, where + QStringLiteral(", cell %1").arg(cellName(row, col)),
                 QStringLiteral("the error code 0x%1 is unknown")
                     .arg(code, 2, 16, QLatin1Char('0')));
        b.setError(row, col, block.addText(text));
    }

    QString fileName_;
    std::vector<std::uint8_t> data_;
    std::vector<SheetInfo> sheets_;
    std::vector<bool> xfIsDate_;
    bool date1904_ = false;
    std::u16string sst_;
    // Start offsets into sst_, one per shared string plus the end; it is empty when the workbook
    // has no SST.
    std::vector<std::size_t> sstStart_;
    // The builder of the last parsed sheet, whose number is cachedSheet_; that number is 0 when
    // nothing is cached.
    std::unique_ptr<SheetBuilder> cached_;
    int cachedSheet_ = 0;
};

}  // namespace

std::unique_ptr<Workbook> openXlsWorkbook(const QString& fileName) {
    return std::make_unique<XlsWorkbook>(fileName);
}

}  // namespace korvi::wb
