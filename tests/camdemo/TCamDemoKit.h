/*
 * Provides a test fixture that runs simulated cameras and drives dialogs against them. A test
 * calls StartCameras first, which prepares the network, environment and message recorder before
 * the simulator starts; OpenCamera then loads the library on first use and remembers each handle.
 * Tests act on widgets by object name, wait with Spin, and compare the simulator's state file or
 * the recorded messages. TearDown undoes all this in a fixed order.
 */
#pragma once

// What the camdemo tests against parksim cameras share: a private network namespace with
// multicast on lo, parksim with "004相机" cameras, the camera library loaded as camdemo loads
// it, the tool's folders and settings in a temporary folder, and the messages the windows show.
#include "camdemo/TCallbackRelay.h"
#include "camdemo/TDemoMessage.h"
#include "camdemo/TKqApi.h"
#include "support/TParkSim.h"
#include "support/TestEnv.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace camdemotest {

// GoogleTest builds a new fixture object for each test, so the folder, messages and handles start
// out empty.
class TCameraFixture : public ::testing::Test
{
protected:
    // `cameras`: the --kqcam values.
    void StartCameras(const QStringList &cameras)
    {
        std::string why;
        // Skipping, like a failed ASSERT below, returns from this function only. The calling test
        // goes on unless it checks IsSkipped() or HasFatalFailure().
        if (!kqtest::EnterPrivateNetwork(&why))
            GTEST_SKIP() << "needs a private network namespace (run as root): " << why;
        ASSERT_EQ(kqtest::Shell("ip link set lo multicast on && ip route replace 224.0.0.0/4 dev lo"), 0);
        // The environment is set before OpenCamera loads the library and before the simulator
        // starts, so both run with these values.
        qputenv("KQ_LPRSDK_PATH", KQLPR_LIB_PATH);
        qputenv("KQ_CAMDEMO_DATA_DIR", m_data.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_data.path() + QStringLiteral("/config")).toUtf8());
        // The recorder captures this fixture, so it must be removed before the fixture is
        // destroyed; TearDown does that first.
        TDemoMessage::SetRecorder([this](const QString &text) {
            m_messages << text;
            return true;
        });
        QStringList args;
        for (const QString &camera : cameras)
            args << QStringLiteral("--kqcam") << camera;
        ASSERT_TRUE(m_sim.Start(args)) << m_sim.Error().toStdString();
        m_started = true;
    }

    // The library as the dialogs use it, and one open camera.
    int OpenCamera(const QString &address, const char *password = "vetra")
    {
        // Setup runs once per load; further cameras in the same test reuse the loaded library.
        if (!TKqApi::Loaded()) {
            EXPECT_TRUE(TKqApi::Load()) << TKqApi::LoadError().toStdString();
            KQ(KqLPRClient_Setup)();
        }
        const int device = KQ(KqLPRClient_Open)(address.toLatin1().constData(), 80, "admin", password);
        EXPECT_GT(device, 0) << address.toStdString();
        // Only positive handles count as open, so TearDown closes no failed one.
        if (device > 0)
            m_devices.push_back(device);
        return device;
    }

    // Handles are closed before the library's cleanup, and the relays are released only after it.
    // The simulator stops last, so the cameras still answer while their handles are being closed.
    void TearDown() override
    {
        TDemoMessage::SetRecorder({});
        if (TKqApi::Loaded()) {
            for (int device : m_devices)
                KQ(KqLPRClient_Close)(device);
            KQ(KqLPRClient_Cleanup)();
        }
        TCallbackRelay::ReleaseAll();
        TKqApi::ResetForTest();
        if (m_started)
            m_sim.Stop();
    }

    // Reads the state file afresh on each call, so it can be polled through Spin. The result is an
    // empty object when the file cannot be read or no camera has that address.
    QJsonObject Camera(const QString &address) const
    {
        QFile file(m_sim.StatePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QJsonArray cameras = QJsonDocument::fromJson(file.readAll())
                                       .object()
                                       .value(QStringLiteral("cameras"))
                                       .toArray();
        for (const auto &camera : cameras)
            if (camera.toObject().value(QStringLiteral("address")).toString() == address)
                return camera.toObject();
        return {};
    }

    template <typename T = QWidget>
    static T *Child(QWidget *form, const char *name)
    {
        T *child = form->findChild<T *>(QString::fromLatin1(name));
        // A missing child fails the test without ending it, and the null pointer is returned;
        // callers must check it, as Click does.
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    static void Click(QWidget *form, const char *name)
    {
        if (auto *button = Child<QAbstractButton>(form, name))
            button->click();
    }
    static bool Spin(const std::function<bool()> &done, int timeoutMs = 15000)
    {
        return kqtest::TParkSim::SpinUntil(done, timeoutMs);
    }
    // Returns the newest message and drops the older ones, so the next call sees only what was
    // shown since.
    QString TakeMessage()
    {
        const QString last = m_messages.isEmpty() ? QString() : m_messages.takeLast();
        m_messages.clear();
        return last;
    }

    kqtest::TParkSim m_sim;
    QTemporaryDir m_data;
    QStringList m_messages;
    std::vector<int> m_devices;
    bool m_started = false;
};

} // namespace camdemotest
