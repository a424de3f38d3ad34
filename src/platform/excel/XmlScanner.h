#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace excel {

class BudgetShare;

// A pull scanner over the bytes of an XML part, for the parts read in
// bulk (worksheets, shared strings): several times faster than
// QXmlStreamReader on them, as it decodes only the texts asked for.
// Names are compared without their prefix ("x:row" is "row"); comments
// and processing instructions are passed over, a document type declaration
// is an error, and no entity but the five of XML and character references
// is known (so none can expand). A self-closing element gives its Start and then its Close.
// Text is handed out with line ends normalised as XML wants them.
class XmlScanner
{
public:
    enum Token { End, Start, Close, Text, Error, More };

    XmlScanner(const char *data, qsizetype size) : m_p(data), m_end(data + size) {}
    // A run of a part read as it inflates: its depths count from where it
    // starts (and may go below), and unless it is the part's last run, a
    // construct its end cuts gives More, and leaves the scanner before it.
    static XmlScanner Run(const char *data, qsizetype size, bool last)
    {
        XmlScanner xml(data, size);
        xml.m_run = true;
        xml.m_last = last;
        return xml;
    }

    // A part as the scanner and QXmlStreamReader read it: UTF-8. A part in
    // another encoding, named by its byte-order mark or its declaration
    // (UTF-16 as Excel on some phones saves them, UTF-32, a code page), is
    // decoded once and its declaration dropped; a UTF-8 part comes back as
    // it is. Nothing, with the reason in *why, for an encoding unknown or
    // not kept to, and for a document type declaration: no part of a
    // workbook has one, and its entities would be no text of a cell. The
    // memory of the decoding is taken from share.
    static std::optional<QByteArray> Utf8Document(QByteArray part, QString *why, BudgetShare *share);

    Token next();
    // The element's local name, for Start and Close.
    QByteArrayView name() const { return m_name; }
    bool selfClosing() const { return m_selfClosing; }
    // An attribute of the Start element by its full name, its value still
    // escaped; empty when there is none.
    QByteArrayView attribute(QByteArrayView name) const;
    // The text of a Text token (or the value of an attribute), unescaped.
    QString text() const { return m_cdata ? QString::fromUtf8(m_text) : Unescape(m_text); }
    static QString Unescape(QByteArrayView raw);

    // Passes over the current Start element's content, to its Close.
    bool skipElement();
    // Whether the document ended with every element closed.
    bool complete() const { return m_depth == 0 && m_seen; }
    // Where the scanner stands, to come back to; and whether a construct
    // was cut since (More).
    struct Mark {
        const char *p;
        int depth;
        bool pendingClose;
    };
    Mark mark() const { return {m_p, m_depth, m_pendingClose}; }
    void reset(const Mark &m)
    {
        m_p = m.p;
        m_depth = m.depth;
        m_pendingClose = m.pendingClose;
        m_cut = false;
    }
    bool cut() const { return m_cut; }
    const char *position() const { return m_p; }
    // The lowest depth a run went to (below 0: it closed what it did not open).
    int lowestDepth() const { return m_lowest; }
    bool seen() const { return m_seen; }
    // Elements open, the current Start counted.
    int depth() const { return m_depth; }
    // The text inside the current Start element, to its Close.
    QString elementText();
    // The same, as the bytes in the part when they need no unescaping
    // (true, in *raw), else decoded into *decoded (false).
    bool elementText(QByteArrayView *raw, QString *decoded);

private:
    const char *m_p, *m_end;
    QByteArrayView m_name, m_attributes, m_text;
    Token more();

    bool m_selfClosing = false, m_pendingClose = false, m_cdata = false, m_seen = false;
    bool m_run = false, m_last = true, m_cut = false;
    int m_depth = 0, m_lowest = 0;
};

} // namespace excel
