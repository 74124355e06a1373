#include "camdemo/TPlateQueryPager.h"

void TPlateQueryPager::Start(int count)
{
    m_page = 0;
    if (count <= 0) {
        m_count = 0;
        m_pages = 0;
        return;
    }
    m_count = count;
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
    if (m_page + 1 >= m_pages)
        return false;
    ++m_page;
    return true;
}

QString TPlateQueryPager::Label() const
{
    if (m_pages == 0)
        return QStringLiteral("共 0 条记录");
    return QStringLiteral("共") + QString::number(m_count) + QStringLiteral("条记录, ")
           + QString::number(m_page + 1) + QLatin1Char('/') + QString::number(m_pages);
}
