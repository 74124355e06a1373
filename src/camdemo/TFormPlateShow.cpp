#include "camdemo/TFormPlateShow.h"

#include "ui_TFormPlateShow.h"

#include <QPixmap>

TFormPlateShow::TFormPlateShow(const QString &path, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TFormPlateShow>())
{
    ui->setupUi(this);
    ui->imgPicture->setPixmap(QPixmap(path));
}

TFormPlateShow::~TFormPlateShow() = default;
