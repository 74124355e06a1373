// ledconf's windows in both languages: no button's caption is cut off.
#include "TButtonFit.h"

#include "main/TfrmCameraLogin.h"
#include "main/TfrmMain.h"
#include "tools/adv/TfrmAdvDisplay.h"
#include "tools/display/TfrmDisplay.h"
#include "tools/display/TfrmVoiceList.h"
#include "tools/whitelist/TfrmWhileList.h"
#include "transport/TFrameReceiver.h"
#include "transport/TUDPService.h"

#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

class LedconfButtonFit : public ::testing::TestWithParam<const char *>
{
};

void Check(QWidget *window)
{
    kqfit::Settle(window);
    const QStringList cut = kqfit::CutButtons(window);
    // EXPECT and not ASSERT, so one run goes on to the next window and lists the cut captions of
    // them all, one per line.
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QLatin1Char('\n')).toStdString();
}

} // namespace

TEST_P(LedconfButtonFit, EveryButtonShowsItsWholeCaption)
{
    bool installed = false;
    // Held until the test ends, since the translation goes with the object. A failed install stops
    // the test: the captions measured would not be in the language asked for.
    const auto language = kqfit::Install(QString::fromLatin1(GetParam()), QStringLiteral("ledconf"), &installed);
    ASSERT_TRUE(installed);

    TfrmMain main;
    Check(&main);

    TFrameReceiver receiver;
    TUDPService service(&receiver);
    TfrmDisplay display(&service);
    // CutButtons passes over hidden buttons, so what this call shows is measured as well.
    display.SetWhiteListVisible(true);
    Check(&display);

    TfrmWhileList whiteList;
    Check(&whiteList);

    TfrmAdvDisplay adv;
    Check(&adv);

    // The voice list gets a pointer to this field; declared first, the field is destroyed after
    // it.
    QLineEdit target;
    TfrmVoiceList voices(&target);
    Check(&voices);

    TfrmCameraLogin login;
    Check(&login);
}

INSTANTIATE_TEST_SUITE_P(Languages, LedconfButtonFit, ::testing::Values("zh", "en"));
