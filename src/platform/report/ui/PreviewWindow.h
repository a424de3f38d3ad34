#pragma once

#include "platform/report/PreparedReport.h"

#include <QDialog>
#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QListWidget;
class QScrollArea;
class QSpinBox;
class QAction;

namespace report {

class PageView;

// The modal preview of a prepared report: pages with zoom and navigation,
// an outline of the pages, find, page setup, print (with the print dialog),
// export, save and load of the prepared report, and an edit button when the
// caller offers a designer.
class PreviewWindow : public QDialog
{
    Q_OBJECT
public:
    // Opens the designer and answers the report prepared again, or nothing
    // when the user cancelled.
    using EditHandler = std::function<std::optional<PreparedReport>()>;

    explicit PreviewWindow(PreparedReport report, QWidget *parent = nullptr);

    void setEditHandler(EditHandler handler);
    const PreparedReport &report() const { return m_report; }
    int currentPage() const;
    void showPage(int index);
    void setZoom(double zoom);
    double zoom() const;
    // Finds text from the current position on; false when there is no more.
    bool findNext(const QString &text);

    static void showModal(PreparedReport report, QWidget *parent = nullptr, EditHandler edit = {});

    // Where the window opens: its designed size, cut to what the available
    // screen area leaves once the window frame is added, centred there.
    static QRect openingGeometry(const QRect &available, const QSize &frame);

protected:
    // The first show places the window on its screen and shrinks the zoom
    // until the whole page width is in sight.
    void showEvent(QShowEvent *event) override;

private:
    void rebuildOutline();
    void printWithDialog();
    void exportReport();
    void saveReport();
    void loadReport();
    void pageSetup();
    void zoomChosen(int index);

    PreparedReport m_report;
    PageView *m_view = nullptr;
    QScrollArea *m_scroll = nullptr;
    QListWidget *m_outline = nullptr;
    QSpinBox *m_pageBox = nullptr;
    QComboBox *m_zoomBox = nullptr;
    QLineEdit *m_findBox = nullptr;
    QAction *m_editAction = nullptr;
    EditHandler m_edit;
    int m_findPage = 0, m_findItem = -1;
    bool m_placed = false;
};

} // namespace report
