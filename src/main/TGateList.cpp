#include "main/TGateList.h"

#include "ui/TDrawnPictures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QHeaderView>
#include <QTreeWidget>

#include <algorithm>

namespace {

constexpr int OriginRole = Qt::UserRole + 1;
constexpr int SeenRole = Qt::UserRole + 2; // ms on the list's clock when the search last saw the row

// The type as the searches name it (the Chinese name): the kind of a row is decided on it,
// whatever language column 1 shows.
constexpr int TypeRole = Qt::UserRole + 3;

QString Tr(const char *text)
{
    return QCoreApplication::translate("TGateList", text);
}

// A device-information text in the interface's language (TDeviceInfo marks them).
QString DeviceText(const QString &chinese)
{
    return QCoreApplication::translate("TDeviceInfo", chinese.toUtf8().constData());
}

// Edition and lane state: the lane state is made of parts ("-入口-出口"), each translated.
QString StateText(const QString &edition, const QString &laneState)
{
    QString lane;
    if (laneState.startsWith(QLatin1Char('-'))) {
        for (const QString &part : laneState.split(QLatin1Char('-'), Qt::SkipEmptyParts))
            lane += DeviceText(QLatin1Char('-') + part);
    } else if (!laneState.isEmpty()) {
        lane = DeviceText(laneState);
    }
    return (edition.isEmpty() ? QString() : DeviceText(edition)) + lane;
}

// The row icons, drawn once (GUI thread only, like the list) (a search may add hundreds of rows at once).
const QIcon &RowIcon(int image)
{
    static QHash<int, QIcon> icons;
    auto it = icons.find(image);
    if (it == icons.end())
        it = icons.insert(image, QIcon(TDrawnPictures::RowIcon(image)));
    return *it;
}

QString HexWord(quint32 word)
{
    return QString::number(word, 16).toUpper().rightJustified(6, QLatin1Char('0'));
}

} // namespace

TGateList::TGateList(QTreeWidget *view, std::function<qint64()> clock)
    : m_view(view), m_now(std::move(clock))
{
    if (!m_now) {
        m_now = [] {
            static QElapsedTimer started = [] { QElapsedTimer t; t.start(); return t; }();
            return started.elapsed();
        };
    }
}

void TGateList::SetUp()
{
    m_view->setColumnCount(6);
    m_view->setHeaderLabels({Tr(QT_TRANSLATE_NOOP("TGateList", "IP地址")),
                             Tr(QT_TRANSLATE_NOOP("TGateList", "类型")),
                             Tr(QT_TRANSLATE_NOOP("TGateList", "MAC地址/设备号")),
                             Tr(QT_TRANSLATE_NOOP("TGateList", "网关")),
                             Tr(QT_TRANSLATE_NOOP("TGateList", "端口")),
                             Tr(QT_TRANSLATE_NOOP("TGateList", "状态"))});
    // The columns fit the list's width: "端口" narrower than the default, "状态" takes the rest
    // (at least its own width), so no horizontal scroll bar cuts the state off.
    const int widths[] = {130, 100, 120, 95, 50, 162};
    for (int c = 0; c < 6; ++c)
        m_view->setColumnWidth(c, widths[c]);
    m_view->header()->setStretchLastSection(true);
    m_view->header()->setMinimumSectionSize(40);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_view->setRootIsDecorated(false);
    m_view->setItemsExpandable(false);
    m_view->setUniformRowHeights(true);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSortingEnabled(false);
    m_view->header()->setSectionsClickable(true);
    m_view->header()->setSortIndicatorShown(false);
    m_view->setIconSize(QSize(TDrawnPictures::IconSize, TDrawnPictures::IconSize));
    // Grid lines. A style sheet for the items takes the selection colours from the style sheet
    // too: without them a selected row was drawn white on white. The selected row keeps its
    // colours while the list has no focus (behind the right-click menu, during a dialog).
    m_view->setStyleSheet(QStringLiteral(
        "QTreeView::item { border-right: 1px solid #d8d8d8; border-bottom: 1px solid #d8d8d8; }"
        "QTreeView::item:selected, QTreeView::item:selected:!active {"
        " background: #3166c4; color: white; }"));
}

