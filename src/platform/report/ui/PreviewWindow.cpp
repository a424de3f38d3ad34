/*
 * Shows a PreparedReport that the window owns and passes to PageView by address. Page changes from
 * the toolbar, the page box, the outline and find meet in showPage, which clamps the index and
 * brings the controls in step. Replacing the report, by editing or loading, means assigning
 * m_report, then calling rebuildOutline and then showPage(0), because the view's cached layouts,
 * the outline and the find position belong to the old content. Printing, exporting and saving work
 * on the same m_report, including paper changed by pageSetup.
 */
#include "PreviewWindow.h"

#include "PageView.h"
#include "PaperDialogs.h"

#include "platform/report/MemoLayout.h"
#include "platform/report/ReportError.h"
#include "platform/report/ReportExporter.h"
#include "platform/report/ReportPrinter.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace report {

namespace {

const QSize kDesignedSize(1000, 760);
const QSize kUsualFrame(20, 50);   // borders and a title bar

} // namespace

PreviewWindow::PreviewWindow(PreparedReport report, QWidget *parent)
    : QDialog(parent), m_report(std::move(report))
{
    setWindowTitle(QStringLiteral("预览"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(kDesignedSize);

    auto *toolbar = new QToolBar(this);
    toolbar->addAction(QStringLiteral("打印"), this, &PreviewWindow::printWithDialog);
    toolbar->addAction(QStringLiteral("导出"), this, &PreviewWindow::exportReport);
    toolbar->addAction(QStringLiteral("保存"), this, &PreviewWindow::saveReport);
    toolbar->addAction(QStringLiteral("打开"), this, &PreviewWindow::loadReport);
    toolbar->addAction(QStringLiteral("页面设置"), this, &PreviewWindow::pageSetup);
    toolbar->addSeparator();
    m_zoomBox = new QComboBox(toolbar);
    for (int z : {50, 75, 100, 125, 150, 200, 300})
        m_zoomBox->addItem(QStringLiteral("%1%").arg(z), z / 100.0);
    // Negative data marks the fitted zooms, which zoomChosen works out: -1 fits the width, -2 the
    // whole page. Both are looked up or compared by these values.
    m_zoomBox->addItem(QStringLiteral("页宽"), -1.0);
    m_zoomBox->addItem(QStringLiteral("整页"), -2.0);
    m_zoomBox->setCurrentIndex(2);
    toolbar->addWidget(m_zoomBox);
    // activated comes only from the user's choice, so showEvent can set the index without starting
    // another zoom.
    connect(m_zoomBox, &QComboBox::activated, this, &PreviewWindow::zoomChosen);
    toolbar->addSeparator();
    toolbar->addAction(QStringLiteral("首页"), this, [this] { showPage(0); });
    // Stepping past either end is harmless, since showPage clamps the index.
    toolbar->addAction(QStringLiteral("上页"), this, [this] { showPage(currentPage() - 1); });
    m_pageBox = new QSpinBox(toolbar);
    m_pageBox->setMinimum(1);
    toolbar->addWidget(m_pageBox);
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int v) { showPage(v - 1); });
    toolbar->addAction(QStringLiteral("下页"), this, [this] { showPage(currentPage() + 1); });
    toolbar->addAction(QStringLiteral("末页"), this, [this] { showPage(m_report.pageCount() - 1); });
    toolbar->addSeparator();
    m_findBox = new QLineEdit(toolbar);
    m_findBox->setPlaceholderText(QStringLiteral("查找"));
    m_findBox->setMaximumWidth(160);
    toolbar->addWidget(m_findBox);
    auto find = [this] {
        if (!findNext(m_findBox->text()))
            QMessageBox::information(this, QStringLiteral("提示"), QStringLiteral("找不到“%1”").arg(m_findBox->text()));
    };
    connect(m_findBox, &QLineEdit::returnPressed, this, find);
    toolbar->addAction(QStringLiteral("查找下一个"), this, find);
    toolbar->addSeparator();
    m_editAction = toolbar->addAction(QStringLiteral("编辑"), this, [this] {
        if (!m_edit)
            return;
        // An empty answer leaves the present report and page as they are.
        if (auto again = m_edit()) {
            m_report = std::move(*again);
            rebuildOutline();
            showPage(0);
        }
    });
    m_editAction->setVisible(false);
    toolbar->addAction(QStringLiteral("关闭"), this, &QDialog::accept);

    m_outline = new QListWidget(this);
    m_outline->setMaximumWidth(140);
    // Clearing the list can report row -1, which is not a page.
    connect(m_outline, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row != currentPage())
            showPage(row);
    });
    m_view = new PageView;
    m_scroll = new QScrollArea(this);
    // The scroll area takes ownership of the view. It does not resize its widget by default, which
    // is why PageView resizes itself.
    m_scroll->setWidget(m_view);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);

    auto *splitter = new QSplitter(this);
    splitter->addWidget(m_outline);
    splitter->addWidget(m_scroll);
    splitter->setStretchFactor(1, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolbar);
    layout->addWidget(splitter);

    m_view->setReport(&m_report);
    rebuildOutline();
    showPage(0);
}

