// ice_ipcsdk: the client library of the "005相机" cameras. Each handle is one TCamLink to the
// camera (port 8117); plate events go to the preview's callback and video frames are painted
// into its window, both on the link's event thread.
#include "sdk/iceipc/ice_ipcsdk.h"

#include "jpgpane/JpgPane.h"
#include "sdk/camwire/TCamLink.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

constexpr uint16_t CameraPort = 8117;
constexpr int ConnectTimeoutMs = 3000;

// One open camera. The table holds a shared reference and each running call another, so closing a
// handle does not destroy it under a call. The address is set before the link starts and stays as
// it is, so it is read without the lock.
struct THandle
{
    std::string address;
    TCamLink link;
    std::mutex lock; // the fields below
    ICE_IPCSDK_OnPlate onPlate = nullptr;
    void *plateUser = nullptr;
    ICE_IPCSDK_OnSerialPort onSerial = nullptr;
    void *serialUser = nullptr;
    unsigned long window = 0;
    JpgPaneContext *pane = nullptr; // painted and released under lock
};

// Guards the table and g_next. It is never held together with a handle's own lock or during a link
// call, so a slow camera does not hold up the others.
std::mutex g_lock;
std::map<int32_t, std::shared_ptr<THandle>> g_handles;
// Numbers start at 1 because 0 is what Open returns on failure.
int32_t g_next = 1;

// Returns a shared copy, not a reference into the map, so the handle outlives a concurrent
// ICE_IPCSDK_Close. Unknown numbers give null.
std::shared_ptr<THandle> Find(int32_t handle)
{
    std::lock_guard lock(g_lock);
    const auto it = g_handles.find(handle);
    return it == g_handles.end() ? nullptr : it->second;
}

// 1 when the camera answered rc 0, else 0.
int32_t Call(int32_t handle, TCamMessage request)
{
    const std::shared_ptr<THandle> h = Find(handle);
    // An unknown handle and a refusal by the camera look the same to the caller: both give 0.
    return h && h->link.Call(std::move(request)) == 0 ? 1 : 0;
}

std::optional<TCamMessage> Ask(int32_t handle, TCamMessage request)
{
    const std::shared_ptr<THandle> h = Find(handle);
    if (!h)
        return std::nullopt;
    std::optional<TCamMessage> answer = h->link.Request(std::move(request));
    // A missing "rc" reads as -1 and counts as a refusal, so callers that get an answer can go
    // straight to its fields.
    if (!answer || answer->Int("rc", -1) != 0)
        return std::nullopt;
    return answer;
}

void OnEvent(THandle &h, const TCamMessage &event)
{
    const std::string &kind = event.Get("ev");
    if (kind == "plate") {
        ICE_IPCSDK_OnPlate callback;
        void *user;
        {
            // Function and user pointer are copied as a pair, and the call is made after the lock
            // is gone. The mutex is not recursive, so a callback that set the serial callback
            // would otherwise deadlock.
            std::lock_guard lock(h.lock);
            callback = h.onPlate;
            user = h.plateUser;
        }
        if (!callback)
            return;
        const std::string &full = event.Get("full");
        const std::string &small = event.Get("small");
        // The pointers lead into the event's own strings and hold only during the callback, which
        // has to copy what it wants to keep. A missing picture arrives as null with length 0.
        callback(user, h.address.c_str(), event.Get("plate").c_str(), event.Get("colourName").c_str(),
                 full.empty() ? nullptr : reinterpret_cast<const unsigned char *>(full.data()),
                 static_cast<int32_t>(full.size()),
                 small.empty() ? nullptr : reinterpret_cast<const unsigned char *>(small.data()),
                 static_cast<int32_t>(small.size()), 0, 1, static_cast<uint16_t>(event.Int("flag")), 0);
    } else if (kind == "video") {
        const std::string &jpeg = event.Get("jpeg");
        // Held while painting, so the pane cannot be released halfway through a frame. Once
        // closing has set it to null, late frames are dropped.
        std::lock_guard lock(h.lock);
        if (h.pane)
            JpgPane_showPic(h.pane, reinterpret_cast<const unsigned char *>(jpeg.data()),
                            static_cast<int32_t>(jpeg.size()), h.window);
    } else if (kind == "serial") {
        ICE_IPCSDK_OnSerialPort callback;
        void *user;
        {
            std::lock_guard lock(h.lock);
            callback = h.onSerial;
            user = h.serialUser;
        }
        // Unlike the plate pictures, empty data is passed on as a non-null pointer with length 0.
        const std::string &data = event.Get("data");
        if (callback)
            callback(user, h.address.c_str(), reinterpret_cast<const unsigned char *>(data.data()),
                     static_cast<int32_t>(data.size()));
    }
}

