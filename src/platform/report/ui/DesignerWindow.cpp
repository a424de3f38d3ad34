/*
 * Runs the modal report designer: a data tree on the left, the canvas in a scroll area, and a
 * property table on the right. All editing happens on m_work, a copy of the caller's report that
 * the canvas shares by pointer; only a successful save() copies it back. An edit sets attributes
 * on a template node, rebuilds m_work so that its pages match, updates the canvas and marks the
 * report changed. Selecting on the canvas fills the property table, and reject() asks about
 * unsaved changes before closing.
 */
#include "DesignerWindow.h"

#include "DesignCanvas.h"
#include "PreviewWindow.h"

#include "platform/report/Attributes.h"
#include "platform/report/DataSource.h"
#include "platform/report/FunctionRegistry.h"
#include "platform/report/PictureDecoder.h"
#include "platform/report/PropertyCatalog.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportError.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QScrollArea>
#include <QSplitter>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace report {

namespace {
// Holds the text that a double click inserts, without the outer square brackets. Group items carry
// none, so double-clicking them inserts nothing.
constexpr int kExpressionRole = Qt::UserRole + 1;
}

// Both the report, kept by reference for save(), and the data sources, kept as plain pointers,
// must outlive the window.
DesignerWindow::DesignerWindow(Report &report, QHash<QString, const DataSource *> sources, QWidget *parent)
    : QDialog(parent), m_original(report), m_work(report), m_sources(std::move(sources))
{
    setWindowTitle(QStringLiteral("报表设计 - %1").arg(report.fileName()));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(1200, 800);
    // Later code such as addBand() takes the first page without checking, so an empty report gets
    // one here. This does not count as a change: closing at once asks nothing.
    if (m_work.pages().empty()) {
        auto page = std::make_unique<TemplateNode>(QStringLiteral("TfrxReportPage"));
        page->setAttr(QStringLiteral("Name"), QStringLiteral("Page1"));
        m_work.root().addChild(std::move(page));
        m_work.rebuild();
    }

    auto *toolbar = new QToolBar(this);
    toolbar->addAction(QStringLiteral("保存"), this, [this] { save(); });
    toolbar->addAction(QStringLiteral("预览"), this, &DesignerWindow::preview);
    toolbar->addSeparator();
    // The canvas is created further down; the lambda reads m_canvas only when the action is
    // triggered. Repeated zooming stops at the limits in setZoom().
    toolbar->addAction(QStringLiteral("放大"), this, [this] { m_canvas->setZoom(m_canvas->zoom() * 1.25); });
    toolbar->addAction(QStringLiteral("缩小"), this, [this] { m_canvas->setZoom(m_canvas->zoom() / 1.25); });
    toolbar->addSeparator();
    toolbar->addAction(QStringLiteral("文本"), this, [this] { insertObject(QStringLiteral("TfrxMemoView")); });
    toolbar->addAction(QStringLiteral("线条"), this, [this] { insertObject(QStringLiteral("TfrxLineView")); });
    toolbar->addAction(QStringLiteral("图形"), this, [this] { insertObject(QStringLiteral("TfrxShapeView")); });
    toolbar->addAction(QStringLiteral("图片"), this, [this] { insertObject(QStringLiteral("TfrxPictureView")); });
    toolbar->addAction(QStringLiteral("条码"), this, [this] { insertObject(QStringLiteral("TfrxBarCodeView")); });
    toolbar->addAction(QStringLiteral("复选框"), this, [this] { insertObject(QStringLiteral("TfrxCheckBoxView")); });
    auto *bandMenu = new QMenu(this);
    // Caption and element tag. addBand() derives the band's name from the tag and treats tags
    // containing "Data" as data bands.
    const QList<QPair<QString, QString>> bandKinds = {
        {QStringLiteral("报表标题"), QStringLiteral("TfrxReportTitle")}, {QStringLiteral("报表合计"), QStringLiteral("TfrxReportSummary")},
        {QStringLiteral("页眉"), QStringLiteral("TfrxPageHeader")}, {QStringLiteral("页脚"), QStringLiteral("TfrxPageFooter")},
        {QStringLiteral("头"), QStringLiteral("TfrxHeader")}, {QStringLiteral("脚"), QStringLiteral("TfrxFooter")},
        {QStringLiteral("主数据"), QStringLiteral("TfrxMasterData")}, {QStringLiteral("明细数据"), QStringLiteral("TfrxDetailData")},
        {QStringLiteral("子明细数据"), QStringLiteral("TfrxSubdetailData")}, {QStringLiteral("分组头"), QStringLiteral("TfrxGroupHeader")},
        {QStringLiteral("分组脚"), QStringLiteral("TfrxGroupFooter")}, {QStringLiteral("子栏"), QStringLiteral("TfrxChild")},
        {QStringLiteral("背景"), QStringLiteral("TfrxOverlay")}};
    // The tag is copied into the lambda because the list is gone by the time a menu entry is
    // chosen.
    for (const auto &k : bandKinds)
        bandMenu->addAction(k.first, this, [this, tag = k.second] { addBand(tag); });
    auto *bandButton = new QToolButton(toolbar);
    bandButton->setText(QStringLiteral("添加栏"));
    bandButton->setMenu(bandMenu);
    bandButton->setPopupMode(QToolButton::InstantPopup);
    toolbar->addWidget(bandButton);
    toolbar->addAction(QStringLiteral("删除"), this, &DesignerWindow::removeSelection);

    m_dataTree = new QTreeWidget(this);
    m_dataTree->setHeaderLabel(QStringLiteral("数据"));
    connect(m_dataTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        const QString expr = item->data(0, kExpressionRole).toString();
        if (!expr.isEmpty())
            insertExpression(expr);
    });

    // Created without a parent; setWidget() hands ownership to the scroll area.
    m_canvas = new DesignCanvas(&m_work);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_canvas);
    // The scroll area does not resize its widget by default, so the canvas has to take its size
    // itself.
    m_canvas->refresh();

    m_properties = new QTableWidget(0, 2, this);
    m_properties->setHorizontalHeaderLabels({QStringLiteral("属性"), QStringLiteral("值")});
    m_properties->horizontalHeader()->setStretchLastSection(true);
    m_properties->verticalHeader()->hide();
    // cellChanged also fires when showProperties() fills the table; m_filling keeps those writes
    // from being stored as edits.
    connect(m_properties, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (!m_filling && column == 1)
            propertyEdited(row, m_properties->item(row, 1)->text());
    });

    auto *splitter = new QSplitter(this);
    splitter->addWidget(m_dataTree);
    splitter->addWidget(m_scroll);
    splitter->addWidget(m_properties);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 700, 280});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolbar);
    layout->addWidget(splitter);

    connect(m_canvas, &DesignCanvas::selectionChanged, this, &DesignerWindow::showProperties);
    // A drag leaves the selection as it was, so selectionChanged stays silent and the table has to
    // be refilled here to show the new geometry.
    connect(m_canvas, &DesignCanvas::changed, this, [this] {
        markChanged();
        showProperties(m_canvas->selection());
    });
    buildDataTree();
    // With no selection the table shows the page itself.
    showProperties(nullptr);
}

