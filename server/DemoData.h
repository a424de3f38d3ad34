#pragma once

#include <QString>

class AccountDb;
class SystemDb;

// The demo account set of --demo: enough staff, customers and bills that
// every list of the client has something to show.
class DemoData
{
public:
    static constexpr int accountSetId = 1;

    // Seeds account set 1 into a new data folder; every demo login shares password.
    static void seed(SystemDb &system, AccountDb &db, const QString &password);
    // A password for the demo staff when none was given on the command line.
    static QString randomPassword();
};
