#pragma once
// A CSV file as label data: what a spreadsheet saves as "CSV", one label per
// row below a header row of field names.
//
// The file is UTF-8 (with or without a byte-order mark) or GB18030 (GB2312 and
// GBK included), told apart by its bytes: a file that is whole UTF-8 is UTF-8.
// Fields are separated by commas, tabs or semicolons, whichever the header row
// holds most of (outside quotes; a comma when it holds none). A field may be
// quoted ("a ""b"", c"): inside quotes the separator and line breaks are text
// and a doubled quote is one quote. Lines end in CR LF, LF or CR; empty lines
// are passed over.
//
// Opening reads the whole file once, without keeping it: it checks every row
// (each as many fields as the header row, every quote closed, every byte of
// the encoding), counts the rows and notes where every 256th row begins, so a
// run and a grid read from any row on without holding the file. A file that
// fails the check is never read as data: CsvError names the file and the line.

#include "core/Encoding.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace mirel::engine {

// A file that cannot be read as CSV; the message names the file and, where
// there is one, the line ("labels.csv, line 7: 3 fields where the header row
// has 4").
class CsvError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CsvFile {
public:
    enum class Encoding { Utf8, Gb18030 };

    // Reads and checks the file; throws CsvError.
    explicit CsvFile(QString path);
    ~CsvFile();
    CsvFile(const CsvFile&) = delete;
    CsvFile& operator=(const CsvFile&) = delete;

    const QString& path() const { return m_path; }
    Encoding encoding() const { return m_encoding; }
    char separator() const { return m_separator; }
    // The header row's field names.
    const QStringList& fieldNames() const { return m_names; }
    // The index of a field (letter case ignored), -1 when there is none.
    int fieldIndex(const QString& name) const;
    // The rows below the header.
    std::int64_t rows() const { return m_rows; }

    // Reads rows forward, from a given row on; each field as code page text.
    class Reader {
    public:
        ~Reader();
        Reader(Reader&&) noexcept;
        Reader& operator=(Reader&&) noexcept;
        // The next row into `fields`; false after the last. Throws CsvError
        // when the file no longer reads as it did when it was opened.
        bool next(std::vector<AnsiString>& fields);

    private:
        friend class CsvFile;
        struct State;
        explicit Reader(std::unique_ptr<State> state);
        std::unique_ptr<State> m_state;
    };
    // A reader whose first next() gives row `first` (0: the row below the header).
    Reader read(std::int64_t first = 0) const;

private:
    struct Mark {
        std::int64_t offset; // of the row's first byte
        std::int64_t line;   // its line, from 1
    };
    static constexpr std::int64_t kMarkStep = 256;

    QString m_path;
    Encoding m_encoding = Encoding::Utf8;
    char m_separator = ',';
    QStringList m_names;
    std::int64_t m_rows = 0;
    std::vector<Mark> m_marks; // where rows 0, 256, 512, ... begin
};

} // namespace mirel::engine