QTreeWidgetItem *TGateList::AddRow(const QString &caption, int image, const QStringList &subItems,
                                   TOrigin origin)
{
    // Column 1 shows the type in the interface's language; the name stays in TypeRole.
    QStringList shown = subItems;
    if (!shown.isEmpty())
        shown[0] = origin == TOrigin::Udp ? DeviceText(subItems[0])
                                          : QCoreApplication::translate("TGateList", subItems[0].toUtf8().constData());
    auto *row = new QTreeWidgetItem(QStringList{caption} + shown);
    if (!subItems.isEmpty())
        row->setData(1, TypeRole, subItems[0]);
    row->setIcon(0, RowIcon(image));
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    row->setCheckState(0, Qt::Unchecked);
    row->setData(0, OriginRole, static_cast<int>(origin));
    row->setData(0, SeenRole, m_now());
    // A sorted list stays sorted: the row goes after the last row that does not sort after it.
    int at = m_view->topLevelItemCount();
    if (m_sortDirection != 0) {
        at = 0;
        while (at < m_view->topLevelItemCount() &&
               Compare(m_view->topLevelItem(at), row, m_sortDirection) <= 0)
            ++at;
    }
    m_view->insertTopLevelItem(at, row);
    return row;
}

bool TGateList::RemoveCaption(const QString &caption)
{
    bool selected = false;
    for (int i = m_view->topLevelItemCount() - 1; i >= 0; --i) {
        if (m_view->topLevelItem(i)->text(0) == caption) {
            selected = selected || m_view->topLevelItem(i)->isSelected();
            delete m_view->takeTopLevelItem(i);
        }
    }
    return selected;
}

void TGateList::ReplaceRow(const QString &caption, int image, const QStringList &subItems,
                           TOrigin origin)
{
    // The camera searches answer again and again: the operator's choice of the row stays.
    const bool selected = RemoveCaption(caption);
    QTreeWidgetItem *row = AddRow(caption, image, subItems, origin);
    if (selected)
        m_view->setCurrentItem(row);
}

bool TGateList::AddDevice(const TDeviceInfo &device)
{
    const QString &type = device.typeCode;
    if (type != QLatin1String("03") && type != QLatin1String("00") &&
        type != QLatin1String("04") && type != QLatin1String("05"))
        return false;
    const int image = type == QLatin1String("04") ? 3 : type == QLatin1String("05") ? 6 : 1;
    const QStringList subItems{device.typeName, device.macAddress, device.gateway,
                               QString::number(device.port), StateText(device.edition, device.laneState)};
    for (int i = 0; i < m_view->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = m_view->topLevelItem(i);
        if (row->text(0) == device.ipAddress && OriginOf(row) == TOrigin::Udp) {
            for (int c = 0; c < subItems.size(); ++c)
                row->setText(c + 1, c == 0 ? DeviceText(subItems[c]) : subItems[c]);
            row->setData(1, TypeRole, device.typeName);
            row->setIcon(0, RowIcon(image));
            row->setData(0, SeenRole, m_now());
            return true;
        }
    }
    AddRow(device.ipAddress, image, subItems, TOrigin::Udp);
    return true;
}

void TGateList::AddSdkCamera(const TCameraSearchRecord &record)
{
    ReplaceRow(record.ipAddress, 2,
               {QStringLiteral(QT_TRANSLATE_NOOP("TGateList", "004相机")),
                HexWord(record.identityHigh) + QLatin1Char(' ') + HexWord(record.identityLow),
                QString(), QString::number(record.port), QString()},
               TOrigin::Sdk);
}

void TGateList::AddRawCamera(const QString &ipAddress, const QString &macText)
{
    ReplaceRow(ipAddress, 5, {QStringLiteral(QT_TRANSLATE_NOOP("TGateList", "005相机")), macText, QString(), QStringLiteral("8000"), QString()},
               TOrigin::Raw);
}

