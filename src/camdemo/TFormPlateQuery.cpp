/*
 * Searches the plate records stored in a camera by time and plate text and lists them page by
 * page. Query asks for the count, starts m_pager with it and remembers the search; FetchPage then
 * requests one page. The rows do not come back from that call but through ResultCallback, which
 * posts copies to AddRow by way of the current relay. m_relay therefore also marks the page on
 * show, and it is replaced with each fetch. A double click loads the record's picture by its ID,
 * saves it and opens it.
 */
#include "camdemo/TFormPlateQuery.h"

#include "camdemo/TCallbackRelay.h"
#include "camdemo/TDemoMessage.h"
#include "camdemo/TFormPlateShow.h"
#include "camdemo/TKqApi.h"
#include "camdemo/TPlateText.h"
#include "camdemo/TRecordText.h"
#include "ui_TFormPlateQuery.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <vector>

namespace {

// The record is copied because the posted call may run after the library has taken its pointer
// back. The two images are ignored here; ShowPicture loads a picture only when it is asked for.
void KQLPR_CALL ResultCallback(int32_t, void *user, const KqLPRPlateResult *result, int32_t,
                               uint8_t kind, const KqLPRImage *, const KqLPRImage *)
{
    auto *relay = static_cast<TCallbackRelay *>(user);
    if (!relay || !result)
        return;
    const KqLPRPlateResult copy = *result;
    const int kindValue = kind;
    // The relay travels with the record so that AddRow can tell which page request it belongs to.
    relay->Post([relay, copy, kindValue](QObject *dialog) {
        static_cast<TFormPlateQuery *>(dialog)->AddRow(relay, copy, kindValue);
    });
}

// The library takes "yyyy-MM-dd hh:mm:ss" (24-hour).
QByteArray TimeText(const QDate &date, const QTime &time)
{
    return (date.toString(QStringLiteral("yyyy-MM-dd ")) + time.toString(QStringLiteral("HH:mm:ss")))
        .toLatin1();
}

} // namespace

TFormPlateQuery::TFormPlateQuery(int device, const QString &dataDir, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TFormPlateQuery>())
    , m_device(device)
    , m_dataDir(dataDir)
    , m_relay(TCallbackRelay::Make(this))
{
    ui->setupUi(this);
    const QDateTime now = QDateTime::currentDateTime();
    ui->dtpStartDate->setDate(now.date());
    ui->dtpStartTime->setTime(now.time());
    ui->dtpEndDate->setDate(now.date());
    ui->dtpEndTime->setTime(now.time());
    ui->lvRecords->setHeaderLabels({tr("记录ID"), tr("车牌号"),
                                    tr("记录时间"), tr("触发类型"),
                                    tr("车牌颜色")});
    const int widths[] = {70, 90, 150, 90, 70};
    for (int c = 0; c < 5; ++c)
        ui->lvRecords->setColumnWidth(c, widths[c]);
    KQ(KqLPRClient_SetQueryPlateCallBack)(m_device, &ResultCallback, m_relay);

    connect(ui->btnQuery, &QPushButton::clicked, this, &TFormPlateQuery::Query);
    connect(ui->btnPrev, &QPushButton::clicked, this, &TFormPlateQuery::Previous);
    connect(ui->btnNext, &QPushButton::clicked, this, &TFormPlateQuery::Next);
    connect(ui->lvRecords, &QTreeWidget::itemDoubleClicked, this, &TFormPlateQuery::ShowPicture);
}

TFormPlateQuery::~TFormPlateQuery()
{
    // Detached before unregistering, so that records already posted do not reach a dialog that is
    // being destroyed.
    m_relay->Detach();
    KQ(KqLPRClient_SetQueryPlateCallBack)(m_device, nullptr, nullptr);
}

void TFormPlateQuery::AddRow(const TCallbackRelay *relay, const KqLPRPlateResult &record, int kind)
{
    // A record posted for an earlier page carries that page's relay and is dropped; otherwise it
    // would mix with the rows of the page now on show.
    if (relay != m_relay)
        return;
    new QTreeWidgetItem(
        ui->lvRecords,
        {QString::number(record.recordId), TPlateText::Field(record.plate, sizeof record.plate),
         TRecordText::DateTime(record.year, record.month, record.day, record.hour, record.minute,
                               record.second),
         TRecordText::TriggerType(kind), TRecordText::Colour(record.colour)});
}

