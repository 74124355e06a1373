// KqLPRSDK: the client library of the "004相机" cameras. Each open device is one TCamLink to
// the camera; its events (plates, video frames, serial bytes, talk requests) are handled on the
// link's event thread, which also paints live video into the plays' windows.
#include "sdk/kqlpr/KqLPRSDK.h"

#include "jpgpane/JpgPane.h"
#include "sdk/camwire/TCamCrypto.h"
#include "sdk/camwire/TCamLink.h"
#include "sdk/camwire/TCamSearch.h"
#include "sdk/camwire/TMjpegAvi.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Turns C calls on integer handles into named messages to a camera, and the camera's events back
// into C callbacks. A login runs Connect, Register and the password proof in that order; after it,
// calls find their device in g_devices and send a request whose "rc" field decides the result.
// Settings pass through SetValue and GetValue as raw bytes. Plays and recordings share one video
// stream per device, which UpdateVideo switches. g_lock guards the tables, each device's lock its
// callbacks and recording, and no two locks are held together.
constexpr int ConnectTimeoutMs = 3000;

// One live view of a device in one window. g_plays and a running OnEvent share ownership, so a
// play taken out of the table stays alive until the frame being painted is done.
struct TPlay
{
    int32_t device = 0;
    unsigned long window = 0;
    std::mutex paintLock; // held while pane paints; pane is released under it
    JpgPaneContext *pane = nullptr;
    // The last frame received, kept as the camera sent it; KqLPRClient_GetSnapShootToJpeg2 writes
    // it to a file. It stays empty until a first frame arrives.
    std::string lastJpeg; // under the device's lock
};

// A serial channel: a device and port pair with its own handle. It is a plain value, so OnEvent
// and KqLPRClient_SerialSend copy it under g_lock and use the copy after the lock is released.
struct TSerial
{
    int32_t device = 0;
    int32_t port = 0;
    KqLPRSerialDataCallBack callback = nullptr;
    void *user = nullptr;
};

// The state of one camera connection. It is owned by a unique_ptr until Register shares it through
// g_devices; from then on callers hold a shared_ptr for the length of their call, so a Close on
// another thread does not destroy it under them.
struct TDevice
{
    // Set by Register before the link's events start, because OnEvent passes it to callbacks and
    // compares it with the device field of plays and serial channels.
    int32_t handle = 0;
    std::string address;
    uint16_t port = 0;
    TCamLink link;
    std::mutex lock; // the fields below
    KqLPRPlateInfoCallBack plateCallback = nullptr;
    void *plateUser = nullptr;
    bool plateWithPictures = false;
    // Receives stored records from KqLPRClient_QueryPageRecordByTimeAndPlate, apart from
    // plateCallback, which receives plate events.
    KqLPRPlateInfoCallBack queryCallback = nullptr;
    void *queryUser = nullptr;
    KqLPRWhiteListRowCallBack rowCallback = nullptr;
    void *rowUser = nullptr;
    KqLPRRequestTalkCallBack talkCallback = nullptr;
    void *talkUser = nullptr;
    TMjpegAvi recording;
    // The state last asked of the camera. UpdateVideo compares against it, so a request goes out
    // just when the need for video changes.
    bool videoOn = false;
};

// Pending logins of StartLogin, by address, port and challenge.
struct TPendingLogin
{
    std::string address;
    uint16_t port = 0;
    std::string challenge;
    // The connected device, still without a handle. Erasing the entry destroys it together with
    // its link, unless KqLPRClient_LoginAuth has moved it out first.
    std::unique_ptr<TDevice> device;
    std::chrono::steady_clock::time_point made;
};

std::mutex g_lock; // the tables below
std::map<int32_t, std::shared_ptr<TDevice>> g_devices;
std::map<int32_t, std::shared_ptr<TPlay>> g_plays;
std::map<int32_t, TSerial> g_serials;
std::vector<TPendingLogin> g_pending;
// One counter, under g_lock, numbers devices, plays and serial channels alike. Opening a device, a
// play on it and a serial channel in a fresh process gives 1, 2 and 3, so a play handle passed
// where a device is expected finds nothing.
int32_t g_nextHandle = 1;
std::unique_ptr<TCamSearch> g_search;

// Returns a shared_ptr and not a reference, so the caller can go on using the device after g_lock
// is released, even if its handle is closed meanwhile. An unknown handle gives null.
std::shared_ptr<TDevice> Device(int32_t handle)
{
    std::lock_guard lock(g_lock);
    const auto it = g_devices.find(handle);
    return it == g_devices.end() ? nullptr : it->second;
}

// Maps a null C string to an empty one, since building a std::string from a null pointer is
// undefined.
std::string Text(const char *text)
{
    return text ? std::string(text) : std::string();
}

// A request whose answer's rc is the result; -1 for an unknown device or no answer.
int32_t Call(int32_t handle, TCamMessage request)
{
    const std::shared_ptr<TDevice> device = Device(handle);
    // Device has released g_lock by now, so waiting for one camera's answer does not block the
    // tables for other devices.
    return device ? static_cast<int32_t>(device->link.Call(std::move(request))) : -1;
}

// Sends the bytes exactly as they lie in memory; the setting's layout on the wire is the layout of
// the struct or int32 array given. data has to hold at least size bytes.
int32_t SetValue(int32_t handle, const char *name, const void *data, size_t size)
{
    TCamMessage request("set");
    request.Set("name", name).Set("value", data, size);
    return Call(handle, request);
}

// Packs the values as consecutive int32 words in the order listed. The three values of
// KqLPRClient_SetWLFuzzy become 12 bytes, and GetInts has to read them back in the same order and
// number.
int32_t SetInts(int32_t handle, const char *name, std::initializer_list<int32_t> values)
{
    std::vector<int32_t> words(values);
    return SetValue(handle, name, words.data(), words.size() * sizeof(int32_t));
}

