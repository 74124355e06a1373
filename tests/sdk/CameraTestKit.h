#pragma once

// Helpers of the camera library tests: a parksim with cameras in a private network namespace
// (multicast on lo), its camera state, GBK texts and a frame for the board behind a camera.
#include "support/TParkSim.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace camtest {

// Inside the private namespace: lo takes multicast, so the search group works.
inline bool MulticastOnLo()
{
    return kqtest::Shell("ip link set lo multicast on && ip route replace 224.0.0.0/4 dev lo") == 0;
}

// The state object of the camera at address (empty when unknown).
inline QJsonObject Camera(kqtest::TParkSim &sim, const QString &address)
{
    QFile file(sim.StatePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonArray cameras =
        QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("cameras")).toArray();
    for (const auto &camera : cameras) {
        if (camera.toObject().value(QStringLiteral("address")).toString() == address)
            return camera.toObject();
    }
    return {};
}

inline bool WaitCamera(kqtest::TParkSim &sim, const QString &address,
                       const std::function<bool(const QJsonObject &)> &ready, int timeoutMs = 10000)
{
    return kqtest::TParkSim::SpinUntil([&] { return ready(Camera(sim, address)); }, timeoutMs);
}

// Bytes of hex text.
inline std::vector<unsigned char> Bytes(const std::string &hex)
{
    std::vector<unsigned char> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Collects values handed over on library threads.
template <typename T> class TInbox
{
public:
    void Put(T value)
    {
        std::lock_guard lock(m_lock);
        m_values.push_back(std::move(value));
    }
    std::vector<T> Values()
    {
        std::lock_guard lock(m_lock);
        return m_values;
    }
    size_t Size()
    {
        std::lock_guard lock(m_lock);
        return m_values.size();
    }
    bool WaitFor(size_t count, int timeoutMs = 10000)
    {
        return kqtest::TParkSim::SpinUntil([&] { return Size() >= count; }, timeoutMs);
    }

private:
    std::mutex m_lock;
    std::vector<T> m_values;
};

} // namespace camtest
