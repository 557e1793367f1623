// mirel-verify as a buyer's phone and a program meet it: the built service on
// loopback over a local store file and over the test binary's PostgreSQL
// server, asked over real sockets (and by headless Chromium for the page); and
// the whole loop from a label mirel-cli printed, its QR Code read back by
// zxing-cpp, to the verdict.

#include "codes/StoreFixture.h"

#include "codes/CodeList.h"
#include "core/Encoding.h"

#include "support/SymbolReader.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <set>

using mirel::test::StoreFixture;
using mirel::test::StoreKind;

namespace {

// A running mirel-verify, stopped at the end.
class Service {
public:
    explicit Service(const QStringList& args) {
        m_process.start(QStringLiteral(MIREL_BIN_DIR "/mirel-verify"),
                        QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")} + args);
        // The first line says where it listens.
        while (m_process.waitForReadyRead(20000) || m_process.state() == QProcess::Running) {
            m_out += m_process.readAllStandardOutput();
            const QRegularExpressionMatch port =
                QRegularExpression(QStringLiteral("listening on http://127.0.0.1:(\\d+)/"))
                    .match(QString::fromUtf8(m_out));
            if (port.hasMatch()) {
                m_port = port.captured(1).toUShort();
                return;
            }
            if (m_process.state() != QProcess::Running)
                break;
        }
        m_err += m_process.readAllStandardError();
    }
    ~Service() {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    quint16 port() const { return m_port; }
    std::string problem() {
        m_err += m_process.readAllStandardError();
        return "mirel-verify did not start: " + m_err.toStdString();
    }
    std::string err() {
        m_err += m_process.readAllStandardError();
        return m_err.toStdString();
    }
    // Its stderr once it holds `text` (or after 10 s).
    std::string errOnce(const QByteArray& text) {
        for (int i = 0; i < 100 && !m_err.contains(text); ++i) {
            m_process.waitForReadyRead(100);
            m_err += m_process.readAllStandardError();
        }
        return m_err.toStdString();
    }

private:
    QProcess m_process;
    QByteArray m_out, m_err;
    quint16 m_port = 0;
};

struct Reply {
    int status = 0;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// One HTTP/1.1 request over a socket of its own, written byte for byte as
// given (the path stays encoded as it is).
Reply request(quint16 port, const QByteArray& path, const QByteArray& method = "GET",
              const QList<QPair<QByteArray, QByteArray>>& headers = {{"Accept", "application/json"}}) {
    Reply reply;
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(5000))
        return reply;
    QByteArray text = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto& [key, value] : headers)
        text += key + ": " + value + "\r\n";
    socket.write(text + "\r\n");
    QByteArray in;
    qsizetype headerEnd = -1;
    while (headerEnd < 0 && socket.waitForReadyRead(20000)) {
        in += socket.readAll();
        headerEnd = in.indexOf("\r\n\r\n");
    }
    if (headerEnd < 0)
        return reply;
    const QList<QByteArray> lines = in.left(headerEnd).split('\n');
    reply.status = lines.first().split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            reply.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
    }
    const qsizetype length = method == "HEAD" ? 0 : reply.headers.value("content-length").toLongLong();
    reply.body = in.mid(headerEnd + 4);
    while (reply.body.size() < length && socket.waitForReadyRead(20000))
        reply.body += socket.readAll();
    return reply;
}

const QList<QPair<QByteArray, QByteArray>> kJson = {{"Accept", "application/json"}};
const QList<QPair<QByteArray, QByteArray>> kPhone = {
    {"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"}};

// Every answer about a code, whatever the verdict, has these members and no others.
const std::set<QString> kAnswerKeys = {QStringLiteral("code"), QStringLiteral("status"), QStringLiteral("checks"),
                                       QStringLiteral("first_checked_at")};

std::set<QString> keysOf(const QJsonObject& object) {
    const QStringList keys = object.keys();
    return {keys.begin(), keys.end()};
}

class VerifyFixture : public ::testing::Test {
protected:
    void useStore(StoreKind kind) {
        m_fixture = std::make_unique<StoreFixture>(kind);
        mirel::test::requireStore(*m_fixture);
    }
    // The codes of a fresh generation of `count` in the store.
    std::vector<QString> generate(int count) const {
        auto store = m_fixture->open();
        mirel::codes::CodeList list = mirel::codes::CodeList::discarding();
        EXPECT_TRUE(store->generate("verify", count, list));
        std::vector<QString> codes;
        for (const auto& record : store->records(0, count))
            codes.push_back(mirel::core::toUnicode(record.key1));
        return codes;
    }
    // Issues the codes of `lines` ("NO TAB key0 TAB key1", UTF-8) by import.
    void import(const std::string& lines) const {
        auto store = m_fixture->open();
        mirel::codes::CodeList list = mirel::codes::CodeList::discarding();
        EXPECT_TRUE(store->importBytes(mirel::test::ansi(lines), list));
    }
    QStringList serviceArgs(const QStringList& more = {}) const {
        return QStringList{QStringLiteral("--store"), m_fixture->storeArgument(), QStringLiteral("--salt-file"),
                           m_dir.filePath(QStringLiteral("salt"))} +
               more;
    }
    QJsonObject cliVerify(const QString& code) const {
        const auto result = mirel::test::runProgram({QStringLiteral("codes"), QStringLiteral("verify"), code,
                                                     QStringLiteral("--store"), m_fixture->storeArgument(),
                                                     QStringLiteral("--station"), QStringLiteral("packing")});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return QJsonDocument::fromJson(QByteArray::fromStdString(result.out)).object();
    }