// Lists the report's own datasets first, then sources it does not mention yet. Names are compared
// without case, so "Orders" in the report and "orders" among the sources make one entry, spelled
// as in the report.
void DesignerWindow::buildDataTree()
{
    m_dataTree->clear();
    auto *datasets = new QTreeWidgetItem(m_dataTree, {QStringLiteral("数据集")});
    QStringList aliases;
    for (const auto &d : m_work.datasets())
        aliases << d.alias;
    for (auto it = m_sources.constBegin(); it != m_sources.constEnd(); ++it)
        if (!aliases.contains(it.key(), Qt::CaseInsensitive))
            aliases << it.key();
    for (const QString &alias : aliases) {
        auto *ds = new QTreeWidgetItem(datasets, {alias});
        const DataSource *src = nullptr;
        // A hash lookup would be case-sensitive, hence the scan.
        for (auto it = m_sources.constBegin(); it != m_sources.constEnd(); ++it)
            if (it.key().compare(alias, Qt::CaseInsensitive) == 0)
                src = it.value();
        // The dataset stays in the tree without columns when no source goes by its name.
        if (!src)
            continue;
        for (const QString &column : src->columnNames()) {
            auto *f = new QTreeWidgetItem(ds, {column});
            // Column Total of Orders becomes <Orders."Total">. Passing both values to one arg()
            // call keeps a "%1" inside a name from being replaced again.
            f->setData(0, kExpressionRole, QStringLiteral("<%1.\"%2\">").arg(alias, column));
        }
    }
    auto *variables = new QTreeWidgetItem(m_dataTree, {QStringLiteral("变量")});
    for (const auto &v : m_work.variables()) {
        auto *item = new QTreeWidgetItem(variables, {v.name});
        item->setData(0, kExpressionRole, QStringLiteral("<%1>").arg(v.name));
    }
    auto *system = new QTreeWidgetItem(m_dataTree, {QStringLiteral("系统变量")});
    // Inserted as bare names, unlike report variables, which go in angle brackets.
    for (const char *name : {"Date", "Time", "Page", "Page#", "TotalPages", "TotalPages#", "Line#"}) {
        auto *item = new QTreeWidgetItem(system, {QString::fromLatin1(name)});
        item->setData(0, kExpressionRole, QString::fromLatin1(name));
    }
    auto *functions = new QTreeWidgetItem(m_dataTree, {QStringLiteral("函数")});
    QHash<QString, QTreeWidgetItem *> categories;
    auto addFunction = [&](const QString &category, const QString &name, const QString &signature,
                           const QString &description, const QString &insert) {
        // A reference to the hash's slot: a new category starts as a null pointer, and the
        // assignment below stores the item for the next function of that category.
        QTreeWidgetItem *&cat = categories[category];
        if (!cat)
            cat = new QTreeWidgetItem(functions, {category});
        auto *item = new QTreeWidgetItem(cat, {name});
        item->setToolTip(0, signature + (description.isEmpty() ? QString() : QStringLiteral("\n") + description));
        item->setData(0, kExpressionRole, insert);
    };
    for (const UserFunction &f : FunctionRegistry::instance().all())
        addFunction(f.category, f.name, f.signature, f.description, f.name + QStringLiteral("()"));
    // Caption, then the skeleton to insert, with gaps left for the arguments. MasterData1 is the
    // name addBand() gives the first master data band while it is free.
    const QList<QPair<QString, QString>> builtins = {
        {QStringLiteral("IIF(条件, 真值, 假值)"), QStringLiteral("IIF(, , )")},
        {QStringLiteral("FormatFloat(格式, 数值)"), QStringLiteral("FormatFloat('0.00', )")},
        {QStringLiteral("FormatDateTime(格式, 日期)"), QStringLiteral("FormatDateTime('yyyy-mm-dd', )")},
        {QStringLiteral("Copy(文本, 位置, 长度)"), QStringLiteral("Copy(, 1, 1)")},
        {QStringLiteral("SUM(表达式, 数据栏)"), QStringLiteral("SUM(, MasterData1)")},
        {QStringLiteral("COUNT(数据栏)"), QStringLiteral("COUNT(MasterData1)")}};
    for (const auto &b : builtins)
        addFunction(QStringLiteral("内置函数"), b.first, b.first, QString(), b.second);
    // Opens the groups and their direct children, which makes dataset columns and function names
    // visible at once.
    m_dataTree->expandToDepth(1);
}

