// The device list's rules: which row a button acts on, the rows the three searches make for
// one address, repeated UDP answers, the kind of a row and the sorting by caption.
#include "main/TGateList.h"
#include "ui/TDrawnPictures.h"

#include <QImage>
#include <QPixmap>

#include "TransportTestKit.h"

#include <QApplication>
#include <QScrollBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

// Makes one UDP answer. MAC, gateway and port are the same for each board, so rows differ just by
// address, type and state; the type name is derived from the code, as the row shows the name.
TDeviceInfo Board(const char *ip, const char *typeCode, const char *state = "")
{
    TDeviceInfo d;
    d.ipAddress = S(ip);
    d.typeCode = S(typeCode);
    d.typeName = TDeviceInfo::TypeNameOf(d.typeCode);
    d.macAddress = S("024B51000002");
    d.gateway = S("192.168.1.1");
    d.port = 5000;
    d.edition = S(state);
    return d;
}

// FromSdk gives an empty result for an unusable address, and it is dereferenced unchecked here, so
// pass valid device addresses. The last two numbers come back in the row's third column.
TCameraSearchRecord SdkCamera(const char *ip)
{
    return *TCameraSearchRecord::FromSdk(ip, 16, 8000, 9000, 0x12AB, 0xC0FFEE);
}

QStringList Row(const QTreeWidget &view, int i)
{
    QStringList cells;
    for (int c = 0; c < view.columnCount(); ++c)
        cells << view.topLevelItem(i)->text(c);
    return cells;
}

QStringList Captions(const QTreeWidget &view)
{
    QStringList captions;
    for (int i = 0; i < view.topLevelItemCount(); ++i)
        captions << view.topLevelItem(i)->text(0) + S("/") + view.topLevelItem(i)->text(1);
    return captions;
}