int32_t Open(const char *ip, unsigned long window, ICE_IPCSDK_OnPlate onPlate, void *user, bool preview)
{
    if (!ip)
        return 0;
    auto h = std::make_shared<THandle>();
    h->address = ip;
    TCamMessage hello;
    // The camera's greeting must name the expected family; otherwise the new handle is dropped
    // before it gets a number.
    if (h->link.Connect(h->address, CameraPort, ConnectTimeoutMs, &hello) != TCamLink::TConnect::Ok ||
        hello.Get("family") != "qor")
        return 0;
    // No lock is needed yet, as the event thread starts further down. Callback, window and pane
    // have to be in place by then, because events can arrive from that moment on.
    h->onPlate = onPlate;
    h->plateUser = user;
    h->window = window;
    if (preview && window != 0)
        h->pane = JpgPane_Init();
    // The link belongs to the handle and holds this function, so a shared_ptr in it would form a
    // cycle and the handle would never be freed. An event that finds the handle gone is ignored.
    std::weak_ptr<THandle> weak = h;
    h->link.Start([weak](const TCamMessage &event) {
        if (const std::shared_ptr<THandle> alive = weak.lock())
            OnEvent(*alive, event);
    });
    if (preview) {
        TCamMessage plates("subscribe");
        plates.Set("what", "plate").SetInt("on", onPlate ? 1 : 0);
        TCamMessage video("subscribe");
        video.Set("what", "video").SetInt("on", window != 0 ? 1 : 0);
        // Subscribed regardless of any callback, since ICE_IPCSDK_SetSerialPortCallBack can supply
        // one later.
        TCamMessage serial("subscribe");
        serial.Set("what", "serial").SetInt("port", 0).SetInt("on", 1);
        // All subscriptions must succeed; the first refusal skips the rest and undoes the opening.
        if (h->link.Call(plates) != 0 || h->link.Call(video) != 0 || h->link.Call(serial) != 0) {
            h->link.Close();
            std::lock_guard lock(h->lock);
            JpgPane_Release(h->pane);
            h->pane = nullptr;
            return 0;
        }
    }
    // The handle is registered last, so other calls cannot reach a half-opened one. The plate
    // callback may therefore run before the caller has the number.
    std::lock_guard lock(g_lock);
    const int32_t handle = g_next++;
    g_handles[handle] = h;
    return handle;
}

} // namespace