    std::unique_ptr<StoreFixture> m_fixture;
    QTemporaryDir m_dir;
};

class VerifyOverStore : public VerifyFixture, public ::testing::WithParamInterface<StoreKind> {
protected:
    void SetUp() override { useStore(GetParam()); }
};

// A code's first check from the web is genuine, every later one seen before
// (with the first check's time), a code nobody issued unknown; malformed
// requests get the same shape of answer and leave nothing in the register;
// codes verify on a station shows the web checks, by client hash only, and its
// own checks do not turn a buyer's first look into a repeated one.
TEST_P(VerifyOverStore, AnswersGenuineSeenBeforeAndUnknown) {
    const std::vector<QString> codes = generate(3);
    ASSERT_EQ(codes.size(), 3u);
    Service service(serviceArgs());
    ASSERT_NE(service.port(), 0) << service.problem();
    const QByteArray first = "/v/" + codes[0].toUtf8();

    const QJsonObject genuine = request(service.port(), first).json();
    EXPECT_EQ(keysOf(genuine), kAnswerKeys);
    EXPECT_EQ(genuine.value("code").toString(), codes[0]);
    EXPECT_EQ(genuine.value("status").toString(), "genuine");
    EXPECT_EQ(genuine.value("checks").toInt(), 1);
    const QString firstAt = genuine.value("first_checked_at").toString();
    EXPECT_FALSE(firstAt.isEmpty());

    const QJsonObject again = request(service.port(), first).json();
    EXPECT_EQ(again.value("status").toString(), "seen-before");
    EXPECT_EQ(again.value("checks").toInt(), 2);
    EXPECT_EQ(again.value("first_checked_at").toString(), firstAt);

    const Reply page = request(service.port(), first, "GET", kPhone);
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.headers.value("content-type").startsWith("text/html"));
    EXPECT_TRUE(QString::fromUtf8(page.body).contains(QStringLiteral("注意：此防伪码已被查询 3 次，首次查询于")))
        << page.body.toStdString();

    const QJsonObject unknown = request(service.port(), "/v/NEVER-ISSUED-1").json();
    EXPECT_EQ(keysOf(unknown), kAnswerKeys);
    EXPECT_EQ(unknown.value("status").toString(), "unknown");
    EXPECT_EQ(unknown.value("checks").toInt(), 1); // a made-up code's checks are worth keeping too

