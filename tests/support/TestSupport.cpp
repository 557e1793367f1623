/*
 * Small helpers for the test programs: hex and code-page byte strings, whole-file reads and
 * writes, running poppler's tools and the built executables under time limits, picking a program's
 * own stderr lines, and a tmpfs folder that can be filled to make writes fail. The functions share
 * no state; SmallDisk owns its folder and its mount from construction to destruction.
 */
#include "support/TestSupport.h"

#include "core/Encoding.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <sys/mount.h>

namespace mirel::test {

std::string hexBytes(std::string_view hex) {
    std::string out;
    int high = -1;
    // Pairs hex digits into bytes and skips every other character, so "D6 D0" and "d6d0" both give
    // the same two bytes; an odd last digit stays in high when the loop ends and is dropped.
    for (char c : hex) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            continue;
        if (high < 0) {
            high = v;
        } else {
            out += static_cast<char>(high * 16 + v);
            high = -1;
        }
    }
    return out;
}

std::string ansi(std::string_view utf8) { return core::fromUtf8(utf8); }

std::string readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

void writeFile(const QString& path, std::string_view bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write test file " + path.toStdString());
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

QString toolOutput(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    // A minute without finishing gives an empty string; the exit status is not looked at, so a
    // failing tool's stdout is still returned.
    if (!process.waitForFinished(60000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

int pdfPageCount(const QString& pdf) {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(toolOutput(QStringLiteral("pdfinfo"), {pdf}));
    // -1 when pdfinfo fails, times out or prints no Pages line.
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

std::vector<QImage> pdfPages(const QString& pdf, const QString& folder, int dpi) {
    QDir().mkpath(folder);
    QProcess raster;
    raster.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"), QStringLiteral("-png"), pdf,
                  QDir(folder).filePath(QStringLiteral("page"))});
    // A timeout, a crash or a nonzero exit all give an empty vector.
    if (!raster.waitForFinished(120000) || raster.exitStatus() != QProcess::NormalExit || raster.exitCode() != 0)
        return {};
    // pdftoppm pads the page numbers to one width, so the names sort in page order.
    std::vector<QImage> pages;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name))
        pages.push_back(QImage(QDir(folder).filePath(name)).convertToFormat(QImage::Format_Grayscale8));
    return pages;
}

ProcessResult runProgram(const QStringList& args, const QString& program, const QString& workingDirectory) {
    QProcess process;
    // The name is joined to the folder given by MIREL_BIN_DIR at compile time, so the project's
    // own build is run, not a program found on the PATH.
    process.setProgram(QStringLiteral(MIREL_BIN_DIR "/") + program);
    process.setArguments(args);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start();
    ProcessResult result;
    // After two minutes the child is killed and reaped before returning; exitCode stays -1 and err
    // reads "timed out".
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        result.err = "timed out";
        return result;
    }
    const QByteArray out = process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();
    result.out.assign(out.constData(), static_cast<size_t>(out.size()));
    result.err.assign(err.constData(), static_cast<size_t>(err.size()));
    // A crash is reported as -1, the same as a timeout.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

std::vector<std::string> messageLines(const std::string& err, std::string_view prefix) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < err.size()) {
        size_t end = err.find('\n', start);
        if (end == std::string::npos)
            end = err.size();
        const std::string line = err.substr(start, end - start);
        // rfind with position 0 can only match at the start, so this is a starts-with test; for
        // "a\nmirel-cli: x" only the second line is kept.
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

SmallDisk::SmallDisk(int kilobytes) {
    // mkdtemp rewrites the XXXXXX in place, so the name is first copied into a writable
    // NUL-terminated buffer.
    const QByteArray name = QFile::encodeName(QDir::tempPath() + QStringLiteral("/mirel-disk-XXXXXX"));
    std::vector<char> folder(name.begin(), name.end());
    folder.push_back('\0');
    if (!::mkdtemp(folder.data())) {
        m_reason = QStringLiteral("cannot make a folder for the small disk");
        return;
    }
    m_folder = QFile::decodeName(folder.data());
    // For kilobytes = 64 the options read "size=64k,mode=0777", so any user may write into the
    // mounted folder.
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0777";
    if (::mount("tmpfs", folder.data(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
        m_reason = QStringLiteral("cannot mount a tmpfs for the full-disk cases (needs root): ") +
                   QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    // Only a successful mount sets m_mounted; after a failed mount m_folder is still set, so the
    // destructor removes the empty folder.
    m_mounted = true;
}

SmallDisk::~SmallDisk() {
    // MNT_DETACH detaches the mount even while files in it are still open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    if (!m_folder.isEmpty())
        QDir(m_folder).removeRecursively();
}

QString SmallDisk::path(const QString& name) const { return m_folder + QLatin1Char('/') + name; }

void SmallDisk::fill() const {
    QFile filler(path(QStringLiteral("filler-%1").arg(QDateTime::currentMSecsSinceEpoch())));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    const QByteArray block(4096, 'x');
    // 4096-byte blocks first, then single bytes, until a write or flush comes up short, so no free
    // byte is left rather than up to a block less.
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    // The last partial block, byte by byte.
    while (filler.write("x", 1) == 1 && filler.flush()) {
    }
}

} // namespace mirel::test