// Fills the table for the node, or for the first page when node is null. m_shown remembers which
// one, because propertyEdited() gets only a row and a value.
void DesignerWindow::showProperties(TemplateNode *node)
{
    m_shown = node ? node : (m_work.pages().empty() ? nullptr : m_work.pages().front().node);
    m_filling = true;
    // Dropping all rows first also removes the combo boxes of the node shown before, which would
    // otherwise stay on their rows.
    m_properties->setRowCount(0);
    if (m_shown) {
        const auto props = PropertyCatalog::forTag(m_shown->tag());
        m_properties->setRowCount(int(props.size()));
        for (int i = 0; i < int(props.size()); ++i) {
            const PropertyInfo &p = props[size_t(i)];
            auto *name = new QTableWidgetItem(p.name);
            // Without the editable flag the name cannot be changed; propertyEdited() reads it back
            // as the attribute's name.
            name->setFlags(Qt::ItemIsEnabled);
            m_properties->setItem(i, 0, name);
            const bool set = m_shown->has(p.name);
            QString value = set ? m_shown->attr(p.name) : p.defaultValue;
            // A cell edits one line, so a line break is shown as the two characters \n;
            // propertyEdited() turns them back.
            value.replace(QLatin1String("\r\n"), QLatin1String("\\n"));
            auto *v = new QTableWidgetItem(value);
            // Grey marks a default that the node does not store.
            if (!set)
                v->setForeground(QColor(128, 128, 128));
            m_properties->setItem(i, 1, v);
            if (!p.choices.isEmpty()) {
                auto *combo = new QComboBox(m_properties);
                combo->addItems(p.choices);
                combo->setCurrentText(value);
                // textActivated fires only when the user picks an entry, so setCurrentText() above
                // does not count as an edit.
                connect(combo, &QComboBox::textActivated, this, [this, i](const QString &text) { propertyEdited(i, text); });
                m_properties->setCellWidget(i, 1, combo);
            }
        }
    }
    m_filling = false;
}