    struct Malformed {
        const char* what;
        QByteArray path;
    };
    const Malformed malformed[] = {
        {"a code longer than any issued", "/v/" + QByteArray(65, 'A')},
        {"a control character", "/v/" + codes[1].toUtf8() + "%01"},
        {"bytes that are no UTF-8", "/v/%FF%FE"},
        {"a GTIN with a wrong check digit", "/01/09521234543214/21/" + codes[1].toUtf8()},
        {"a GTIN of the wrong length", "/01/952123454321/21/" + codes[1].toUtf8()},
        {"an empty code", "/v/"},
    };
    for (const Malformed& c : malformed) {
        SCOPED_TRACE(c.what);
        const Reply reply = request(service.port(), c.path);
        EXPECT_EQ(reply.status, 200);
        const QJsonObject answer = reply.json();
        EXPECT_EQ(keysOf(answer), kAnswerKeys);
        EXPECT_EQ(answer.value("status").toString(), "unknown");
        EXPECT_EQ(answer.value("checks").toInt(), 0);
        EXPECT_TRUE(answer.value("first_checked_at").isNull());
    }

    // The factory checks a code: the buyer's first look is still the first.
    EXPECT_EQ(cliVerify(codes[1]).value("web_checks").toInt(), 0);
    EXPECT_EQ(request(service.port(), "/v/" + codes[1].toUtf8()).json().value("status").toString(), "genuine");

    const QJsonObject history = cliVerify(codes[0]);
    EXPECT_EQ(history.value("checks").toInt(), 4); // three from the web, this one
    EXPECT_EQ(history.value("web_checks").toInt(), 3);
    const QJsonArray web = history.value("web").toArray();
    ASSERT_EQ(web.size(), 3);
    for (const QJsonValue& check : web) {
        const QString client = check.toObject().value("client").toString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(client).hasMatch())
            << client.toStdString();
        EXPECT_EQ(client, web[0].toObject().value("client").toString());
    }
    EXPECT_EQ(web.last().toObject().value("at").toString(), firstAt);
    EXPECT_FALSE(QJsonDocument(history).toJson().contains("127.0.0.1"));
}

// The GS1 Digital Link of a label: https://resolver/01/GTIN/21/SERIAL, the
// serial percent-encoded, as a phone sends it on (here through a proxy that
// keeps the path), with and without a lot before the serial.
TEST_P(VerifyOverStore, AnswersTheDigitalLinkOfACode) {
    const QString serial = QStringLiteral("AB/12%+&C");
    import("1\t\t" + serial.toStdString() + "\r\n");
    Service service(serviceArgs());
    ASSERT_NE(service.port(), 0) << service.problem();
    const QUrl link(QStringLiteral("https://brand.example/01/09521234543213/21/") +
                    QString::fromLatin1(QUrl::toPercentEncoding(serial)));
    const QByteArray path = link.path(QUrl::FullyEncoded).toUtf8();
    ASSERT_TRUE(path.contains("%2F")) << path.toStdString();

    const QJsonObject first = request(service.port(), path).json();
    EXPECT_EQ(first.value("code").toString(), serial);
    EXPECT_EQ(first.value("status").toString(), "genuine");
    const QJsonObject withLot =
        request(service.port(), "/01/09521234543213/10/L%2042/21/" + QUrl::toPercentEncoding(serial)).json();
    EXPECT_EQ(withLot.value("status").toString(), "seen-before");
    EXPECT_EQ(withLot.value("checks").toInt(), 2);
    // The same serial by /v/ is the same code.
    EXPECT_EQ(request(service.port(), "/v/" + QUrl::toPercentEncoding(serial)).json().value("checks").toInt(), 3);
}