// Reads a setting of exactly size bytes into out.
int32_t GetValue(int32_t handle, const char *name, void *out, size_t size)
{
    if (!out)
        return -1;
    const std::shared_ptr<TDevice> device = Device(handle);
    if (!device)
        return -1;
    TCamMessage request("get");
    request.Set("name", name);
    const std::optional<TCamMessage> answer = device->link.Request(request);
    // The length has to match exactly: a setting of 8 bytes read into a 12-byte struct fails and
    // leaves out untouched, where a shorter copy would mix new and old fields.
    if (!answer || answer->Int("rc", -1) != 0 || answer->Get("value").size() != size)
        return -1;
    std::memcpy(out, answer->Get("value").data(), size);
    return 0;
}

int32_t GetInts(int32_t handle, const char *name, std::initializer_list<int32_t *> outs)
{
    // The pointers are checked before the camera is asked, so one null pointer refuses the whole
    // call with no traffic and no output written.
    for (int32_t *out : outs) {
        if (!out)
            return -1;
    }
    // The words land in a local array first. The caller's variables change only after the whole
    // setting has been read, so a failed read leaves them as they were.
    std::vector<int32_t> words(outs.size());
    if (GetValue(handle, name, words.data(), words.size() * sizeof(int32_t)) != 0)
        return -1;
    size_t i = 0;
    for (int32_t *out : outs)
        *out = words[i++];
    return 0;
}

// A text setting into buffer (size bytes with its terminator).
int32_t GetText(int32_t handle, const char *name, char *buffer, int32_t size)
{
    const std::shared_ptr<TDevice> device = Device(handle);
    if (!device || !buffer || size <= 0)
        return -1;
    TCamMessage request("get");
    request.Set("name", name);
    const std::optional<TCamMessage> answer = device->link.Request(request);
    // The comparison is >= because the terminator needs a byte of its own: a 32-character value
    // needs size 33. A value that does not fit fails and is not cut short.
    if (!answer || answer->Int("rc", -1) != 0 ||
        answer->Get("value").size() >= static_cast<size_t>(size))
        return -1;
    // The extra byte copied is the terminator that c_str() guarantees behind the text.
    std::memcpy(buffer, answer->Get("value").c_str(), answer->Get("value").size() + 1);
    return 0;
}

void FillResult(const TCamMessage &event, KqLPRPlateResult *result)
{
    // Clearing first gives a plate shorter than its field a terminator and zeroes the fields not
    // set below. A plate that fills the field has no terminator, so readers have to respect the
    // field's size.
    std::memset(result, 0, sizeof *result);
    const std::string &plate = event.Get("plate");
    std::memcpy(result->plate, plate.data(), std::min(plate.size(), sizeof result->plate));
    result->confidence = static_cast<int32_t>(event.Int("confidence"));
    result->colour = static_cast<int32_t>(event.Int("colour"));
    result->encrypted = static_cast<int32_t>(event.Int("encrypted"));
    result->left = static_cast<int32_t>(event.Int("left"));
    result->top = static_cast<int32_t>(event.Int("top"));
    result->right = static_cast<int32_t>(event.Int("right"));
    result->bottom = static_cast<int32_t>(event.Int("bottom"));
    result->recordId = static_cast<int32_t>(event.Int("id"));
    result->year = static_cast<int32_t>(event.Int("year"));
    result->month = static_cast<uint8_t>(event.Int("month"));
    result->day = static_cast<uint8_t>(event.Int("day"));
    result->hour = static_cast<uint8_t>(event.Int("hour"));
    result->minute = static_cast<uint8_t>(event.Int("minute"));
    result->second = static_cast<uint8_t>(event.Int("second"));
}

// Builds a view of a picture inside the event, with nothing copied. The key also names the size
// fields: "full" reads "fullw" and "fullh". The data pointer is good only while the event lives,
// so a callback that wants to keep the picture has to copy it.
KqLPRImage Image(const TCamMessage &event, const char *key)
{
    const std::string &bytes = event.Get(key);
    KqLPRImage image{};
    image.width = static_cast<int32_t>(event.Int(std::string(key) + "w"));
    image.height = static_cast<int32_t>(event.Int(std::string(key) + "h"));
    image.size = static_cast<int32_t>(bytes.size());
    image.format = 1;
    image.data = reinterpret_cast<const unsigned char *>(bytes.data());
    return image;
}

