#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TFormPlateShow;
}

// "图片": one JPEG file, stretched to the window.
class TFormPlateShow final : public QDialog
{
    Q_OBJECT
public:
    TFormPlateShow(const QString &path, QWidget *parent = nullptr);
    ~TFormPlateShow() override;

private:
    std::unique_ptr<Ui::TFormPlateShow> ui;
};