// The loop a buyer closes: the store's codes printed to PDF by mirel-cli with a
// default template whose QR Code holds each label's GS1 Digital Link, the pages
// rasterised at 300 dpi and each QR Code read by zxing-cpp, then the path of
// the link, the serial as the symbol holds it, asked of the service over the
// same store. The first check of a label is genuine, the next seen before (for
// a program and on the page); a serial nobody issued, put in the same link, is
// unknown. Codes come into the store by generation and by import, the latter
// with characters the link must percent-encode.
TEST_P(VerifyOverStore, ChecksTheLinkAPrintedLabelHolds) {
    struct Case {
        const char* what;
        const char* frf;
        std::string imported; // "NO TAB key0 TAB key1" lines, else two generated codes
    };
    const Case cases[] = {
        {"generated codes on a roll label", "卷标60x40手机查询.frf", ""},
        {"imported serials on the info label", "infoNO手机查询.frf", "1\t\tAB/12%+C\r\n2\t\tQ-7.9/X%\r\n"},
    };
    QImageReader::setAllocationLimit(512);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        useStore(GetParam()); // a fresh store for each case
        if (HasFatalFailure() || IsSkipped())
            return;
        std::vector<QString> codes;
        if (c.imported.empty()) {
            codes = generate(2);
        } else {
            import(c.imported);
            for (const QString& line :
                 QString::fromStdString(c.imported).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
                codes.push_back(line.section(QLatin1Char('\t'), 2));
        }
        ASSERT_EQ(codes.size(), 2u);

        QTemporaryDir pages;
        const QString pdf = pages.filePath(QStringLiteral("labels.pdf"));
        const auto printed = mirel::test::runProgram(
            {QStringLiteral("print"), QStringLiteral(MIREL_SOURCE_DIR "/data/模板/") + QString::fromUtf8(c.frf),
             QStringLiteral("--store"), m_fixture->storeArgument(), QStringLiteral("--station"), QStringLiteral("test"),
             QStringLiteral("--var"), QStringLiteral("二维码=产品：苹果"), QStringLiteral("-o"), pdf});
        ASSERT_EQ(printed.exitCode, 0) << printed.err;
        std::vector<QByteArray> paths;
        for (const QImage& page : mirel::test::pdfPages(pdf, pages.path(), 300)) {
            for (const std::string& text : mirel::test::readSymbols(page, ZXing::BarcodeFormat::QRCode)) {
                const QByteArray link = QByteArray::fromStdString(text);
                const QByteArray site = "https://brand.example";
                ASSERT_TRUE(link.startsWith(site + "/01/09521234543213/21/")) << text;
                paths.push_back(link.mid(site.size()));
            }
        }
        ASSERT_EQ(paths.size(), codes.size()) << printed.out << printed.err;

        Service service(serviceArgs());
        ASSERT_NE(service.port(), 0) << service.problem();
        // The first label as a program asks, the second as a phone's browser
        // does; each then once more the other way, which tells its code.
        std::set<QString> answered;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const QByteArray& path = paths[i];
            SCOPED_TRACE(path.toStdString());
            if (i == 0) {
                const QJsonObject genuine = request(service.port(), path).json();
                EXPECT_EQ(genuine.value("status").toString(), "genuine");
                EXPECT_EQ(genuine.value("checks").toInt(), 1);
                answered.insert(genuine.value("code").toString());
                const QJsonObject again = request(service.port(), path).json();
                EXPECT_EQ(again.value("status").toString(), "seen-before");
                EXPECT_EQ(again.value("first_checked_at"), genuine.value("first_checked_at"));
            } else {
                const Reply genuine = request(service.port(), path, "GET", kPhone);
                EXPECT_EQ(genuine.status, 200);
                EXPECT_TRUE(QString::fromUtf8(genuine.body).contains(QStringLiteral("正品：此防伪码第一次查询")))
                    << genuine.body.toStdString();
                const Reply again = request(service.port(), path, "GET", kPhone);
                EXPECT_TRUE(
                    QString::fromUtf8(again.body).contains(QStringLiteral("注意：此防伪码已被查询 2 次，首次查询于")))
                    << again.body.toStdString();
            }
            const Reply other = request(service.port(), path, "GET", i == 0 ? kPhone : kJson);
            if (i == 0) {
                EXPECT_TRUE(QString::fromUtf8(other.body).contains(QStringLiteral("注意：此防伪码已被查询 3 次")))
                    << other.body.toStdString();
            } else {
                EXPECT_EQ(other.json().value("status").toString(), "seen-before");
                EXPECT_EQ(other.json().value("checks").toInt(), 3);
                answered.insert(other.json().value("code").toString());
            }
        }
        EXPECT_EQ(answered, std::set<QString>(codes.begin(), codes.end()));

        // The link of a copied label with a made-up serial.
        const QByteArray madeUp = paths[0].left(paths[0].lastIndexOf('/') + 1) + "NEVER2ISSUED";
        const QJsonObject unknown = request(service.port(), madeUp).json();
        EXPECT_EQ(keysOf(unknown), kAnswerKeys);
        EXPECT_EQ(unknown.value("code").toString(), "NEVER2ISSUED");
        EXPECT_EQ(unknown.value("status").toString(), "unknown");
        const Reply fakePage = request(service.port(), madeUp, "GET", kPhone);
        EXPECT_TRUE(QString::fromUtf8(fakePage.body).contains(QStringLiteral("查无此码：可能是假冒产品")))
            << fakePage.body.toStdString();
    }
}

