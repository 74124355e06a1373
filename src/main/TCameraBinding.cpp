/*
 * Runs camera logins on threads of their own and forwards calls to the one current adapter. Open
 * first calls Close, which retires the previous login through EndOpening: m_opening holds the
 * current login, m_left those abandoned while still running. m_lock guards m_adapter and m_ip,
 * while the lock in each TOpening settles which side calls CloseVideo. Open and Close use
 * m_opening and m_left without a lock, so they must be called from one thread.
 */
#include "main/TCameraBinding.h"

#include "camera/TVideoKq.h"
#include "camera/TVideoQor.h"
#include "main/TCameraLogin.h"
#include "sdk/kqlpr/KqLPRSDK.h"

#include "infra/WriteLog.h"

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>

TKqCameraSearch::~TKqCameraSearch()
{
    // The SDK holds a raw pointer to this object, so the search must end before m_found is
    // destroyed.
    Stop();
}

void TKqCameraSearch::Start(std::function<void(const TCameraSearchRecord &)> found)
{
    // A running search is ended first, so its callback cannot use m_found while it is being
    // replaced.
    KQLPRClient_StopFindDevice();
    m_found = std::move(found);
    KQLPRClient_StartFindDevice(
        [](int32_t, const char *ip, uint16_t port, uint16_t port2, uint32_t low, uint32_t high, void *user) {
            const auto record = TCameraSearchRecord::FromSdk(ip, 16, port, port2, low, high);
            if (record)
                static_cast<TKqCameraSearch *>(user)->m_found(*record);
        },
        this);
}

void TKqCameraSearch::Stop()
{
    KQLPRClient_StopFindDevice(); // returns when the search thread has ended
}

TCameraBinding::~TCameraBinding()
{
    // Close moves a login that is still running into m_left, so the join after it covers that one
    // too. Destroying a joinable std::thread would end the program.
    Close();
    JoinLeftOpenings(true);
}

void TCameraBinding::Setup()
{
    TVideoKq::Setup();
    TVideoQor::Setup();
}

void TCameraBinding::Cleanup()
{
    TVideoKq::Cleanup();
    TVideoQor::Cleanup();
}

TfrmMain::TCameraHooks TCameraBinding::Hooks()
{
    TfrmMain::TCameraHooks hooks;
    // The hooks capture this, so the binding must outlive every copy of them.
    hooks.open = [this](int kind, const QString &ip, quint16 port, const TCameraLogin &login, QWidget *panel,
                        std::function<void(bool)> done) { Open(kind, ip, port, login, panel, std::move(done)); };
    hooks.close = [this] { Close(); };
    hooks.snapshot = [this](const QString &ip) { return Snapshot(ip); };
    return hooks;
}

bool TCameraBinding::EndOpening()
{
    JoinLeftOpenings(false);
    if (!m_opening.thread.joinable())
        return true;
    bool returned;
    {
        // Reading returned and setting left under one lock gives the adapter exactly one closer.
        // If the login has returned, the caller closes it; if not, the thread will see left and
        // close it.
        std::lock_guard lock(m_opening.state->lock);
        returned = m_opening.state->returned;
        m_opening.state->left = !returned;
    }
    if (returned) {
        // The login is over by now, so this join waits at most for the thread to queue its result.
        m_opening.thread.join();
        return true;
    }
    m_left.push_back(std::move(m_opening));
    m_opening = {};
    return false;
}

void TCameraBinding::JoinLeftOpenings(bool all)
{
    // Each thread is joined before its entry is erased. With all set, this blocks until every
    // abandoned login has returned.
    std::erase_if(m_left, [all](TOpeningThread &opening) {
        bool returned;
        {
            std::lock_guard lock(opening.state->lock);
            returned = opening.state->returned;
        }
        if (!returned && !all)
            return false;
        opening.thread.join();
        return true;
    });
}

void TCameraBinding::Close()
{
    const bool mayClose = EndOpening();
    std::shared_ptr<TVideoBase> old;
    {
        // Taking the lock waits for a snapshot or white list download in progress. CloseVideo then
        // runs outside it. When the login was left running, only this reference is dropped, and
        // the thread's own copy keeps the adapter alive.
        std::lock_guard lock(m_lock);
        old = std::move(m_adapter);
    }
    if (old && mayClose)
        old->CloseVideo();
}

