/*
 * Holds a grid of rights in which each cell keeps its current tick beside the tick it was loaded
 * with. Loading sets both, while editing touches only the current one, so the codes to grant and
 * to revoke come from comparing the two. Single, row, column and whole-grid edits all pass through
 * setRange, which also tells the views.
 */
#include "RightsMatrix.h"

#include "core/Rights.h"

#include <QColor>

RightsMatrix::RightsMatrix(QObject *parent) : QAbstractTableModel(parent) {}

int RightsMatrix::rowCount(const QModelIndex &parent) const
{
    // A table has no children, so a valid parent must report zero rows; columnCount does the same.
    return parent.isValid() ? 0 : kModules;
}

int RightsMatrix::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

bool RightsMatrix::isRightCell(const QModelIndex &index)
{
    return index.isValid() && index.row() >= 0 && index.row() < kModules && index.column() >= kFirstAction &&
           index.column() <= kLastAction;
}

QString RightsMatrix::code(int module, int action)
{
    return RightCode(module, action);
}

QVariant RightsMatrix::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    // Model rows count from 0 and modules from 1, whereas a column's index already equals its
    // action number.
    const int module = index.row() + 1;
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == 0)
            return QString::number(module);
        if (index.column() == 1)
            return RightModuleCaption(static_cast<RightModule>(module));
        // Columns 0 and 1 must have returned by now, since cell subtracts kFirstAction and would
        // index before the array.
        return isTicked(module, index.column()) ? QStringLiteral("√") : QString();
    case Qt::TextAlignmentRole:
        return index.column() == 1 ? QVariant(Qt::AlignLeft | Qt::AlignVCenter) : QVariant(Qt::AlignCenter);
    case Qt::ForegroundRole:
        return isRightCell(index) ? QVariant(QColor(Qt::red)) : QVariant();
    case Qt::ToolTipRole:
        return isRightCell(index) ? QVariant(code(module, index.column())) : QVariant();
    default:
        return {};
    }
}

QVariant RightsMatrix::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::TextAlignmentRole)
        return QVariant(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return QString::number(section + 1);
    if (section == 0)
        return QStringLiteral("序");
    if (section == 1)
        return QStringLiteral("模块名称");
    // The cast relies on RightAction values equalling the column numbers.
    if (section >= kFirstAction && section <= kLastAction)
        return RightActionCaption(static_cast<RightAction>(section));
    return {};
}

Qt::ItemFlags RightsMatrix::flags(const QModelIndex &index) const
{
    // Number and caption are the grid's fixed columns: never current, never ticked.
    return isRightCell(index) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}

void RightsMatrix::clear()
{
    // The reset calls must enclose the change, so that views drop what they hold and read the grid
    // again.
    beginResetModel();
    m_cells = {};
    endResetModel();
}

void RightsMatrix::load(const QStringList &codes)
{
    beginResetModel();
    m_cells = {};
    for (const QString &c : codes) {
        const QString t = c.trimmed();
        // A code is "01", three digits of module and two of action: "0100305" is module 3, action
        // 5, stored at m_cells[2][3].
        if (t.size() != 7 || !t.startsWith(QLatin1String("01")))
            continue;
        bool okModule = false, okAction = false;
        const int module = t.mid(2, 3).toInt(&okModule);
        const int action = t.mid(5, 2).toInt(&okAction);
        // This range check must come before cell, which indexes the arrays without one.
        if (!okModule || !okAction || module < 1 || module > kModules || action < kFirstAction || action > kLastAction)
            continue;
        // Both marks are set, so a loaded right starts unchanged; a code listed twice has no
        // further effect.
        cell(module, action) = Cell{true, true};
    }
    endResetModel();
}

bool RightsMatrix::isTicked(int module, int action) const
{
    return cell(module, action).ticked;
}

bool RightsMatrix::isChanged(int module, int action) const
{
    const Cell &c = cell(module, action);
    return c.ticked != c.loaded;
}

// The numbers are not checked here, so callers must pass a module from 1 to 17 and an action from
// 2 to 11.
void RightsMatrix::setTicked(int module, int action, bool ticked)
{
    setRange(module, module, action, action, ticked);
}

void RightsMatrix::toggle(int module, int action)
{
    setTicked(module, action, !isTicked(module, action));
}

void RightsMatrix::toggle(const QModelIndex &index)
{
    // Keeps clicks on the number and caption columns away from the cell array.
    if (isRightCell(index))
        toggle(index.row() + 1, index.column());
}

void RightsMatrix::setAll(bool ticked)
{
    setRange(1, kModules, kFirstAction, kLastAction, ticked);
}

void RightsMatrix::setModule(int module, bool ticked)
{
    if (module >= 1 && module <= kModules)
        setRange(module, module, kFirstAction, kLastAction, ticked);
}

void RightsMatrix::setAction(int action, bool ticked)
{
    if (action >= kFirstAction && action <= kLastAction)
        setRange(1, kModules, action, action, ticked);
}

void RightsMatrix::setRange(int firstModule, int lastModule, int firstAction, int lastAction, bool ticked)
{
    // The loaded mark is left alone, so ticking a cell and clearing it again brings it back to
    // unchanged.
    for (int m = firstModule; m <= lastModule; ++m)
        for (int a = firstAction; a <= lastAction; ++a)
            cell(m, a).ticked = ticked;
    // One signal covers the whole rectangle, with modules turned back into rows: setAll reports
    // (0,2) to (16,11). DisplayRole is enough, as colour and tooltip do not depend on the tick.
    emit dataChanged(index(firstModule - 1, firstAction), index(lastModule - 1, lastAction), {Qt::DisplayRole});
}

bool RightsMatrix::hasChanges() const
{
    return !granted().isEmpty() || !revoked().isEmpty();
}

template <class Pick>
QStringList RightsMatrix::codes(Pick pick) const
{
    // Walks modules first and actions second, which gives the lists their row-by-row order. The
    // template can live here because its callers are all below.
    QStringList out;
    for (int m = 1; m <= kModules; ++m)
        for (int a = kFirstAction; a <= kLastAction; ++a)
            if (pick(cell(m, a)))
                out << code(m, a);
    return out;
}

QStringList RightsMatrix::granted() const
{
    return codes([](const Cell &c) { return c.ticked && !c.loaded; });
}

QStringList RightsMatrix::revoked() const
{
    return codes([](const Cell &c) { return !c.ticked && c.loaded; });
}

QStringList RightsMatrix::ticked() const
{
    return codes([](const Cell &c) { return c.ticked; });
}