// A store of an older mirel: the service brings it up to date once (a server
// from version 3 to 4, saying so; a local file gets the client column) and
// records its checks in it.
TEST_P(VerifyOverStore, BringsOlderTablesUpToDate) {
    const std::vector<QString> codes = generate(1);
    {
        const auto location = mirel::codes::parseStoreLocation(m_fixture->storeArgument());
        ASSERT_TRUE(m_fixture->openConnection(QStringLiteral("older")));
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("older"));
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(QStringLiteral("ALTER TABLE reg_checked DROP COLUMN client")));
        if (!location->isLocal()) {
            ASSERT_TRUE(query.exec(QStringLiteral("UPDATE mirel_schema SET version = 3")));
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("older"));

    Service service(serviceArgs());
    ASSERT_NE(service.port(), 0) << service.problem();
    if (GetParam() == StoreKind::Server) {
        EXPECT_NE(service.errOnce("version 4").find("brought from version 3 to version 4"), std::string::npos)
            << service.err();
    }
    EXPECT_EQ(request(service.port(), "/v/" + codes[0].toUtf8()).json().value("status").toString(), "genuine");
    EXPECT_EQ(cliVerify(codes[0]).value("web").toArray().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Stores, VerifyOverStore, ::testing::Values(StoreKind::Local, StoreKind::Server),
                         [](const auto& info) { return mirel::test::storeKindName(info.param); });

class VerifyLocal : public VerifyFixture {
protected:
    void SetUp() override { useStore(StoreKind::Local); }
};

// Past its limit a client gets 429 with the seconds to wait, and its checks
// stop being recorded; another client (behind the proxy, by X-Forwarded-For's
// last address; an IPv6 client by its /64 network) is not held back. The
// register tells the clients apart only by their hashes.
TEST_F(VerifyLocal, LimitsTheRequestsOfEachClient) {
    const std::vector<QString> codes = generate(1);
    Service service(
        serviceArgs({QStringLiteral("--rate-limit"), QStringLiteral("3"), QStringLiteral("--behind-proxy")}));
    ASSERT_NE(service.port(), 0) << service.problem();
    const QByteArray path = "/v/" + codes[0].toUtf8();
    struct Case {
        QByteArray forwarded;
        int status;
    };
    const Case cases[] = {
        {"198.51.100.1, 203.0.113.5", 200},
        {"198.51.100.1, 203.0.113.5", 200},
        {"203.0.113.5", 200},
        {"198.51.100.2, 203.0.113.5", 429}, // the proxy's address is the last
        {"203.0.113.77", 200},
        {"2001:db8:1:2::a", 200},
        {"2001:db8:1:2::b", 200},
        {"2001:db8:1:2:ffff::1", 200},
        {"2001:db8:1:2::c", 429}, // the same /64
        {"2001:db8:1:3::a", 200},
    };
    int answered = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.forwarded.toStdString());
        const Reply reply =
            request(service.port(), path, "GET", {{"Accept", "application/json"}, {"X-Forwarded-For", c.forwarded}});
        EXPECT_EQ(reply.status, c.status);
        if (c.status == 429) {
            const int retryAfter = reply.headers.value("retry-after").toInt();
            EXPECT_GE(retryAfter, 1);
            EXPECT_LE(retryAfter, 60);
        } else {
            EXPECT_EQ(reply.json().value("checks").toInt(), ++answered);
        }
    }

    const QJsonArray web = cliVerify(codes[0]).value("web").toArray();
    ASSERT_EQ(web.size(), answered);
    std::set<QString> clients;
    for (const QJsonValue& check : web)
        clients.insert(check.toObject().value("client").toString());
    EXPECT_EQ(clients.size(), 6u); // two IPv4 hosts, four IPv6 addresses
}

