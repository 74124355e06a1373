// KqLPRSDK: the camera's RS-485 ports, its outputs and inputs, voice and talk.
#include "sdk/kqlpr/TKqDevice.h"

#include <cstring>

using namespace kqlpr;

namespace kqlpr {

// Collects copies of the matching channels under g_lock and calls them after releasing it, so a
// callback may send on or stop its own channel. Several channels on one port all get the data. A
// channel stopped meanwhile can still receive this one event.
void OnSerialEvent(const std::shared_ptr<TDevice> &device, const TCamMessage &event)
{
    // -1 matches no channel, since KqLPRClient_SerialStart admits ports 0 and 1 alone.
    const int64_t port = event.Int("port", -1);
    std::vector<std::pair<int32_t, TSerial>> targets;
    {
        std::lock_guard lock(g_lock);
        for (const auto &[handle, serial] : g_serials) {
            if (serial.device == device->handle && serial.port == port && serial.callback)
                targets.emplace_back(handle, serial);
        }
    }
    const std::string &data = event.Get("data");
    // The data pointer refers to the event's own bytes, so a callback must copy what it wants to
    // keep.
    for (const auto &[handle, serial] : targets)
        serial.callback(handle, reinterpret_cast<const unsigned char *>(data.data()),
                        static_cast<int32_t>(data.size()), serial.user);
}

void OnTalkEvent(const std::shared_ptr<TDevice> &device, const TCamMessage &event)
{
    KqLPRRequestTalkCallBack callback;
    void *user;
    {
        std::lock_guard lock(device->lock);
        callback = device->talkCallback;
        user = device->talkUser;
    }
    if (callback)
        callback(device->handle, static_cast<int32_t>(event.Int("code")), 0, user);
}

} // namespace kqlpr