void TFormPlateQuery::Query()
{
    const QString filter = ui->edtPlate->text();
    // The limit counts GBK bytes, not characters: 京A12345 has 7 characters but takes 8 bytes,
    // since the Chinese one needs two. A negative length is refused with the same message.
    const int bytes = TPlateText::GbkLength(filter);
    if (bytes < 0 || bytes > 31) {
        TDemoMessage::Show(this, tr("车牌号不能超过31个字节!"));
        return;
    }
    ui->lvRecords->clear();
    // The previous search is forgotten before the camera is asked. With no match, m_start and
    // m_end stay empty and no page is fetched.
    m_pager.Start(0);
    m_start.clear();
    m_end.clear();
    const QByteArray start = TimeText(ui->dtpStartDate->date(), ui->dtpStartTime->time());
    const QByteArray end = TimeText(ui->dtpEndDate->date(), ui->dtpEndTime->time());
    const QByteArray plate = TPlateText::ToGbk(filter);
    const int count = KQ(KqLPRClient_QueryCountByTimeAndPlate)(m_device, start.constData(),
                                                               end.constData(), plate.constData());
    m_pager.Start(count);
    ui->lblPage->setText(m_pager.Label());
    if (!m_pager.HasRecords())
        return;
    // Paging uses these saved values and not the boxes, so editing a date or the plate after the
    // search does not change what the next page shows.
    m_start = start;
    m_end = end;
    m_filter = plate;
    FetchPage(0);
}

void TFormPlateQuery::FetchPage(int page)
{
    ui->lvRecords->clear();
    // A relay per page: records of the page before still on their way are dropped.
    m_relay->Detach();
    m_relay = TCallbackRelay::Make(this);
    // The new relay has to be registered before the page is requested, because the rows arrive
    // through this callback.
    KQ(KqLPRClient_SetQueryPlateCallBack)(m_device, &ResultCallback, m_relay);
    KQ(KqLPRClient_QueryPageRecordByTimeAndPlate)(m_device, m_start.constData(), m_end.constData(),
                                                  m_filter.constData(), TPlateQueryPager::First(page),
                                                  TPlateQueryPager::Last(page));
}

void TFormPlateQuery::Previous()
{
    if (!m_pager.Previous()) {
        TDemoMessage::Show(this, TPlateQueryPager::NoPreviousMessage());
        return;
    }
    // Page() is read after the pager has moved, so it already names the page to fetch.
    FetchPage(m_pager.Page());
    ui->lblPage->setText(m_pager.Label());
}

void TFormPlateQuery::Next()
{
    if (!m_pager.Next()) {
        TDemoMessage::Show(this, TPlateQueryPager::NoNextMessage());
        return;
    }
    FetchPage(m_pager.Page());
    ui->lblPage->setText(m_pager.Label());
}

void TFormPlateQuery::ShowPicture(QTreeWidgetItem *item)
{
    if (!item)
        return;
    bool ok = false;
    // Column 0 holds the record ID as AddRow wrote it, and it is the key for loading the picture.
    const int id = item->text(0).toInt(&ok);
    if (!ok)
        return;
    std::vector<unsigned char> buffer(PictureBufferSize);
    // Starts as the room in the buffer and is read after the call as the picture's length.
    int32_t size = PictureBufferSize;
    if (KQ(KqLPRClient_LoadImageById)(m_device, id, buffer.data(), &size) != 0)
        return;
    // The folder name is appended without a separator, so m_dataDir has to end in a slash.
    const QString dir = m_dataDir + QStringLiteral("Query/");
    QDir().mkpath(dir);
    // Lengths from 1 to 1048575 are accepted; one that equals the whole buffer, 1048576, is
    // refused just like an empty picture.
    if (size <= 0 || size > PictureBufferSize - 1) {
        TDemoMessage::Show(this, tr("图片已删除!"));
        return;
    }
    const QString path = dir + QString::number(id) + QStringLiteral(".jpg");
    // QSaveFile puts the new content in place only at commit, so a failed write leaves an earlier
    // picture of the same ID intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(reinterpret_cast<const char *>(buffer.data()), size) != size || !file.commit()) {
        TDemoMessage::Show(this, tr("图片保存失败: ") + path);
        return;
    }
    // The viewer deletes itself on closing; otherwise each double click would leave one more
    // dialog alive until this one goes.
    auto *show = new TFormPlateShow(path, this);
    show->setAttribute(Qt::WA_DeleteOnClose);
    show->show();
}
