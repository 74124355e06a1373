/*
 * Drives one camera through the ICE_IPCSDK library: OpenVideo obtains a preview handle, and the
 * gate, talk, white list, clock and serial calls work on it. OnPlate receives plates from the
 * library, stores texts and pictures in the TResult registered at open and posts it; GetPlateInfo
 * reads the same record later. One mutex for the whole file guards the records, and a mutex per
 * object is taken where the handle changes and where the monitor checks it. The monitor can set
 * the connected flag as well as clear it, so a link that returns is usable without a new open.
 */
#include "camera/TVideoQor.h"

#include "infra/WriteLog.h"
#include "protocol/TGbk.h"
#include "sdk/iceipc/ice_ipcsdk.h"

#include <QFile>
#include <cstring>
#include <exception>
#include <vector>

namespace {

// OnPlate posts with this mutex held, and it is not recursive, so nothing inside PostPlateMessage
// may call GetPlateInfo or ClearPlate on the same thread.
std::mutex g_familyLock; // the plate records of every Qor adapter
ICE_UARTCfg g_uart;      // used by open and close on the main thread

std::string Gbk(const QString &text)
{
    return TGbk::Utf8ToGbkLossy(text.toStdString());
}

QString FromGbk(const char *gbk, size_t room)
{
    return gbk ? QString::fromStdString(TGbk::GbkToUtf8Lossy(std::string_view(gbk, strnlen(gbk, room))))
               : QString();
}

// A date as "YYYY/MM/DD" whatever the locale's separator.
std::string SlashDate(const QDateTime &when)
{
    return when.date().toString(QStringLiteral("yyyy/MM/dd")).toStdString();
}

} // namespace

TVideoQor::TVideoQor(unsigned long window, uint8_t reconfigureSerial, int32_t mode)
    : TVideoBase(mode), m_window(window), m_reconfigureSerial(reconfigureSerial),
      m_result(std::make_unique<TResult>())
{
    m_result->owner = this;
    if (m_mode != kPreviewOnlyMode) {
        m_monitor = std::make_unique<TConnMonitorThread>(QStringLiteral("Qor"), [this] { RefreshConnected(); });
        m_monitor->Start();
    }
}

TVideoQor::~TVideoQor()
{
    if (m_monitor)
        m_monitor->Stop();
    CloseVideo();
}

void TVideoQor::Setup()
{
    ICE_IPCSDK_Init();
}

void TVideoQor::Cleanup()
{
    ICE_IPCSDK_Fini();
}

void TVideoQor::RefreshConnected()
{
    std::lock_guard lock(m_handleLock);
    m_connected = m_handle != 0 && ICE_IPCSDK_GetStatus(m_handle) == 1;
}

