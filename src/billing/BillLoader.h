#pragma once

#include "Bill.h"
#include "platform/rpc/DataSet.h"

#include <QString>
#include <vector>

class EntrySheet;

// A saved bill as read for modification: its ss_sale row and its
// ss_saledetail rows. A bill that could not be read completely is not
// `loaded`, and the entry frame then refuses to save it, so a partial frame
// never overwrites the stored bill.
struct StoredBill {
    bool loaded = false;
    QString error;             // what went wrong, for the operator
    rpc::DataSet master;
    rpc::DataSet detail;
};

// Reads the bill through AA_GetPackData and the provider (MyDSP).
StoredBill LoadStoredBill(int saleId);

// The same rows through AA_GetDataSet (复制单据); not loaded on a failure.
StoredBill FetchStoredBill(int saleId);

// The header texts of an ss_sale row (row 0); an empty set gives an empty bill.
Bill BillFromRow(const rpc::DataSet &master);

// The stored lines (saledetailid order) placed into their fee rows: a
// custom line with both readings 0 shows blank readings; a hidden row shows
// zeros. A later line for the same row replaces an earlier one on screen.
// Returns the lines the sheet does not show — those of hidden rows, of rows
// replaced by a later line and of keys no row has — so the modify save can
// keep them instead of deleting them unseen.
std::vector<BillLine> PlaceStoredLines(const rpc::DataSet &detail, EntrySheet &sheet);

// The lines of a detail set as texts.
std::vector<BillLine> LinesFromRows(const rpc::DataSet &detail);
