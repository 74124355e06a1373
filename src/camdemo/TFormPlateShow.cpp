/*
 * Loads one picture file into a label that scales it to the window, without keeping its
 * proportions.
 */
#include "camdemo/TFormPlateShow.h"

#include "ui_TFormPlateShow.h"

#include <QPixmap>

TFormPlateShow::TFormPlateShow(const QString &path, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TFormPlateShow>())
{
    ui->setupUi(this);
    // The picture fits the dialog (463 x 392), whatever its own size.
    ui->imgPicture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    ui->imgPicture->setMinimumSize(1, 1);
    ui->imgPicture->setScaledContents(true);
    // A file that cannot be loaded gives a null pixmap, and the picture area stays empty.
    ui->imgPicture->setPixmap(QPixmap(path));
    resize(463, 392);
}

TFormPlateShow::~TFormPlateShow() = default;