// Does not refill the table: the call may come from one of its combo boxes, which a refill would
// remove while its signal is still being handled.
void DesignerWindow::propertyEdited(int row, const QString &value)
{
    if (!m_shown)
        return;
    const QString name = m_properties->item(row, 0)->text();
    QString stored = value;
    // Typing A\nB stores A and B with a carriage return and line feed between them.
    stored.replace(QLatin1String("\\n"), QLatin1String("\r\n"));
    m_shown->setAttr(name, stored);
    TemplateNode *keep = m_canvas->selection();
    m_work.rebuild();
    m_canvas->select(keep);
    // A full refresh and not just a repaint, since the edited property may be the page's paper
    // size.
    m_canvas->refresh();
    markChanged();
}

// Takes the first free number from 1 up, so gaps are reused: with Memo1 and Memo3 present, "Memo"
// gives Memo2.
QString DesignerWindow::uniqueName(const QString &base) const
{
    for (int i = 1;; ++i) {
        const QString name = base + QString::number(i);
        if (!const_cast<Report &>(m_work).root().findByName(name))
            return name;
    }
}

// Returns the new node, already selected, or nullptr when the report has no band to put it in.
TemplateNode *DesignerWindow::insertObject(const QString &tag)
{
    TemplateNode *band = m_canvas->targetBand();
    if (!band) {
        QMessageBox::information(this, QStringLiteral("提示"), QStringLiteral("请先添加一个栏"));
        return nullptr;
    }
    auto node = std::make_unique<TemplateNode>(tag);
    // Relies on a four-letter prefix and a closing "View" in the tag; a tag of another shape would
    // give a wrong base name.
    QString base = tag.mid(4);
    base.chop(4);   // "TfrxMemoView" -> "Memo"
    node->setAttr(QStringLiteral("Name"), uniqueName(base));
    node->setAttr(QStringLiteral("Left"), QStringLiteral("0"));
    node->setAttr(QStringLiteral("Top"), QStringLiteral("0"));
    double w = 94.48825, h = 18.89765;
    // Zero height makes the line horizontal; the canvas widens its hit area so that it can still
    // be clicked.
    if (tag == QLatin1String("TfrxLineView")) { h = 0; node->setAttr(QStringLiteral("Frame.Typ"), QStringLiteral("4")); }
    if (tag == QLatin1String("TfrxCheckBoxView")) w = h = mmToPx(5);
    if (tag == QLatin1String("TfrxBarCodeView")) {
        h = 37.7953;
        node->setAttr(QStringLiteral("BarType"), QStringLiteral("bcCode128"));
        node->setAttr(QStringLiteral("Text"), QStringLiteral("12345678"));
    }
    if (tag == QLatin1String("TfrxPictureView")) {
        w = h = 75.5906;
        const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("选择图片"), QString(),
                                                          QStringLiteral("图片 (*.bmp *.jpg *.jpeg *.png *.gif)"));
        QImage image;
        // Cancelling the dialog or choosing an unreadable file still inserts the object, only
        // without picture data.
        if (!file.isEmpty() && image.load(file))
            node->setAttr(QStringLiteral("Picture.PropData"), QString::fromLatin1(PictureDecoder::toPropData(image).toHex().toUpper()));
    }
    if (tag == QLatin1String("TfrxMemoView"))
        node->setAttr(QStringLiteral("Text"), QString());
    node->setAttr(QStringLiteral("Width"), m_work.formatNumber(w));
    node->setAttr(QStringLiteral("Height"), m_work.formatNumber(h));
    // The tree owns the node from here on, and the raw pointer is what the canvas selects.
    TemplateNode *raw = band->addChild(std::move(node));
    // Rebuild before selecting, because the canvas finds a node's object through the rebuilt
    // pages.
    m_work.rebuild();
    m_canvas->select(raw);
    m_canvas->refresh();
    markChanged();
    return raw;
}

// Places the band below all others. With the lowest edge at 100 the new top is 120; on a page
// without bands it is 20 below the top margin.
TemplateNode *DesignerWindow::addBand(const QString &tag)
{
    ReportPage &page = m_work.pages().front();
    double bottom = 0;
    for (const auto &b : page.bands)
        bottom = std::max(bottom, b.top + b.height);
    auto node = std::make_unique<TemplateNode>(tag);
    QString base = tag.mid(4);
    node->setAttr(QStringLiteral("Name"), uniqueName(base));
    node->setAttr(QStringLiteral("Height"), m_work.formatNumber(22.67718));
    node->setAttr(QStringLiteral("Top"), m_work.formatNumber(bottom > 0 ? bottom + 20 : mmToPx(page.topMargin) + 20));
    node->setAttr(QStringLiteral("Width"), m_work.formatNumber(mmToPx(page.paperWidth - page.leftMargin - page.rightMargin)));
    // Matches master, detail and subdetail data bands. They start on the report's first dataset,
    // or with an empty name if it has none.
    if (tag.contains(QLatin1String("Data"))) {
        const QString first = m_work.datasets().empty() ? QString() : m_work.datasets().front().alias;
        node->setAttr(QStringLiteral("DataSetName"), first);
        node->setAttr(QStringLiteral("RowCount"), QStringLiteral("0"));
    }
    // The last use of page: it refers into the pages that rebuild() renews.
    TemplateNode *raw = page.node->addChild(std::move(node));
    m_work.rebuild();
    m_canvas->select(raw);
    m_canvas->refresh();
    markChanged();
    return raw;
}

