/*
 * Drives one camera through the KqLPRClient library. OpenVideo logs in, opens the serial channel,
 * registers the callbacks and starts live play; the other camera calls then work on the handles it
 * stored. Plates come the other way: the library calls OnPlateInfo with the TResult registered at
 * open, which is filled and posted, and GetPlateInfo later copies from that same record. One mutex
 * for the whole file guards the plate records, and a mutex per object guards handle changes
 * against the monitor thread.
 */
#include "camera/TVideoKq.h"

#include "infra/WriteLog.h"
#include "protocol/TGbk.h"

#include <QThread>
#include <cstring>
#include <exception>

namespace {

// OnPlateInfo calls PostPlateMessage with this mutex held. It is not recursive, so nothing that
// runs inside that call may enter GetPlateInfo or ClearPlate on the same thread.
std::mutex g_familyLock; // the plate records of every Kq adapter

std::string Gbk(const QString &text)
{
    return TGbk::Utf8ToGbkLossy(text.toStdString());
}

QString FromGbk(const char *gbk, size_t size)
{
    // strnlen stops at the first zero byte or at size, so a field without a terminator is not read
    // past its end.
    return QString::fromStdString(TGbk::GbkToUtf8Lossy(std::string_view(gbk, strnlen(gbk, size))));
}

} // namespace

TVideoKq::TVideoKq(unsigned long window, int32_t mode)
    : TVideoBase(mode), m_window(window), m_result(std::make_unique<TResult>())
{
    m_result->owner = this;
    if (m_mode != kPreviewOnlyMode) {
        m_monitor = std::make_unique<TConnMonitorThread>(QStringLiteral("Kq"), [this] { RefreshConnected(); });
        m_monitor->Start();
    }
}

TVideoKq::~TVideoKq()
{
    // The monitor's callback captures this, so it is stopped before the handles are closed and the
    // members go.
    if (m_monitor)
        m_monitor->Stop();
    CloseVideo();
}

void TVideoKq::Setup()
{
    KqLPRClient_Setup();
}

void TVideoKq::Cleanup()
{
    KqLPRClient_Cleanup();
}

// Only lowers the flag; a restored link counts again after the next successful OpenVideo. The lock
// keeps CloseVideo from closing the handle while the library is asked about it. Both answers must
// be good: a return of 0 with state 0 clears the flag, and so does any non-zero return.
void TVideoKq::RefreshConnected()
{
    std::lock_guard lock(m_handleLock);
    if (!m_connected)
        return;
    uint8_t state = 0;
    if (m_device <= 0 || KqLPRClient_IsConnected(m_device, &state) != 0 || state != 1)
        m_connected = false;
}

bool TVideoKq::OpenVideo(const TkqLoginDto &login)
{
    if (m_device >= 0)
        CloseVideo();
    m_login = login;
    const QString &ip = m_login.ip;
    WriteLog(QStringLiteral("begin to open, IP: ") + ip);
    const int32_t device = KqLPRClient_Open(ip.toLatin1().constData(), static_cast<uint16_t>(m_login.port),
                                            Gbk(m_login.userName).c_str(), Gbk(m_login.password).c_str());
    {
        std::lock_guard lock(m_handleLock);
        m_device = device;
    }
    WriteLog(QStringLiteral("end to open, IP: ") + ip);
    if (device <= 0) {
        WriteLog(QStringLiteral("Logon video fails, IP: ") + ip);
        m_openState = 1;
        return false;
    }
    WriteLog(QStringLiteral("open ok, IP: ") + ip);
    // In preview-only mode m_serial stays 0 and no plate callback is registered, so SendData
    // refuses and the record receives no plates.
    if (m_mode != kPreviewOnlyMode) {
        // Not checked here: an open without a serial channel still succeeds, and SendData refuses
        // while the value is 0 or less.
        m_serial = KqLPRClient_SerialStart(device, 0, nullptr, nullptr);
        // The library hands the record back as the user pointer. m_result outlives the login,
        // because the destructor runs CloseVideo before the members are destroyed.
        if (KqLPRClient_SetPlateInfoCallBack(device, &TVideoKq::OnPlateInfo, m_result.get(), 1) == -1) {
            WriteLog(QStringLiteral("Set callback fails,IP: ") + ip);
            CloseVideo(); // not left logged in half-way
            m_openState = 1;
            return false;
        }
        KqLPRClient_SetRequestTalkCallBack(device, &TVideoKq::OnRequestTalk, m_result.get());
    }
    const int32_t play = KqLPRClient_StartRealPlay(device, m_window);
    {
        std::lock_guard lock(m_handleLock);
        m_play = play;
    }
    if (play < 0) {
        WriteLog(QStringLiteral("Open video fails, IP: ") + ip);
        CloseVideo();
        m_openState = 1;
        return false;
    }
    m_connected = true;
    m_openState = 2;
    WriteLog(QStringLiteral("open ok, set time 0: ") + ip);
    SetClock();
    WriteLog(QStringLiteral("open ok, set time 2: ") + ip);
    {
        // The plate callback is already registered and works on the same record, so these fields
        // are written under the record lock.
        std::lock_guard lock(g_familyLock);
        m_result->messageWindow = m_login.messageWindow;
        m_result->cameraNo = m_login.cameraNo;
    }
    WriteLog(QStringLiteral("open ok, set time end: ") + ip);
    if (KqLPRClient_SetOfflineCheck(device) != 0)
        WriteLog(QStringLiteral("set offline check fail: ") + ip);
    return true;
}

