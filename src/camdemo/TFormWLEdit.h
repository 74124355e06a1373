#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class TFormWLEdit;
}
class TFormWhiteList;

// "修改白名单": the selected white-list row; "确定" updates it by its id, runs the white list's
// query again and closes. The parent is the white-list dialog.
class TFormWLEdit final : public QDialog
{
    Q_OBJECT
public:
    struct TRow
    {
        int id = 0;
        QString plate;
        bool enabled = false;
        QString expiry; // as the list shows it: "2024-05-06 12:34:56"
        bool alarm = false;
    };

    TFormWLEdit(int device, const TRow &row, TFormWhiteList *list);
    ~TFormWLEdit() override;

private:
    void Save();

    std::unique_ptr<Ui::TFormWLEdit> ui;
    int m_device;
    int m_id;
    TFormWhiteList *m_list;
};
