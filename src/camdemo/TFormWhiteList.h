#pragma once

#include "sdk/kqlpr/KqLPRSDK.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TFormWhiteList;
}
class TCallbackRelay;

// "白名单": the camera's white list. "查询" lists the rows whose plate holds the search text
// (rows arrive through the library's row callback, posted as copies); "添加" and "修改" open
// their dialogs, which run the query again; "删除" deletes the selected row's plate.
// Closing unregisters the row callback.
class TFormWhiteList final : public QDialog
{
    Q_OBJECT
public:
    TFormWhiteList(int device, QWidget *parent = nullptr);
    ~TFormWhiteList() override;

    void Query();
    void AddRow(const KqLPRVehicle &vehicle);

    static constexpr int MaxSearchBytes = 31; // the condition's value field holds 31 + 0

private:
    void Delete();
    void Edit();
    void Add();
    void Unregister();

    std::unique_ptr<Ui::TFormWhiteList> ui;
    int m_device;
    TCallbackRelay *m_relay = nullptr;
};