void TVideoKq::SetClock()
{
    const QDateTime now = QDateTime::currentDateTime();
    const KqLPRDateTime clock{now.date().year(), now.date().month(), now.date().day(),
                              now.time().hour(), now.time().minute(), now.time().second()};
    WriteLog("set DateTime Param 0");
    const int32_t result = KqLPRClient_SetDateTime(m_device, &clock);
    WriteLog("set DateTime Param 1");
    if (result != 0)
        WriteLog("set DateTime Param error");
}

// Stops live play and the serial channel before closing the device they were started on. The
// handles are reset, so a second call makes no library calls, and after a half-done open only the
// parts with a positive handle are closed.
void TVideoKq::CloseVideo()
{
    std::lock_guard lock(m_handleLock);
    m_connected = false;
    if (m_play > 0)
        KqLPRClient_StopRealPlay(m_play);
    m_play = -3;
    if (m_serial > 0)
        KqLPRClient_SerialStop(m_serial);
    m_serial = 0;
    if (m_device > 0)
        KqLPRClient_Close(m_device);
    if (m_device >= 0)
        m_device = -3;
}

bool TVideoKq::CreateJPEGPic(const QString &path)
{
    if (!m_connected) {
        WriteLog("IP Camera does not be opened");
        return false;
    }
    if (KqLPRClient_GetSnapShootToJpeg2(m_play, path.toLocal8Bit().constData(), 80) == 0)
        return true;
    WriteLog(QStringLiteral("Create JPEG Fails, ") + path);
    return false;
}

bool TVideoKq::SetOSDText(const QString &text)
{
    if (m_device <= 0)
        return false;
    const std::string gbk = Gbk(text);
    // The limit counts GBK bytes, not characters: seven Chinese characters make 14 bytes and pass,
    // eight make 16 and are refused.
    if (gbk.size() > 15) {
        WriteLog(QStringLiteral("通道名称长度大于30：") + text);
        return false;
    }
    KqLPROsdParam osd{};
    osd.dateShown = 1;
    osd.dateFormat = 0;
    osd.dateX = 1;
    osd.dateY = 1;
    osd.timeShown = 1;
    osd.timeFormat = 1;
    osd.timeX = 130;
    osd.timeY = 1;
    osd.flag = 0;
    osd.textShown = 1;
    osd.textX = 230;
    osd.textY = 1;
    std::memcpy(osd.text, gbk.data(), gbk.size());
    if (KqLPRClient_SetOsdParam(m_device, &osd) != 0)
        WriteLog("set OSD Param error");
    return false;
}

// Returns a new copy of the record, or null while m_device is negative. The capture time is the
// moment of this call, not of the recognition, and the plate text may be empty, so the caller has
// to test it.
std::unique_ptr<TPlateInfoDto> TVideoKq::GetPlateInfo()
{
    std::lock_guard lock(g_familyLock);
    if (m_device < 0)
        return nullptr;
    auto info = std::make_unique<TPlateInfoDto>();
    info->captureTime = QDateTime::currentDateTime();
    info->plateText = m_result->PlateText();
    info->cameraNo = m_login.cameraNo;
    info->colourCodeText = m_result->colourCodeText;
    info->colourCode = m_result->colourCodeText.isEmpty() ? 1 : m_result->colourCodeText.toInt();
    return info;
}

