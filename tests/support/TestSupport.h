#pragma once
// Helpers shared by the test binaries.

#include <QImage>
#include <QString>
#include <QStringList>
#include <string>
#include <string_view>
#include <vector>

namespace mirel::test {

// Bytes from a string of hex digits ("D6D0" -> "\xD6\xD0"); blanks are ignored.
std::string hexBytes(std::string_view hex);

// Code page bytes for UTF-8 text written in the test source.
std::string ansi(std::string_view utf8);

// Reads a whole file (empty when missing) and writes one.
std::string readFile(const QString& path);
void writeFile(const QString& path, std::string_view bytes);

// Runs a built executable (mirel-cli by default) with arguments and returns its
// exit code, stdout and stderr.
struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};
ProcessResult runProgram(const QStringList& args, const QString& program = QStringLiteral("mirel-cli"),
                         const QString& workingDirectory = QString());

// The pages of a PDF file rasterised by poppler's pdftoppm at `dpi`, as grey
// images in page order; the PNG files stay in `folder` as page-N.png (for other
// readers such as zbarimg). Empty when pdftoppm fails or finds no page.
std::vector<QImage> pdfPages(const QString& pdf, const QString& folder, int dpi = 300);

// What a program on the PATH (pdfinfo, pdftotext, zbarimg, lpstat) wrote on
// stdout, run to its end; empty when it did not end within a minute.
QString toolOutput(const QString& program, const QStringList& args);

// The page count pdfinfo gives for a PDF file; -1 when it cannot read it.
int pdfPageCount(const QString& pdf);

// The lines a program wrote on stderr that begin with `prefix` ("mirel-cli:"):
// its own messages, without what the platform adds.
std::vector<std::string> messageLines(const std::string& err, std::string_view prefix = "mirel-cli:");

// A small disk for the faults of a full one: a tmpfs of `kilobytes` mounted on
// a temporary folder, unmounted and removed at the end. Mounting needs root
// (or a user namespace); without it available() is false and reason() says why.
class SmallDisk {
public:
    explicit SmallDisk(int kilobytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool available() const { return m_mounted; }
    const QString& reason() const { return m_reason; }
    QString path(const QString& name) const;
    // Fills the disk up with a file of its own until no byte is left.
    void fill() const;

private:
    QString m_folder;
    QString m_reason;
    bool m_mounted = false;
};

} // namespace mirel::test
