// The tables of open devices, the request/response helper every call goes through, and the
// dispatch of a device's events to the concern that handles them.
#include "sdk/kqlpr/TKqDevice.h"

#include <cstring>

namespace kqlpr {

// Holds the shared tables and turns handles into devices, settings into requests and incoming
// events into handler calls. The setting helpers build a get or set message, which reaches the
// device's link through Ask or Call once Device has looked up the handle. Events run the other
// way, from the link through OnEvent to the handler for their kind. g_lock is released before a
// request goes out.
std::mutex g_lock;
std::map<int32_t, std::shared_ptr<TDevice>> g_devices;
std::map<int32_t, std::shared_ptr<TPlay>> g_plays;
std::map<int32_t, TSerial> g_serials;
std::vector<TPendingLogin> g_pending;
// Devices and plays draw from this one counter, so their handles differ; it starts at 1, and -1 is
// left for failure.
int32_t g_nextHandle = 1;
std::unique_ptr<TCamSearch> g_search;

std::shared_ptr<TDevice> Device(int32_t handle)
{
    std::lock_guard lock(g_lock);
    const auto it = g_devices.find(handle);
    // The returned pointer keeps the device alive after the lock is gone, even if its entry is
    // erased meanwhile.
    return it == g_devices.end() ? nullptr : it->second;
}

std::string Text(const char *text)
{
    return text ? std::string(text) : std::string();
}

std::optional<TCamMessage> Ask(TDevice &device, TCamMessage request)
{
    std::optional<TCamMessage> answer = device.link.Request(std::move(request));
    // An answer without rc counts as -1, thus as a refusal.
    if (!answer || answer->Int("rc", -1) != 0)
        return std::nullopt;
    return answer;
}

std::optional<TCamMessage> Ask(int32_t handle, TCamMessage request)
{
    const std::shared_ptr<TDevice> device = Device(handle);
    if (!device)
        return std::nullopt;
    return Ask(*device, std::move(request));
}

int32_t Call(int32_t handle, TCamMessage request)
{
    const std::shared_ptr<TDevice> device = Device(handle);
    return device ? static_cast<int32_t>(device->link.Call(std::move(request))) : -1;
}

int32_t SetValue(int32_t handle, const char *name, const void *data, size_t size)
{
    TCamMessage request("set");
    request.Set("name", name).Set("value", data, size);
    return Call(handle, request);
}

int32_t SetInts(int32_t handle, const char *name, std::initializer_list<int32_t> values)
{
    std::vector<int32_t> words(values);
    return SetValue(handle, name, words.data(), words.size() * sizeof(int32_t));
}

int32_t GetValue(int32_t handle, const char *name, void *out, size_t size)
{
    if (!out)
        return -1;
    TCamMessage request("get");
    request.Set("name", name);
    const std::optional<TCamMessage> answer = Ask(handle, request);
    // A shorter or longer value is refused whole, and out stays untouched.
    if (!answer || answer->Get("value").size() != size)
        return -1;
    std::memcpy(out, answer->Get("value").data(), size);
    return 0;
}

int32_t GetInts(int32_t handle, const char *name, std::initializer_list<int32_t *> outs)
{
    for (int32_t *out : outs) {
        if (!out)
            return -1;
    }
    // Read into a buffer first, so no output changes unless all values arrived; four outputs
    // expect exactly 16 bytes.
    std::vector<int32_t> words(outs.size());
    if (GetValue(handle, name, words.data(), words.size() * sizeof(int32_t)) != 0)
        return -1;
    size_t i = 0;
    for (int32_t *out : outs)
        *out = words[i++];
    return 0;
}

int32_t GetText(int32_t handle, const char *name, char *buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return -1;
    TCamMessage request("get");
    request.Set("name", name);
    const std::optional<TCamMessage> answer = Ask(handle, request);
    // The terminator needs room too: a 10-byte text fits size 11 but not 10.
    if (!answer || answer->Get("value").size() >= static_cast<size_t>(size))
        return -1;
    std::memcpy(buffer, answer->Get("value").c_str(), answer->Get("value").size() + 1);
    return 0;
}

namespace {

void OnEvent(const std::shared_ptr<TDevice> &device, const TCamMessage &event)
{
    const std::string &kind = event.Get("ev");
    if (kind == "plate")
        OnPlateEvent(device, event);
    else if (kind == "video")
        OnVideoEvent(device, event);
    else if (kind == "serial")
        OnSerialEvent(device, event);
    else if (kind == "talk")
        OnTalkEvent(device, event);
}

} // namespace

// Files the device before starting the link, because events may follow at once and OnVideoEvent
// matches plays by device->handle.
int32_t Register(std::unique_ptr<TDevice> owned)
{
    std::shared_ptr<TDevice> device(std::move(owned));
    {
        std::lock_guard lock(g_lock);
        device->handle = g_nextHandle++;
        g_devices[device->handle] = device;
    }
    // The link is part of the device, so a shared pointer held in its callback could keep the
    // device alive for good; with the weak one, events that arrive after its end are dropped.
    std::weak_ptr<TDevice> weak = device;
    device->link.Start([weak](const TCamMessage &event) {
        if (const std::shared_ptr<TDevice> alive = weak.lock())
            OnEvent(alive, event);
    });
    return device->handle;
}

} // namespace kqlpr
