/*
 * Takes the white-list window and its add and edit dialogs through their work on a simulated
 * camera and judges the outcome by the rows in lvWhiteList. Rows are refreshed asynchronously, so
 * each change is followed by a Spin on the row count before an item is read. The first test is one
 * chain in which a step works on the rows, search text and selection left by the step before, so
 * its order matters.
 */
#include "camdemo/TFormWhiteList.h"

#include "camdemo/TFormWLAdd.h"
#include "camdemo/TFormWLEdit.h"
#include "TCamDemoKit.h"

#include <QDateEdit>
#include <QTimeEdit>
#include <QTreeWidget>

class TFormWhiteListTest : public camdemotest::TCameraFixture
{
protected:
    void SetUp() override { StartCameras({QStringLiteral("127.0.0.2,user=admin,password=vetra")}); }
    // Reads the five columns of a row that must exist, since topLevelItem returns null for a row
    // out of range. Columns 1 to 4 hold the plate, the enable flag, the expiry and the alarm flag.
    static QStringList Row(QTreeWidget *list, int row)
    {
        QStringList cells;
        for (int c = 0; c < 5; ++c)
            cells << list->topLevelItem(row)->text(c);
        return cells;
    }
};

TEST_F(TFormWhiteListTest, AddEditDeleteAndQuery)
{
    const int device = OpenCamera(QStringLiteral("127.0.0.2"));
    TFormWhiteList list(device);
    auto *rows = Child<QTreeWidget>(&list, "lvWhiteList");

    for (const char *plate : {"京A12345", "沪B67890"}) {
        auto *add = new TFormWLAdd(device, &list);
        Child<QLineEdit>(add, "edtPlate")->setText(QString::fromUtf8(plate));
        Child<QAbstractButton>(add, "chkEnable")->setChecked(true);
        Child<QDateEdit>(add, "dtpDate")->setDate(QDate(2030, 1, 2));
        Child<QTimeEdit>(add, "dtpTime")->setTime(QTime(3, 4, 5));
        Click(add, "btnSave");
        delete add;
    }
    // Nobody pressed btnQuery: saving in the dialog has to bring the new rows into the list.
    ASSERT_TRUE(Spin([&] { return rows->topLevelItemCount() == 2; }));
    // mid(1) drops column 0, so the comparison does not depend on what the camera put there.
    EXPECT_EQ(Row(rows, 0).mid(1), (QStringList{QStringLiteral("京A12345"), QStringLiteral("1"),
                                                QStringLiteral("2030-01-02 03:04:05"), QStringLiteral("0")}));

    // The search text narrows the list.
    Child<QLineEdit>(&list, "edtSearch")->setText(QStringLiteral("沪B"));
    Click(&list, "btnQuery");
    ASSERT_TRUE(Spin([&] { return rows->topLevelItemCount() == 1; }));
    EXPECT_EQ(rows->topLevelItem(0)->text(1), QStringLiteral("沪B67890"));

    // Edit: the dialog opens with the row's values, "确定" updates the row by its id.
    rows->setCurrentItem(rows->topLevelItem(0));
    // Qt keeps the current item and the selection apart, so both are set and the row counts as
    // chosen whichever of them the button looks at.
    rows->topLevelItem(0)->setSelected(true);
    Click(&list, "btnEdit");
    // The dialog is found as a child of the window after Click has returned, so btnEdit must open
    // it without blocking.
    auto *edit = list.findChild<TFormWLEdit *>();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(Child<QDateEdit>(edit, "dtpDate")->date(), QDate(2030, 1, 2));
    EXPECT_EQ(Child<QTimeEdit>(edit, "dtpTime")->time(), QTime(3, 4, 5));
    Child<QAbstractButton>(edit, "chkAlarm")->setChecked(true);
    Child<QTimeEdit>(edit, "dtpTime")->setTime(QTime(12, 34, 56));
    Click(edit, "btnOK");
    // The count is tested first because the list can be empty while it is refilled, and
    // topLevelItem(0) would then be null. The search text is still in force, so one row is right.
    ASSERT_TRUE(Spin([&] {
        return rows->topLevelItemCount() == 1 && rows->topLevelItem(0)->text(4) == QLatin1String("1");
    }));
    EXPECT_EQ(rows->topLevelItem(0)->text(3), QStringLiteral("2030-01-02 12:34:56"));

    // Delete, then everything is listed again.
    rows->setCurrentItem(rows->topLevelItem(0));
    rows->topLevelItem(0)->setSelected(true);
    Click(&list, "btnDelete");
    // With "沪B" left in the box the next query would find nothing, as that plate has just been
    // deleted.
    Child<QLineEdit>(&list, "edtSearch")->clear();
    Click(&list, "btnQuery");
    ASSERT_TRUE(Spin([&] { return rows->topLevelItemCount() == 1; }));
    EXPECT_EQ(rows->topLevelItem(0)->text(1), QStringLiteral("京A12345"));
}

TEST_F(TFormWhiteListTest, OverlongPlatesAndSearchTextsAreRefused)
{
    const int device = OpenCamera(QStringLiteral("127.0.0.2"));
    TFormWhiteList list(device);
    // 16 characters of two GBK bytes each make 32, one more than the 31 allowed. Counting
    // characters instead of bytes would let this text through.
    const QString tooLong = QString(16, QChar(0x4EAC)); // 32 GBK bytes
    Child<QLineEdit>(&list, "edtSearch")->setText(tooLong);
    Click(&list, "btnQuery");
    EXPECT_EQ(TakeMessage(), QStringLiteral("车牌号不能超过31个字节!"));
    // An empty plate is refused as well; its wording is left open and only some message is
    // required.
    for (const QString &plate : {tooLong, QString()}) {
        TFormWLAdd add(device, &list);
        Child<QLineEdit>(&add, "edtPlate")->setText(plate);
        Click(&add, "btnSave");
        EXPECT_FALSE(TakeMessage().isEmpty());
    }
    Click(&list, "btnQuery");
    Spin([] { return false; }, 300);
    EXPECT_EQ(Child<QTreeWidget>(&list, "lvWhiteList")->topLevelItemCount(), 0);
}
