// The default templates with a Digital Link QR Code: printed over a real code
// store with mirel-cli, each label's QR Code, read back from the PDF at
// 300 dpi, is the Digital Link URI of the label's code.

#include "matrix/Gs1.h"
#include "support/SymbolReader.h"
#include "support/TestSupport.h"
#include "templates/DefaultTemplates.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <set>

#include <gtest/gtest.h>

namespace mirel::matrix {
namespace {

using test::runProgram;

// The codes of the store, in its order.
std::vector<std::string> storeCodes(const QString& db) {
    const auto r = runProgram({QStringLiteral("codes"), QStringLiteral("list"), QStringLiteral("--db"), db});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> codes;
    for (const QString& line : QString::fromStdString(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        codes.push_back(line.split(QLatin1Char('\t')).last().toStdString());
    return codes;
}

TEST(DigitalLinkTemplates, EachLabelsQrCodeIsTheLinkOfItsCode) {
    QImageReader::setAllocationLimit(512);
    for (const char* name : {"infoNO手机查询.frf", "卷标60x40手机查询.frf"}) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString db = dir.filePath(QStringLiteral("dbno.csh"));
        const QString frf = QStringLiteral(MIREL_SOURCE_DIR "/data/模板/") + QString::fromUtf8(name);
        auto r = runProgram({QStringLiteral("codes"), QStringLiteral("generate"), QStringLiteral("--seed"),
                             QStringLiteral("abcdefghi"), QStringLiteral("--count"), QStringLiteral("4"),
                             QStringLiteral("--db"), db});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<std::string> codes = storeCodes(db);
        ASSERT_EQ(codes.size(), 4u);

        // The check passes at a label printer's and an office printer's resolutions.
        for (const char* dpi : {"203", "300", "600"}) {
            r = runProgram({QStringLiteral("check"), frf, QStringLiteral("--db"), db, QStringLiteral("--var"),
                            QStringLiteral("二维码=产品苹果批号二零二六年一月产地山东烟台市"), QStringLiteral("--dpi"),
                            QString::fromLatin1(dpi)});
            EXPECT_EQ(r.exitCode, 0) << name << " at " << dpi << " dpi: " << r.out << r.err;
        }

        const QString pdf = dir.filePath(QStringLiteral("labels.pdf"));
        r = runProgram({QStringLiteral("print"), frf, QStringLiteral("--db"), db, QStringLiteral("--var"),
                        QStringLiteral("二维码=产品：苹果"), QStringLiteral("-o"), pdf});
        ASSERT_EQ(r.exitCode, 0) << name << ": " << r.err;
        const std::vector<QImage> pages = test::pdfPages(pdf, dir.path(), 300);
        ASSERT_FALSE(pages.empty()) << name;
        std::multiset<std::string> read;
        for (const QImage& page : pages)
            for (std::string& text : test::readSymbols(page, ZXing::BarcodeFormat::QRCode))
                read.insert(std::move(text));
        std::multiset<std::string> expected;
        for (const std::string& code : codes)
            expected.insert(digitalLinkUri(tools::kDigitalLinkResolver, tools::kDigitalLinkGtin, code));
        EXPECT_EQ(read, expected) << name;
    }
}

} // namespace
} // namespace mirel::matrix
