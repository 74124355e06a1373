#pragma once

#include "discovery/TCameraSearchRecord.h"
#include "transport/TDeviceInfo.h"

#include <QString>

#include <functional>

class QTreeWidget;
class QTreeWidgetItem;

// What the main window's device list does with its rows: the rows the three searches add
// (UDP device information, camera SDK results, raw Ethernet replies), which row a button acts
// on, what kind of device a row is, the count text and the sorting by the address caption.
//
// Rows: caption (column 0) = IP address with the image of the device kind; then type, MAC
// address or device number, gateway, port, state.
// - A UDP reply lists types "03", "00", "04", "05" only; a device that answers again (unicast
//   and multicast, or through two network cards) keeps its one UDP row, updated in place.
// - An SDK result or a raw reply first removes every row with the same caption; when one of
//   them was selected, the new row is (the SDK search keeps answering after the search ends).
// - Once a column header was clicked, new rows go to their place in that order.
// - The SDK search asks again every second while it runs: a camera row it has not seen for a
//   while is gone from the network (RemoveVanished).
//
// Works on the QTreeWidget it is given (not owned); GUI thread only.
class TGateList final
{
public:
    enum class TKind { DisplayBoard, KqCamera, QorCamera, AdvertisingBoard, Unsupported };
    enum class TOrigin { Udp = 0, Sdk = 1, Raw = 2 };

    // clock: milliseconds of a steady clock (the rows' last-seen times); a default one when empty.
    explicit TGateList(QTreeWidget *view, std::function<qint64()> clock = {});

    // Columns, widths and the list's behaviour (check boxes, whole-row selection, read-only).
    void SetUp();

    // Adds (or updates) the row of a decoded device-information reply; false when its type is
    // not listed.
    bool AddDevice(const TDeviceInfo &device);
    void AddSdkCamera(const TCameraSearchRecord &record);
    // A raw Ethernet reply: the camera's address and its MAC as 6 + "-" + 6 hex digits.
    void AddRawCamera(const QString &ipAddress, const QString &macText);

    // Removes the camera rows of the SDK search that no answer refreshed for more than maxAgeMs;
    // returns how many.
    int RemoveVanished(qint64 maxAgeMs);

    void Clear();
    int Count() const;
    // " 共 " + number of rows + " 个"
    QString CountText() const;

    // The row a button acts on: none when the list is empty; the only row even when it is not
    // selected; else the selected row, none when none is.
    QTreeWidgetItem *ChooseRow() const;
    static QString CaptionOf(const QTreeWidgetItem *row);
    // The type as the searches name it ("显示屏主板", "004相机", ...), whatever the language.
    static QString TypeOf(const QTreeWidgetItem *row);
    // The type as column 1 shows it (in the interface's language).
    static QString TypeCaptionOf(const QTreeWidgetItem *row);
    static TOrigin OriginOf(const QTreeWidgetItem *row);
    // The row's "端口" as a number; 0 when it holds none (or no valid port).
    static quint16 PortOf(const QTreeWidgetItem *row);
    static TKind KindOf(const QString &typeText);
    static bool IsCamera(const QString &typeText);

    // A click on a column header: direction flips (1 first), rows sorted by their captions
    // compared as text ignoring case, times the direction, whatever the column.
    void ColumnClicked(int column);
    int SortColumn() const { return m_sortColumn; }
    int SortDirection() const { return m_sortDirection; }
    static int Compare(const QTreeWidgetItem *a, const QTreeWidgetItem *b, int direction);

private:
    QTreeWidgetItem *AddRow(const QString &caption, int image, const QStringList &subItems,
                            TOrigin origin);
    // Removes every row with that caption; true when one of them was selected.
    bool RemoveCaption(const QString &caption);
    // RemoveCaption, then AddRow; the new row is selected when a removed one was.
    void ReplaceRow(const QString &caption, int image, const QStringList &subItems, TOrigin origin);
    void Sort();

    QTreeWidget *m_view;
    std::function<qint64()> m_now;
    int m_sortColumn = 0;
    int m_sortDirection = 0;
};