int32_t TCameraBinding::CameraNo()
{
    std::lock_guard lock(m_lock);
    return m_adapter ? m_adapter->GetCameraNo() : 0;
}

void TCameraBinding::Open(int kind, const QString &ip, quint16 port, const TCameraLogin &login, QWidget *panel,
                          std::function<void(bool)> done)
{
    Close();
    const unsigned long window = panel ? static_cast<unsigned long>(panel->winId()) : 0;
    QObject *messageWindow = panel ? panel->window() : nullptr;
    std::shared_ptr<TVideoBase> adapter;
    std::function<bool(TVideoBase &)> open;
    // Kind 1 selects the Kq adapter; any other value takes the Qor branch.
    if (kind == 1) {
        adapter = std::make_shared<TVideoKq>(window, 1);
        TkqLoginDto dto;
        dto.ip = ip;
        dto.port = port;
        dto.userName = login.user;
        dto.password = login.password;
        dto.firstOption = 1;
        dto.cameraNo = 1;
        dto.secondOption = 1;
        dto.messageWindow = messageWindow;
        open = [dto](TVideoBase &a) { return a.OpenVideo(dto); };
    } else {
        adapter = std::make_shared<TVideoQor>(window, 1, 2);
        TQorLoginDto dto;
        dto.ip = ip;
        dto.port = port; // copied, not used by the library
        dto.cameraNo = 2;
        dto.messageWindow = messageWindow;
        open = [dto](TVideoBase &a) { return a.OpenVideo(dto); };
    }
    {
        // Address and adapter change together, so Snapshot cannot match the new address with the
        // previous row's adapter.
        std::lock_guard lock(m_lock);
        m_adapter = adapter;
        m_ip = ip;
    }
    QPointer<QObject> receiver(panel ? static_cast<QObject *>(panel) : nullptr);
    auto state = std::make_shared<TOpening>();
    m_opening.state = state;
    // The thread captures the adapter, the login data and the state by value and never touches
    // this, so it can outlast the row it was started for.
    m_opening.thread = std::thread([adapter, open, done = std::move(done), receiver, state] {
        const bool ok = open(*adapter);
        bool left;
        {
            std::lock_guard lock(state->lock);
            state->returned = true;
            left = state->left;
        }
        if (left) {
            adapter->CloseVideo(); // the row was closed or another one opened meanwhile
            return;
        }
        // The result is queued to the panel's thread; without a panel, done is not called.
        if (receiver)
            QMetaObject::invokeMethod(receiver.data(), [done, ok] { done(ok); }, Qt::QueuedConnection);
    });
}

QByteArray TCameraBinding::Snapshot(const QString &ip)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return {};
    const QString path = dir.filePath(QStringLiteral("snapshot.jpg"));
    {
        // the adapter's calls are one at a time (the white list may be downloading)
        std::lock_guard lock(m_lock);
        if (m_ip != ip || !m_adapter || !m_adapter->IsConnected() || !m_adapter->CreateJPEGPic(path))
            return {};
    }
    QFile file(path);
    // The size is checked before reading, so a file over 8 << 20 = 8388608 bytes is never loaded
    // into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxSnapshotBytes)
        return {};
    QByteArray jpeg = file.readAll();
    // A JPEG starts with the marker FF D8, and the third FF begins the next marker.
    if (!jpeg.startsWith("\xFF\xD8\xFF")) {
        WriteLog(QStringLiteral("Snapshot of ") + ip + QStringLiteral(" is not a JPEG"));
        return {};
    }
    return jpeg;
}

bool TCameraBinding::SendData(const QString &address, const QString &frameText, const QByteArray &bytes)
{
    std::lock_guard lock(m_lock);
    return m_adapter && m_adapter->SendData(address, frameText, bytes);
}

bool TCameraBinding::IsConnected()
{
    std::lock_guard lock(m_lock);
    return m_adapter && m_adapter->IsConnected();
}

bool TCameraBinding::DownloadWhiteList(int kind, const std::vector<TBlackWhiteDto> &entries)
{
    std::lock_guard lock(m_lock);
    return m_adapter && m_adapter->DownloadWhiteList(kind, entries);
}
