/*
 * Holds list rules that need no widget: comparing cells, moving between pages, numbering rows and
 * spreading a check mark over a selection. A ListPaging move sets page and mode; afterLoad then
 * takes the new page count and sets the buttons for page 1.
 */
#include "ListBehaviour.h"

#include <algorithm>
#include <cmath>

namespace {

char16_t FoldLatin(char16_t c)
{
    // Only a to z are folded; other characters compare by their code unit.
    return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c;
}

} // namespace

int CompareListText(const QString &a, const QString &b)
{
    const int n = std::min(a.size(), b.size());
    for (int i = 0; i < n; ++i) {
        const char16_t x = FoldLatin(a[i].unicode());
        const char16_t y = FoldLatin(b[i].unicode());
        if (x != y)
            return x < y ? -1 : 1;
    }
    // The shared part is equal here, so the shorter text comes first: ab before AB1.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

double ListCellNumber(const QString &cell)
{
    bool ok = false;
    const double d = cell.trimmed().toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0.0;
}

int CompareListCells(const QString &a, const QString &b, bool asText, int sortFlag)
{
    int r = 0;
    if (asText) {
        // Text runs opposite to numbers under the same flag: without flag 1, B sorts before A but
        // 2 before 10. Flag 1 turns both round.
        r = -CompareListText(a, b);
        r = r < 0 ? -1 : (r > 0 ? 1 : 0);
    } else {
        const double d = ListCellNumber(a) - ListCellNumber(b);
        r = std::fabs(d) < 0.0001 ? 0 : (d < 0 ? -1 : 1);
    }
    return sortFlag == 1 ? -r : r;
}

void ListPaging::newQuery()
{
    CurrentPage = 1;
    PagedMode = 1;
}

bool ListPaging::first()
{
    CurrentPage = 1;
    PagedMode = 1;
    set(PageFirst, PagePrior, false);
    if (1 < PageCount)
        set(PageNext, PageLast, true);
    return true;
}

bool ListPaging::prior()
{
    PagedMode = 1;
    CurrentPage -= 1;
    // From page 1 the step gives 0: the page returns to 1 and false reports that nothing moved.
    // From page 2 it gives 1 and true.
    if (CurrentPage <= 1) {
        set(PageFirst, PagePrior, false);
        if (CurrentPage < 1) {
            CurrentPage = 1;
            return false;
        }
    }
    if (CurrentPage < PageCount)
        set(PageNext, PageLast, true);
    return true;
}

bool ListPaging::next()
{
    PagedMode = 1;
    CurrentPage += 1;
    if (CurrentPage >= PageCount) {
        set(PageNext, PageLast, false);
        if (CurrentPage > PageCount) {
            // Never below page 1, also when the count failed.
            CurrentPage = std::max(PageCount, 1);
            return false;
        }
    }
    if (CurrentPage > 1)
        set(PageFirst, PagePrior, true);
    return true;
}

bool ListPaging::last()
{
    PagedMode = 1;
    CurrentPage = std::max(PageCount, 1);
    set(PageNext, PageLast, false);
    if (CurrentPage > 1)
        set(PageFirst, PagePrior, true);
    return true;
}

void ListPaging::all()
{
    CurrentPage = 1;
    PagedMode = 0;
}

void ListPaging::afterAllRows()
{
    set(PageFirst, PagePrior, false);
    set(PageNext, PageLast, false);
}

void ListPaging::afterLoad(int pageCount)
{
    PageCount = pageCount;
    // Later pages keep the buttons their move has set. all() also leaves CurrentPage at 1, so
    // calling this after afterAllRows would enable PageNext again when there are several pages.
    if (CurrentPage == 1) {
        set(PageFirst, PagePrior, false);
        const bool more = PageCount > 1;
        enabled[PageNext] = enabled[PageLast] = enabled[PageAll] = more;
    }
}

int AbsoluteRowNumber(int index, int currentPage, int pageSize, bool paged)
{
    if (index < 0)
        return 0;
    // Index 4 on page 3 with 50 rows a page gives 4 + 2 * 50 + 1 = 105.
    return paged ? index + (currentPage - 1) * pageSize + 1 : index + 1;
}

int SpreadCheck(std::vector<bool> &checked, const std::vector<int> &selected, int row, bool newState)
{
    int delta = 0;
    for (int other : selected) {
        if (other == row || other < 0 || other >= int(checked.size()))
            continue;
        if (checked[size_t(other)] != newState) {
            checked[size_t(other)] = newState;
            delta += newState ? 1 : -1;
        }
    }
    if (row >= 0 && row < int(checked.size()))
        checked[size_t(row)] = newState;
    // The row itself counts untested, so the result fits only when its state really flips.
    // Checking row 1 with rows 0 to 2 selected and row 0 already checked gives 1 + 1 = 2.
    return delta + (newState ? 1 : -1);
}