// Only GET and HEAD; a URL over 2 KB is refused; a path that names no code is
// not found. HEAD gets the headers of GET and records no check.
TEST_F(VerifyLocal, RefusesWhatIsNoCheck) {
    const std::vector<QString> codes = generate(1);
    Service service(serviceArgs());
    ASSERT_NE(service.port(), 0) << service.problem();
    const QByteArray path = "/v/" + codes[0].toUtf8();
    struct Case {
        QByteArray method;
        QByteArray path;
        int status;
    };
    const Case cases[] = {
        {"POST", path, 405},
        {"PUT", path, 405},
        {"DELETE", path, 405},
        {"OPTIONS", path, 405},
        {"GET", "/v/" + QByteArray(2100, 'A'), 414},
        {"GET", "/v/A?q=" + QByteArray(2100, 'b'), 414},
        {"GET", "/", 404},
        {"GET", "/favicon.ico", 404},
        {"GET", "/v/A/B", 404},
        {"GET", "/01/09521234543213", 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method.toStdString() + " " + c.path.left(40).toStdString());
        const Reply reply = request(service.port(), c.path, c.method);
        EXPECT_EQ(reply.status, c.status);
        if (c.status == 405) {
            EXPECT_EQ(reply.headers.value("allow"), "GET, HEAD");
        }
    }
    const Reply head = request(service.port(), path, "HEAD", kPhone);
    EXPECT_EQ(head.status, 200);
    const Reply get = request(service.port(), path, "GET", kPhone);
    EXPECT_EQ(head.headers.value("content-length").toInt(), get.body.size());
    EXPECT_TRUE(QString::fromUtf8(get.body).contains(QStringLiteral("正品：此防伪码第一次查询")));
}

// A client that asks for the connection to be closed (and reads its answer to
// the end of the stream) gets it closed after the answer, whatever the answer.
TEST_F(VerifyLocal, ClosesAConnectionTheClientAsksToClose) {
    const std::vector<QString> codes = generate(1);
    Service service(serviceArgs());
    ASSERT_NE(service.port(), 0) << service.problem();
    struct Case {
        QByteArray path;
        QByteArray connection;
        QByteArray status;
    };
    const Case cases[] = {
        {"/v/" + codes[0].toUtf8(), "close", " 200 "},
        {"/v/" + codes[0].toUtf8(), "Close", " 200 "},
        {"/nothing", "keep-alive, close", " 404 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString() + " Connection: " + c.connection.toStdString());
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), service.port());
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write("GET " + c.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: application/json\r\nConnection: " +
                     c.connection + "\r\n\r\n");
        QByteArray answer;
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
            answer += socket.readAll();
        answer += socket.readAll();
        EXPECT_NE(socket.state(), QAbstractSocket::ConnectedState) << "the connection stayed open";
        EXPECT_TRUE(answer.startsWith("HTTP/1.1") && answer.contains(c.status)) << answer.toStdString();
    }
}

