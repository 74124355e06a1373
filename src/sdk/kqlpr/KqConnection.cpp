// KqLPRSDK: connection and login. The search for cameras, the login in one or two steps, the
// end of a device, and the network settings a camera takes through the search group.
#include "sdk/kqlpr/TKqDevice.h"

#include "sdk/camwire/TCamCrypto.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

using namespace kqlpr;

namespace {

// A challenge is 32 hex digits; anything else (a NUL byte, a short text) is no greeting.
bool IsChallenge(const std::string &text)
{
    return text.size() == 32 &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Reaches the camera and takes its greeting: 0, -1 when no connection was made, -2 when no
// whole "004相机" greeting with a challenge came within the connect time.
int32_t Connect(const char *ip, uint16_t port, std::unique_ptr<TDevice> *out, std::string *challenge)
{
    auto device = std::make_unique<TDevice>();
    device->address = Text(ip);
    device->port = port;
    TCamMessage hello;
    const TCamLink::TConnect reached = device->link.Connect(device->address, port, ConnectTimeoutMs, &hello);
    if (reached == TCamLink::TConnect::Unreachable)
        return -1;
    if (reached != TCamLink::TConnect::Ok || hello.Get("ev") != "hello" || hello.Get("family") != "kq" ||
        !IsChallenge(hello.Get("challenge")))
        return -2;
    *challenge = hello.Get("challenge");
    *out = std::move(device);
    return 0;
}

// Completes a login on a connected device: registers it, then proves the password. The
// handle, 0 when the camera refused, -1 when it gave no answer (closed, reset, silent).
int32_t Authenticate(std::unique_ptr<TDevice> device, const std::string &user,
                     const std::string &password, const std::string &challenge)
{
    const int32_t handle = Register(std::move(device));
    TCamMessage request("login");
    request.Set("user", user).Set("proof", TCamCrypto::LoginProof(challenge, user, password));
    std::optional<TCamMessage> answer;
    if (const std::shared_ptr<TDevice> registered = Device(handle))
        answer = registered->link.Request(request, ConnectTimeoutMs);
    if (answer && answer->Int("rc", -1) == 0)
        return handle;
    KqLPRClient_Close(handle);
    return answer ? 0 : -1;
}

} // namespace

extern "C" {

int32_t KqLPRClient_Setup(void)
{
    return 0;
}

int32_t KqLPRClient_Cleanup(void)
{
    KQLPRClient_StopFindDevice();
    std::vector<int32_t> handles;
    {
        std::lock_guard lock(g_lock);
        for (const auto &[handle, device] : g_devices)
            handles.push_back(handle);
        g_pending.clear();
    }
    for (int32_t handle : handles)
        KqLPRClient_Close(handle);
    return 0;
}

int32_t KQLPRClient_StartFindDevice(KqLPRFindDeviceCallBack callback, void *user)
{
    KQLPRClient_StopFindDevice();
    auto search = std::make_unique<TCamSearch>();
    const bool ok = search->Start([callback, user](const TCamMessage &answer, uint32_t from) {
        // Only answers that name a camera reach the caller (no wrapped ports, no text that is
        // not an address); the others are dropped with a line on standard error.
        std::string why;
        const std::optional<TCamSearch::TFound> found = TCamSearch::Check(answer, from, &why);
        if (!found) {
            std::fprintf(stderr, "KqLPRSDK: search answer dropped (no camera address): %s\n",
                         why.c_str());
            return;
        }
        if (callback)
            callback(found->model, found->ip.c_str(), found->port, found->port2, found->idLow,
                     found->idHigh, user);
    });
    if (!ok)
        return -1;
    std::lock_guard lock(g_lock);
    g_search = std::move(search);
    return 0;
}

int32_t KQLPRClient_StopFindDevice(void)
{
    std::unique_ptr<TCamSearch> search;
    {
        std::lock_guard lock(g_lock);
        search = std::move(g_search);
    }
    return 0; // the search ends with its object
}

int32_t KqLPRClient_Open(const char *ip, uint16_t port, const char *user, const char *password)
{
    std::string challenge;
    std::unique_ptr<TDevice> device;
    if (Connect(ip, port, &device, &challenge) != 0)
        return 0;
    return std::max(0, Authenticate(std::move(device), Text(user), Text(password), challenge));
}

int32_t KqLPRClient_StartLogin(const char *ip, uint16_t port, char *challenge, int32_t size)
{
    if (!challenge || size < 33)
        return -1;
    std::string text;
    std::unique_ptr<TDevice> device;
    if (const int32_t reached = Connect(ip, port, &device, &text); reached != 0)
        return reached;
    std::memcpy(challenge, text.c_str(), 33);
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(g_lock);
    std::erase_if(g_pending, [&](const TPendingLogin &p) { return now - p.made > std::chrono::seconds(10); });
    g_pending.push_back({Text(ip), port, text, std::move(device), now});
    return 0;
}

int32_t KqLPRClient_LoginAuth(const char *ip, uint16_t port, const char *user,
                              const char *password, const char *challenge)
{
    std::unique_ptr<TDevice> device;
    {
        std::lock_guard lock(g_lock);
        for (auto it = g_pending.begin(); it != g_pending.end(); ++it) {
            if (it->address == Text(ip) && it->port == port && it->challenge == Text(challenge)) {
                device = std::move(it->device);
                g_pending.erase(it);
                break;
            }
        }
    }
    if (!device)
        return -1;
    return Authenticate(std::move(device), Text(user), Text(password), Text(challenge));
}

int32_t KqLPRClient_Close(int32_t handle)
{
    std::shared_ptr<TDevice> device;
    std::vector<std::shared_ptr<TPlay>> plays;
    {
        std::lock_guard lock(g_lock);
        const auto it = g_devices.find(handle);
        if (it == g_devices.end())
            return -1;
        device = it->second;
        g_devices.erase(it);
        for (auto p = g_plays.begin(); p != g_plays.end();) {
            if (p->second->device == handle) {
                plays.push_back(p->second);
                p = g_plays.erase(p);
            } else {
                ++p;
            }
        }
        std::erase_if(g_serials, [&](const auto &s) { return s.second.device == handle; });
    }
    device->link.Close();
    StopRecording(device);
    for (const std::shared_ptr<TPlay> &play : plays)
        ReleasePane(*play);
    return 0;
}

int32_t KqLPRClient_IsConnected(int32_t handle, uint8_t *state)
{
    const std::shared_ptr<TDevice> device = Device(handle);
    if (!device || !state)
        return -1;
    *state = device->link.Connected() ? 1 : 0;
    return 0;
}

int32_t KqLPRClient_UpdateNetworkParam(uint32_t idHigh, uint32_t idLow, const char *ip,
                                       const char *gateway, const char *mask)
{
    in_addr a{}, g{}, m{};
    if (!ip || !gateway || !mask || inet_pton(AF_INET, ip, &a) != 1 ||
        inet_pton(AF_INET, gateway, &g) != 1 || inet_pton(AF_INET, mask, &m) != 1)
        return -1;
    if ((a.s_addr & m.s_addr) != (g.s_addr & m.s_addr))
        return 2;
    TCamMessage request("netparam");
    request.SetInt("idhi", idHigh).SetInt("idlo", idLow).Set("ip", ip).Set("gateway", gateway).Set("mask", mask);
    // Only the answer of the camera asked counts: its identity is in the answer.
    const std::optional<TCamMessage> answer = TCamSearch::Ask(request, 2000, [&](const TCamMessage &reply) {
        return reply.Get("op") == "netparam" && reply.Has("idhi") && reply.Has("idlo") &&
               reply.Int("idhi", -1) == int64_t(idHigh) && reply.Int("idlo", -1) == int64_t(idLow);
    });
    return answer && answer->Int("rc", -1) == 0 ? 0 : -1;
}

} // extern "C"
