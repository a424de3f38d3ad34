#pragma once

#include <QString>
#include <array>
#include <vector>

// The rules every list window of server rows shares, apart from widgets:
// the order of two rows, the page buttons, the absolute row number and the
// spreading of a check box to the other selected rows.

// The runtime's ordinal text comparison: only the Latin letters a-z are
// folded to upper case, every other character (Chinese included) compares
// by its UTF-16 code unit. Negative, 0 or positive.
int CompareListText(const QString &a, const QString &b);

// The number a numeric cell holds; a cell that is empty or no number counts
// as 0, so that a comparison never fails.
double ListCellNumber(const QString &cell);

// The direction a column click sorts in. Plain sorts text columns Z to A
// and numeric ones ascending; Reversed turns both round.
enum class SortOrder { Plain, Reversed };

// The order of two rows by the cells of the sorted column (negative puts A
// first). Text columns sort by the negated CompareListText, numeric ones by
// value, numbers closer than 0.0001 being equal; SortOrder::Reversed reverses it.
int CompareListCells(const QString &a, const QString &b, bool asText, SortOrder order);

// The order of the next column click: each click turns the order round.
inline SortOrder NextSortOrder(SortOrder order)
{
    return order == SortOrder::Reversed ? SortOrder::Plain : SortOrder::Reversed;
}

// The page buttons, in the order they stand right of the status bar.
enum PageButton { PageFirst = 0, PagePrior, PageNext, PageLast, PageAll, PageButtonCount };

// Whether a list reads one page per request or all rows in one (全部).
enum class PagingMode { AllRows, Paged };
// The fetch mode digit the server takes for it.
inline int FetchMode(PagingMode mode) { return mode == PagingMode::Paged ? 1 : 0; }

// currentPage, pageCount and mode of a paged list with the enabled
// state of its five page buttons. Each button's step returns whether the
// list loads afterwards; afterLoad() is what every load does to the
// buttons once the pages are counted.
struct ListPaging {
    int currentPage = 1;
    int pageCount = 0;
    PagingMode mode = PagingMode::Paged;
    std::array<bool, PageButtonCount> enabled{false, false, false, false, false};

    // A new query (查询, a change of scope, the advanced query, the first show).
    void newQuery();
    bool first();
    bool prior();
    bool next();
    bool last();
    // Selects all-rows mode; the caller loads and then calls afterAllRows().
    void all();
    void afterAllRows();
    // The count of the load that just ran (0 in all-rows mode or when it failed).
    void afterLoad(int pages);

private:
    void set(PageButton a, PageButton b, bool on) { enabled[a] = enabled[b] = on; }
};

// The number 当前行 shows for the row at index on the current page.
int AbsoluteRowNumber(int index, int currentPage, int pageSize, bool paged);

// A row's check box changed to newState, by a click (the row has the new
// state already) or by Space (it is about to get it). Every other selected
// row takes the same state. checked holds every row's state and is updated,
// the row included; the result is what m_checkedCount changes by: one per
// other row whose state changed, and +1 or -1 for the row itself.
int SpreadCheck(std::vector<bool> &checked, const std::vector<int> &selected, int row, bool newState);