// While another program holds the store longer than --wait, a check is
// answered 503 (one line on stderr), never with a verdict, and records
// nothing; once the store is free the same code is still genuine.
TEST_F(VerifyLocal, AnswersUnavailableWhileTheStoreIsHeld) {
    const std::vector<QString> codes = generate(1);
    Service service(serviceArgs({QStringLiteral("--wait"), QStringLiteral("1")}));
    ASSERT_NE(service.port(), 0) << service.problem();
    const QByteArray path = "/v/" + codes[0].toUtf8();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        db.setDatabaseName(mirel::codes::parseStoreLocation(m_fixture->storeArgument())->connection);
        ASSERT_TRUE(db.open());
        QSqlQuery hold(db);
        ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        const Reply held = request(service.port(), path);
        EXPECT_EQ(held.status, 503);
        EXPECT_FALSE(held.body.contains("genuine"));
        ASSERT_TRUE(hold.exec(QStringLiteral("ROLLBACK")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    const QJsonObject answer = request(service.port(), path).json();
    EXPECT_EQ(answer.value("status").toString(), "genuine");
    EXPECT_EQ(answer.value("checks").toInt(), 1);
    const std::vector<std::string> lines = mirel::test::messageLines(service.errOnce("503"), "mirel-verify:");
    ASSERT_EQ(lines.size(), 1u) << service.err();
    EXPECT_NE(lines[0].find("503"), std::string::npos) << lines[0];
}

// The salt is made once, private to its owner, and kept: after a restart the
// same client has the same hash; another salt gives another hash.
TEST_F(VerifyLocal, KeepsItsSaltAcrossStarts) {
    const std::vector<QString> codes = generate(1);
    const QByteArray path = "/v/" + codes[0].toUtf8();
    const QString salt = m_dir.filePath(QStringLiteral("salt"));
    for (int start = 0; start < 2; ++start) {
        Service service(serviceArgs());
        ASSERT_NE(service.port(), 0) << service.problem();
        EXPECT_EQ(request(service.port(), path).status, 200);
    }
    EXPECT_EQ(QFileInfo(salt).size(), 32);
    EXPECT_EQ(QFile::permissions(salt) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    {
        Service other({QStringLiteral("--store"), m_fixture->storeArgument(), QStringLiteral("--salt-file"),
                       m_dir.filePath(QStringLiteral("other-salt"))});
        ASSERT_NE(other.port(), 0) << other.problem();
        EXPECT_EQ(request(other.port(), path).status, 200);
    }
    const QJsonArray web = cliVerify(codes[0]).value("web").toArray();
    ASSERT_EQ(web.size(), 3);
    // Newest first: the other salt's check, then the two with the kept salt.
    EXPECT_EQ(web[1].toObject().value("client"), web[2].toObject().value("client"));
    EXPECT_NE(web[0].toObject().value("client"), web[1].toObject().value("client"));
}

// A phone's browser: headless Chromium on a 375 x 667 screen loads the page of
// a fresh code and shows the Chinese verdict.
TEST_F(VerifyLocal, PhoneBrowserShowsTheVerdict) {
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh installs it)";
    const std::vector<QString> codes = generate(2);
    Service service(serviceArgs());
    ASSERT_NE(service.port(), 0) << service.problem();
    QTemporaryDir profile;
    const auto load = [&](const QString& path) {
        QProcess browser;
        browser.start(chromium,
                      {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                       QStringLiteral("--no-first-run"), QStringLiteral("--user-data-dir=") + profile.path(),
                       QStringLiteral("--window-size=375,667"), QStringLiteral("--dump-dom"),
                       QStringLiteral("http://127.0.0.1:%1%2").arg(service.port()).arg(path)});
        EXPECT_TRUE(browser.waitForFinished(60000));
        return QString::fromUtf8(browser.readAllStandardOutput());
    };
    const QString genuine = load(QStringLiteral("/v/") + codes[0]);
    EXPECT_TRUE(genuine.contains(QStringLiteral("正品：此防伪码第一次查询"))) << genuine.toStdString();
    EXPECT_TRUE(genuine.contains(codes[0]));
    EXPECT_TRUE(load(QStringLiteral("/v/") + codes[0]).contains(QStringLiteral("注意：此防伪码已被查询 2 次")));
    // A made-up code with markup in it is shown as text, never as markup.
    const QString fake = load(QStringLiteral("/v/FAKE%3Cb%3Ebold%3C%2Fb%3E"));
    EXPECT_TRUE(fake.contains(QStringLiteral("查无此码：可能是假冒产品"))) << fake.toStdString();
    EXPECT_TRUE(fake.contains(QStringLiteral("FAKE&lt;b&gt;bold"))) << fake.toStdString();
    EXPECT_FALSE(fake.contains(QStringLiteral("<b>")));
}

} // namespace
