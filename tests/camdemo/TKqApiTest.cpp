/*
 * Checks how TKqApi binds the camera library at run time: LoadFile looks up the exports and fills
 * one slot per function, Missing names those not found, and KQ calls through a slot or answers -1
 * if it is empty. The loader's state is static and so shared between tests.
 */
#include "camdemo/TKqApi.h"

#include <gtest/gtest.h>

// The loader against the built library, a library lacking exports, and no library.
class TKqApiTest : public ::testing::Test
{
protected:
    // Without this a library loaded by one test would still fill the slots of the next.
    void TearDown() override { TKqApi::ResetForTest(); }
};

TEST_F(TKqApiTest, EveryExportFillsItsSlot)
{
    ASSERT_TRUE(TKqApi::LoadFile(QStringLiteral(KQLPR_LIB_PATH))) << TKqApi::LoadError().toStdString();
    EXPECT_TRUE(TKqApi::Missing().isEmpty()) << TKqApi::Missing().join(QLatin1Char(' ')).toStdString();
    for (int i = 0; i < KqSlotCount; ++i)
        EXPECT_NE(TKqApi::Slot(TKqSlot(i)), nullptr) << TKqApi::Names[i];
}

TEST_F(TKqApiTest, MissingExportsLeaveOnlyTheirSlotsEmptyAndCallsFailSafely)
{
    ASSERT_TRUE(TKqApi::LoadFile(QStringLiteral(PARTIAL_LIB_PATH)));
    const QStringList missing = TKqApi::Missing();
    // The partial library exports Setup, Cleanup and Open, hence three fewer than all. Loading
    // still succeeds.
    EXPECT_EQ(missing.size(), KqSlotCount - 3);
    EXPECT_FALSE(missing.contains(QStringLiteral("KqLPRClient_Open")));
    EXPECT_TRUE(missing.contains(QStringLiteral("KqLPRClient_Close")));
    EXPECT_NE(TKqApi::Slot(Slot_KqLPRClient_Setup), nullptr);
    EXPECT_EQ(TKqApi::Slot(Slot_KqLPRClient_Close), nullptr);
    // That library's Open returns 7 for any arguments, so a 7 proves the call went through the
    // slot.
    EXPECT_EQ(KQ(KqLPRClient_Open)("10.0.0.1", 80, "admin", "x"), 7);
    // An empty slot answers with failure instead of being called.
    EXPECT_EQ(KQ(KqLPRClient_Close)(7), -1);
    // 9 is a marker: the failing call must leave the output untouched.
    uint8_t state = 9;
    EXPECT_EQ(KQ(KqLPRClient_IsConnected)(7, &state), -1);
    EXPECT_EQ(state, 9);
}

TEST_F(TKqApiTest, NoLibraryLeavesEverySlotEmpty)
{
    EXPECT_FALSE(TKqApi::LoadFile(QStringLiteral("/nonexistent/libKqLPRSDK.so")));
    EXPECT_FALSE(TKqApi::Loaded());
    EXPECT_FALSE(TKqApi::LoadError().isEmpty());
    for (int i = 0; i < KqSlotCount; ++i)
        EXPECT_EQ(TKqApi::Slot(TKqSlot(i)), nullptr) << TKqApi::Names[i];
    EXPECT_EQ(KQ(KqLPRClient_Setup)(), -1);
}
