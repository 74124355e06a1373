#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TFormWLAdd;
}
class TFormWhiteList;

// "添加白名单": a new white-list row; "保存" imports it, runs the white list's query again and
// closes. The parent is the white-list dialog.
class TFormWLAdd final : public QDialog
{
    Q_OBJECT
public:
    TFormWLAdd(int device, TFormWhiteList *list);
    ~TFormWLAdd() override;

private:
    void Save();

    std::unique_ptr<Ui::TFormWLAdd> ui;
    int m_device;
    TFormWhiteList *m_list;
};
