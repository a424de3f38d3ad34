#pragma once

#include <QString>

class AccountDb;

// The due customers of 交费提醒: a next payment date from today up to the
// account set's look-ahead days (jfahead) ahead, or already past. The
// tool-bar counter (XT_Warndata) counts with the very condition the
// reminder list sends, read through the same path, so the number on the
// button is always the number of rows the list shows.
class PaymentReminders
{
public:
    // The condition as the client writes it, in SQL Server's dialect.
    static QString dueCondition(int daysAhead);
    // jfahead as a whole number; 0 when it is none.
    static int daysAhead(AccountDb &db);
    // The customers of v_aa_company the condition lists.
    static qint64 dueCount(AccountDb &db);
};