void PreviewWindow::setEditHandler(EditHandler handler)
{
    m_edit = std::move(handler);
    m_editAction->setVisible(bool(m_edit));
}

int PreviewWindow::currentPage() const
{
    return m_view->page();
}

// Brings the view and controls in line with a changed m_report. Callers follow with showPage(0):
// lowering the maximum can change the page box's value, whose signal then moves the view. Coming
// from page 8 to a report of 3 pages, for example, the box drops to 3 and page index 2 is shown.
void PreviewWindow::rebuildOutline()
{
    m_view->setReport(&m_report);
    m_outline->clear();
    for (int i = 0; i < m_report.pageCount(); ++i)
        m_outline->addItem(QStringLiteral("第 %1 页").arg(i + 1));
    m_pageBox->setMaximum(qMax(1, m_report.pageCount()));
    m_pageBox->setSuffix(QStringLiteral(" / %1").arg(m_report.pageCount()));
    m_findPage = 0;
    // findNext starts one after this item, so -1 makes it begin with item 0.
    m_findItem = -1;
}

void PreviewWindow::showPage(int index)
{
    if (m_report.isEmpty())
        return;
    index = qBound(0, index, m_report.pageCount() - 1);
    // setPage clears the find mark, so it is skipped when the page and its size are already right,
    // and the mark survives.
    if (index != m_view->page() || m_view->sizeHint() != m_view->size())
        m_view->setPage(index);
    // Without the blockers, setting the box and the list would call showPage again through their
    // signals.
    const QSignalBlocker b1(m_pageBox), b2(m_outline);
    m_pageBox->setValue(index + 1);
    m_outline->setCurrentRow(index);
}

void PreviewWindow::setZoom(double zoom)
{
    m_view->setZoom(zoom);
}

double PreviewWindow::zoom() const { return m_view->zoom(); }

// With 1366 x 728 available at (0, 0) and a frame of 20 x 50, 1346 x 678 is left. The client size
// becomes 1000 x 678 and the corner (173, 0). A frame larger than the screen area still gives a
// client of at least 1 x 1, and the corner never lies left of or above the area.
QRect PreviewWindow::openingGeometry(const QRect &available, const QSize &frame)
{
    const QSize room = available.size() - frame;
    const QSize client = kDesignedSize.boundedTo(room.expandedTo(QSize(1, 1)));
    const QPoint corner(available.x() + std::max(0, (room.width() - client.width()) / 2),
                        available.y() + std::max(0, (room.height() - client.height()) / 2));
    return QRect(corner, client);
}

void PreviewWindow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Later shows keep the size, position and zoom the user has left.
    if (m_placed)
        return;
    m_placed = true;
    if (const QScreen *on = screen() ? screen() : QGuiApplication::primaryScreen()) {
        // The frame is known only once the window manager has framed the
        // window; a usual title bar and border stand in until then.
        const QRect place = openingGeometry(on->availableGeometry(), kUsualFrame);
        resize(place.size());
        move(place.topLeft());
    }
    if (m_report.isEmpty())
        return;
    // 100 % unless the page is wider than the window: then 页宽.
    if (layout())
        layout()->activate();
    const int pageWidth = m_zoomBox->findData(-1.0);
    const double before = zoom();
    // The fitted zoom is tried out first and kept only if it is smaller than the previous one;
    // otherwise the old zoom is put back and the box stays unchanged.
    zoomChosen(pageWidth);
    if (zoom() < before)
        m_zoomBox->setCurrentIndex(pageWidth);
    else
        setZoom(before);
}

// The fitted zooms are worked out once, for the current page and viewport; resizing the window or
// turning to a page of another size does not renew them. An empty report has no page to fit and
// gets zoom 1.
void PreviewWindow::zoomChosen(int index)
{
    const double z = m_zoomBox->itemData(index).toDouble();
    if (z > 0 || m_report.isEmpty()) {
        setZoom(z > 0 ? z : 1);
        return;
    }
    const QSizeF page = m_report.page(currentPage()).sizePx() * (logicalDpiX() / kTemplateDpi);
    // The 30 pixels cover PageView's 12 pixel margin on both sides and leave 6 over. A viewport of
    // 830 x 630 leaves 800 x 600, so a page of 1000 x 1200 pixels gets 0.8 by width and 0.5 as a
    // whole page.
    const QSize area = m_scroll->viewport()->size() - QSize(30, 30);
    const double width = area.width() / page.width();
    setZoom(z == -1.0 ? width : std::min(width, area.height() / page.height()));
}

