/*
 * Collects one new white-list entry and imports it into the camera. Save has the controls checked
 * and packed into a vehicle record, imports that as a single row, has the list dialog query again
 * so that it shows the camera's state, and closes.
 */
#include "camdemo/TFormWLAdd.h"

#include "camdemo/TDemoMessage.h"
#include "camdemo/TFormWhiteList.h"
#include "camdemo/TKqApi.h"
#include "camdemo/TWhiteListVehicle.h"
#include "ui_TFormWLAdd.h"

TFormWLAdd::TFormWLAdd(int device, TFormWhiteList *list)
    : QDialog(list)
    , ui(std::make_unique<Ui::TFormWLAdd>())
    , m_device(device)
    , m_list(list)
{
    ui->setupUi(this);
    // A new entry works as saved: enabled, for a year.
    const QDateTime expiry = QDateTime::currentDateTime().addYears(1);
    ui->chkEnable->setChecked(true);
    ui->dtpDate->setDate(expiry.date());
    ui->dtpTime->setTime(expiry.time());
    connect(ui->btnSave, &QPushButton::clicked, this, &TFormWLAdd::Save);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::close);
}

TFormWLAdd::~TFormWLAdd() = default;

void TFormWLAdd::Save()
{
    KqLPRVehicle vehicle{};
    // Build returns the text of the problem, or an empty string once vehicle is filled. A new
    // entry passes 0 as its ID.
    const QString problem = TWhiteListVehicle::Build(
        0, ui->edtPlate->text(), ui->chkEnable->isChecked(),
        QDateTime(ui->dtpDate->date(), ui->dtpTime->time()), ui->chkAlarm->isChecked(), true,
        &vehicle);
    if (!problem.isEmpty()) {
        TDemoMessage::Show(this, problem);
        return;
    }
    // The row only points to the local vehicle, which has to stay alive until the import returns.
    const KqLPRWhiteListRow rows[1] = {{0, &vehicle}};
    const KqLPRWhiteListRow second[1] = {{0, nullptr}};
    KQ(KqLPRClient_WhiteListImportRows)(m_device, 1, rows, second);
    m_list->Query();
    close();
}
