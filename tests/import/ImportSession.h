/*
 * Shared fixture for the import tests: it starts the server session once per suite, turns rows
 * written in a test into a SheetTable, and reads back what an import left in the tables and the
 * error log. Files and logs live under the session's own folder. Session settings and stored
 * records outlast a single test, so SetUp resets the settings while records stay until the suite
 * ends.
 */
#pragma once

#include "../core/OperatorSession.h"
#include "../platform/excel/XlsFile.h"
#include "core/DataFetch.h"
#include "core/SessionState.h"
#include "core/SharedResources.h"
#include "import/ImportLayouts.h"
#include "platform/excel/WorkbookReader.h"

#include <QDate>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>

// One stand-in server and one administrator login per suite, with the data
// module the bill SMS reads through. Sheets are written as .xls files and
// read back through the workbook reader, as the wizard does.
class ImportSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        session = new OperatorSession();
        createSharedResources(session->home.path());
        session->login(1);
    }
    static void TearDownTestSuite()
    {
        // The shared resources were created on the session's home folder, so they go before the
        // session does.
        destroySharedResources();
        delete session;
        session = nullptr;
    }
    void SetUp() override
    {
        SessionState &s = Session();
        // FAIL returns from this function and marks the test as failed, so its body is not run
        // without a login.
        if (!s.Proxy)
            FAIL() << "not logged in to the stand-in server";
        s.SmsSendType = SmsSendMode::Off;
        s.AmountDecimals = 2;
    }

    static excel::SheetTable Sheet(const std::vector<xlstest::Row> &rows)
    {
        // The counter gives each call a file of its own, sheet1.xls, then sheet2.xls, so no sheet
        // overwrites an earlier one.
        static int serial = 0;
        const QString path = session->path(QStringLiteral("sheet%1.xls").arg(++serial));
        xlstest::XlsFile::write(path, {{QStringLiteral("Sheet1"), rows}});
        auto table = excel::WorkbookReader::readSheet(path, QStringLiteral("Sheet1"));
        if (!table)
            throw std::runtime_error("test sheet not readable");
        return *table;
    }

    // The day's error log as text, "" when there is none.
    static QString ErrorLogText()
    {
        QFile f(session->path(QStringLiteral("ErrorLog/%1.txt").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = f.readAll();
        // The log is UTF-16, two bytes to a unit, hence the halved size. Byte order marks are
        // dropped so that patterns can anchor at the first character.
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2)
            .remove(QChar(0xFEFF));
    }

    static void RemoveErrorLog()
    {
        QFile::remove(session->path(QStringLiteral("ErrorLog/%1.txt").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))));
    }

    static rpc::DataSet Rows(const QString &from, const QString &where, const QString &order)
    {
        auto fetched = FetchDataSet(0, from, QStringLiteral("*"), order, 1, where);
        EXPECT_TRUE(fetched) << fetched.message().toStdString();
        return *fetched;
    }

    static inline OperatorSession *session = nullptr;
};

// Makes a text cell, so T("13800000001") stays text while a bare 2.5 is passed on as a number.
inline QVariant T(const char *text) { return QString::fromUtf8(text); }
