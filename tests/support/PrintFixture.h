#pragma once
// What the print tests start from: a folder of their own holding a code store
// (dbno.csh) of fresh codes, and, for the tests on a print queue, the shared
// CUPS scheduler (support/CupsServer) running.

#include "codes/LocalCodeStore.h"
#include "support/CupsServer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

namespace mirel::test {

class CodeStoreFolder : public ::testing::Test {
protected:
    // `codes` codes generated from the seed "abcd".
    explicit CodeStoreFolder(int codes) : m_codeCount(codes) {}

    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_db = path("dbno.csh");
        codes::LocalCodeStore store(m_db);
        codes::CodeList list;
        ASSERT_TRUE(store.generate("abcd", m_codeCount, list));
        for (const codes::CodeRecord& r : store.records(0, m_codeCount))
            m_codes.push_back(r.key1);
    }

    QString path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }

    QTemporaryDir m_dir;
    QString m_db;
    std::vector<AnsiString> m_codes; // in the store's order

private:
    int m_codeCount;
};

// The same on the shared CUPS scheduler, which starts once for the binary.
class CupsPrintFolder : public CodeStoreFolder {
protected:
    using CodeStoreFolder::CodeStoreFolder;

    static void SetUpTestSuite() {
        CupsServer& cups = CupsServer::shared();
        ASSERT_TRUE(cups.running()) << cups.error().toStdString();
    }
};

} // namespace mirel::test
