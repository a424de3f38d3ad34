#pragma once

#include "ReportObject.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace report {

// One object placed on a prepared page, ready to paint: the object's style
// (shared by all its instances), its box on the page and its evaluated
// content.
struct PreparedItem {
    std::shared_ptr<const ReportObject> object;
    QRectF rect;                 // page pixels at 96 dpi
    QString text;                // memo text, barcode data
    QByteArray rtf;              // rich text with its expressions evaluated
    bool checked = false;
    QImage image;                // a picture that came from data or a file
};

struct PreparedPage {
    double widthMm = 210, heightMm = 297;
    bool landscape = false;
    FrameSpec frame;
    double leftMargin = 0, topMargin = 0, rightMargin = 0, bottomMargin = 0;   // mm
    std::vector<PreparedItem> items;

    QSizeF sizePx() const { return {mmToPx(widthMm), mmToPx(heightMm)}; }
};

// The pages a report run produced, possibly of several runs appended (a
// combined print of several bills). Page numbers written as [Page#] and
// [TotalPages#] are resolved against the whole set when the text is read.
class PreparedReport
{
public:
    static constexpr QChar kPageMacro = QChar(0xF000);
    static constexpr QChar kTotalPagesMacro = QChar(0xF001);

    int pageCount() const { return int(m_pages.size()); }
    const PreparedPage &page(int index) const { return m_pages.at(size_t(index)); }
    PreparedPage &page(int index) { return m_pages.at(size_t(index)); }
    const std::vector<PreparedPage> &pages() const { return m_pages; }
    void addPage(PreparedPage page) { m_pages.push_back(std::move(page)); }
    void append(const PreparedReport &other);
    void clear() { m_pages.clear(); }
    bool isEmpty() const { return m_pages.empty(); }

    // The item's text with the page macros filled in.
    QString text(const PreparedItem &item, int pageIndex) const;
    // The texts on a page in paint order, tags removed: what find searches.
    QStringList pageTexts(int pageIndex) const;

    // Our own file of a prepared report (zlib-compressed); throws ReportError.
    void saveFile(const QString &path) const;
    void loadFile(const QString &path);
    QByteArray toData() const;
    void loadData(const QByteArray &data);

private:
    std::vector<PreparedPage> m_pages;
};

} // namespace report
