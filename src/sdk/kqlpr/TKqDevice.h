#pragma once

// The inside of KqLPRSDK shared by its files: the open devices, plays and serial channels
// with their handles, and the one request/response helper every call goes through.
//
// Files by concern: TKqDevice.cpp (tables, requests, event dispatch), KqConnection.cpp
// (search, login, close), KqPlates.cpp, KqVideo.cpp, KqRecords.cpp (stored records and the
// white list), KqSerialIo.cpp (RS-485, inputs and outputs, voice and talk), KqSettings.cpp.
#include "sdk/kqlpr/KqLPRSDK.h"

#include "jpgpane/JpgPane.h"
#include "sdk/camwire/TCamLink.h"
#include "sdk/camwire/TCamSearch.h"
#include "sdk/camwire/TMjpegAvi.h"

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kqlpr {

constexpr int ConnectTimeoutMs = 3000;

struct TPlay
{
    int32_t device = 0;
    unsigned long window = 0;
    std::mutex paintLock; // held while pane paints; pane is released under it
    JpgPaneContext *pane = nullptr;
    std::string lastJpeg; // under the device's lock
};

struct TSerial
{
    int32_t device = 0;
    int32_t port = 0;
    KqLPRSerialDataCallBack callback = nullptr;
    void *user = nullptr;
};

struct TDevice
{
    int32_t handle = 0;
    std::string address;
    uint16_t port = 0;
    TCamLink link;
    std::mutex lock; // the fields below
    KqLPRPlateInfoCallBack plateCallback = nullptr;
    void *plateUser = nullptr;
    bool plateWithPictures = false;
    KqLPRPlateInfoCallBack queryCallback = nullptr;
    void *queryUser = nullptr;
    KqLPRWhiteListRowCallBack rowCallback = nullptr;
    void *rowUser = nullptr;
    KqLPRRequestTalkCallBack talkCallback = nullptr;
    void *talkUser = nullptr;
    TMjpegAvi recording;
    bool videoOn = false;
};

// Pending logins of StartLogin, by address, port and challenge.
struct TPendingLogin
{
    std::string address;
    uint16_t port = 0;
    std::string challenge;
    std::unique_ptr<TDevice> device;
    std::chrono::steady_clock::time_point made;
};

extern std::mutex g_lock; // the tables below
extern std::map<int32_t, std::shared_ptr<TDevice>> g_devices;
extern std::map<int32_t, std::shared_ptr<TPlay>> g_plays;
extern std::map<int32_t, TSerial> g_serials;
extern std::vector<TPendingLogin> g_pending;
extern int32_t g_nextHandle;
extern std::unique_ptr<TCamSearch> g_search;

std::shared_ptr<TDevice> Device(int32_t handle);
std::string Text(const char *text);

// The request/response helper: sends the request and returns the camera's answer when it
// came with rc 0; none for an unknown device, no answer or a refusal.
std::optional<TCamMessage> Ask(TDevice &device, TCamMessage request);
std::optional<TCamMessage> Ask(int32_t handle, TCamMessage request);
// A request whose answer's rc is the result; -1 for an unknown device or no answer.
int32_t Call(int32_t handle, TCamMessage request);

// Settings ("get"/"set" by name). Get* read exactly the expected size; GetText a text that
// fits buffer (size bytes with its terminator).
int32_t SetValue(int32_t handle, const char *name, const void *data, size_t size);
int32_t SetInts(int32_t handle, const char *name, std::initializer_list<int32_t> values);
int32_t GetValue(int32_t handle, const char *name, void *out, size_t size);
int32_t GetInts(int32_t handle, const char *name, std::initializer_list<int32_t *> outs);
int32_t GetText(int32_t handle, const char *name, char *buffer, int32_t size);

// Starts the link's threads and files the device under a new handle.
int32_t Register(std::unique_ptr<TDevice> device);

// Event handlers of the concerns, on the link's event thread.
void OnPlateEvent(const std::shared_ptr<TDevice> &device, const TCamMessage &event);
void OnVideoEvent(const std::shared_ptr<TDevice> &device, const TCamMessage &event);
void OnSerialEvent(const std::shared_ptr<TDevice> &device, const TCamMessage &event);
void OnTalkEvent(const std::shared_ptr<TDevice> &device, const TCamMessage &event);

// A plate event's or stored record's fields into result; false (with the reason) when a
// number the camera sent is missing or out of range (record id, time, confidence, ...).
bool FillResult(const TCamMessage &event, KqLPRPlateResult *result, std::string *why);

// Video: turns the stream on while a play or a recording needs it; ends a play's pane and a
// device's recording.
void UpdateVideo(const std::shared_ptr<TDevice> &device);
void ReleasePane(TPlay &play);
void StopRecording(const std::shared_ptr<TDevice> &device);

} // namespace kqlpr