// Goes through the memos in page and item order, starting after the last hit. That position
// depends neither on the text nor on the page in view, so a new search text also continues from
// there. An item counts as one hit however often it holds the text.
bool PreviewWindow::findNext(const QString &text)
{
    if (text.isEmpty() || m_report.isEmpty())
        return false;
    for (int p = m_findPage; p < m_report.pageCount(); ++p) {
        const auto &items = m_report.page(p).items;
        for (int i = (p == m_findPage ? m_findItem + 1 : 0); i < int(items.size()); ++i) {
            const PreparedItem &item = items[size_t(i)];
            if (item.object->type != ObjectType::Memo)
                continue;
            const QString t = MemoLayout::plainText(m_report.text(item, p));
            if (t.contains(text, Qt::CaseInsensitive)) {
                m_findPage = p;
                m_findItem = i;
                // The page has to change before the mark is set, because setPage clears it.
                showPage(p);
                m_view->setHighlight(item.rect);
                const double s = m_view->zoom() * logicalDpiX() / kTemplateDpi;
                // The point leaves out the sheet's 12 pixel margin, which the 50 and 80 pixels
                // kept around it more than cover.
                m_scroll->ensureVisible(int(item.rect.center().x() * s), int(item.rect.center().y() * s), 50, 80);
                return true;
            }
        }
    }
    // After a miss the search starts over, so the next call begins at the first page again.
    m_findPage = 0;
    m_findItem = -1;
    return false;
}

void PreviewWindow::printWithDialog()
{
    if (m_report.isEmpty())
        return;
    QPrinter printer(QPrinter::HighResolution);
    // The paper goes into the printer before the dialog is built on it, and the same layout is
    // then kept in the printer properties.
    ReportPrinter::setUpPaper(m_report, printer);
    QPrintDialog dialog(&printer, this);
    KeepPrinterPropertiesOnPaper(&dialog, printer.pageLayout());
    dialog.setMinMax(1, m_report.pageCount());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog's page numbers count only when a page range was chosen; for any other choice 0
    // and 0 are passed.
    const bool range = printer.printRange() == QPrinter::PageRange;
    if (!ReportPrinter::printOn(m_report, printer, range ? printer.fromPage() : 0, range ? printer.toPage() : 0))
        QMessageBox::warning(this, QStringLiteral("提示"), QStringLiteral("打印失败！"));
}

void PreviewWindow::exportReport()
{
    const QString filter = QStringLiteral("PDF 文件 (*.pdf);;JPEG 图片 (*.jpg);;BMP 图片 (*.bmp);;PNG 图片 (*.png);;GIF 图片 (*.gif)");
    // The exports replace an existing file without asking.
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出"), QString(), filter, nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty())
        return;
    try {
        // The format follows from the chosen path, not from the filter selected in the dialog.
        ReportExporter::exportTo(m_report, ReportExporter::formatForPath(path), path);
    } catch (const ReportError &e) {
        QMessageBox::warning(this, QStringLiteral("提示"), e.message());
    }
}

void PreviewWindow::saveReport()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("保存"), QString(),
                                                      QStringLiteral("预览报表 (*.lrp)"));
    if (path.isEmpty())
        return;
    try {
        m_report.saveFile(path);
    } catch (const ReportError &e) {
        QMessageBox::warning(this, QStringLiteral("提示"), e.message());
    }
}

void PreviewWindow::loadReport()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("打开"), QString(),
                                                      QStringLiteral("预览报表 (*.lrp)"));
    if (path.isEmpty())
        return;
    try {
        // Loading into a local report keeps the one on show intact when loadFile throws.
        PreparedReport loaded;
        loaded.loadFile(path);
        m_report = std::move(loaded);
        rebuildOutline();
        showPage(0);
    } catch (const ReportError &e) {
        QMessageBox::warning(this, QStringLiteral("提示"), e.message());
    }
}

void PreviewWindow::pageSetup()
{
    if (m_report.isEmpty())
        return;
    QPrinter printer;
    ReportPrinter::setUpPaper(m_report, printer);
    QPageSetupDialog dialog(&printer, this);
    ShowPaperIn(&dialog, printer.pageLayout());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The prepared pages take the chosen paper; their content stays where it was laid out.
    const QPageLayout chosen = printer.pageLayout();
    // fullRect is the whole sheet without margins taken off and is already turned by the
    // orientation: A4 landscape gives 297 x 210.
    const QSizeF mm = chosen.fullRect(QPageLayout::Millimeter).size();
    for (int i = 0; i < m_report.pageCount(); ++i) {
        m_report.page(i).widthMm = mm.width();
        m_report.page(i).heightMm = mm.height();
        m_report.page(i).landscape = chosen.orientation() == QPageLayout::Landscape;
    }
    // The sizes changed behind the view's pointer, so it is set again to start with fresh layouts
    // and a new widget size.
    m_view->setReport(&m_report);
    showPage(0);
}

// Blocks until the window closes. The window has its own report, so one that was edited or loaded
// inside it goes away with it unless the user saved it.
void PreviewWindow::showModal(PreparedReport report, QWidget *parent, EditHandler edit)
{
    PreviewWindow window(std::move(report), parent);
    window.setEditHandler(std::move(edit));
    window.exec();
}

} // namespace report
