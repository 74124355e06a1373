#pragma once

#include "camdemo/TPlateQueryPager.h"
#include "sdk/kqlpr/KqLPRSDK.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TFormPlateQuery;
}
class QTreeWidgetItem;
class TCallbackRelay;

// "车牌查询": the plate records stored in the camera between two times, 20 a page, with the
// record's picture on a double click (saved to Query/<id>.jpg). Records arrive through the
// library's query callback, posted as copies. Closing unregisters the callback.
class TFormPlateQuery final : public QDialog
{
    Q_OBJECT
public:
    TFormPlateQuery(int device, const QString &dataDir, QWidget *parent = nullptr);
    ~TFormPlateQuery() override;

    void AddRow(const KqLPRPlateResult &record, int kind);
    const TPlateQueryPager &Pager() const { return m_pager; }

    static constexpr int PictureBufferSize = 1048576;

private:
    void Query();
    void FetchPage(int page);
    void Previous();
    void Next();
    void ShowPicture(QTreeWidgetItem *item);

    std::unique_ptr<Ui::TFormPlateQuery> ui;
    int m_device;
    QString m_dataDir;
    TCallbackRelay *m_relay;
    TPlateQueryPager m_pager;
    QByteArray m_start;
    QByteArray m_end;
    QByteArray m_filter;
};
