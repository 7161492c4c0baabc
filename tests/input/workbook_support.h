/*
 * Builds test input files on disk: zip packages with named parts, minimal one-sheet OOXML
 * workbooks and ODF spreadsheets built on them, OLE2 compound files, and the byte strings of BIFF
 * records. writeXlsx and writeOds assemble each part as an XML string and hand the list to
 * writeZip, which writes the archive in one go. writeCompoundFile writes each stream as a child of
 * a compound file through libgsf. Failures in opening or writing throw std::runtime_error.
 */
#pragma once

// Helpers of the workbook tests: small packages and compound files written at test time.

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>
#include <zip.h>

#include <QFile>
#include <QString>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace korvi::test {

// Writes a zip package with the given parts (name, content), deflated.
inline void writeZip(const QString& path,
                     const std::vector<std::pair<std::string, std::string>>& parts) {
    // Removing the file first means nothing left at the path from an earlier run can end up in the
    // new archive.
    QFile::remove(path);
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) throw std::runtime_error("zip_open failed");
    for (const auto& [name, content] : parts) {
        // With freep 0, libzip neither copies nor frees the buffer and reads it only at zip_close,
        // so the caller's strings must outlive this call. ZIP_FL_OVERWRITE lets a later part with
        // a duplicate name replace the earlier one.
        zip_source_t* src = zip_source_buffer(z, content.data(), content.size(), 0);
        if (!src || zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE) < 0)
            throw std::runtime_error("zip_file_add failed");
    }
    // The archive is written to disk only here, so write errors surface at close.
    if (zip_close(z) != 0) throw std::runtime_error("zip_close failed");
}

inline const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// A one-sheet OOXML workbook "Data" whose sheet part holds `sheetData` (the <sheetData> element
// and whatever else), with an optional shared-string part and styles part.
inline void writeXlsx(const QString& path, const std::string& sheetData,
                      const std::string& sharedStrings = {}, const std::string& styles = {},
                      const std::string& workbookPr = {}) {
    // Namespace prefix shared by every relationship Type built below.
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::vector<std::pair<std::string, std::string>> parts;
    // Package root relationship that leads a reader to xl/workbook.xml.
    parts.push_back({"_rels/.rels",
                     "<?xml version=\"1.0\"?><Relationships "
                     "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                     "<Relationship Id=\"rId1\" Type=\"" +
                         rel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"});
    // workbookPr is spliced in verbatim before <sheets>. The sheet's r:id rId1 is resolved through
    // xl/_rels/workbook.xml.rels.
    parts.push_back(
        {"xl/workbook.xml",
         "<?xml version=\"1.0\"?><workbook xmlns=\"" + std::string(kMainNs) + "\" xmlns:r=\"" +
             rel + "\">" + workbookPr +
             "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"});
    std::string rels =
        "<?xml version=\"1.0\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"" +
        rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>";
    // Each optional part gets a fixed id and is added only when its content is non-empty. With
    // both arguments empty, the relationships hold only rId1.
    if (!sharedStrings.empty()) {
        rels += "<Relationship Id=\"rId2\" Type=\"" + rel +
                "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
        parts.push_back({"xl/sharedStrings.xml", sharedStrings});
    }
    if (!styles.empty()) {
        rels += "<Relationship Id=\"rId3\" Type=\"" + rel + "/styles\" Target=\"styles.xml\"/>";
        parts.push_back({"xl/styles.xml", styles});
    }
    // The closing tag is appended only after the optional relationships have been added.
    parts.push_back({"xl/_rels/workbook.xml.rels", rels + "</Relationships>"});
    parts.push_back({"xl/worksheets/sheet1.xml", "<?xml version=\"1.0\"?><worksheet xmlns=\"" +
                                                     std::string(kMainNs) + "\">" + sheetData +
                                                     "</worksheet>"});
    writeZip(path, parts);
}

// An ODF spreadsheet whose office:spreadsheet element holds `tables`.
inline void writeOds(const QString& path, const std::string& tables) {
    // Parts are added in list order, so mimetype is the first entry.
    writeZip(
        path,
        {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
         {"content.xml",
          "<?xml version=\"1.0\"?><office:document-content "
          "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
          "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
          "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
          "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\">"
          "<office:body><office:spreadsheet>" +
              tables + "</office:spreadsheet></office:body></office:document-content>"}});
}

// An OLE2 compound file holding the given streams.
inline void writeCompoundFile(const QString& path,
                              const std::vector<std::pair<std::string, std::string>>& streams) {
    // Initialises libgsf before any gsf object is created.
    gsf_init();
    GError* error = nullptr;
    GsfOutput* sink = gsf_output_stdio_new(QFile::encodeName(path).constData(), &error);
    if (!sink) throw std::runtime_error("cannot create compound file");
    GsfOutfile* ole = gsf_outfile_msole_new(sink);
    for (const auto& [name, data] : streams) {
        // FALSE creates a plain stream, not a storage directory.
        GsfOutput* child = gsf_outfile_new_child(ole, name.c_str(), FALSE);
        gsf_output_write(child, data.size(), reinterpret_cast<const guint8*>(data.data()));
        gsf_output_close(child);
        g_object_unref(child);
    }
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    if (!gsf_output_is_closed(sink)) gsf_output_close(sink);  // closing the compound file closes it
    g_object_unref(sink);
}

// One BIFF record: id, length, body.
inline std::string biffRecord(std::uint16_t id, const std::string& body) {
    // Header of four little-endian bytes: id, then body length; only the low 16 bits of the size
    // are written. For example, id 0x0809 with a 16-byte body gives 09 08 10 00.
    std::string r;
    r.push_back(char(id & 0xFF));
    r.push_back(char(id >> 8));
    r.push_back(char(body.size() & 0xFF));
    r.push_back(char(body.size() >> 8));
    return r + body;
}

// Two bytes, low byte first: 0x1234 gives 34 12.
inline std::string le16s(std::uint16_t v) {
    return std::string{char(v & 0xFF), char(v >> 8)};
}
// Low half first, so 0x12345678 gives 78 56 34 12.
inline std::string le32s(std::uint32_t v) {
    return le16s(std::uint16_t(v)) + le16s(std::uint16_t(v >> 16));
}

}  // namespace korvi::test
