#pragma once

#include "Bill.h"
#include "platform/rpc/DataSet.h"

#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

class EntrySheet;
namespace rpc {
class CallBody;
}

// The first array of AA_EditBill: what is written and by whom.
struct EditBillHeader {
    QString target = QStringLiteral("0");        // "0" a bill, "100" the settings
    QString reserved = QStringLiteral("0");
    QString mode;                                 // "1" new, "2" header set-list, "0" details only
    QString saleId = QStringLiteral("0");
    QString keyColumn = QStringLiteral("saleid");
    QString columns;                              // new: the column list
    QString values;                               // new: the value list; modify: the set-list
    QString operatorId;
    QString billNumber;                           // "" lets the server number the bill
    QString detailTables = QStringLiteral("1");

    // "1" for saleid 0, else "2" with a header text and "0" without.
    static QString modeFor(int saleId, const QString &values);
    QJsonArray toJson() const;
};

// The change lists of the detail tables, as AA_EditBill carries them.
struct DeltaSqlLists {
    QStringList insertItems;   // 5 strings per item
    QStringList updateItems;   // 4 strings per item
    QStringList deleteItems;   // 1 string per item
    int insertCount = 0;
    int updateCount = 0;
    int deleteCount = 0;
};

struct EditBillRequest {
    EditBillHeader header;
    DeltaSqlLists lists;
    // The seven arrays in call order.
    std::array<QJsonArray, 7> arrays() const;
};

// What the entry frame does with its bill: make a new one or modify the
// stored bill saleId.
enum class EntryMode { New, Modify };

// A bill as the entry frame holds it when 保存 is pressed.
struct BillDraft {
    EntryMode mode = EntryMode::New;
    int saleId = 0;
    Bill header;                       // the controls' texts; billcode is 单据编号 as shown
    const EntrySheet *sheet = nullptr;
    bool loaded = true;                // modify: the stored bill was read completely
    rpc::DataSet storedMaster;         // modify: the row as loaded
    std::vector<BillLine> storedLines; // modify: the lines as loaded
    std::vector<BillLine> keptLines;   // modify: stored lines the sheet does not show
    int operatorId = 0;
    QString operatorName;
};

inline const QString kBillNumberPlaceholder = QStringLiteral("系统默认编号");

// Why a bill cannot be saved as it stands.
struct SaveStop {
    QString message;
    bool focusCustomer = false;
    int col = -1, row = -1;            // the cell to show, when one is at fault
};

// The checks before anything is sent, in their order: the right, a loaded
// bill, the customer number, a negative total, the numeric cells.
std::optional<SaveStop> CheckBillDraft(const BillDraft &draft, bool hasRight, bool editMinus);

// The number of the oldest pending bill of the customer; "" when there is
// none or the lookup fails.
QString OldestPendingBill(const QString &companyNo);

// The bill number to send: 单据编号 as typed, the placeholder of a new bill as "".
QString BillNumberToSend(const BillDraft &draft);

// The whole request: header value list or set-list, one insert per shown
// fee row, for a modify one delete per stored line that is shown again. The
// lines the sheet does not show stay stored, and their amounts stay in the
// header.
EditBillRequest BuildBillSaveRequest(const BillDraft &draft);

// The parts of the request, for readers that compose their own.
QString NewBillColumns(const Bill &header);
QString NewBillValues(const BillDraft &draft);
QString ModifyBillSetList(const BillDraft &draft);
QString LineColumns();
QString LineValues(const EntrySheet &sheet, int row);

struct SaveReply {
    bool answered = false;   // false: the call failed or the reply was unreadable
    QString message;         // "" saved
    int saleId = 0;          // set only when saved
    QString billCode;        // set only when saved
};

// Reads [message, saleid, billcode]. Ids are taken only with an empty
// message, so a refused save never passes for a stored bill.
SaveReply ReadSaveReply(const QJsonArray &reply);

// Sends the request through the proxy; every failure becomes a reply that
// was not answered, its text written to the error log.
SaveReply SendBillSave(const EditBillRequest &request);
// The same for the request's inputs, made before (on any thread).
SaveReply SendBillSave(const rpc::CallBody &inputs);
rpc::CallBody BillSaveInputs(const EditBillRequest &request);
