/*
 * Checks that the basic settings dialog turns its boxes into bit masks and back. The test sets
 * masks on a simulated camera, opens the dialog on them, changes some boxes, presses OK and reads
 * the camera again.
 */
#include "camdemo/TFormBaseCfg.h"

#include "TCamDemoKit.h"

class TFormBaseCfgTest : public camdemotest::TCameraFixture
{
protected:
    void SetUp() override { StartCameras({QStringLiteral("127.0.0.2,user=admin,password=vetra")}); }
};

TEST_F(TFormBaseCfgTest, UntickedBoxesClearTheirBits)
{
    const int device = OpenCamera(QStringLiteral("127.0.0.2"));
    ASSERT_EQ(KQ(KqLPRClient_SetPlateRecType)(device, 0x0002 | 0x0008 | 0x0100), 0);
    ASSERT_EQ(KQ(KqLPRClient_SetPlateTrigType)(device, 0x01 | 0x10), 0);
    auto *dialog = new TFormBaseCfg(device);
    // Qt deletes the dialog when it closes, so it must be on the heap and is not touched after OK.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    EXPECT_TRUE(Child<QAbstractButton>(dialog, "chkYellow")->isChecked());   // one of its two bits
    EXPECT_TRUE(Child<QAbstractButton>(dialog, "chkMilitary")->isChecked());
    Child<QAbstractButton>(dialog, "chkYellow")->setChecked(false);
    Child<QAbstractButton>(dialog, "chkIO1Trigger")->setChecked(false);
    Child<QAbstractButton>(dialog, "chkRealResult")->setChecked(true);
    Click(dialog, "btnOK");
    EXPECT_EQ(TakeMessage(), QStringLiteral("基本配置设置成功! "));
    int32_t types = 0, triggers = 0;
    KqLPRDrawMode mode{};
    ASSERT_EQ(KQ(KqLPRClient_GetPlateRecType)(device, &types), 0);
    ASSERT_EQ(KQ(KqLPRClient_GetPlateTrigType)(device, &triggers), 0);
    ASSERT_EQ(KQ(KqLPRClient_GetDrawMode)(device, &mode), 0);
    // The types go from 0x010A to 0x0302: unticking yellow clears 0x0008, and the military box,
    // ticked by 0x0100 alone, is saved as both its bits.
    EXPECT_EQ(types, 0x0002 | 0x0300);
    EXPECT_EQ(triggers, 0x01);
    EXPECT_EQ(mode.showResult, 1);
}
