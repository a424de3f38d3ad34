/*
 * Carries out the widget-free logic of list windows. CompareListCells() picks text or numeric
 * comparison and then applies the direction. In ListPaging a step method moves currentPage and
 * adjusts the buttons, the caller loads if it returned true, and afterLoad() then brings in the
 * page count.
 */
#include "ListBehaviour.h"

#include <algorithm>
#include <cmath>

namespace {

char16_t FoldLatin(char16_t c)
{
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
    // When the common part is equal the shorter text comes first: "ab" before "ABC".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

double ListCellNumber(const QString &cell)
{
    bool ok = false;
    const double d = cell.trimmed().toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0.0;
}

int CompareListCells(const QString &a, const QString &b, bool asText, SortOrder order)
{
    int r = 0;
    if (asText) {
        // Plain order puts Z first: for A and B the text comparison gives -1, negated to 1, so A
        // goes after B.
        r = -CompareListText(a, b);
        r = r < 0 ? -1 : (r > 0 ? 1 : 0);
    } else {
        const double d = ListCellNumber(a) - ListCellNumber(b);
        r = std::fabs(d) < 0.0001 ? 0 : (d < 0 ? -1 : 1);
    }
    return order == SortOrder::Reversed ? -r : r;
}

void ListPaging::newQuery()
{
    currentPage = 1;
    mode = PagingMode::Paged;
}

bool ListPaging::first()
{
    currentPage = 1;
    mode = PagingMode::Paged;
    set(PageFirst, PagePrior, false);
    if (1 < pageCount)
        set(PageNext, PageLast, true);
    return true;
}

bool ListPaging::prior()
{
    mode = PagingMode::Paged;
    currentPage -= 1;
    if (currentPage <= 1) {
        set(PageFirst, PagePrior, false);
        // Stepping back from page 1 reaches 0: the page is put back to 1 and false tells the
        // caller not to load.
        if (currentPage < 1) {
            currentPage = 1;
            return false;
        }
    }
    if (currentPage < pageCount)
        set(PageNext, PageLast, true);
    return true;
}

bool ListPaging::next()
{
    mode = PagingMode::Paged;
    currentPage += 1;
    if (currentPage >= pageCount) {
        set(PageNext, PageLast, false);
        // On page 3 of 3 the step gives 4, which is put back to 3 without a load.
        if (currentPage > pageCount) {
            // Never below page 1, also when the count failed.
            currentPage = std::max(pageCount, 1);
            return false;
        }
    }
    if (currentPage > 1)
        set(PageFirst, PagePrior, true);
    return true;
}

bool ListPaging::last()
{
    mode = PagingMode::Paged;
    currentPage = std::max(pageCount, 1);
    set(PageNext, PageLast, false);
    if (currentPage > 1)
        set(PageFirst, PagePrior, true);
    return true;
}

void ListPaging::all()
{
    currentPage = 1;
    mode = PagingMode::AllRows;
}

void ListPaging::afterAllRows()
{
    set(PageFirst, PagePrior, false);
    set(PageNext, PageLast, false);
}

void ListPaging::afterLoad(int pages)
{
    pageCount = pages;
    // Only a load of page 1 recomputes the buttons; on later pages the step methods have already
    // set them.
    if (currentPage == 1) {
        set(PageFirst, PagePrior, false);
        const bool more = pageCount > 1;
        enabled[PageNext] = enabled[PageLast] = enabled[PageAll] = more;
    }
}

int AbsoluteRowNumber(int index, int currentPage, int pageSize, bool paged)
{
    if (index < 0)
        return 0;
    // Index 2 on page 3 with 50 rows a page gives 2 + 100 + 1 = 103; unpaged it gives 3.
    return paged ? index + (currentPage - 1) * pageSize + 1 : index + 1;
}

int SpreadCheck(std::vector<bool> &checked, const std::vector<int> &selected, int row, bool newState)
{
    int delta = 0;
    for (int other : selected) {
        // The row itself is left out because its state may already be the new one; it is counted
        // at the end. Ticking row 1 with rows 1, 2 and 3 selected and row 2 already ticked counts
        // row 3 and row 1, so the result is 2.
        if (other == row || other < 0 || other >= int(checked.size()))
            continue;
        if (checked[size_t(other)] != newState) {
            checked[size_t(other)] = newState;
            delta += newState ? 1 : -1;
        }
    }
    if (row >= 0 && row < int(checked.size()))
        checked[size_t(row)] = newState;
    return delta + (newState ? 1 : -1);
}
