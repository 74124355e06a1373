/*
 * Lists a camera's white list in a tree and opens the dialogs that change it. A query registers
 * RowCallback with a fresh relay and then starts the load; each row is copied, posted through the
 * relay and added by AddRow. The current relay identifies the current query, so a row carrying
 * another relay is ignored. Delete and Edit read their data back from the tree's text, which makes
 * the column order set in the constructor a contract between these methods.
 */
#include "camdemo/TFormWhiteList.h"

#include "camdemo/TCallbackRelay.h"
#include "camdemo/TDemoMessage.h"
#include "camdemo/TFormWLAdd.h"
#include "camdemo/TFormWLEdit.h"
#include "camdemo/TKqApi.h"
#include "camdemo/TPlateText.h"
#include "camdemo/TRecordText.h"
#include "ui_TFormWhiteList.h"

#include <cstring>

namespace {

void KQLPR_CALL RowCallback(int32_t, const KqLPRVehicle *vehicle, int32_t, void *user)
{
    auto *relay = static_cast<TCallbackRelay *>(user);
    if (!relay || !vehicle)
        return;
    // The copy lets the posted call run after this callback has returned, without touching the
    // library's pointer.
    const KqLPRVehicle copy = *vehicle;
    // The relay travels with the row so that AddRow can tell which query it belongs to.
    relay->Post([relay, copy](QObject *dialog) {
        static_cast<TFormWhiteList *>(dialog)->AddRow(relay, copy);
    });
}

} // namespace

TFormWhiteList::TFormWhiteList(int device, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TFormWhiteList>())
    , m_device(device)
{
    ui->setupUi(this);
    ui->lvWhiteList->setHeaderLabels({tr("车牌ID"), tr("车牌号"),
                                      tr("是否启用"), tr("过期时间"),
                                      tr("是否报警")});
    // One width per header label: id, plate, enabled, expiry, alarm. AddRow fills the columns in
    // this order, and Delete and Edit read them by index.
    const int widths[] = {70, 90, 70, 155, 70};
    for (int c = 0; c < 5; ++c)
        ui->lvWhiteList->setColumnWidth(c, widths[c]);
    ui->lvWhiteList->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->lvWhiteList->setAllColumnsShowFocus(true);

    connect(ui->btnQuery, &QPushButton::clicked, this, &TFormWhiteList::Query);
    connect(ui->btnDelete, &QPushButton::clicked, this, &TFormWhiteList::Delete);
    connect(ui->btnAdd, &QPushButton::clicked, this, &TFormWhiteList::Add);
    connect(ui->btnEdit, &QPushButton::clicked, this, &TFormWhiteList::Edit);
}

TFormWhiteList::~TFormWhiteList()
{
    // Runs while ui is still alive, since members are destroyed only after this body.
    Unregister();
}

void TFormWhiteList::Unregister()
{
    // Without a query there is no registration to undo; a second call also ends here.
    if (!m_relay)
        return;
    m_relay->Detach();
    m_relay = nullptr;
    KQ(KqLPRClient_WhiteListSetQueryCallBack)(m_device, nullptr, nullptr);
}

void TFormWhiteList::Query()
{
    const QString text = ui->edtSearch->text();
    const int bytes = TPlateText::GbkLength(text);
    // GbkLength gives -1 for text that GBK cannot hold, so this one message covers both cases.
    // Passing the check also means ToField below has room for the text and its zero.
    if (bytes < 0 || bytes > MaxSearchBytes) {
        TDemoMessage::Show(this, tr("车牌号不能超过31个字节!"));
        return;
    }
    ui->lvWhiteList->clear();
    // A relay per query: rows of an earlier query still on their way are dropped.
    if (m_relay)
        m_relay->Detach();
    m_relay = TCallbackRelay::Make(this);
    // The callback has to be in place before the load call below, which starts the rows coming.
    KQ(KqLPRClient_WhiteListSetQueryCallBack)(m_device, &RowCallback, m_relay);
    KqLPRWLCondition condition{};
    std::memcpy(condition.key, "PlateID", 7);
    TPlateText::ToField(text, condition.value, sizeof condition.value);
    KqLPRWLConditionSet conditions{0, 1, &condition};
    KqLPRWLOptions options{};
    options.byCallback = 1;
    const KqLPRWLQuery query{&conditions, &options, 0};
    KQ(KqLPRClient_WhiteListLoadVehicle)(m_device, &query);
}

void TFormWhiteList::AddRow(const TCallbackRelay *relay, const KqLPRVehicle &vehicle)
{
    // Only the pointers are compared. After Unregister m_relay is null, so a late row matches
    // nothing.
    if (relay != m_relay)
        return;
    const QString expiry = TRecordText::DateTime(vehicle.expiry[0], vehicle.expiry[1],
                                                 vehicle.expiry[2], vehicle.expiry[3],
                                                 vehicle.expiry[4], vehicle.expiry[5]);
    new QTreeWidgetItem(ui->lvWhiteList,
                        {QString::number(vehicle.id), TPlateText::Field(vehicle.plate, sizeof vehicle.plate),
                         QString::number(vehicle.enabled), expiry, QString::number(vehicle.alarm)});
}

void TFormWhiteList::Delete()
{
    QTreeWidgetItem *item = ui->lvWhiteList->currentItem();
    // The current item can be unselected, and then nothing is deleted.
    if (!item || !item->isSelected())
        return;
    KQ(KqLPRClient_WhiteListDeleteVehicle)(m_device, TPlateText::ToGbk(item->text(1)).constData());
    // Deleting a QTreeWidgetItem also takes it out of its tree.
    delete item;
}

void TFormWhiteList::Add()
{
    auto *dialog = new TFormWLAdd(m_device, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void TFormWhiteList::Edit()
{
    QTreeWidgetItem *item = ui->lvWhiteList->currentItem();
    if (!item || !item->isSelected())
        return;
    // The row is passed as values because the dialog is not modal: a query run meanwhile clears
    // the tree and its items. Flags were written as numbers, so only the text "1" reads as true.
    TFormWLEdit::TRow row{item->text(0).toInt(), item->text(1), item->text(2) == QLatin1String("1"),
                          item->text(3), item->text(4) == QLatin1String("1")};
    auto *dialog = new TFormWLEdit(m_device, row, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}