// Dispatches one event by its "ev" field; an unknown kind is ignored. Each branch copies what it
// needs under a lock and releases the lock before it calls out. A callback may therefore call a
// function such as KqLPRClient_WhiteListSetQueryCallBack, which takes device->lock; std::mutex
// cannot be locked twice by one thread.
void OnEvent(const std::shared_ptr<TDevice> &device, const TCamMessage &event)
{
    const std::string &kind = event.Get("ev");
    if (kind == "plate") {
        KqLPRPlateInfoCallBack callback;
        void *user;
        bool pictures;
        {
            // The three values are read together, so a callback is not paired with the user
            // pointer or picture flag of an earlier registration.
            std::lock_guard lock(device->lock);
            callback = device->plateCallback;
            user = device->plateUser;
            pictures = device->plateWithPictures;
        }
        if (!callback)
            return;
        KqLPRPlateResult result;
        FillResult(event, &result);
        const KqLPRImage full = Image(event, "full");
        const KqLPRImage small = Image(event, "small");
        // A picture is passed only if it was asked for and has bytes; otherwise the callback gets
        // null. The result and both images are locals, so their pointers end with the call.
        callback(device->handle, user, &result, 1, static_cast<uint8_t>(event.Int("kind")),
                 pictures && full.size > 0 ? &full : nullptr,
                 pictures && small.size > 0 ? &small : nullptr);
    } else if (kind == "video") {
        const std::string &jpeg = event.Get("jpeg");
        // Holding the plays by shared_ptr lets the painting run without g_lock. A slow window then
        // does not hold up handle lookups, and a play stopped meanwhile is still a live object.
        std::vector<std::shared_ptr<TPlay>> plays;
        {
            std::lock_guard lock(g_lock);
            for (const auto &[handle, play] : g_plays) {
                if (play->device == device->handle)
                    plays.push_back(play);
            }
        }
        for (const std::shared_ptr<TPlay> &play : plays) {
            {
                // Shuts out ReleasePane while the pane is in use.
                std::lock_guard paint(play->paintLock);
                JpgPane_showPic(play->pane, reinterpret_cast<const unsigned char *>(jpeg.data()),
                                static_cast<int32_t>(jpeg.size()), play->window);
            }
            std::lock_guard lock(device->lock);
            play->lastJpeg = jpeg;
        }
        // KqLPRClient_StopSaveRealData and StopRecording finish the file under this same lock, so
        // a frame goes in whole before the finish or not at all.
        std::lock_guard lock(device->lock);
        if (device->recording.IsOpen())
            device->recording.AddFrame(jpeg);
    } else if (kind == "serial") {
        // An event without a port gets -1, which matches no channel, because
        // KqLPRClient_SerialStart accepts only ports 0 and 1.
        const int64_t port = event.Int("port", -1);
        std::vector<std::pair<int32_t, TSerial>> targets;
        {
            std::lock_guard lock(g_lock);
            // Several channels may be open on one port, and each gets the same bytes with its own
            // handle. Channels opened without a callback are passed over.
            for (const auto &[handle, serial] : g_serials) {
                if (serial.device == device->handle && serial.port == port && serial.callback)
                    targets.emplace_back(handle, serial);
            }
        }
        const std::string &data = event.Get("data");
        for (const auto &[handle, serial] : targets)
            serial.callback(handle, reinterpret_cast<const unsigned char *>(data.data()),
                            static_cast<int32_t>(data.size()), serial.user);
    } else if (kind == "talk") {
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
}

// Turns the video stream on while a play or a recording needs it, off otherwise.
void UpdateVideo(const std::shared_ptr<TDevice> &device)
{
    bool wanted;
    {
        std::lock_guard lock(g_lock);
        wanted = false;
        // A play has to be added to or removed from g_plays before this function is called, since
        // the count is taken from the table. The same holds for opening or finishing a recording.
        for (const auto &[handle, play] : g_plays)
            wanted = wanted || play->device == device->handle;
    }
    {
        std::lock_guard lock(device->lock);
        wanted = wanted || device->recording.IsOpen();
        // With two plays on a device, stopping one leaves wanted true and equal to videoOn, so
        // nothing is sent. Stopping the second, with no recording open, makes it false and sends
        // "on" 0.
        if (wanted == device->videoOn)
            return;
        device->videoOn = wanted;
    }
    TCamMessage request("subscribe");
    request.Set("what", "video").SetInt("on", wanted ? 1 : 0);
    device->link.Call(request);
}

// Starts the link's threads and files the device under a new handle.
int32_t Register(std::unique_ptr<TDevice> owned)
{
    std::shared_ptr<TDevice> device(std::move(owned));
    {
        // The handle is set and the device filed before the link starts, so the first event
        // already finds a valid handle.
        std::lock_guard lock(g_lock);
        device->handle = g_nextHandle++;
        g_devices[device->handle] = device;
    }
    // The handler runs from a link that the device itself owns. Capturing a shared_ptr would let
    // the device keep itself alive; the weak one yields null once the device is gone, and the
    // event is dropped.
    std::weak_ptr<TDevice> weak = device;
    device->link.Start([weak](const TCamMessage &event) {
        if (const std::shared_ptr<TDevice> alive = weak.lock())
            OnEvent(alive, event);
    });
    return device->handle;
}

// Makes a device that is connected but not yet filed or logged in. The greeting has to be a
// "hello" of family "kq"; with another one the unique_ptr destroys the device on return. The
// challenge is handed out only on success, and the password proof is later built from it.
std::unique_ptr<TDevice> Connect(const char *ip, uint16_t port, std::string *challenge)
{
    auto device = std::make_unique<TDevice>();
    device->address = Text(ip);
    device->port = port;
    TCamMessage hello;
    if (!device->link.Connect(device->address, port, ConnectTimeoutMs, &hello) ||
        hello.Get("ev") != "hello" || hello.Get("family") != "kq")
        return nullptr;
    *challenge = hello.Get("challenge");
    return device;
}

// Completes a login on a connected device: registers it, then proves the password.
int32_t Authenticate(std::unique_ptr<TDevice> device, const std::string &user,
                     const std::string &password, const std::string &challenge)
{
    // Registration comes before the login because Call finds the device by its handle. The handle
    // is therefore in the table for a moment before the camera has accepted it, and has to be
    // taken out again on refusal.
    const int32_t handle = Register(std::move(device));
    TCamMessage request("login");
    // The message carries the user name and a proof computed from challenge, user and password,
    // not the password itself. The challenge has to be the one this very connection greeted with.
    request.Set("user", user).Set("proof", TCamCrypto::LoginProof(challenge, user, password));
    if (Call(handle, request) == 0)
        return handle;
    // Undoes the registration: the entry leaves the table and the link is closed. A refused
    // password and a missing answer both end in 0 here.
    KqLPRClient_Close(handle);
    return 0;
}

bool WriteFile(const char *path, const std::string &bytes)
{
    if (!path || !*path)
        return false;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so the state is tested after it; a disk that fills up at
    // the flush then counts as failure. If the open failed, the stream is already in its failed
    // state and the result is false too.
    file.close();
    return static_cast<bool>(file);
}

// Waits on paintLock for a frame being painted, then frees the pane. Callers take the play out of
// g_plays first, so later events do not pick it up.
void ReleasePane(TPlay &play)
{
    std::lock_guard paint(play.paintLock);
    JpgPane_Release(play.pane);
    play.pane = nullptr;
}

// Taking the device's lock lets a frame that OnEvent is just adding go in before the file is
// finished.
void StopRecording(const std::shared_ptr<TDevice> &device)
{
    std::lock_guard lock(device->lock);
    device->recording.Finish();
}

} // namespace

