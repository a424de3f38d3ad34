#pragma once

#include "platform/localdb/LocalDb.h"
#include "platform/report/Report.h"
#include "platform/report/RpcDataSetSource.h"
#include "platform/rpc/ClientDataSet.h"
#include "platform/rpc/Connection.h"

#include <QHash>
#include <QString>
#include <memory>

// The remote provider every client dataset is filled from: the server class
// on the shared connection.
struct ProviderConnection {
    QString ServerClassName;
    rpc::Connection *SQLConnection = nullptr;
};

// Where the online upgrade looks: the two fixed paths on the vendor's
// download host. The host is an installation setting (config.ini
// [Upgrade] Host), empty until an installation names one.
struct UpgradeSettings {
    QString Host;
    QString SetupPath = QStringLiteral("/down/upload/soft/x86/26.0/c/cltupdate.exe");
    QString InfoFilePath = QStringLiteral("/down/upload/soft/x86/26.0/c/clt.inf");
    QString VersionNumber = QStringLiteral("5");
    QString VersionDate = QStringLiteral("2017-10-16");

    bool hasHost() const { return !Host.trimmed().isEmpty(); }
    // "" while no host is set, so nothing is ever fetched from a guessed address.
    QString setupUrl() const;
    QString infoFileUrl() const;
};

// The one data module of the program: the server connection with its
// provider, the shared client datasets, the handles on the local databases
// and the upgrade settings. The report object joins it with the report
// engine.
// Created once at start-up (after the data folder is ready) and alive until
// exit; only the GUI thread uses it.
class SharedResources
{
public:
    // Opens config.db, local.db, print.db and knows.db in appDir, reads the
    // upgrade host from appDir/config.ini and registers the client's report
    // functions. A missing or unreadable
    // database throws localdb::LocalDbError; nothing is repaired.
    explicit SharedResources(const QString &appDir);
    ~SharedResources();
    SharedResources(const SharedResources &) = delete;
    SharedResources &operator=(const SharedResources &) = delete;

    rpc::Connection ShareConn;
    ProviderConnection ShareDSPConn;

    // Filled from the provider "MyDSP" after a preparing call. CltPrint1 and
    // CltPrint2 carry a printed bill's master and detail rows; 3..5 stay
    // closed and exist for templates.
    rpc::ClientDataSet CltPrint1, CltPrint2, CltPrint3, CltPrint4, CltPrint5;
    rpc::ClientDataSet Clt_SmsTemplet1, Clt_SmsTemplet2;   // SMS template expansion
    rpc::ClientDataSet CltCDSAnalysis;                     // changes of edited settings

    localdb::LocalDb ConfigQuery1;   // config.db: grid-column rows
    localdb::LocalDb ConfigQuery2;   // local.db: server address, remembered password
    localdb::LocalDb ConfigQuery3;   // print.db: print styles
    localdb::LocalDb KnowsQuery;     // knows.db: tips of the day

    UpgradeSettings AutoUpgrader1;

    // The one report object; every print clears it and loads its template.
    report::Report frxReport1;
    // The rows of CltPrint1..5 as the report reads them, taken when a print
    // opens its datasets, and the report datasets frxDBDataset1..5 over them.
    rpc::DataSet frxDBDatasetRows[5];
    report::RpcDataSetSource frxDBDataset1{frxDBDatasetRows[0]}, frxDBDataset2{frxDBDatasetRows[1]},
        frxDBDataset3{frxDBDatasetRows[2]}, frxDBDataset4{frxDBDatasetRows[3]}, frxDBDataset5{frxDBDatasetRows[4]};
    // The report datasets by the names templates use.
    QHash<QString, const report::DataSource *> frxDataSources() const
    {
        return {{QStringLiteral("frxDBDataset1"), &frxDBDataset1}, {QStringLiteral("frxDBDataset2"), &frxDBDataset2},
                {QStringLiteral("frxDBDataset3"), &frxDBDataset3}, {QStringLiteral("frxDBDataset4"), &frxDBDataset4},
                {QStringLiteral("frxDBDataset5"), &frxDBDataset5}};
    }

    const QString &appDir() const { return m_appDir; }

private:
    QString m_appDir;
};

// The data module of the process; throws std::logic_error before
// createSharedResources or after destroySharedResources.
SharedResources &sharedResources();
bool sharedResourcesExist();
// Creates the module (replacing an earlier one) and returns it.
SharedResources &createSharedResources(const QString &appDir);
void destroySharedResources();