extern "C" {

// Returns a channel handle, or 0 on failure, unlike the neighbouring calls that fail with -1. A
// null callback is accepted and gives a channel that can send but is skipped on receipt.
int32_t KqLPRClient_SerialStart(int32_t handle, int32_t port, KqLPRSerialDataCallBack callback,
                                void *user)
{
    const std::shared_ptr<TDevice> device = Device(handle);
    if (!device || (port != 0 && port != 1))
        return 0;
    TCamMessage request("subscribe");
    request.Set("what", "serial").SetInt("port", port).SetInt("on", 1);
    if (device->link.Call(request) != 0)
        return 0;
    // Registered after the camera agrees, so a refused subscription leaves no entry behind; data
    // arriving before this point finds no channel and is dropped.
    std::lock_guard lock(g_lock);
    const int32_t serial = g_nextHandle++;
    // Stores the device's handle, not a shared pointer, so an open channel does not keep the
    // device alive.
    g_serials[serial] = {handle, port, callback, user};
    return serial;
}

// Copies the channel and releases g_lock before the request, so waiting for one camera does not
// block the other channels.
int32_t KqLPRClient_SerialSend(int32_t serial, const unsigned char *data, int32_t count)
{
    TSerial channel;
    {
        std::lock_guard lock(g_lock);
        const auto it = g_serials.find(serial);
        if (it == g_serials.end())
            return -1;
        channel = it->second;
    }
    if (!data || count < 1 || count > 1024)
        return -1;
    TCamMessage request("serial");
    request.SetInt("port", channel.port).Set("data", data, static_cast<size_t>(count));
    return Call(channel.device, request);
}

// Removes the local entry and sends nothing to the camera. Other channels on the same port go on
// receiving; stopping the same handle twice gives -1.
int32_t KqLPRClient_SerialStop(int32_t serial)
{
    std::lock_guard lock(g_lock);
    return g_serials.erase(serial) ? 0 : -1;
}

int32_t KqLPRClient_GetSerialParameter(int32_t d, int32_t port, KqLPRSerialParameter *parameter)
{
    // Needed because the choice below treats any port other than 0 as "serial1"; port 5 would
    // otherwise reach the second port's settings.
    if (port != 0 && port != 1)
        return -1;
    return GetValue(d, port ? "serial1" : "serial0", parameter, sizeof *parameter);
}

int32_t KqLPRClient_SetSerialParameter(int32_t d, int32_t port, const KqLPRSerialParameter *parameter)
{
    if ((port != 0 && port != 1) || !parameter)
        return -1;
    return SetValue(d, port ? "serial1" : "serial0", parameter, sizeof *parameter);
}

int32_t KqLPRClient_SetIOOutput(int32_t handle, int32_t output, int32_t state)
{
    TCamMessage request("output");
    request.SetInt("output", output).SetInt("state", state);
    return Call(handle, request);
}

// Uses the same request as KqLPRClient_SetIOOutput with state fixed at 1; the added "ms" field is
// what sets the two apart.
int32_t KqLPRClient_SetIOOutputAuto(int32_t handle, int32_t output, int32_t milliseconds)
{
    TCamMessage request("output");
    request.SetInt("output", output).SetInt("state", 1).SetInt("ms", milliseconds);
    return Call(handle, request);
}

int32_t KqLPRClient_GetGPIOValue(int32_t handle, int32_t input, int32_t *value)
{
    if (!value)
        return -1;
    TCamMessage request("input");
    request.SetInt("input", input);
    // value is written only after an answer, so a failed request leaves the caller's variable as
    // it was.
    const std::optional<TCamMessage> answer = Ask(handle, request);
    if (!answer)
        return -1;
    *value = static_cast<int32_t>(answer->Int("value"));
    return 0;
}

int32_t KqLPRClient_GetOutputConfig(int32_t d, KqLPROutputConfig *c) { return GetValue(d, "outputConfig", c, sizeof *c); }
int32_t KqLPRClient_SetOutputConfig(int32_t d, const KqLPROutputConfig *c)
{
    return c ? SetValue(d, "outputConfig", c, sizeof *c) : -1;
}
int32_t KqLPRClient_GetTriggerDelay(int32_t d, int32_t *v) { return GetInts(d, "triggerDelay", {v}); }
int32_t KqLPRClient_SetTriggerDelay(int32_t d, int32_t v) { return SetInts(d, "triggerDelay", {v}); }

// The text limit counts bytes, not characters: 100 characters of three UTF-8 bytes each make 300
// and are refused. voice goes to the camera without a range check.
int32_t KqLPRClient_PlayVoice(int32_t handle, const char *text, int32_t voice, int32_t volume, int32_t times)
{
    if (!text || std::strlen(text) > 255 || volume < 0 || volume > 100 || times < 1 || times > 10)
        return -1;
    TCamMessage request("voice");
    request.Set("text", text).SetInt("voice", voice).SetInt("volume", volume).SetInt("times", times);
    return Call(handle, request);
}

// As with plates, the camera is told first, so a refusal leaves the earlier callback and user in
// place; null unsubscribes.
int32_t KqLPRClient_SetRequestTalkCallBack(int32_t handle, KqLPRRequestTalkCallBack callback, void *user)
{
    const std::shared_ptr<TDevice> device = Device(handle);
    if (!device)
        return -1;
    TCamMessage request("subscribe");
    request.Set("what", "talk").SetInt("on", callback ? 1 : 0);
    if (device->link.Call(request) != 0)
        return -1;
    std::lock_guard lock(device->lock);
    device->talkCallback = callback;
    device->talkUser = user;
    return 0;
}

// Both limits are inclusive, and a size outside them is refused before the camera is contacted.
int32_t KqLPRClient_StartTalk(int32_t handle, int32_t packetBytes)
{
    if (packetBytes < 64 || packetBytes > 4096)
        return -1;
    TCamMessage request("talk");
    request.SetInt("on", 1).SetInt("packet", packetBytes);
    return Call(handle, request);
}

int32_t KqLPRClient_StopTalk(int32_t handle)
{
    TCamMessage request("talk");
    request.SetInt("on", 0);
    return Call(handle, request);
}

} // extern "C"