extern "C" {

int32_t KqLPRClient_Setup(void)
{
    return 0;
}

// Ends the search, drops half-finished logins and closes the open devices, whose plays and serial
// channels go with them.
int32_t KqLPRClient_Cleanup(void)
{
    KQLPRClient_StopFindDevice();
    // The handles are copied out first because KqLPRClient_Close takes g_lock itself and erases
    // from g_devices; calling it inside the loop over the table would lock the mutex twice and
    // invalidate the iterator.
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

// Starts a search, ending an earlier one first, so one search is held at a time. callback and user
// are copied into the handler; what user points to has to stay valid until the search has been
// stopped.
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
    // The search is stored only once it has started. On failure the local unique_ptr destroys it,
    // and g_search stays empty after the stop above.
    std::lock_guard lock(g_lock);
    g_search = std::move(search);
    return 0;
}

int32_t KQLPRClient_StopFindDevice(void)
{
    // Declared outside the locked block on purpose of order: the search is destroyed on return,
    // after g_lock is released, so ending it does not hold up the device tables.
    std::unique_ptr<TCamSearch> search;
    {
        std::lock_guard lock(g_lock);
        search = std::move(g_search);
    }
    return 0; // the search ends with its object
}

// Login in one step. Returns the device handle, or 0 when the camera was not reached or refused
// the login; handles start at 1, so 0 cannot be confused with one.
int32_t KqLPRClient_Open(const char *ip, uint16_t port, const char *user, const char *password)
{
    std::string challenge;
    std::unique_ptr<TDevice> device = Connect(ip, port, &challenge);
    if (!device)
        return 0;
    return Authenticate(std::move(device), Text(user), Text(password), challenge);
}

// First half of a two-step login: the caller gets the challenge, and the connection waits in
// g_pending. KqLPRClient_LoginAuth has to be called with the same ip text, port and challenge,
// since these three find the connection again.
int32_t KqLPRClient_StartLogin(const char *ip, uint16_t port, char *challenge, int32_t size)
{
    // The challenge is 32 characters and its terminator takes the 33rd byte, which is also why a
    // greeting of another length is refused below before the copy.
    if (!challenge || size < 33)
        return -1;
    std::string text;
    std::unique_ptr<TDevice> device = Connect(ip, port, &text);
    if (!device || text.size() != 32)
        return -1;
    std::memcpy(challenge, text.c_str(), 33);
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(g_lock);
    // Old entries are swept only when a new login starts. One made at second 0 is dropped by a
    // StartLogin at second 11; if none comes, it waits until it is used or KqLPRClient_Cleanup
    // clears the list.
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
            // Addresses are compared as text, so a host name and its numeric form do not match
            // even if they reach the same camera.
            if (it->address == Text(ip) && it->port == port && it->challenge == Text(challenge)) {
                // The entry is taken out before the password is tried. A challenge thus serves one
                // attempt; after a refusal the caller has to begin again with
                // KqLPRClient_StartLogin.
                device = std::move(it->device);
                g_pending.erase(it);
                break;
            }
        }
    }
    if (!device)
        return 0;
    return Authenticate(std::move(device), Text(user), Text(password), Text(challenge));
}

// Ends a device and what hangs on it. The table entries go first in one locked step, so new calls
// with the handle fail and a second Close returns -1. The link, the recording and the panes are
// ended afterwards without g_lock, which OnEvent needs for video and serial events.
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
        // The loop advances in one of two ways: erase returns the next element, otherwise the
        // iterator steps on. Stepping after an erase would use an invalid iterator.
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

// Opens a live view and returns its own handle, or -1. The pane is created before the play enters
// g_plays, so OnEvent does not meet a play without one.
int32_t KqLPRClient_StartRealPlay(int32_t handle, unsigned long window)
{
    const std::shared_ptr<TDevice> device = Device(handle);
    if (!device || !device->link.Connected())
        return -1;
    auto play = std::make_shared<TPlay>();
    play->device = handle;
    play->window = window;
    play->pane = JpgPane_Init();
    if (!play->pane)
        return -1;
    int32_t playHandle;
    {
        std::lock_guard lock(g_lock);
        playHandle = g_nextHandle++;
        g_plays[playHandle] = play;
    }
    UpdateVideo(device);
    return playHandle;
}

// Takes the play out of the table first, so UpdateVideo no longer counts it and can switch the
// stream off. The pane goes last, once a running paint is over.
int32_t KqLPRClient_StopRealPlay(int32_t playHandle)
{
    std::shared_ptr<TPlay> play;
    {
        std::lock_guard lock(g_lock);
        const auto it = g_plays.find(playHandle);
        if (it == g_plays.end())
            return -1;
        play = it->second;
        g_plays.erase(it);
    }
    if (const std::shared_ptr<TDevice> device = Device(play->device))
        UpdateVideo(device);
    ReleasePane(*play);
    return 0;
}

// Saves the last frame received, with no request to the camera, and returns -1 when none has come
// yet. quality is checked for 0..100 but does not alter the bytes, which are written as received.
int32_t KqLPRClient_GetSnapShootToJpeg2(int32_t playHandle, const char *path, int32_t quality)
{
    std::shared_ptr<TPlay> play;
    {
        std::lock_guard lock(g_lock);
        const auto it = g_plays.find(playHandle);
        if (it == g_plays.end())
            return -1;
        play = it->second;
    }
    const std::shared_ptr<TDevice> device = Device(play->device);
    if (!device || quality < 0 || quality > 100)
        return -1;
    std::string jpeg;
    {
        std::lock_guard lock(device->lock);
        // The frame is copied under the lock so that the slower file writing can run without it,
        // while OnEvent may already store the next one.
        jpeg = play->lastJpeg;
    }
    return !jpeg.empty() && WriteFile(path, jpeg) ? 0 : -1;
}

