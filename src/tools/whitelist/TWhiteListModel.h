#pragma once

#include "tools/whitelist/TWhiteListImport.h"

#include <QAbstractTableModel>
#include <QList>

// The rows of an imported white list as the white list window's list shows them: columns
// "车牌号码", "起始日期", "截止日期", texts as they stood in the file. Read-only; the texts are
// shown as plain text. GUI thread only.
class TWhiteListModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    void SetRows(const TWhiteListRows &rows);
    const TWhiteListRows &Rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    TWhiteListRows m_rows;
};