// Removes the selected node together with everything inside it. With nothing selected it does
// nothing, so the page shown in the table then is not deleted.
void DesignerWindow::removeSelection()
{
    TemplateNode *node = m_canvas->selection();
    if (!node)
        return;
    // Searches the tree depth first for the node's parent. It is a std::function because a lambda
    // cannot call itself by its own name.
    std::function<TemplateNode *(TemplateNode &)> parentOf = [&](TemplateNode &n) -> TemplateNode * {
        for (const auto &c : n.children()) {
            if (c.get() == node)
                return &n;
            if (TemplateNode *p = parentOf(*c))
                return p;
        }
        return nullptr;
    };
    TemplateNode *parent = parentOf(m_work.root());
    if (!parent)
        return;
    // Must come before the removal: it clears the canvas's pointer and, through showProperties(),
    // moves m_shown to the page, so neither refers to the node once it is out of the tree.
    m_canvas->select(nullptr);
    parent->takeChild(node);
    m_work.rebuild();
    m_canvas->refresh();
    markChanged();
}

// Appends to the selected text object, or to a new one if something else or nothing is selected. A
// text of "Sum: " and the expression <Orders."Total"> become Sum: [<Orders."Total">].
void DesignerWindow::insertExpression(const QString &expression)
{
    TemplateNode *node = m_canvas->selection();
    if (!node || node->tag() != QLatin1String("TfrxMemoView")) {
        node = insertObject(QStringLiteral("TfrxMemoView"));
        if (!node)
            return;
    }
    node->setAttr(QStringLiteral("Text"), node->attr(QStringLiteral("Text")) + QLatin1Char('[') + expression + QLatin1Char(']'));
    m_work.rebuild();
    m_canvas->refresh();
    // The node was already selected, so no signal refills the table.
    showProperties(node);
    markChanged();
}

// Prepares the working copy, so unsaved edits appear in the preview.
void DesignerWindow::preview()
{
    ReportEngine engine(m_work);
    for (auto it = m_sources.constBegin(); it != m_sources.constEnd(); ++it)
        engine.setDataSource(it.key(), it.value());
    PreviewWindow::showModal(engine.prepare(), this);
}

// Returns false when the operator cancels the file dialog or writing fails; m_modified is then
// left as it was, and reject() keeps the window open.
bool DesignerWindow::save()
{
    QString path = m_work.fileName();
    if (path.isEmpty()) {
        path = QFileDialog::getSaveFileName(this, QStringLiteral("保存报表"), QString(), QStringLiteral("*.fr3|*.FR3 (*.fr3 *.FR3)"));
        if (path.isEmpty())
            return false;
        m_work.setFileName(path);
    }
    try {
        m_work.saveFile(path);
    } catch (const ReportError &e) {
        QMessageBox::warning(this, QStringLiteral("提示"), e.message());
        return false;
    }
    // Only after the file is written does the caller's report take over the edits.
    m_original = m_work;
    m_modified = false;
    m_saved = true;
    setWindowTitle(QStringLiteral("报表设计 - %1").arg(path));
    return true;
}

void DesignerWindow::markChanged()
{
    m_modified = true;
}

// Escape and the window's close button both end up here in a QDialog. Answering No drops the
// working copy and leaves the caller's report as last saved.
void DesignerWindow::reject()
{
    if (m_modified) {
        const auto answer = QMessageBox::question(this, QStringLiteral("询问"), QStringLiteral("报表已修改，是否保存？"),
                                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel)
            return;
        if (answer == QMessageBox::Yes && !save())
            return;
    }
    QDialog::reject();
}

// Blocks until the window closes. Afterwards report holds the state of the last successful save,
// or is unchanged if there was none.
bool DesignerWindow::designModal(Report &report, QHash<QString, const DataSource *> sources, QWidget *parent)
{
    DesignerWindow window(report, std::move(sources), parent);
    window.exec();
    return window.wasSaved();
}

} // namespace report