void TVideoKq::ClearPlate()
{
    std::lock_guard lock(g_familyLock);
    m_result->SetPlateText("", 0);
}

bool TVideoKq::OpenGate()
{
    if (!m_connected) {
        WriteLog(QStringLiteral("一体机网络断开，不能开闸:") + m_login.ip);
        return false;
    }
    if (KqLPRClient_SetIOOutputAuto(m_device, 0, 500) == 0) {
        WriteLog("kq开闸成功");
        return true;
    }
    WriteLog("kq开闸失败");
    return false;
}

bool TVideoKq::CloseGate()
{
    if (!m_connected) {
        WriteLog(QStringLiteral("一体机网络断开，不能关闸:") + m_login.ip);
        return false;
    }
    return KqLPRClient_SetIOOutputAuto(m_device, 1, 500) == 0;
}

bool TVideoKq::Talk(int32_t stop)
{
    if (m_device <= 0 || !m_connected) {
        WriteLog("连接断开,不能设置对讲");
        return false;
    }
    return (stop ? KqLPRClient_StopTalk(m_device) : KqLPRClient_StartTalk(m_device, 640)) == 0;
}

// Replaces the camera's white list: it is cleared first, then filled in batches of up to nine, so
// 20 entries go out as 9, 9 and 2. A failed batch makes the result false but the later ones are
// still sent, which can leave a partial list. An empty list returns false and leaves the camera's
// list untouched.
bool TVideoKq::DownloadWhiteList(int32_t, const std::vector<TBlackWhiteDto> &list)
{
    const QString &ip = m_login.ip;
    if (!m_connected) {
        WriteLog("一体机连接失败，不能下载黑白名单");
        return false;
    }
    bool result = false;
    int successes = 0, failures = 0;
    if (!list.empty()) {
        result = true;
        WriteLog(QStringLiteral("下载白名单开始: ") + ip);
        if (KqLPRClient_WhiteListClearCustomersAndVehicles(m_device) != 0) {
            WriteLog(QStringLiteral("清除白名单失败: ") + ip);
            return false;
        }
        KqLPRVehicle vehicles[9];
        KqLPRWhiteListRow rows[9];
        KqLPRWhiteListRow second[9];
        int filled = 0;
        auto import = [&](int count, const QString &lastPlate) {
            WriteLog(QStringLiteral("下载白名单1: ") + ip);
            const int32_t rc = KqLPRClient_WhiteListImportRows(m_device, count, rows, second);
            WriteLog(QStringLiteral("下载白名单2: ") + ip);
            if (rc == 0) {
                successes += count;
            } else {
                failures += count;
                result = false;
                WriteLog(QStringLiteral("下载白名单失败: ") + ip + QStringLiteral(",CarMark: ") + lastPlate);
            }
        };
        // Each batch starts from zeroed arrays, otherwise a short plate would keep the tail of a
        // longer one from the batch before.
        auto clear = [&] {
            std::memset(vehicles, 0, sizeof vehicles);
            std::memset(rows, 0, sizeof rows);
            std::memset(second, 0, sizeof second);
            filled = 0;
        };
        clear();
        for (const TBlackWhiteDto &entry : list) {
            KqLPRVehicle &v = vehicles[filled];
            // Cut to one byte less than the field, so that the zero from clear() stays as
            // terminator.
            const std::string plate = Gbk(entry.plate).substr(0, sizeof v.plate - 1);
            std::memcpy(v.plate, plate.data(), plate.size());
            std::memcpy(v.plate2, plate.data(), plate.size());
            v.flag36 = 0;
            v.enabled = 1;
            v.flag48 = 1;
            const QDateTime end = entry.endDate;
            v.expiry[0] = static_cast<uint16_t>(end.date().year());
            v.expiry[1] = static_cast<uint16_t>(end.date().month());
            v.expiry[2] = static_cast<uint16_t>(end.date().day());
            v.expiry[3] = static_cast<uint16_t>(end.time().hour());
            v.expiry[4] = static_cast<uint16_t>(end.time().minute());
            v.expiry[5] = static_cast<uint16_t>(end.time().second());
            v.flag76 = 0;
            v.alarm = 0;
            // The row stores a pointer into vehicles, so the array must stay unchanged until the
            // batch is imported.
            rows[filled].vehicle = &v;
            ++filled;
            // The pause applies to each entry and blocks the caller: 200 entries take at least 3
            // seconds.
            QThread::msleep(15);
            if (filled == 9) {
                import(9, entry.plate);
                clear();
            }
        }
        if (filled > 0) {
            WriteLog(QStringLiteral("下载白名单数量: ") + QString::number(list.size()));
            import(filled, list.back().plate);
        }
    }
    WriteLog(QStringLiteral("下载白名单结束: ") + ip + QStringLiteral(",成功: ") + QString::number(successes) +
             QStringLiteral(",失败: ") + QString::number(failures));
    return result;
}