extern "C" {

int32_t ICE_IPCSDK_Init(void)
{
    // The handle table is a static object, so there is nothing to set up.
    return 1;
}

int32_t ICE_IPCSDK_Fini(void)
{
    // The numbers are collected first because ICE_IPCSDK_Close takes g_lock itself and erases from
    // the map, which would deadlock inside the loop. A handle opened meanwhile stays open.
    std::vector<int32_t> handles;
    {
        std::lock_guard lock(g_lock);
        for (const auto &[handle, h] : g_handles)
            handles.push_back(handle);
    }
    for (int32_t handle : handles)
        ICE_IPCSDK_Close(handle);
    return 1;
}

int32_t ICE_IPCSDK_OpenDevice(const char *ip)
{
    // Without preview no subscriptions are sent; the handle serves for requests.
    return Open(ip, 0, nullptr, nullptr, false);
}

int32_t ICE_IPCSDK_OpenPreview(const char *ip, int32_t transport, int32_t stream, unsigned long window,
                               ICE_IPCSDK_OnPlate onPlate, void *user)
{
    // Both values are checked but not handed to Open, so streams 1 and 2 lead to the same preview.
    if (transport != 1 || (stream != 1 && stream != 2))
        return 0;
    return Open(ip, window, onPlate, user, true);
}

int32_t ICE_IPCSDK_Close(int32_t handle)
{
    // Finding and erasing happen under one lock, so of two simultaneous closes one does the work
    // and the other returns 0.
    std::shared_ptr<THandle> h;
    {
        std::lock_guard lock(g_lock);
        const auto it = g_handles.find(handle);
        if (it == g_handles.end())
            return 0;
        h = it->second;
        g_handles.erase(it);
    }
    // The link is closed outside g_lock and before the pane goes. The handle's lock then waits for
    // a frame still being painted.
    h->link.Close();
    std::lock_guard lock(h->lock);
    JpgPane_Release(h->pane);
    h->pane = nullptr;
    return 1;
}

int32_t ICE_IPCSDK_GetStatus(int32_t handle)
{
    const std::shared_ptr<THandle> h = Find(handle);
    return h && h->link.Connected() ? 1 : 0;
}

int32_t ICE_IPCSDK_GetCameraInfo(int32_t handle, void *info)
{
    if (!info)
        return 0;
    const std::optional<TCamMessage> answer = Ask(handle, TCamMessage("info"));
    // The value is copied as raw bytes, so the struct's layout is part of the protocol and any
    // other size is refused.
    if (!answer || answer->Get("value").size() != sizeof(ICE_CameraInfo))
        return 0;
    std::memcpy(info, answer->Get("value").data(), sizeof(ICE_CameraInfo));
    // Success gives the number of bytes written, not 1 as in the other getters. The caller's
    // buffer must hold a whole ICE_CameraInfo, which a void pointer cannot enforce.
    return static_cast<int32_t>(sizeof(ICE_CameraInfo));
}

static int32_t GetRecord(int32_t handle, const char *name, void *out, size_t size)
{
    if (!out)
        return 0;
    TCamMessage request("get");
    request.Set("name", name);
    const std::optional<TCamMessage> answer = Ask(handle, request);
    // A size mismatch is refused before the copy, so *out stays untouched on every failure.
    if (!answer || answer->Get("value").size() != size)
        return 0;
    std::memcpy(out, answer->Get("value").data(), size);
    return 1;
}

static int32_t SetRecord(int32_t handle, const char *name, const void *data, size_t size)
{
    if (!data)
        return 0;
    TCamMessage request("set");
    // Sent with its explicit size, so zero bytes inside the record survive.
    request.Set("name", name).Set("value", data, size);
    return Call(handle, request);
}

int32_t ICE_IPCSDK_GetUARTCfg(int32_t handle, ICE_UARTCfg *config)
{
    return GetRecord(handle, "uart", config, sizeof *config);
}

int32_t ICE_IPCSDK_SetUARTCfg(int32_t handle, const ICE_UARTCfg *config)
{
    return SetRecord(handle, "uart", config, sizeof *config);
}

int32_t ICE_IPCSDK_GetOSDCfg(int32_t handle, ICE_OSDCfg *config)
{
    return GetRecord(handle, "qosd", config, sizeof *config);
}

int32_t ICE_IPCSDK_SetOSDCfg(int32_t handle, const ICE_OSDCfg *config)
{
    // strnlen returns the array size when there is no terminator, so each text must leave room for
    // its zero. A null config falls through to SetRecord, which refuses it.
    if (config && (strnlen(config->text1, sizeof config->text1) == sizeof config->text1 ||
                   strnlen(config->text2, sizeof config->text2) == sizeof config->text2))
        return 0;
    return SetRecord(handle, "qosd", config, sizeof *config);
}

int32_t ICE_IPCSDK_SyncTime(int32_t handle, uint16_t year, uint8_t month, uint8_t day, uint8_t hour,
                            uint8_t minute, uint8_t second)
{
    // The values are not range-checked here; the camera's answer decides the result.
    TCamMessage request("synctime");
    request.SetInt("year", year).SetInt("month", month).SetInt("day", day);
    request.SetInt("hour", hour).SetInt("minute", minute).SetInt("second", second);
    return Call(handle, request);
}

int32_t ICE_IPCSDK_Capture(int32_t handle, unsigned char *buffer, uint32_t size, uint32_t *length)
{
    if (!buffer || !length)
        return 0;
    *length = 0;
    const std::optional<TCamMessage> answer = Ask(handle, TCamMessage("capture"));
    if (!answer)
        return 0;
    const std::string &jpeg = answer->Get("jpeg");
    // A picture larger than the buffer is refused whole, not cut, and *length stays 0.
    if (jpeg.empty() || jpeg.size() > size)
        return 0;
    std::memcpy(buffer, jpeg.data(), jpeg.size());
    *length = static_cast<uint32_t>(jpeg.size());
    return 1;
}

int32_t ICE_IPCSDK_OpenGate(int32_t handle)
{
    return Call(handle, TCamMessage("gate"));
}

int32_t ICE_IPCSDK_ControlAlarmOut(int32_t handle, int32_t index)
{
    if (index < 0 || index > 1)
        return 0;
    TCamMessage request("alarm");
    request.SetInt("index", index);
    return Call(handle, request);
}

int32_t ICE_IPCSDK_BeginTalk(int32_t handle)
{
    TCamMessage request("talk");
    request.SetInt("on", 1);
    return Call(handle, request);
}

int32_t ICE_IPCSDK_EndTalk(int32_t handle)
{
    TCamMessage request("talk");
    request.SetInt("on", 0);
    return Call(handle, request);
}

int32_t ICE_IPCSDK_TransSerialPort(int32_t handle, const unsigned char *data, uint32_t length)
{
    if (!data || length < 1 || length > 1024)
        return 0;
    TCamMessage request("serial");
    request.SetInt("port", 0).Set("data", data, length);
    return Call(handle, request);
}

int32_t ICE_IPCSDK_SetSerialPortCallBack(int32_t handle, ICE_IPCSDK_OnSerialPort onSerial, void *user)
{
    const std::shared_ptr<THandle> h = Find(handle);
    if (!h)
        return 0;
    // Both fields change under one lock, so an event never sees a new function with an old user
    // pointer. A call already copied out may still run after this returns, so the old user data
    // must outlast it.
    std::lock_guard lock(h->lock);
    h->onSerial = onSerial;
    h->serialUser = user;
    return 1;
}

int32_t ICE_IPCSDK_WhiteListDelAllItems_ByNumber(int32_t handle)
{
    return Call(handle, TCamMessage("wlclear"));
}

int32_t ICE_IPCSDK_InsertWhiteItem(int32_t handle, const char *plate, const char *startDate, const char *endDate,
                                   const char *startTime, const char *endTime, int32_t blackList, int32_t,
                                   int32_t, int32_t)
{
    // A std::string cannot be built from a null pointer, so all five texts are required. The three
    // unnamed parameters are not sent.
    if (!plate || !startDate || !endDate || !startTime || !endTime)
        return 0;
    TCamMessage request("wlinsert");
    request.Set("plate", plate).Set("startDate", startDate).Set("endDate", endDate);
    request.Set("startTime", startTime).Set("endTime", endTime).SetInt("black", blackList);
    return Call(handle, request);
}

static int32_t Offline(int32_t handle, int64_t kind, char *buffer, int32_t size, ICE_OfflineResult *result)
{
    if (!buffer || size <= 0 || !result)
        return 0;
    // Cleared before the request, so a failed one leaves zero length and count.
    std::memset(result, 0, sizeof *result);
    TCamMessage request("offline");
    request.SetInt("kind", kind).SetInt("size", size);
    const std::optional<TCamMessage> answer = Ask(handle, request);
    if (!answer)
        return 0;
    const std::string &text = answer->Get("text");
    // Text beyond the buffer is cut off and no terminator is added; result->length tells where it
    // ends.
    const size_t length = std::min(text.size(), static_cast<size_t>(size));
    std::memcpy(buffer, text.data(), length);
    result->length = static_cast<int32_t>(length);
    // Counts line ends in the copied part alone: "a\nb\nc" with size 4 gives length 4 and count 2.
    result->count = static_cast<int32_t>(std::count(text.begin(), text.begin() + static_cast<long>(length), '\n'));
    return 1;
}

int32_t ICE_IPCSDK_getOfflineVehicleInfo(int32_t handle, char *buffer, int32_t size, ICE_OfflineResult *result)
{
    return Offline(handle, 1, buffer, size, result);
}

int32_t ICE_IPCSDK_getLocalPayInfo(int32_t handle, char *buffer, int32_t size, ICE_OfflineResult *result)
{
    return Offline(handle, 2, buffer, size, result);
}

} // extern "C"
