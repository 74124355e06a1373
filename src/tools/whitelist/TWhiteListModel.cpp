/*
 * Feeds a Qt table view from a copy of the imported rows. SetRows swaps the list inside a model
 * reset, after which the view asks for counts, cell texts and headings through the overrides.
 */
#include "tools/whitelist/TWhiteListModel.h"

void TWhiteListModel::SetRows(const TWhiteListRows &rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

int TWhiteListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TWhiteListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant TWhiteListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() ||
        (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    // The compact store builds a row on each call, so it is fetched once here, after the bounds
    // test that at() relies on.
    const TWhiteListRow row = m_rows.at(index.row());
    switch (index.column()) {
    case 0:
        return row.plate;
    case 1:
        return row.start;
    case 2:
        return row.end;
    default:
        return {};
    }
}

QVariant TWhiteListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case 0:
        return tr("车牌号码");
    case 1:
        return tr("起始日期");
    case 2:
        return tr("截止日期");
    default:
        return {};
    }
}
