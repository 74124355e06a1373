/*
 * Keeps a list of senders, each with one peer address, and routes work to them by that address.
 * OpenSender makes a sender, lists it only if its construction succeeded, and passes its signals
 * on with the address added; SendAuto and Send look it up and queue data on it. Close takes a
 * sender out of the list and gives its port back. The list has no lock, so Send moves calls from
 * other threads to the service's own.
 */
#include "transport/TUDPService.h"

#include "infra/WriteLog.h"
#include "transport/TUDPConsts.h"
#include "transport/TUDPPortUtils.h"
#include "transport/TUDPServerSendWrapper.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QThread>

namespace {

TUdpType TypeOf(TSocketType type)
{
    switch (type) {
    case TSocketType::Broadcast:
        return TUdpType::utBroadcast;
    case TSocketType::Multicast:
        return TUdpType::utMulticast;
    case TSocketType::Unicast:
        break;
    }
    return TUdpType::utSingle;
}

} // namespace

TUDPService::TUDPService(TFrameReceiver *owner, std::shared_ptr<const TClock> clock,
                         QObject *parent)
    : QObject(parent), m_owner(owner), m_clock(clock ? std::move(clock) : TClock::System())
{
}

TUDPService::~TUDPService()
{
    // The list is emptied before the senders are destroyed, so a lookup made meanwhile finds none.
    std::vector<std::unique_ptr<TUDPServerSendWrapper>> senders;
    senders.swap(m_senders);
    senders.clear();
}

TUDPServerSendWrapper *TUDPService::FindSender(const QString &address) const
{
    for (auto it = m_senders.rbegin(); it != m_senders.rend(); ++it)
        if ((*it)->PeerAddress() == address)
            return it->get();
    return nullptr;
}

QStringList TUDPService::Addresses() const
{
    QStringList result;
    for (const auto &sender : m_senders)
        result << sender->PeerAddress();
    return result;
}

bool TUDPService::OpenSender(const QString &address, int portHint, TSocketType type)
{
    // An existing sender is kept as it is: the hint and type given now are ignored.
    if (FindSender(address))
        return true;
    auto sender =
        std::make_unique<TUDPServerSendWrapper>(TypeOf(type), portHint, address, m_clock);
    sender->SetOwnerWindow(m_owner);
    if (!sender->Created())
        return false;
    // Read back from the sender, because a broadcast sender replaces the address it was given.
    // Connecting only now loses no signal: the sender queues them until the event loop turns.
    const QString peer = sender->PeerAddress();
    connect(sender.get(), &TUDPServerSendWrapper::OnlineChanged, this,
            [this, peer](bool online) { emit OnlineChanged(peer, online); });
    connect(sender.get(), &TUDPServerSendWrapper::FrameFinished, this,
            [this, peer](const QString &frame, bool acknowledged) {
                emit FrameFinished(peer, frame, acknowledged);
            });
    connect(sender.get(), &TUDPServerSendWrapper::QueueDrained, this,
            [this, peer] { emit QueueDrained(peer); });
    m_senders.push_back(std::move(sender));
    return true;
}

bool TUDPService::OpenBoardSender(const QString &address)
{
    // Without this, a sender already open for the address would make OpenSender succeed with its
    // old port and heartbeat setting.
    CloseAll();
    // bounded(1, 100) leaves out 100, so hints run from 1 to 99, as in the loop below: at most 8 +
    // 99 = 107 tries.
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (OpenSender(address, QRandomGenerator::global()->bounded(1, 100), TSocketType::Unicast))
            return true;
    }
    for (int hint = 1; hint < 100; ++hint) {
        if (OpenSender(address, hint, TSocketType::Unicast))
            return true;
    }
    return false;
}

bool TUDPService::SendAuto(const QString &body, const QString &address, int portHint,
                           const QString &note, TFrameReceiver *window)
{
    TUDPServerSendWrapper *sender = FindSender(address);
    if (!sender) {
        WriteLog("UDP Server does not exist,System will create send obj automatically ");
        const TSocketType type = address == TProtocolConsts::SearchGroupText()
                                     ? TSocketType::Multicast
                                     : TSocketType::Unicast;
        if (!OpenSender(address, portHint, type) || !(sender = FindSender(address))) {
            WriteLog(QStringLiteral("UDP Server create fails,can not send data, IP: ") + address);
            return false;
        }
    }
    if (LogInstalled())
        WriteLog(QStringLiteral("Send Cmd: ") + address + QStringLiteral(" -- ") + body +
                 QStringLiteral("; ") + note);
    sender->SendBody(body, window);
    return true;
}

bool TUDPService::Send(const QString &data, const QString &address, TSendMode mode,
                       TFrameReceiver *window)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this,
            [this, data, address, mode, window = QPointer<TFrameReceiver>(window)] {
                // Runs Send again on the service's thread, where it takes the direct path. Its
                // result is dropped, and the window is held weakly since it may be destroyed
                // before the call runs.
                Send(data, address, mode, window);
            },
            Qt::QueuedConnection);
        return true;
    }
    TUDPServerSendWrapper *sender = FindSender(address);
    if (!sender) {
        WriteLog(QStringLiteral("UDP Server does not exist,can not send data: ") + data);
        return false;
    }
    if (mode == TSendMode::Frame)
        sender->SendFrame(data, window);
    else
        sender->SendBody(data, window);
    return true;
}

bool TUDPService::IsOnline(const QString &address) const
{
    const TUDPServerSendWrapper *sender = FindSender(address);
    return sender && sender->Online();
}

bool TUDPService::Close(const QString &address)
{
    try {
        std::unique_ptr<TUDPServerSendWrapper> closing;
        for (auto it = m_senders.rbegin(); it != m_senders.rend(); ++it) {
            if ((*it)->PeerAddress() == address) {
                closing = std::move(*it);
                // Turns the reverse iterator into the forward one that erase needs: with A, B, C
                // and it at C, std::next(it) is at B and its base() is C.
                m_senders.erase(std::next(it).base());
                break;
            }
        }
        if (!closing)
            return false;
        // The port number is read while the sender still exists; the reset then destroys it.
        TUDPPortUtils::Global().Release(closing->LocalPort());
        closing.reset();
        return true;
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("TUDPService.CloseUDPService exception: ") +
                 QString::fromUtf8(e.what()));
        return false;
    }
}

void TUDPService::CloseAll()
{
    // The last sender matches its own address, so each round shortens the list by one and the loop
    // ends.
    while (!m_senders.empty())
        Close(m_senders.back()->PeerAddress());
}