// A row's picture and a picture of the row pictures, comparable.
QImage IconOf(const QTreeWidget &view, int i)
{
    // Both picture helpers convert to the same size and pixel format, because QImage's comparison
    // should depend on the pixels and not on how each pixmap was stored.
    return view.topLevelItem(i)
        ->icon(0)
        .pixmap(TDrawnPictures::IconSize, TDrawnPictures::IconSize)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

QImage Picture(int image)
{
    return TDrawnPictures::RowIcon(image).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The view is declared before the rows because they take its address; members are destroyed in
// reverse order, so the view also outlives them. GoogleTest builds a new fixture for each test, so
// no rows carry over.
struct TGateListRows : ::testing::Test
{
    QTreeWidget view;
    TGateList rows{&view};
    void SetUp() override { rows.SetUp(); }
};

TEST_F(TGateListRows, ChoosesTheOnlyRowOrTheSelectedOne)
{
    struct
    {
        // With one row no selection is needed: {1, -1, 0} chooses row 0. With two rows and none
        // selected, {2, -1, -1} expects null rather than a guess.
        int rows;
        int selected; // -1 none
        int chosen;   // -1 none
    } cases[] = {{0, -1, -1}, {1, -1, 0}, {1, 0, 0}, {2, -1, -1}, {2, 1, 1}, {3, 0, 0}};
    for (const auto &c : cases) {
        rows.Clear();
        // Each row needs its own address, since a repeated UDP answer updates the existing row
        // instead of adding one. The temporary byte array lives until the call ends, so the
        // pointer stays valid for it.
        for (int i = 0; i < c.rows; ++i)
            rows.AddDevice(Board(QStringLiteral("10.0.0.%1").arg(i + 1).toLatin1().constData(), "03"));
        if (c.selected >= 0)
            view.topLevelItem(c.selected)->setSelected(true);
        QTreeWidgetItem *chosen = rows.ChooseRow();
        EXPECT_EQ(chosen, c.chosen < 0 ? nullptr : view.topLevelItem(c.chosen))
            << c.rows << " rows, selected " << c.selected;
    }
}

TEST_F(TGateListRows, UdpRowsByTypeWithImageAndColumns)
{
    struct
    {
        const char *type;
        bool listed;
        int image; // the row's picture
    } cases[] = {{"03", true, 1}, {"00", true, 1}, {"04", true, 3}, {"05", true, 6},
                 {"01", false, 0}, {"02", false, 0}, {"7F", false, 0}};
    for (const auto &c : cases) {
        rows.Clear();
        // AddDevice returns whether the type is listed. A refused type must also leave the list
        // empty, which the count below checks.
        EXPECT_EQ(rows.AddDevice(Board("10.0.0.1", c.type, "x")), c.listed) << c.type;
        if (c.listed)
            EXPECT_EQ(IconOf(view, 0), Picture(c.image)) << c.type;
        else
            EXPECT_EQ(rows.Count(), 0) << c.type;
    }
    // The listed types keep one UDP row for the one address, updated by each answer (its
    // picture too).
    rows.Clear();
    // Seven answers go to one address. 03, 00, 04 and 05 each update the same row, then 01, 02 and
    // 7F are refused and change nothing, so the row ends as type 05: the robot name with picture
    // 6.
    for (const auto &c : cases)
        rows.AddDevice(Board("10.0.0.1", c.type, "x"));
    ASSERT_EQ(rows.Count(), 1);
    EXPECT_EQ(Row(view, 0), (QStringList{S("10.0.0.1"), S("机器人"), S("024B51000002"),
                                         S("192.168.1.1"), S("5000"), S("x")}));
    EXPECT_EQ(IconOf(view, 0), Picture(6));
    EXPECT_EQ(rows.CountText(), S(" 共 1 个"));
    // Camera rows: the SDK search's and the raw search's pictures.
    rows.Clear();
    rows.AddSdkCamera(SdkCamera("10.0.0.7"));
    rows.AddRawCamera(S("10.0.0.8"), S("0A1B2C-3D4E5F"));
    ASSERT_EQ(rows.Count(), 2);
    EXPECT_EQ(IconOf(view, 0), Picture(2));
    EXPECT_EQ(IconOf(view, 1), Picture(5));
    // If the two camera pictures were equal, the two checks above could not tell the searches
    // apart.
    EXPECT_NE(Picture(2), Picture(5));
}

TEST_F(TGateListRows, RowsForOneAddressFromTheThreePaths)
{
    struct TStep
    {
        char path; // U udp board, S sdk camera, R raw camera
        const char *ip;
    };
    struct
    {
        std::vector<TStep> steps;
        QStringList rows;
    } cases[] = {
        // a board answering twice (unicast and multicast) keeps one row
        {{{'U', "10.0.0.5"}, {'U', "10.0.0.5"}}, {S("10.0.0.5/显示屏主板")}},
        // an SDK result replaces any row with its caption, a later UDP answer adds its own
        {{{'U', "10.0.0.5"}, {'S', "10.0.0.5"}}, {S("10.0.0.5/004相机")}},
        {{{'S', "10.0.0.5"}, {'U', "10.0.0.5"}}, {S("10.0.0.5/004相机"), S("10.0.0.5/显示屏主板")}},
        {{{'S', "10.0.0.5"}, {'S', "10.0.0.5"}}, {S("10.0.0.5/004相机")}},
        {{{'S', "10.0.0.5"}, {'R', "10.0.0.5"}}, {S("10.0.0.5/005相机")}},
        {{{'R', "10.0.0.5"}, {'U', "10.0.0.6"}, {'R', "10.0.0.5"}},
         {S("10.0.0.6/显示屏主板"), S("10.0.0.5/005相机")}},
    };
    for (const auto &c : cases) {
        rows.Clear();
        for (const TStep &s : c.steps) {
            if (s.path == 'U')
                rows.AddDevice(Board(s.ip, "03"));
            else if (s.path == 'S')
                rows.AddSdkCamera(SdkCamera(s.ip));
            else
                rows.AddRawCamera(S(s.ip), S("0A1B2C-3D4E5F"));
        }
        EXPECT_EQ(Captions(view), c.rows) << c.rows.join(S(", ")).toStdString();
    }
}

TEST_F(TGateListRows, TheChosenCameraRowStaysChosenWhenItsCameraAnswersAgain)
{
    // The camera searches go on answering while the operator picks a row and opens it.
    for (const char path : {'S', 'R'}) {
        rows.Clear();
        // Repeats one camera's answer through the path under test, so both searches go through the
        // same steps.
        const auto answer = [&](const char *ip) {
            if (path == 'S')
                rows.AddSdkCamera(SdkCamera(ip));
            else
                rows.AddRawCamera(S(ip), S("0A1B2C-3D4E5F"));
        };
        rows.AddDevice(Board("10.0.0.2", "03"));
        answer("10.0.0.7");
        answer("10.0.0.8");
        // Row 0 is the board, so row 1 is 10.0.0.7. Its next answer replaces that row, and the
        // selection has to pass to the replacement.
        view.topLevelItem(1)->setSelected(true);
        answer("10.0.0.7");
        answer("10.0.0.8");
        // There are three rows here, so ChooseRow returns null unless one is selected; the
        // single-row rule cannot hide a lost selection.
        ASSERT_NE(rows.ChooseRow(), nullptr) << path;
        EXPECT_EQ(TGateList::CaptionOf(rows.ChooseRow()), S("10.0.0.7")) << path;
        EXPECT_EQ(view.selectedItems().size(), 1) << path;
    }
}

TEST_F(TGateListRows, CameraRowsCarryTheirIdentity)
{
    rows.AddSdkCamera(SdkCamera("10.0.0.7"));
    rows.AddRawCamera(S("10.0.0.8"), S("0A1B2C-3D4E5F"));
    // The identity text is built from the numbers in SdkCamera: 0xC0FFEE, then 0x12AB padded to
    // six hex digits as 0012AB.
    EXPECT_EQ(Row(view, 0), (QStringList{S("10.0.0.7"), S("004相机"), S("C0FFEE 0012AB"), S(""),
                                         S("8000"), S("")}));
    // AddRawCamera is given no port, yet the row shows 8000; the gateway and the state stay empty.
    EXPECT_EQ(Row(view, 1), (QStringList{S("10.0.0.8"), S("005相机"), S("0A1B2C-3D4E5F"), S(""),
                                         S("8000"), S("")}));
}

TEST(TGateList, KindOfTypeText)
{
    using K = TGateList::TKind;
    // The robot is listed by the UDP search but has no supported kind, so being in the list does
    // not imply that a row can be opened. Unknown and empty texts also map to Unsupported.
    const struct
    {
        const char *type;
        K kind;
    } cases[] = {{"显示屏主板", K::DisplayBoard},   {"004相机", K::KqCamera},
                 {"005相机", K::QorCamera},         {"广告机主板", K::AdvertisingBoard},
                 {"停车场主板", K::Unsupported},    {"机器人", K::Unsupported},
                 {"", K::Unsupported}};
    for (const auto &c : cases)
        EXPECT_EQ(TGateList::KindOf(S(c.type)), c.kind) << c.type;
}

TEST_F(TGateListRows, HeaderClicksSortByCaptionAsTextAscendingThenDescending)
{
    for (const char *ip : {"192.168.1.9", "192.168.1.10", "10.0.0.1"})
        rows.AddDevice(Board(ip, "03"));
    view.topLevelItem(1)->setSelected(true);
    rows.ColumnClicked(3);
    EXPECT_EQ(rows.SortColumn(), 3);
    EXPECT_EQ(rows.SortDirection(), 1);
    EXPECT_EQ(Captions(view), (QStringList{S("10.0.0.1/显示屏主板"), S("192.168.1.10/显示屏主板"),
                                           S("192.168.1.9/显示屏主板")}));
    rows.ColumnClicked(3);
    EXPECT_EQ(rows.SortDirection(), -1);
    EXPECT_EQ(Captions(view), (QStringList{S("192.168.1.9/显示屏主板"), S("192.168.1.10/显示屏主板"),
                                           S("10.0.0.1/显示屏主板")}));
    // the selected row stays selected
    EXPECT_EQ(TGateList::CaptionOf(rows.ChooseRow()), S("192.168.1.10"));
}

TEST_F(TGateListRows, RowsAddedAfterASortGoToTheirPlace)
{
    for (const char *ip : {"192.168.1.9", "10.0.0.1"})
        rows.AddDevice(Board(ip, "03"));
    // This click turns sorting on; from here each added row must be put in its place and not at
    // the end.
    rows.ColumnClicked(0);
    // a camera answering again (replaced) and new rows of every search keep the order
    rows.AddSdkCamera(SdkCamera("10.0.0.5"));
    rows.AddSdkCamera(SdkCamera("10.0.0.5"));
    rows.AddRawCamera(S("192.168.1.10"), S("0A1B2C-3D4E5F"));
    rows.AddDevice(Board("172.16.0.1", "03"));
    EXPECT_EQ(Captions(view), (QStringList{S("10.0.0.1/显示屏主板"), S("10.0.0.5/004相机"),
                                           S("172.16.0.1/显示屏主板"), S("192.168.1.10/005相机"),
                                           S("192.168.1.9/显示屏主板")}));
    rows.ColumnClicked(0);
    rows.AddSdkCamera(SdkCamera("10.0.0.5"));
    rows.AddSdkCamera(SdkCamera("11.0.0.1"));
    EXPECT_EQ(Captions(view), (QStringList{S("192.168.1.9/显示屏主板"), S("192.168.1.10/005相机"),
                                           S("172.16.0.1/显示屏主板"), S("11.0.0.1/004相机"),
                                           S("10.0.0.5/004相机"), S("10.0.0.1/显示屏主板")}));
}

TEST(TGateList, CameraRowsTheSdkSearchNoLongerSeesAreRemoved)
{
    QTreeWidget view;
    qint64 now = 0;
    // The list reads the time through this function, so the test moves the clock by setting now
    // and never waits. The lambda holds a reference, so now is declared before the list and
    // outlives it.
    TGateList rows(&view, [&now] { return now; });
    rows.SetUp();
    rows.AddDevice(Board("10.0.0.1", "03"));
    rows.AddRawCamera(S("10.0.0.2"), S("0A1B2C-3D4E5F"));
    rows.AddSdkCamera(SdkCamera("10.0.0.3"));
    rows.AddSdkCamera(SdkCamera("10.0.0.4"));
    now = 4000;
    rows.AddSdkCamera(SdkCamera("10.0.0.4")); // answered again
    EXPECT_EQ(rows.RemoveVanished(5000), 0);
    now = 5001;
    EXPECT_EQ(rows.RemoveVanished(5000), 1);
    // boards and raw-search cameras are not asked again: they stay until the next search
    EXPECT_EQ(Captions(view), (QStringList{S("10.0.0.1/显示屏主板"), S("10.0.0.2/005相机"),
                                           S("10.0.0.4/004相机")}));
    now = 9001;
    EXPECT_EQ(rows.RemoveVanished(5000), 1);
    EXPECT_EQ(rows.Count(), 2);
}

TEST(TGateList, ColumnsFitTheListWithoutAHorizontalScrollBar)
{
    QTreeWidget view;
    TGateList rows(&view);
    rows.SetUp();
    view.resize(670, 300); // the list area of the 680-wide main window
    // A child of a hidden window is never visible, so without show() the scroll bar check would
    // pass whatever the column widths were.
    view.show();
    rows.AddDevice(Board("192.168.100.200", "03", "已授权版-两行屏"));
    // Lets pending layout and resize events run before the widths are read.
    QApplication::processEvents();
    EXPECT_FALSE(view.horizontalScrollBar()->isVisible());
    // "状态" keeps at least its own width
    EXPECT_GE(view.columnWidth(5), 100);
}

TEST(TCameraSearchRecord, SdkResultsNeedAnAddressAndAPort)
{
    // The capture has to exist before the first FromSdk call, as the log lines are counted after
    // the loop.
    kqtest::TLogCapture log;
    // Sixteen characters without a terminating zero: the capacity alone ends the read.
    const char unterminated[16] = {'1', '0', '.', '0', '.', '0', '.', '1', '2', '3',
                                   '4', '5', '6', '7', '8', '9'};
    const struct
    {
        const char *ip;
        std::size_t capacity;
        quint16 port;
        const char *expected; // nullptr: ignored
    } cases[] = {
        {"10.0.0.7", 16, 8000, "10.0.0.7"},
        {"10.0.0.7", 16, 0, nullptr},            // port 0: ignore
        {"", 16, 8000, nullptr},
        {nullptr, 16, 8000, nullptr},
        {"10.0.0", 16, 8000, nullptr},
        {"10.0.0.256", 16, 8000, nullptr},
        {"camera", 16, 8000, nullptr},
        {"10.0.0.7 junk", 16, 8000, nullptr},
        {unterminated, sizeof unterminated, 8000, nullptr}, // read no further than 16 bytes
        {"10.0.0.7", 4, 8000, nullptr},                     // cut at the capacity
        // Answers that name no device: never listed.
        {"0.0.0.0", 16, 8000, nullptr},
        {"255.255.255.255", 16, 8000, nullptr},
        {"224.0.0.1", 16, 8000, nullptr},
        {"../../etc", 16, 8000, nullptr},
        {"\x1b]0;x\x07", 16, 8000, nullptr},
        {"010.0.0.7", 16, 8000, nullptr},
        // The library lets a loopback address through only for a camera on this machine.
        {"127.0.0.9", 16, 8000, "127.0.0.9"},
    };
    for (const auto &c : cases) {
        const auto record = TCameraSearchRecord::FromSdk(c.ip, c.capacity, c.port, 1, 2, 3);
        if (c.expected) {
            // ASSERT stops the test here, because the next line dereferences the record.
            ASSERT_TRUE(record) << c.expected;
            EXPECT_EQ(record->ipAddress, S(c.expected));
        } else {
            // A null char pointer must not be streamed into the message, hence the substitute
            // text.
            EXPECT_FALSE(record) << (c.ip ? c.ip : "(null)");
        }
    }
    EXPECT_EQ(log.Count(S("camera search: not a device address, answer dropped: ../../etc:8000")), 1);
    // Control characters in a dropped answer reach the log as visible hex escapes: the ESC byte
    // becomes the four characters \x1B, so the answer cannot steer a terminal that shows the log.
    EXPECT_EQ(log.Count(S("answer dropped: \\x1B]0;x\\x07:8000")), 1);
}

} // namespace
