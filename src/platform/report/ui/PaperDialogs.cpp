/*
 * Finds Qt's page setup panels inside a dialog by class and object name and fills their controls
 * from a QPageLayout. ShowPaperIn does this once for the panels that exist at the time of the
 * call. KeepPrinterPropertiesOnPaper covers dialogs created later: it installs an application-wide
 * event filter that waits for a dialog below the print dialog to show and then calls ShowPaperIn
 * on it. Two dynamic properties on each such dialog remember whether it has been filled and
 * whether its cancel is connected.
 */
#include "PaperDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QPageSize>
#include <QPrintDialog>
#include <QRadioButton>

namespace report {

namespace {

// The controls of one panel, by the names Qt gives them.
struct PaperPanel {
    QComboBox *sizes = nullptr, *units = nullptr;
    QDoubleSpinBox *width = nullptr, *height = nullptr;
    QDoubleSpinBox *left = nullptr, *top = nullptr, *right = nullptr, *bottom = nullptr;
    QRadioButton *portrait = nullptr, *landscape = nullptr;

    // A control that is not found stays null, so complete() has to be asked before show(), which
    // uses them all unchecked.
    explicit PaperPanel(QWidget *panel)
    {
        sizes = panel->findChild<QComboBox *>(QStringLiteral("pageSizeCombo"));
        units = panel->findChild<QComboBox *>(QStringLiteral("unitCombo"));
        width = panel->findChild<QDoubleSpinBox *>(QStringLiteral("pageWidth"));
        height = panel->findChild<QDoubleSpinBox *>(QStringLiteral("pageHeight"));
        left = panel->findChild<QDoubleSpinBox *>(QStringLiteral("leftMargin"));
        top = panel->findChild<QDoubleSpinBox *>(QStringLiteral("topMargin"));
        right = panel->findChild<QDoubleSpinBox *>(QStringLiteral("rightMargin"));
        bottom = panel->findChild<QDoubleSpinBox *>(QStringLiteral("bottomMargin"));
        portrait = panel->findChild<QRadioButton *>(QStringLiteral("portrait"));
        landscape = panel->findChild<QRadioButton *>(QStringLiteral("landscape"));
    }
    bool complete() const
    {
        return sizes && units && width && height && left && top && right && bottom && portrait && landscape;
    }

    void show(const QPageLayout &paper) const
    {
        const QVariant unitData = units->currentData();
        const QPageLayout::Unit unit = unitData.isValid() ? unitData.value<QPageLayout::Unit>() : QPageLayout::Millimeter;
        // The orientation first: the panel turns a custom width and height by it.
        QRadioButton *orientation = paper.orientation() == QPageLayout::Landscape ? landscape : portrait;
        // click() rather than setChecked(), so that whatever the panel ties to a user's click runs
        // as well.
        if (!orientation->isChecked())
            orientation->click();
        // The first equivalent named size wins. An entry without data counts as the custom one,
        // and when the list has neither, the size is left alone.
        int named = -1, custom = -1;
        for (int i = 0; i < sizes->count(); ++i) {
            const QVariant data = sizes->itemData(i);
            if (!data.isValid())
                custom = custom < 0 ? i : custom;
            else if (named < 0 && data.value<QPageSize>().isEquivalentTo(paper.pageSize()))
                named = i;
        }
        if (named >= 0) {
            sizes->setCurrentIndex(named);
        } else if (custom >= 0) {
            sizes->setCurrentIndex(custom);
            const QRectF full = paper.fullRect(unit);
            width->setValue(full.width());
            height->setValue(full.height());
        }
        const QMarginsF m = paper.margins(unit);
        left->setValue(m.left());
        top->setValue(m.top());
        right->setValue(m.right());
        bottom->setValue(m.bottom());
    }
};

constexpr char kShown[] = "lanliPaperShown";
constexpr char kWatched[] = "lanliPaperWatched";

// Puts each printer properties dialog of one print dialog on the paper the
// first time it shows, and again after a cancel.
class PropertiesWatcher : public QObject
{
public:
    // The print dialog is the parent, so the watcher and its filter end with it.
    PropertiesWatcher(QPrintDialog *dialog, const QPageLayout &paper) : QObject(dialog), m_dialog(dialog), m_paper(paper)
    {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        auto *shown = qobject_cast<QDialog *>(watched);
        // The filter sees the events of the whole application; this leaves only dialogs below the
        // print dialog that are not yet filled.
        if (!shown || shown == m_dialog || shown->property(kShown).toBool() || !within(shown))
            return false;
        shown->setProperty(kShown, true);
        ShowPaperIn(shown, m_paper);
        if (!shown->property(kWatched).toBool()) {
            shown->setProperty(kWatched, true);
            // Cancelling clears the mark, so the next show fills the dialog again; accepting
            // leaves it set and the user's choice stands. kWatched keeps repeated shows from
            // adding further connections.
            connect(shown, &QDialog::rejected, shown, [shown] { shown->setProperty(kShown, false); });
        }
        return false;
    }

private:
    bool within(const QWidget *w) const
    {
        for (const QObject *o = w->parent(); o; o = o->parent())
            if (o == m_dialog)
                return true;
        return false;
    }

    QPrintDialog *m_dialog;
    QPageLayout m_paper;
};

} // namespace

void ShowPaperIn(QWidget *dialog, const QPageLayout &paper)
{
    if (!dialog || !paper.isValid())
        return;
    for (QWidget *w : dialog->findChildren<QWidget *>()) {
        // The panel's class is internal to Qt and has no public header, so it is recognised by its
        // class name.
        if (qstrcmp(w->metaObject()->className(), "QPageSetupWidget") != 0)
            continue;
        const PaperPanel panel(w);
        if (panel.complete())
            panel.show(paper);
    }
}

void KeepPrinterPropertiesOnPaper(QPrintDialog *dialog, const QPageLayout &paper)
{
    if (dialog && paper.isValid())
        new PropertiesWatcher(dialog, paper);
}

} // namespace report
