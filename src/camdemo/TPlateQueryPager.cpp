/*
 * Tracks the current page of a query result; Start must run for each new count, as it returns to
 * the first page.
 */
#include "camdemo/TPlateQueryPager.h"

#include <QCoreApplication>

void TPlateQueryPager::Start(int count)
{
    m_page = 0;
    if (count <= 0) {
        m_count = 0;
        m_pages = 0;
        return;
    }
    m_count = count;
    // Rounds up: 41 records give (41 + 19) / 20 = 3 pages.
    m_pages = (count + PageSize - 1) / PageSize;
}

bool TPlateQueryPager::Previous()
{
    if (m_page == 0)
        return false;
    --m_page;
    return true;
}

bool TPlateQueryPager::Next()
{
    // Also stops when there are no pages, since 1 >= 0.
    if (m_page + 1 >= m_pages)
        return false;
    ++m_page;
    return true;
}

QString TPlateQueryPager::Label() const
{
    if (m_pages == 0)
        return QCoreApplication::translate("TPlateQueryPager", "共 0 条记录");
    return QCoreApplication::translate("TPlateQueryPager", "共%1条记录, %2/%3")
        .arg(QString::number(m_count), QString::number(m_page + 1), QString::number(m_pages));
}