// Writes the image's bytes unchanged, so the file is as good a JPEG as the data given. quality is
// only checked for its range. Inside a plate callback the image can be passed straight on.
int32_t KqLPRClient_ImageSaveToJpeg(const KqLPRImage *image, const char *path, int32_t quality)
{
    if (!image || !image->data || image->size <= 0 || quality < 0 || quality > 100)
        return -1;
    return WriteFile(path, std::string(reinterpret_cast<const char *>(image->data),
                                       static_cast<size_t>(image->size)))
               ? 0
               : -1;
}

int32_t KqLPRClient_SaveRealData(int32_t handle, const char *path)
{
    const std::shared_ptr<TDevice> device = Device(handle);
    if (!device || !path || !device->link.Connected())
        return -1;
    {
        std::lock_guard lock(device->lock);
        // IsOpen is tested first, so a second call while a recording runs returns -1 without
        // touching the running file.
        if (device->recording.IsOpen() || !device->recording.Open(path, 704, 576, 25))
            return -1;
    }
    UpdateVideo(device);
    return 0;
}

int32_t KqLPRClient_StopSaveRealData(int32_t handle)
{
    const std::shared_ptr<TDevice> device = Device(handle);
    if (!device)
        return -1;
    bool ok;
    {
        std::lock_guard lock(device->lock);
        if (!device->recording.IsOpen())
            return -1;
        // The result is kept and returned later, because the stream has to be reconsidered even
        // when finishing the file failed. UpdateVideo reads IsOpen, so it has to come after this.
        ok = device->recording.Finish();
    }
    UpdateVideo(device);
    return ok ? 0 : -1;
}

// A null callback ends the subscription. The new callback is stored only after the camera has
// accepted the request, so a failed call leaves the former registration in place.
int32_t KqLPRClient_SetPlateInfoCallBack(int32_t handle, KqLPRPlateInfoCallBack callback,
                                         void *user, int32_t withPictures)
{
    const std::shared_ptr<TDevice> device = Device(handle);
    if (!device)
        return -1;
    TCamMessage request("subscribe");
    request.Set("what", "plate").SetInt("on", callback ? 1 : 0);
    if (device->link.Call(request) != 0)
        return -1;
    std::lock_guard lock(device->lock);
    device->plateCallback = callback;
    device->plateUser = user;
    device->plateWithPictures = withPictures != 0;
    return 0;
}

int32_t KqLPRClient_ForceTrigger(int32_t handle)
{
    return Call(handle, TCamMessage("trigger"));
}

int32_t KqLPRClient_AesCtrDecrypt(const unsigned char *in, int32_t inSize, const char *password,
                                  unsigned char *out, int32_t outSize)
{
    if (!out || outSize < 16)
        return -1;
    // The buffer is cleared before the input is checked, so a refused call leaves zeros and no old
    // text. On success the zeros behind the plate act as its terminator where the buffer has room.
    std::memset(out, 0, static_cast<size_t>(outSize));
    std::string plate;
    if (!in || inSize != 16 || !TCamCrypto::DecipherPlate(in, Text(password), &plate))
        return -1;
    std::memcpy(out, plate.data(), plate.size());
    return 0;
}

// Getter and setter of a pair name the same setting; a new name has to be changed in both, or they
// address different values.
int32_t KqLPRClient_GetPlateRecType(int32_t d, int32_t *mask) { return GetInts(d, "plateRecType", {mask}); }
int32_t KqLPRClient_SetPlateRecType(int32_t d, int32_t mask) { return SetInts(d, "plateRecType", {mask}); }
int32_t KqLPRClient_GetPlateTrigType(int32_t d, int32_t *mask) { return GetInts(d, "plateTrigType", {mask}); }
int32_t KqLPRClient_SetPlateTrigType(int32_t d, int32_t mask) { return SetInts(d, "plateTrigType", {mask}); }
// sizeof does not evaluate its operand, so a null mode does no harm here and is refused inside
// GetValue. The setter checks by itself, since SetValue does not test its pointer.
int32_t KqLPRClient_GetDrawMode(int32_t d, KqLPRDrawMode *mode) { return GetValue(d, "drawMode", mode, sizeof *mode); }
int32_t KqLPRClient_SetDrawMode(int32_t d, const KqLPRDrawMode *mode)
{
    return mode ? SetValue(d, "drawMode", mode, sizeof *mode) : -1;
}

int32_t KqLPRClient_GetSupportedProvinces(int32_t handle, char *buffer, int32_t size)
{
    return GetText(handle, "provinces", buffer, size);
}

int32_t KqLPRClient_PresetProvinceIndex(int32_t d, int32_t index) { return SetInts(d, "provinceIndex", {index}); }

// Opens a channel on port 0 or 1 and returns its handle, or 0 on failure. callback may be null for
// a channel that only sends. The channel is filed after the camera has accepted the subscription,
// so a refusal leaves no entry behind.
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
    std::lock_guard lock(g_lock);
    const int32_t serial = g_nextHandle++;
    g_serials[serial] = {handle, port, callback, user};
    return serial;
}

// Sends 1 to 1024 bytes through the device and port that the channel stands for. The channel is
// copied out so that g_lock is free before Call looks up the device, which locks it again.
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

// Removes the channel from the table; nothing is sent to the camera. Serial events that still come
// in find no matching entry for it. erase returns the number removed, so stopping twice gives -1.
int32_t KqLPRClient_SerialStop(int32_t serial)
{
    std::lock_guard lock(g_lock);
    return g_serials.erase(serial) ? 0 : -1;
}