bool TVideoQor::OpenVideo(const TQorLoginDto &login)
{
    WriteLog("Open Video start");
    {
        std::lock_guard lock(m_handleLock);
        if (m_handle != 0)
            ICE_IPCSDK_Close(m_handle);
        m_handle = 0;
        m_connected = false;
    }
    m_login = login;
    {
        // The record is reset before the preview is opened, because the callback registered there
        // can deliver a plate at once, and that plate needs the new window and camera number.
        std::lock_guard lock(g_familyLock);
        m_result->messageWindow = m_login.messageWindow;
        m_result->cameraNo = m_login.cameraNo;
        m_result->SetPlateText("", 0);
        m_result->openTime = QDateTime::currentDateTime();
    }
    m_openState = 1;
    const std::string ip = m_login.ip.toStdString();
    int32_t handle = 0;
    try {
        // A first, short connection reads only the firmware text that GetOfflineRecords compares.
        // If it yields no handle, the text stays empty and the preview is still tried.
        const int32_t info = ICE_IPCSDK_OpenDevice(ip.c_str());
        m_firmware.clear();
        if (info != 0) {
            ICE_CameraInfo camera{};
            if (ICE_IPCSDK_GetCameraInfo(info, &camera) > 0)
                m_firmware = QString::fromLatin1(camera.firmware, static_cast<int>(strnlen(camera.firmware, 16)));
            ICE_IPCSDK_Close(info);
        }
        // Without a callback in preview-only mode the preview is opened but no plates are stored.
        // The record is passed as user pointer and lives until CloseVideo in the destructor is
        // done.
        handle = ICE_IPCSDK_OpenPreview(ip.c_str(), 1, 1, m_window,
                                        m_mode != kPreviewOnlyMode ? &TVideoQor::OnPlate : nullptr,
                                        m_result.get());
    } catch (const std::exception &) {
        WriteLog("Open Video Error");
        return false;
    }
    m_openState = 2;
    if (handle == 0) {
        // Never reported as connected: the flag stays clear.
        WriteLog("005相机IP或密码验证失败");
        return false;
    }
    {
        // Handle and flag change together under the lock, so the monitor cannot see one without
        // the other. The library's open calls ran outside it and did not hold the monitor up.
        std::lock_guard lock(m_handleLock);
        m_handle = handle;
        m_connected = true;
    }
    // Must follow the assignment above: SyncClock goes through Ready, which wants both the handle
    // and the flag.
    SyncClock();
    WriteLog("Open Video Ok");
    if (m_reconfigureSerial == 1 && ICE_IPCSDK_GetUARTCfg(handle, &g_uart) == 1) {
        g_uart.workMode = 3;
        ICE_IPCSDK_SetUARTCfg(handle, &g_uart);
    }
    // Incoming serial data is received by an empty function and dropped.
    ICE_IPCSDK_SetSerialPortCallBack(handle, [](void *, const char *, const unsigned char *, int32_t) {}, nullptr);
    return true;
}

void TVideoQor::SyncClock()
{
    if (!Ready("连接断开,不能设置")) // notr: log file
        return;
    // The camera gets UTC, not local time: at 08:30 in UTC+8 it is sent 00:30.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (ICE_IPCSDK_SyncTime(m_handle, static_cast<uint16_t>(now.date().year()), static_cast<uint8_t>(now.date().month()),
                            static_cast<uint8_t>(now.date().day()), static_cast<uint8_t>(now.time().hour()),
                            static_cast<uint8_t>(now.time().minute()), static_cast<uint8_t>(now.time().second())) == 0)
        WriteLog("设置时间失败");
}

// Makes no library call when no handle is held, so it may be called again after a close. The UART
// is switched back while the handle is still open, and the handle is cleared even if a library
// call throws a standard exception.
void TVideoQor::CloseVideo()
{
    std::lock_guard lock(m_handleLock);
    m_connected = false;
    if (m_handle == 0)
        return;
    try {
        if (m_reconfigureSerial == 1 && ICE_IPCSDK_GetUARTCfg(m_handle, &g_uart) == 1) {
            g_uart.workMode = 0;
            ICE_IPCSDK_SetUARTCfg(m_handle, &g_uart);
        }
        ICE_IPCSDK_Close(m_handle);
    } catch (const std::exception &) {
        WriteLog("Close Video Error One");
    }
    m_handle = 0;
}

// Both conditions count: once the monitor has seen the link lost, calls are refused although the
// handle is still held. A null text refuses without a log line.
bool TVideoQor::Ready(const char *notConnectedText)
{
    if (m_handle != 0 && m_connected)
        return true;
    if (notConnectedText)
        WriteLog(notConnectedText);
    return false;
}

