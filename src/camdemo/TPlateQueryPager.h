#pragma once

#include <QCoreApplication>
#include <QString>

// Paging of the plate query dialog: 20 records a page, the current page from 0, the page
// label and the messages at either end.
class TPlateQueryPager final
{
public:
    static constexpr int PageSize = 20;

    // A new query found `count` records; afterwards page 0 is current when there are any.
    void Start(int count);
    int Count() const { return m_count; }
    int Page() const { return m_page; }
    int PageCount() const { return m_pages; }
    bool HasRecords() const { return m_pages > 0; }

    // Records first..last of page p (last excluded), as the library's page query takes them.
    static int First(int page) { return page * PageSize; }
    static int Last(int page) { return (page + 1) * PageSize; }

    // Move a page back or on; false (and nothing moves) at either end.
    bool Previous();
    bool Next();

    QString Label() const; // "共 0 条记录" or "共41条记录, 1/3"
    static QString NoPreviousMessage() { return QCoreApplication::translate("TPlateQueryPager", "无上一页记录!"); }
    static QString NoNextMessage() { return QCoreApplication::translate("TPlateQueryPager", "无下一页记录!"); }

private:
    int m_count = 0;
    int m_page = 0;
    int m_pages = 0;
};
