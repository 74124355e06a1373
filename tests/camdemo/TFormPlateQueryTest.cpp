/*
 * Checks the dialog that searches a camera's stored plate records, shows them in pages and saves a
 * record's picture. Records are made by manual triggers on a simulated camera and become visible a
 * little later, so the tests wait for the count before they query. The rows of a page also arrive
 * after the click, through the event loop. The last test deletes the dialog while such rows are
 * still on their way.
 */
#include "camdemo/TFormPlateQuery.h"

#include "TCamDemoKit.h"

#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QTimeEdit>
#include <QTreeWidget>

class TFormPlateQueryTest : public camdemotest::TCameraFixture
{
protected:
    void SetUp() override
    {
        StartCameras({QStringLiteral("127.0.0.2,user=admin,password=vetra,plate=京A12345")});
    }
    // `count` stored records, made by manual triggers.
    int CameraWithRecords(int count)
    {
        const int device = OpenCamera(QStringLiteral("127.0.0.2"));
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(KQ(KqLPRClient_ForceTrigger)(device), 0);
        // The empty strings set no limits, so the call counts all the records. The wait is for an
        // exact count, so the camera must start without records. EXPECT is used because ASSERT
        // cannot return from a function that has a result.
        EXPECT_TRUE(Spin([&] {
            return KQ(KqLPRClient_QueryCountByTimeAndPlate)(device, "", "", "") == count;
        }));
        return device;
    }
    // The range is one hour to each side of now, not a whole day. Dates are set along with times
    // because it can cross midnight: at 23:30 it runs from 22:30 today to 00:30 tomorrow.
    static void WholeDay(TFormPlateQuery &dialog)
    {
        const QDateTime from = QDateTime::currentDateTime().addSecs(-3600);
        const QDateTime to = QDateTime::currentDateTime().addSecs(3600);
        Child<QDateEdit>(&dialog, "dtpStartDate")->setDate(from.date());
        Child<QTimeEdit>(&dialog, "dtpStartTime")->setTime(from.time());
        Child<QDateEdit>(&dialog, "dtpEndDate")->setDate(to.date());
        Child<QTimeEdit>(&dialog, "dtpEndTime")->setTime(to.time());
    }
};

TEST_F(TFormPlateQueryTest, PagesOfStoredRecords)
{
    struct TCase { int count; std::vector<int> rowsPerPage; const char *label; };
    // A page holds 20 rows, so 20 records fill one page, 21 need a second and 41 make 20 + 20 + 1.
    // No records at all has a label of its own, without page numbers.
    const TCase cases[] = {{0, {}, "共 0 条记录"},
                           {20, {20}, "共20条记录, 1/1"},
                           {21, {20, 1}, "共21条记录, 1/2"},
                           {41, {20, 20, 1}, "共41条记录, 1/3"}};
    // The camera keeps its records between cases, so only the difference is triggered: 20, then 1,
    // then 20 more. The counts in the table must therefore not go down.
    int made = 0;
    const int device = CameraWithRecords(0);
    for (const TCase &c : cases) {
        for (; made < c.count; ++made)
            ASSERT_EQ(KQ(KqLPRClient_ForceTrigger)(device), 0);
        ASSERT_TRUE(Spin([&] { return KQ(KqLPRClient_QueryCountByTimeAndPlate)(device, "", "", "") == c.count; }));
        TFormPlateQuery dialog(device, m_data.path() + QLatin1Char('/'));
        auto *rows = Child<QTreeWidget>(&dialog, "lvRecords");
        auto *label = Child<QLabel>(&dialog, "lblPage");
        WholeDay(dialog);
        Click(&dialog, "btnQuery");
        EXPECT_EQ(label->text(), QString::fromUtf8(c.label)) << c.count;
        for (size_t page = 0; page < c.rowsPerPage.size(); ++page) {
            if (page > 0) {
                Click(&dialog, "btnNext");
                EXPECT_EQ(label->text(), QStringLiteral("共%1条记录, %2/%3").arg(c.count).arg(page + 1).arg(c.rowsPerPage.size()));
            }
            // The label is right straight after the click, but the rows come later and need the
            // event loop.
            EXPECT_TRUE(Spin([&] { return rows->topLevelItemCount() == c.rowsPerPage[page]; }))
                << c.count << " page " << page << ": " << rows->topLevelItemCount();
        }
        m_messages.clear();
        Click(&dialog, "btnNext");
        EXPECT_EQ(TakeMessage(), QStringLiteral("无下一页记录!")) << c.count;
        if (c.count == 41) {
            // The refused step forward must leave the last page, with its single row, in place.
            ASSERT_TRUE(Spin([&] { return rows->topLevelItemCount() == 1; }));
            EXPECT_EQ(rows->topLevelItem(0)->text(1), QStringLiteral("京A12345"));
            EXPECT_EQ(rows->topLevelItem(0)->text(3), QStringLiteral("手动触发"));
        }
    }
}

TEST_F(TFormPlateQueryTest, DoubleClickSavesThePictureInQuery)
{
    const int device = CameraWithRecords(1);
    TFormPlateQuery dialog(device, m_data.path() + QLatin1Char('/'));
    auto *rows = Child<QTreeWidget>(&dialog, "lvRecords");
    WholeDay(dialog);
    Click(&dialog, "btnQuery");
    ASSERT_TRUE(Spin([&] { return rows->topLevelItemCount() == 1; }));
    const QString id = rows->topLevelItem(0)->text(0);
    emit rows->itemDoubleClicked(rows->topLevelItem(0), 0);
    // The picture is named after the record's id in column 0. It is opened without a wait, so
    // saving has to be complete when the signal returns.
    QFile picture(m_data.path() + QStringLiteral("/Query/") + id + QStringLiteral(".jpg"));
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
    // FF D8 are the two bytes that start a JPEG.
    EXPECT_TRUE(picture.read(2) == QByteArray("\xFF\xD8", 2));
}

TEST_F(TFormPlateQueryTest, ClosingWhileRecordsArriveIsSafe)
{
    // With 41 records the first page is full, so 20 rows are due when the dialog goes.
    const int device = CameraWithRecords(41);
    for (int round = 0; round < 5; ++round) {
        auto *dialog = new TFormPlateQuery(device, m_data.path() + QLatin1Char('/'));
        WholeDay(*dialog);
        Click(dialog, "btnQuery"); // the page's records are posted to the dialog
        delete dialog;             // before they are handled
        // The event loop has to run after the delete, as a record still addressed to the dead
        // dialog would only do harm once it is delivered.
        Spin([] { return false; }, 50);
    }
}
