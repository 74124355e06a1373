/*
 * Turns the entries of the voice table into a check list and, on OK, the ticked rows into one text
 * for the caller's line edit. A row's position in the list is the only link back to the table,
 * because Compose receives positions and not texts, so the list must keep the order of Entries().
 */
#include "tools/display/TfrmVoiceList.h"

#include "protocol/TVoicePickList.h"
#include "ui/TAccessibleNames.h"
#include "ui_TfrmVoiceList.h"

#include <QLineEdit>
#include <QListWidgetItem>

TfrmVoiceList::TfrmVoiceList(QLineEdit *target, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmVoiceList>()), m_target(target)
{
    ui->setupUi(this);
    for (std::string_view entry : TVoicePickList::Entries()) {
        auto *item = new QListWidgetItem(
            QString::fromUtf8(entry.data(), static_cast<qsizetype>(entry.size())),
            ui->chklstVoiceList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    TAccessibleNames::Apply(this);
    connect(ui->btnOK, &QPushButton::clicked, this, &TfrmVoiceList::btnOKClick);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmVoiceList::~TfrmVoiceList() = default;

void TfrmVoiceList::SetTicked(int position, bool ticked)
{
    // A position outside the list gives a null item, so such a call changes nothing.
    if (QListWidgetItem *item = ui->chklstVoiceList->item(position))
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void TfrmVoiceList::btnOKClick()
{
    std::vector<std::size_t> ticked;
    for (int i = 0; i < ui->chklstVoiceList->count(); ++i)
        if (ui->chklstVoiceList->item(i)->checkState() == Qt::Checked)
            ticked.push_back(static_cast<std::size_t>(i));
    // Without a composed text, or once the target is deleted, nothing is written, yet the dialog
    // is still accepted.
    if (const auto text = TVoicePickList::Compose(ticked); text && m_target)
        m_target->setText(QString::fromStdString(*text));
    accept();
}