bool TVideoQor::CreateJPEGPic(const QString &path)
{
    if (!Ready(nullptr))
        return false;
    try {
        std::vector<unsigned char> picture(TResult::PlatePictureSize);
        uint32_t length = 0;
        if (ICE_IPCSDK_Capture(m_handle, picture.data(), static_cast<uint32_t>(picture.size()), &length) != 1 ||
            length == 0 || length > picture.size())
            return false; // reported as written only when a picture was written
        QFile::remove(path);
        QFile file(path);
        const bool written = file.open(QIODevice::WriteOnly) &&
                             file.write(reinterpret_cast<const char *>(picture.data()), length) == length;
        file.close();
        WriteLog("CreateJPEGPic TMemoryStream 3");
        return written;
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("Qor.CreateJPEGPic exception: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

bool TVideoQor::SetOSDText(const QString &text)
{
    if (!Ready("连接断开,不能设置")) // notr: log file
        return false;
    const std::string gbk = Gbk(text);
    if (gbk.size() > 15) {
        WriteLog(QStringLiteral("通道名称长度大于30：") + text);
        return false;
    }
    ICE_OSDCfg osd{};
    if (ICE_IPCSDK_GetOSDCfg(m_handle, &osd) != 1) {
        WriteLog("获取显示信息失败");
        return false;
    }
    const std::pair<int, int32_t> words[] = {{0, 0},   {8, 1},   {12, 0},  {16, 1},  {84, 0},
                                             {92, 1},  {100, 0}, {168, 0}, {236, 0}, {380, 1},
                                             {388, 1}, {392, 255}, {396, 1}};
    // The table gives byte offsets and the array is indexed in four-byte steps: offset 92 becomes
    // words[23] and 392 becomes words[98]. Words not listed keep the values just read from the
    // camera.
    for (const auto &[offset, value] : words)
        osd.words[offset / 4] = value;
    std::memset(osd.text1, 0, sizeof osd.text1);
    std::memset(osd.text2, 0, sizeof osd.text2);
    std::memcpy(osd.text1, gbk.data(), gbk.size());
    std::memcpy(osd.text2, gbk.data(), gbk.size());
    if (ICE_IPCSDK_SetOSDCfg(m_handle, &osd) == 0)
        WriteLog("设置显示信息失败");
    return false;
}

// Gives a new copy of the record, or null when no handle is held or the plate is blank after
// trimming. The capture time is that of this call.
std::unique_ptr<TPlateInfoDto> TVideoQor::GetPlateInfo()
{
    std::lock_guard lock(g_familyLock);
    const QString plate = FromGbk(m_result->plateNumber, sizeof m_result->plateNumber).trimmed();
    if (m_handle == 0 || plate.isEmpty())
        return nullptr;
    auto info = std::make_unique<TPlateInfoDto>();
    info->captureTime = QDateTime::currentDateTime();
    info->plateText = plate;
    info->cameraNo = m_login.cameraNo;
    info->colourCodeText = m_result->colourCodeText;
    info->colourCode = m_result->colourCodeText.toInt();
    info->flag = m_result->flag;
    return info;
}

void TVideoQor::ClearPlate()
{
    std::lock_guard lock(g_familyLock);
    m_result->SetPlateText("", 0);
}

bool TVideoQor::OpenGate()
{
    if (!Ready("连接断开,不能开闸")) // notr: log file
        return false;
    const bool ok = ICE_IPCSDK_OpenGate(m_handle) == 1;
    WriteLog(ok ? "开闸成功" : "开闸失败");
    return ok;
}

bool TVideoQor::CloseGate()
{
    if (!Ready("连接断开,不能关闸")) // notr: log file
        return false;
    // Closing goes through alarm output 1, while OpenGate uses the library's gate call.
    const bool ok = ICE_IPCSDK_ControlAlarmOut(m_handle, 1) == 1;
    WriteLog(ok ? "关闸成功" : "关闸失败");
    return ok;
}

bool TVideoQor::Talk(int32_t stop)
{
    if (!Ready("连接断开,不能设置对讲")) // notr: log file
        return false;
    if (stop == 0)
        return ICE_IPCSDK_BeginTalk(m_handle) == 1;
    ICE_IPCSDK_EndTalk(m_handle);
    return true;
}

// Clears the camera's list, then inserts entry by entry and goes on after a failure: of three
// entries with one refused, two are inserted and the result is false. An empty list also returns
// false, but leaves the camera's list as it was.
bool TVideoQor::DownloadWhiteList(int32_t, const std::vector<TBlackWhiteDto> &list)
{
    if (!m_connected) {
        WriteLog("一体机连接失败，不能下载黑白名单");
        return false;
    }
    const QString &ip = m_login.ip;
    bool result = false;
    int successes = 0, failures = 0;
    if (!list.empty()) {
        WriteLog(QStringLiteral("下载白名单开始: ") + ip);
        if (ICE_IPCSDK_WhiteListDelAllItems_ByNumber(m_handle) == 0) {
            WriteLog(QStringLiteral("清除白名单失败: ") + ip);
            return false;
        }
        for (const TBlackWhiteDto &entry : list) {
            const std::string plate = Gbk(entry.plate);
            // Only the dates of the entry are sent; its time parts are dropped, and the times are
            // fixed at 00:00:00 and 23:59:59.
            const bool ok = ICE_IPCSDK_InsertWhiteItem(m_handle, plate.c_str(), SlashDate(entry.startDate).c_str(),
                                                       SlashDate(entry.endDate).c_str(), "00:00:00", "23:59:59",
                                                       0, 0, 0, 0) != 0;
            WriteLog((ok ? QStringLiteral("下载白名单成功: ") : QStringLiteral("下载白名单失败: ")) + ip +
                     QStringLiteral(", CarNo: ") + entry.plate);
            ok ? ++successes : ++failures;
        }
        // A list of which an entry failed is not reported as downloaded.
        result = failures == 0;
    }
    WriteLog(QStringLiteral("下载白名单结束: ") + ip + QStringLiteral(",成功: ") + QString::number(successes) +
             QStringLiteral(",失败: ") + QString::number(failures));
    return result;
}

bool TVideoQor::SendData(const QString &ip, const QString &hexText, const QByteArray &bytes)
{
    try {
        if (!Ready("连接断开,不能发送485指令")) // notr: log file
            return false;
        const QString tail = ip + QStringLiteral("; Data -- ") + hexText;
        QString why;
        // Here the caller's bytes are sent and hexText sets their number: "0A1B2C" sends 3 bytes,
        // refuses an array of 2 and ignores what follows the third.
        if (!FrameTextFits(hexText, &why) || bytes.size() < hexText.size() / 2) {
            WriteLog(QStringLiteral("Qor发送485指令失败:IP -- ") + tail + QStringLiteral(" (") +
                     (why.isEmpty() ? QStringLiteral("fewer bytes than the text") : why) + QStringLiteral(")"));
            return false;
        }
        if (ICE_IPCSDK_TransSerialPort(m_handle, reinterpret_cast<const unsigned char *>(bytes.constData()),
                                       static_cast<uint32_t>(hexText.size() / 2)) == 1) {
            WriteLog(QStringLiteral("Qor发送485指令成功:IP -- ") + tail);
            return true;
        }
        WriteLog(QStringLiteral("Qor发送485指令失败:IP -- ") + tail);
        return false;
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("TVideoQor.SendData exception: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

void TVideoQor::GetOfflineRecords(QStringList &records, int32_t kind, int32_t)
{
    if (!Ready("连接断开,不能设置")) // notr: log file
        return;
    // This is a text comparison, which follows numeric order only while versions are digit strings
    // of equal length. An empty version, left when the camera info could not be read, sorts lowest
    // and is refused.
    if (m_firmware < QStringLiteral("20180322193946")) {
        WriteLog(QStringLiteral("此版本无脱机记录功能:") + m_firmware);
        return;
    }
    constexpr int32_t size = 8388608;
    std::vector<char> buffer(size);
    ICE_OfflineResult result{};
    WriteLog("ICE_IPCSDK_getOfflineVehicleInfo 1");
    // Kind 1 picks the vehicle call, any other value the pay call; both fill the same buffer and
    // result.
    if (kind == 1)
        ICE_IPCSDK_getOfflineVehicleInfo(m_handle, buffer.data(), size, &result);
    else
        ICE_IPCSDK_getLocalPayInfo(m_handle, buffer.data(), size, &result);
    WriteLog("ICE_IPCSDK_getOfflineVehicleInfo 2");
    if (result.length > 0) {
        // The length the library reports is clamped to the buffer.
        const int32_t length = std::min(result.length, size);
        // Each non-empty line becomes one record. When the library returned no data, records keeps
        // what the caller put in it.
        records = QString::fromStdString(TGbk::GbkToUtf8Lossy(std::string_view(buffer.data(), static_cast<size_t>(length))))
                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    WriteLog("ICE_IPCSDK_getOfflineVehicleInfo 3");
}

// Fills the record under the lock, releases it for logging and the no-plate test, then takes it
// again to post. A standard exception while filling is logged and ends the call without a post,
// instead of passing into the library.
void TVideoQor::OnPlate(void *user, const char *ip, const char *plate, const char *colour,
                        const unsigned char *full, int32_t fullLength, const unsigned char *small,
                        int32_t smallLength, int32_t, int32_t, uint16_t flag, int32_t)
{
    auto *record = static_cast<TResult *>(user);
    if (!record)
        return;
    QString plateText;
    try {
        std::lock_guard lock(g_familyLock);
        std::memset(record->fullPicture, 0, sizeof record->fullPicture);
        std::memset(record->platePicture, 0, sizeof record->platePicture);
        // Texts are read to the size of their fields, terminated or not.
        std::memset(record->addressText, 0, sizeof record->addressText);
        std::memset(record->plateNumber, 0, sizeof record->plateNumber);
        if (ip)
            std::memcpy(record->addressText, ip, strnlen(ip, sizeof record->addressText - 1));
        if (plate)
            std::memcpy(record->plateNumber, plate, strnlen(plate, sizeof record->plateNumber - 1));
        record->colourCodeText = QString::number(TPlateColour::FromQorName(FromGbk(colour, 32)));
        // Pictures longer than their areas are dropped, not copied past them.
        auto store = [](const unsigned char *data, int32_t length, uint8_t *area, size_t room, int32_t *stored,
                        const char *what) {
            *stored = 0;
            // The stored length was set to 0 just before, so a missing or oversized picture is
            // told by length 0. A picture of exactly the room's size still fits.
            if (!data || length <= 0)
                return;
            if (static_cast<size_t>(length) > room) {
                WriteLog(QStringLiteral("%1 of %2 bytes dropped (room for %3)").arg(QLatin1String(what)).arg(length).arg(room));
                return;
            }
            std::memcpy(area, data, static_cast<size_t>(length));
            *stored = length;
        };
        store(full, fullLength, record->fullPicture, sizeof record->fullPicture, &record->fullLength, "full picture");
        store(small, smallLength, record->platePicture, sizeof record->platePicture, &record->plateLength2,
              "plate picture");
        // Normalised to 0 or 1: a flag of 2 is stored as 0.
        record->flag = flag == 1 ? 1 : 0;
        plateText = FromGbk(record->plateNumber, sizeof record->plateNumber);
    } catch (const std::exception &e) {
        WriteLog(QStringLiteral("Qor OnPlate exception: ") + QString::fromUtf8(e.what()));
        return;
    }
    WriteLog(QStringLiteral("车牌接受:") + plateText);
    // A plate text holding either word is treated as no plate. No message goes out, but the record
    // keeps the text, so GetPlateInfo can still return it.
    if (plateText.contains(QStringLiteral("车牌")) || plateText.contains(QStringLiteral("牌车"))) {
        WriteLog("无车牌不发送处理");
        return;
    }
    std::lock_guard lock(g_familyLock);
    PostPlateMessage(*record);
}
