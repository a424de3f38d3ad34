#pragma once

#include "DataReader.h"
#include "TextBlocks.h"
#include "WireJson.h"
#include "WireValues.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class ReplyAllowance;

// The table object of a read (see the remote-call conventions) written
// straight from SQLite's columns: each value goes to its column's text as
// the row is read, without a QVariant or a dataset in between, and the text
// is byte for byte what rpc::encodeTableJson writes for the rows
// DataReader::select answers. A computed column keeps its stored values
// compactly until its type is known from all of them.
//
// The text takes its bytes from the call's reply allowance as it grows; when
// a take fails the writer frees what it built and throws the refusal.
class TableWriter final : public DataReader::Rows
{
public:
    // Without an allowance, the reply limit alone bounds the text.
    explicit TableWriter(ReplyAllowance *allowance);
    ~TableWriter() override;
    TableWriter(const TableWriter &) = delete;
    TableWriter &operator=(const TableWriter &) = delete;

    void columns(const SqliteStatement &st) override;
    void row(const SqliteStatement &st) override;

    // The table's text; what it took stays taken for the reply.
    QByteArray finish();
    qint64 rowCount() const { return m_rows; }

private:
    struct Column {
        QString name;
        std::optional<wirevalues::TypeInfo> declared;
        TextBlocks text;
        // A computed column's stored values, and what they all are so far.
        TextBlocks stored;
        bool any = false, allInt = true, allNumber = true, allDate = true, allStamp = true, wide = false;
    };

    void keep(Column &c, const wirejson::Stored &v);
    static wirevalues::TypeInfo typeOf(const Column &c);
    void writeKept(Column &c, int type);
    // Takes from the allowance what the texts hold beyond what is taken.
    void cover(qint64 bytes);
    void drop();
    qint64 held() const;

    ReplyAllowance *m_allowance;
    std::unique_ptr<ReplyAllowance> m_own;
    std::vector<Column> m_columns;
    qint64 m_rows = 0;
    qint64 m_taken = 0;
    bool m_finished = false;
};
