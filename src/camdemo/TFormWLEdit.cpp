/*
 * Edits an existing white-list entry. The constructor copies the given row into the controls and
 * keeps its ID, which Save puts into the rebuilt record so that the camera updates that entry and
 * adds no other. The list dialog then queries again and this one closes.
 */
#include "camdemo/TFormWLEdit.h"

#include "camdemo/TDemoMessage.h"
#include "camdemo/TFormWhiteList.h"
#include "camdemo/TKqApi.h"
#include "camdemo/TRecordText.h"
#include "camdemo/TWhiteListVehicle.h"
#include "ui_TFormWLEdit.h"

TFormWLEdit::TFormWLEdit(int device, const TRow &row, TFormWhiteList *list)
    : QDialog(list)
    , ui(std::make_unique<Ui::TFormWLEdit>())
    , m_device(device)
    , m_id(row.id)
    , m_list(list)
{
    ui->setupUi(this);
    ui->edtPlate->setText(row.plate);
    ui->chkEnable->setChecked(row.enabled);
    ui->chkAlarm->setChecked(row.alarm);
    const QDate date = TRecordText::ExpiryDate(row.expiry);
    const QTime time = TRecordText::ExpiryTime(row.expiry);
    // An expiry text that does not give a valid date or time leaves that box at its own preset
    // value.
    if (date.isValid())
        ui->dtpDate->setDate(date);
    if (time.isValid())
        ui->dtpTime->setTime(time);
    connect(ui->btnOK, &QPushButton::clicked, this, &TFormWLEdit::Save);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::close);
}

TFormWLEdit::~TFormWLEdit() = default;

void TFormWLEdit::Save()
{
    KqLPRVehicle vehicle{};
    const QString problem = TWhiteListVehicle::Build(
        m_id, ui->edtPlate->text(), ui->chkEnable->isChecked(),
        QDateTime(ui->dtpDate->date(), ui->dtpTime->time()), ui->chkAlarm->isChecked(), false,
        &vehicle);
    // Nothing has been sent at this point, so the user can correct the entry and save again.
    if (!problem.isEmpty()) {
        TDemoMessage::Show(this, problem);
        return;
    }
    KQ(KqLPRClient_WhiteListUpdateVehicleByID)(m_device, &vehicle);
    m_list->Query();
    close();
}
