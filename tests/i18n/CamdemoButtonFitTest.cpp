// camdemo's windows in both languages: no button's caption is cut off. Without a camera
// (device -1): the dialogs show what they show before the camera's values arrive.
#include "TButtonFit.h"

#include "camdemo/TDemoMessage.h"
#include "camdemo/TFormBaseCfg.h"
#include "camdemo/TFormInAndOut.h"
#include "camdemo/TFormMain.h"
#include "camdemo/TFormNetCfg.h"
#include "camdemo/TFormOSDSet.h"
#include "camdemo/TFormPlateQuery.h"
#include "camdemo/TFormPlayVoice.h"
#include "camdemo/TFormSerialControl.h"
#include "camdemo/TFormVideoCfg.h"
#include "camdemo/TFormWhiteList.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class CamdemoButtonFit : public ::testing::TestWithParam<const char *>
{
};

void Check(QWidget *window)
{
    // Settle runs the event loop first because CutButtons compares against each button's current
    // contents width, and before the layouts have run that width says nothing about the finished
    // window.
    kqfit::Settle(window);
    const QStringList cut = kqfit::CutButtons(window);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();
}

} // namespace

TEST_P(CamdemoButtonFit, EveryButtonShowsItsWholeCaption)
{
    bool installed = false;
    // The returned TLanguage has to stay in a variable: its translation is taken out again when
    // the object goes. Declared before the windows, it outlives them.
    const auto language = kqfit::Install(QString::fromLatin1(GetParam()), QStringLiteral("camdemo"), &installed);
    ASSERT_TRUE(installed);
    // Set through a static call, so it does not go away with the test's objects; the empty
    // recorder on the last line replaces it.
    TDemoMessage::SetRecorder([](const QString &) { return false; });
    // Declared before the query window, which is given its path: locals are destroyed in reverse
    // order, so the folder is deleted only after that window is gone.
    QTemporaryDir data;

    TFormMain main;
    Check(&main);
    TFormBaseCfg base(-1);
    Check(&base);
    TFormInAndOut inOut(-1);
    Check(&inOut);
    TFormNetCfg net(QStringLiteral("192.168.1.100"), 0, 0);
    Check(&net);
    TFormOSDSet osd(-1);
    Check(&osd);
    TFormPlateQuery query(-1, data.path());
    Check(&query);
    TFormPlayVoice voice(-1);
    Check(&voice);
    TFormSerialControl serial(-1);
    Check(&serial);
    TFormVideoCfg video(-1);
    Check(&video);
    TFormWhiteList whiteList(-1);
    Check(&whiteList);
    TDemoMessage::SetRecorder({});
}

INSTANTIATE_TEST_SUITE_P(Languages, CamdemoButtonFit, ::testing::Values("zh", "en"));