int32_t KqLPRClient_GetSerialParameter(int32_t d, int32_t port, KqLPRSerialParameter *parameter)
{
    // The check has to come before the name is chosen: the choice below treats each nonzero port
    // as 1, so port 2 would read "serial1".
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

// Sends the same "output" request as KqLPRClient_SetIOOutput, with the state fixed at 1 and a time
// in "ms" added.
int32_t KqLPRClient_SetIOOutputAuto(int32_t handle, int32_t output, int32_t milliseconds)
{
    TCamMessage request("output");
    request.SetInt("output", output).SetInt("state", 1).SetInt("ms", milliseconds);
    return Call(handle, request);
}

int32_t KqLPRClient_GetGPIOValue(int32_t handle, int32_t input, int32_t *value)
{
    const std::shared_ptr<TDevice> device = Device(handle);
    if (!device || !value)
        return -1;
    TCamMessage request("input");
    request.SetInt("input", input);
    // Request is used here and not Call, because the answer's "value" is needed besides its result
    // code.
    const std::optional<TCamMessage> answer = device->link.Request(request);
    if (!answer || answer->Int("rc", -1) != 0)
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

int32_t KqLPRClient_WhiteListImportRows(int32_t handle, int32_t count, const KqLPRWhiteListRow *rows,
                                        const KqLPRWhiteListRow *second)
{
    (void)second; // carries nothing the camera uses
    // A batch holds 1 to 100 rows, so a longer list has to be sent in several calls.
    if (!rows || count < 1 || count > 100)
        return -1;
    std::string records;
    for (int32_t i = 0; i < count; ++i) {
        // A single row without a vehicle refuses the batch before anything is sent, so the camera
        // does not get a part of it.
        if (!rows[i].vehicle)
            return -1;
        // Each row holds a pointer, so the records it points to are joined end to end;
        // KqLPRClient_WhiteListLoadVehicle takes its answer apart by the same record size.
        records.append(reinterpret_cast<const char *>(rows[i].vehicle), sizeof(KqLPRVehicle));
    }
    TCamMessage request("wlimport");
    request.Set("rows", records);
    return Call(handle, request);
}

int32_t KqLPRClient_WhiteListSetQueryCallBack(int32_t handle, KqLPRWhiteListRowCallBack callback,
                                              void *user)
{
    const std::shared_ptr<TDevice> device = Device(handle);
    if (!device)
        return -1;
    std::lock_guard lock(device->lock);
    device->rowCallback = callback;
    device->rowUser = user;
    return 0;
}

// Asks for white-list rows and hands them to the row callback on the caller's own thread before it
// returns. The callback therefore has to be set beforehand. Without a callback the request is
// still made and its result returned.
int32_t KqLPRClient_WhiteListLoadVehicle(int32_t handle, const KqLPRWLQuery *query)
{
    const std::shared_ptr<TDevice> device = Device(handle);
    if (!device)
        return -1;
    std::string filter;
    if (query && query->conditions && query->conditions->count > 0) {
        if (!query->conditions->conditions || query->conditions->count > 16)
            return -1;
        for (int64_t i = 0; i < query->conditions->count; ++i) {
            const KqLPRWLCondition &condition = query->conditions->conditions[i];
            const size_t keyLength = strnlen(condition.key, sizeof condition.key);
            const size_t valueLength = strnlen(condition.value, sizeof condition.value);
            // strnlen returns the full field size when there is no terminator. Such a text is
            // refused, since building a std::string from it would read past the field.
            if (keyLength == sizeof condition.key || valueLength == sizeof condition.value)
                return -1;
            // Only "PlateID" conditions have an effect, and with several of them the last one
            // wins. Other keys are checked for length and then passed over.
            if (std::string(condition.key) == "PlateID")
                filter = condition.value;
        }
    }
    TCamMessage request("wlquery");
    request.Set("filter", filter);
    const std::optional<TCamMessage> answer = device->link.Request(request);
    if (!answer || answer->Int("rc", -1) != 0)
        return -1;
    KqLPRWhiteListRowCallBack callback;
    void *user;
    {
        std::lock_guard lock(device->lock);
        callback = device->rowCallback;
        user = device->rowUser;
    }
    const std::string &rows = answer->Get("rows");
    // Only whole records are delivered: with records of S bytes, an answer of 2*S+5 bytes gives
    // rows 0 and 1, and the 5 bytes left over are ignored.
    for (size_t at = 0, index = 0; callback && at + sizeof(KqLPRVehicle) <= rows.size();
         at += sizeof(KqLPRVehicle), ++index) {
        KqLPRVehicle vehicle;
        // The copy gives the record proper alignment, which bytes inside a string do not promise.
        std::memcpy(&vehicle, rows.data() + at, sizeof vehicle);
        callback(handle, &vehicle, static_cast<int32_t>(index), user);
    }
    return 0;
}

int32_t KqLPRClient_WhiteListUpdateVehicleByID(int32_t handle, const KqLPRVehicle *vehicle)
{
    if (!vehicle)
        return -1;
    TCamMessage request("wlupdate");
    request.Set("row", vehicle, sizeof *vehicle);
    return Call(handle, request);
}

int32_t KqLPRClient_WhiteListDeleteVehicle(int32_t handle, const char *plate)
{
    if (!plate)
        return -1;
    TCamMessage request("wldelete");
    request.Set("plate", plate);
    return Call(handle, request);
}

int32_t KqLPRClient_WhiteListClearCustomersAndVehicles(int32_t handle)
{
    return Call(handle, TCamMessage("wlclear"));
}

int32_t KqLPRClient_GetWLCheckMethod(int32_t d, int32_t *v) { return GetInts(d, "wlCheck", {v}); }
int32_t KqLPRClient_SetWLCheckMethod(int32_t d, int32_t v) { return SetInts(d, "wlCheck", {v}); }
// Reads three words of one setting; the order mode, length, ignore has to stay the same as in
// KqLPRClient_SetWLFuzzy.
int32_t KqLPRClient_GetWLFuzzy(int32_t d, int32_t *mode, int32_t *length, int32_t *ignore)
{
    return GetInts(d, "wlFuzzy", {mode, length, ignore});
}
int32_t KqLPRClient_SetWLFuzzy(int32_t d, int32_t mode, int32_t length, int32_t ignore)
{
    return SetInts(d, "wlFuzzy", {mode, length, ignore});
}
// Setting and cancelling write the same setting, 1 and 0.
int32_t KqLPRClient_SetOfflineCheck(int32_t d) { return SetInts(d, "offlineCheck", {1}); }
int32_t KqLPRClient_CancelOfflineCheck(int32_t d) { return SetInts(d, "offlineCheck", {0}); }

int32_t KqLPRClient_SetQueryPlateCallBack(int32_t handle, KqLPRPlateInfoCallBack callback, void *user)
{
    const std::shared_ptr<TDevice> device = Device(handle);
    if (!device)
        return -1;
    std::lock_guard lock(device->lock);
    device->queryCallback = callback;
    device->queryUser = user;
    return 0;
}

// Returns the number of matching records or -1. A result of 0 is a successful query without
// matches, so callers should test for a negative value.
int32_t KqLPRClient_QueryCountByTimeAndPlate(int32_t handle, const char *start, const char *end,
                                             const char *plateFilter)
{
    const std::shared_ptr<TDevice> device = Device(handle);
    if (!device)
        return -1;
    TCamMessage request("reccount");
    request.Set("start", Text(start)).Set("end", Text(end)).Set("filter", Text(plateFilter));
    const std::optional<TCamMessage> answer = device->link.Request(request);
    return answer && answer->Int("rc", -1) == 0 ? static_cast<int32_t>(answer->Int("count")) : -1;
}

int32_t KqLPRClient_QueryPageRecordByTimeAndPlate(int32_t handle, const char *start, const char *end,
                                                  const char *plateFilter, int32_t first, int32_t last)
{
    const std::shared_ptr<TDevice> device = Device(handle);
    // first counts from 0 and may equal last; a reversed range is refused before a request is
    // made.
    if (!device || first < 0 || last < first)
        return -1;
    TCamMessage request("recpage");
    request.Set("start", Text(start)).Set("end", Text(end)).Set("filter", Text(plateFilter));
    request.SetInt("first", first).SetInt("last", last);
    const std::optional<TCamMessage> answer = device->link.Request(request);
    if (!answer || answer->Int("rc", -1) != 0)
        return -1;
    KqLPRPlateInfoCallBack callback;
    void *user;
    {
        std::lock_guard lock(device->lock);
        callback = device->queryCallback;
        user = device->queryUser;
    }
    const int64_t count = answer->Int("count");
    // Each record is a complete message encoded inside the answer, under "r0", "r1" and so on up
    // to count - 1. One that cannot be decoded is skipped, and the call still returns 0.
    for (int64_t i = 0; callback && i < count; ++i) {
        TCamMessage record;
        const std::string &bytes = answer->Get("r" + std::to_string(i));
        if (!TCamMessage::Decode(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), &record))
            continue;
        KqLPRPlateResult result;
        FillResult(record, &result);
        // Records take the same path through FillResult as live plates, but are passed without
        // pictures.
        callback(handle, user, &result, 1, static_cast<uint8_t>(record.Int("kind")), nullptr, nullptr);
    }
    return 0;
}

// size is the buffer's capacity on entry and the picture's length on return. A caller can ask for
// the length first: with a null buffer and *size 0, a picture of 50000 bytes gives -2 and sets
// *size to 50000. A second call with such a buffer then copies it.
int32_t KqLPRClient_LoadImageById(int32_t handle, int32_t id, unsigned char *buffer, int32_t *size)
{
    const std::shared_ptr<TDevice> device = Device(handle);
    if (!device || !size || *size < 0 || (!buffer && *size > 0))
        return -1;
    TCamMessage request("recimage");
    request.SetInt("id", id);
    const std::optional<TCamMessage> answer = device->link.Request(request);
    if (!answer || answer->Int("rc", -1) != 0)
        return -1;
    const std::string &jpeg = answer->Get("jpeg");
    if (jpeg.size() > static_cast<size_t>(*size)) {
        *size = static_cast<int32_t>(jpeg.size());
        return -2;
    }
    // An empty picture passes the size test even with a null buffer, and memcpy must not be given
    // a null pointer, not even for 0 bytes.
    if (!jpeg.empty())
        std::memcpy(buffer, jpeg.data(), jpeg.size());
    *size = static_cast<int32_t>(jpeg.size());
    return 0;
}

int32_t KqLPRClient_GetOsdParam(int32_t d, KqLPROsdParam *p) { return GetValue(d, "osd", p, sizeof *p); }
int32_t KqLPRClient_SetOsdParam(int32_t d, const KqLPROsdParam *p)
{
    // The text has to end within its field, because the struct is sent whole. strnlen equal to the
    // field's size means no terminator was found.
    if (!p || strnlen(p->text, sizeof p->text) == sizeof p->text)
        return -1;
    return SetValue(d, "osd", p, sizeof *p);
}
int32_t KqLPRClient_SetDateTime(int32_t d, const KqLPRDateTime *t) { return t ? SetValue(d, "clock", t, sizeof *t) : -1; }
int32_t KqLPRClient_GetDateTime(int32_t d, KqLPRDateTime *t) { return GetValue(d, "clock", t, sizeof *t); }

int32_t KqLPRClient_GetVideoFrameSizeIndex(int32_t d, int32_t *v) { return GetInts(d, "frameSize", {v}); }
int32_t KqLPRClient_SetVideoFrameSizeIndex(int32_t d, int32_t v) { return SetInts(d, "frameSize", {v}); }
int32_t KqLPRClient_GetVideoFrameRate(int32_t d, int32_t *v) { return GetInts(d, "frameRate", {v}); }
int32_t KqLPRClient_SetVideoFrameRate(int32_t d, int32_t v) { return SetInts(d, "frameRate", {v}); }
int32_t KqLPRClient_GetVideoEncodeType(int32_t d, int32_t *v) { return GetInts(d, "encodeType", {v}); }
int32_t KqLPRClient_SetVideoEncodeType(int32_t d, int32_t v) { return SetInts(d, "encodeType", {v}); }
int32_t KqLPRClient_GetVideoCompressMode(int32_t d, int32_t *v) { return GetInts(d, "compressMode", {v}); }
int32_t KqLPRClient_SetVideoCompressMode(int32_t d, int32_t v) { return SetInts(d, "compressMode", {v}); }
// The upper limit is a constant of this library and is not asked from the camera. It is filled in
// before the read, so it is set even when the result is -1.
int32_t KqLPRClient_GetVideoCBR(int32_t d, int32_t *bitRate, int32_t *maxBitRate)
{
    if (!maxBitRate)
        return -1;
    *maxBitRate = 4096;
    return GetInts(d, "bitRate", {bitRate});
}
int32_t KqLPRClient_SetVideoCBR(int32_t d, int32_t v) { return SetInts(d, "bitRate", {v}); }
int32_t KqLPRClient_GetVideoVBR(int32_t d, int32_t *v) { return GetInts(d, "quality", {v}); }
int32_t KqLPRClient_SetVideoVBR(int32_t d, int32_t v) { return SetInts(d, "quality", {v}); }
// The four words travel in the order b, c, s, def; KqLPRClient_SetVideoPara has to keep the same
// order.
int32_t KqLPRClient_GetVideoPara(int32_t d, int32_t *b, int32_t *c, int32_t *s, int32_t *def)
{
    return GetInts(d, "picture", {b, c, s, def});
}
int32_t KqLPRClient_SetVideoPara(int32_t d, int32_t b, int32_t c, int32_t s, int32_t def)
{
    return SetInts(d, "picture", {b, c, s, def});
}
int32_t KqLPRClient_GetFrequency(int32_t d, int32_t *v) { return GetInts(d, "frequency", {v}); }
int32_t KqLPRClient_SetFrequency(int32_t d, int32_t v) { return SetInts(d, "frequency", {v}); }
int32_t KqLPRClient_GetShutter(int32_t d, int32_t *v) { return GetInts(d, "shutter", {v}); }
int32_t KqLPRClient_SetShutter(int32_t d, int32_t v) { return SetInts(d, "shutter", {v}); }
int32_t KqLPRClient_GetFlip(int32_t d, int32_t *v) { return GetInts(d, "flip", {v}); }
int32_t KqLPRClient_SetFlip(int32_t d, int32_t v) { return SetInts(d, "flip", {v}); }

int32_t KqLPRClient_GetSerialNumber(int32_t handle, char *buffer, int32_t size)
{
    return GetText(handle, "serialNumber", buffer, size);
}

// size is the capacity on entry and the number of bytes copied on return. Unlike GetText, longer
// data is cut and not refused: 100 stored bytes read with *size 64 give 64 bytes and result 0. No
// terminator is added.
int32_t KqLPRClient_ReadUserData(int32_t handle, unsigned char *buffer, int32_t *size)
{
    const std::shared_ptr<TDevice> device = Device(handle);
    if (!device || !buffer || !size || *size < 0)
        return -1;
    TCamMessage request("get");
    request.Set("name", "userData");
    const std::optional<TCamMessage> answer = device->link.Request(request);
    if (!answer || answer->Int("rc", -1) != 0)
        return -1;
    const std::string &data = answer->Get("value");
    const size_t n = std::min(data.size(), static_cast<size_t>(*size));
    std::memcpy(buffer, data.data(), n);
    *size = static_cast<int32_t>(n);
    return 0;
}

// Takes 0 to 1024 bytes; data may not be null even when size is 0.
int32_t KqLPRClient_WriteUserData(int32_t d, const unsigned char *data, int32_t size)
{
    if (!data || size < 0 || size > 1024)
        return -1;
    return SetValue(d, "userData", data, static_cast<size_t>(size));
}

int32_t KqLPRClient_GetEMS(int32_t handle, char *buffer, int32_t size)
{
    return GetText(handle, "ems", buffer, size);
}

// Sets a camera's addresses through the search and not through a link, so no device handle or
// login is involved; the two id halves name the camera. Returns 0, -1 for a bad argument or a
// failed request, and 2 when address and gateway lie in different subnets.
int32_t KqLPRClient_UpdateNetworkParam(uint32_t idHigh, uint32_t idLow, const char *ip,
                                       const char *gateway, const char *mask)
{
    in_addr a{}, g{}, m{};
    if (!ip || !gateway || !mask || inet_pton(AF_INET, ip, &a) != 1 ||
        inet_pton(AF_INET, gateway, &g) != 1 || inet_pton(AF_INET, mask, &m) != 1)
        return -1;
    // All three values are in network byte order, so they can be masked and compared without
    // conversion. Under a 24-bit mask, an address and a gateway that differ in the third byte give
    // 2; a difference in the last byte alone passes.
    if ((a.s_addr & m.s_addr) != (g.s_addr & m.s_addr))
        return 2;
    TCamMessage request("netparam");
    request.SetInt("idhi", idHigh).SetInt("idlo", idLow).Set("ip", ip).Set("gateway", gateway).Set("mask", mask);
    const std::optional<TCamMessage> answer = TCamSearch::Ask(request, 2000);
    return answer && answer->Int("rc", -1) == 0 ? 0 : -1;
}

int32_t KqLPRClient_PlayVoice(int32_t handle, const char *text, int32_t voice, int32_t volume, int32_t times)
{
    // The limit of 255 counts bytes, not characters: in an encoding with two bytes per character,
    // 127 characters fit.
    if (!text || std::strlen(text) > 255 || volume < 0 || volume > 100 || times < 1 || times > 10)
        return -1;
    TCamMessage request("voice");
    request.Set("text", text).SetInt("voice", voice).SetInt("volume", volume).SetInt("times", times);
    return Call(handle, request);
}

// Works like the plate subscription: a null callback sends "on" 0, and the stored callback changes
// only after the camera has agreed.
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

int32_t KqLPRClient_StartTalk(int32_t handle, int32_t packetBytes)
{
    // Packet sizes from 64 to 4096 bytes are accepted, both ends included; others fail before the
    // camera is asked.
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