// The frame is rebuilt from hexText by FrameTextFits; the byte array argument is not used. Two hex
// characters make one byte, so "0A1B2C" is sent as 3 bytes.
bool TVideoKq::SendData(const QString &ip, const QString &hexText, const QByteArray &)
{
    try {
        if (m_device <= 0 || !m_connected) {
            WriteLog("连接断开,不能发送485指令KQ");
            return false;
        }
        // notr: log file
        const QString failed = QStringLiteral("KQ发送485指令失败:IP -- ") + ip + QStringLiteral("; Data -- ") + hexText;
        QString why;
        QByteArray bytes;
        if (!FrameTextFits(hexText, &why, &bytes) || m_serial <= 0) {
            WriteLog(failed + QStringLiteral(" (") + (m_serial <= 0 ? QStringLiteral("no serial channel") : why) +
                     QStringLiteral(")"));
            return false;
        }
        std::memset(m_sendBuffer, 0, sizeof m_sendBuffer);
        std::memcpy(m_sendBuffer, bytes.constData(), static_cast<size_t>(bytes.size()));
        if (KqLPRClient_SerialSend(m_serial, m_sendBuffer, static_cast<int32_t>(hexText.size() / 2)) == 0) {
            WriteLog(QStringLiteral("KQ发送485指令成功:IP -- ") + ip + QStringLiteral("; Data -- ") + hexText);
            return true;
        }
        WriteLog(failed);
        return false;
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("TVideoKq.SendData exception: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

void TVideoKq::OnPlateInfo(int32_t, void *user, const KqLPRPlateResult *result, int32_t,
                           uint8_t kind, const KqLPRImage *, const KqLPRImage *)
{
    WriteLog("进入回调");
    auto *record = static_cast<TResult *>(user);
    if (kind == 0 || !record || !result) {
        WriteLog("离开回调");
        return;
    }
    KqLPRPlateResult copy;
    std::memcpy(&copy, result, sizeof copy);
    // A plate field that fills its 16 bytes has no terminator: it is read to its size.
    const size_t length = strnlen(copy.plate, sizeof copy.plate);
    const QString plate = FromGbk(copy.plate, length);
    WriteLog(QStringLiteral("车牌接受:") + plate);
    try {
        // Held from the wipe to the post, so GetPlateInfo cannot read a half-filled record.
        std::lock_guard lock(g_familyLock);
        WriteLog("FCS_PlateKq.Enter");
        std::memset(record->fullPicture, 0, sizeof record->fullPicture);
        std::memset(record->platePicture, 0, sizeof record->platePicture);
        record->SetPlateText(copy.plate, length);
        record->colourCodeText = QString::number(TPlateColour::FromKqNumber(copy.colour));
        WriteLog(QStringLiteral("车牌发送: ") + plate);
        // A text containing 无 is treated as no plate: no message is posted, but the record has
        // already been given that text.
        if (plate.contains(QStringLiteral("无")))
            WriteLog("无车牌不发送处理");
        else
            PostPlateMessage(*record);
        WriteLog("FCS_PlateKq.Leave");
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("Kq OnPlateInfo exception: ") + QString::fromUtf8(e.what()));
    }
    WriteLog("离开回调");
}

void TVideoKq::OnRequestTalk(int32_t, int32_t code, int32_t, void *)
{
    if (code == 200)
        WriteLog("kq 呼叫");
}