int TGateList::RemoveVanished(qint64 maxAgeMs)
{
    const qint64 now = m_now();
    int removed = 0;
    for (int i = m_view->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem *row = m_view->topLevelItem(i);
        if (OriginOf(row) == TOrigin::Sdk && now - row->data(0, SeenRole).toLongLong() > maxAgeMs) {
            delete m_view->takeTopLevelItem(i);
            ++removed;
        }
    }
    return removed;
}

void TGateList::Clear()
{
    m_view->clear();
}

int TGateList::Count() const
{
    return m_view->topLevelItemCount();
}

QString TGateList::CountText() const
{
    return Tr(QT_TRANSLATE_NOOP("TGateList", " 共 %1 个")).arg(Count());
}

QTreeWidgetItem *TGateList::ChooseRow() const
{
    const int count = m_view->topLevelItemCount();
    if (count == 0)
        return nullptr;
    if (count == 1)
        return m_view->topLevelItem(0);
    const QList<QTreeWidgetItem *> selected = m_view->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

QString TGateList::CaptionOf(const QTreeWidgetItem *row)
{
    return row ? row->text(0) : QString();
}

QString TGateList::TypeOf(const QTreeWidgetItem *row)
{
    if (!row)
        return {};
    const QVariant type = row->data(1, TypeRole);
    return type.isValid() ? type.toString() : row->text(1);
}

QString TGateList::TypeCaptionOf(const QTreeWidgetItem *row)
{
    return row ? row->text(1) : QString();
}

quint16 TGateList::PortOf(const QTreeWidgetItem *row)
{
    bool ok = false;
    const uint port = row ? row->text(4).toUInt(&ok) : 0;
    return ok && port <= 0xFFFF ? static_cast<quint16>(port) : quint16(0);
}

TGateList::TOrigin TGateList::OriginOf(const QTreeWidgetItem *row)
{
    return static_cast<TOrigin>(row->data(0, OriginRole).toInt());
}

TGateList::TKind TGateList::KindOf(const QString &typeText)
{
    // notr: the names of the searches (TypeRole), not the shown captions
    if (typeText == QStringLiteral("显示屏主板"))
        return TKind::DisplayBoard;
    if (typeText == QStringLiteral("004相机")) // notr
        return TKind::KqCamera;
    if (typeText == QStringLiteral("005相机")) // notr
        return TKind::QorCamera;
    if (typeText == QStringLiteral("广告机主板")) // notr
        return TKind::AdvertisingBoard;
    return TKind::Unsupported;
}

bool TGateList::IsCamera(const QString &typeText)
{
    const TKind kind = KindOf(typeText);
    return kind == TKind::KqCamera || kind == TKind::QorCamera;
}

void TGateList::ColumnClicked(int column)
{
    m_sortColumn = column;
    m_sortDirection = m_sortDirection == 1 ? -1 : 1;
    Sort();
}

int TGateList::Compare(const QTreeWidgetItem *a, const QTreeWidgetItem *b, int direction)
{
    const int order = QString::compare(a->text(0), b->text(0), Qt::CaseInsensitive);
    return (order < 0 ? -1 : order > 0 ? 1 : 0) * direction;
}

void TGateList::Sort()
{
    QTreeWidgetItem *current = m_view->currentItem();
    const QList<QTreeWidgetItem *> selected = m_view->selectedItems();
    QList<QTreeWidgetItem *> rows;
    while (m_view->topLevelItemCount() > 0)
        rows.append(m_view->takeTopLevelItem(0));
    std::stable_sort(rows.begin(), rows.end(), [this](const QTreeWidgetItem *a, const QTreeWidgetItem *b) {
        return Compare(a, b, m_sortDirection) < 0;
    });
    m_view->addTopLevelItems(rows);
    if (current)
        m_view->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    for (QTreeWidgetItem *row : selected)
        row->setSelected(true);
}
