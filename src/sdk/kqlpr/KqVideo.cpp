// KqLPRSDK: video. Live plays painted into windows, snapshots, recordings and the camera's
// video settings. The stream runs while a play or a recording needs it.
#include "sdk/kqlpr/TKqDevice.h"

#include <fstream>

using namespace kqlpr;

namespace {

// Shows a camera's JPEG frames in windows, keeps the latest for snapshots, records them, and
// passes on video settings. The exported start and stop calls first change g_plays or the device's
// recording, then call UpdateVideo, which works out from both whether the camera must stream.
// Frames come back through OnVideoEvent. g_lock guards the play table, the device's lock guards
// lastJpeg, recording and videoOn, and paintLock guards the pane; the code here holds one of them
// at a time.
bool WriteFile(const char *path, const std::string &bytes)
{
    if (!path || !*path)
        return false;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // close() flushes, so a full disk may show only here; testing the stream afterwards catches
    // that as well as a failed open or write.
    file.close();
    return static_cast<bool>(file);
}

} // namespace

namespace kqlpr {

// Copies the device's plays out under g_lock and paints after releasing it, so a slow paint does
// not hold up handle lookups. The shared pointers keep a play alive if StopRealPlay erases it
// meanwhile.
void OnVideoEvent(const std::shared_ptr<TDevice> &device, const TCamMessage &event)
{
    const std::string &jpeg = event.Get("jpeg");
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
            std::lock_guard paint(play->paintLock);
            JpgPane_showPic(play->pane, reinterpret_cast<const unsigned char *>(jpeg.data()),
                            static_cast<int32_t>(jpeg.size()), play->window);
        }
        // GetSnapShootToJpeg2 reads lastJpeg under the device's lock, so it is written under the
        // same one.
        std::lock_guard lock(device->lock);
        play->lastJpeg = jpeg;
    }
    std::lock_guard lock(device->lock);
    if (device->recording.IsOpen())
        device->recording.AddFrame(jpeg);
}

// Sends a request only when the need changes. With two plays and no recording, stopping one leaves
// wanted true, equal to videoOn, and nothing is sent; stopping the second sends on = 0. Callers
// must hold neither lock, as both are taken here in turn.
void UpdateVideo(const std::shared_ptr<TDevice> &device)
{
    bool wanted;
    {
        std::lock_guard lock(g_lock);
        wanted = false;
        for (const auto &[handle, play] : g_plays)
            wanted = wanted || play->device == device->handle;
    }
    {
        std::lock_guard lock(device->lock);
        wanted = wanted || device->recording.IsOpen();
        if (wanted == device->videoOn)
            return;
        // Set before the request goes out, so a second caller meanwhile sees the new state and
        // does not send the same request again.
        device->videoOn = wanted;
    }
    TCamMessage request("subscribe");
    request.Set("what", "video").SetInt("on", wanted ? 1 : 0);
    device->link.Call(request);
}

// Waits for a paint in progress, since OnVideoEvent holds paintLock while it uses the pane.
void ReleasePane(TPlay &play)
{
    std::lock_guard paint(play.paintLock);
    JpgPane_Release(play.pane);
    play.pane = nullptr;
}

void StopRecording(const std::shared_ptr<TDevice> &device)
{
    std::lock_guard lock(device->lock);
    device->recording.Finish();
}

} // namespace kqlpr

extern "C" {

int32_t KqLPRClient_StartRealPlay(int32_t handle, unsigned long window)
{
    const std::shared_ptr<TDevice> device = Device(handle);
    if (!device || !device->link.Connected())
        return -1;
    auto play = std::make_shared<TPlay>();
    play->device = handle;
    play->window = window;
    // Made before the play enters g_plays, so a failure here leaves no entry to undo and
    // OnVideoEvent finds the play with its pane ready.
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

int32_t KqLPRClient_StopRealPlay(int32_t playHandle)
{
    std::shared_ptr<TPlay> play;
    {
        std::lock_guard lock(g_lock);
        const auto it = g_plays.find(playHandle);
        if (it == g_plays.end())
            return -1;
        play = it->second;
        // Erased before UpdateVideo looks at the plays, otherwise this one would keep the stream
        // on. A second stop of the same handle finds nothing and returns -1.
        g_plays.erase(it);
    }
    if (const std::shared_ptr<TDevice> device = Device(play->device))
        UpdateVideo(device);
    ReleasePane(*play);
    return 0;
}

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
        jpeg = play->lastJpeg;
    }
    // Before the first frame lastJpeg is empty and the path is not touched. The frame is written
    // as received; quality is range-checked but does not alter it.
    return !jpeg.empty() && WriteFile(path, jpeg) ? 0 : -1;
}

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
        // A device has one recording at a time: a second call returns -1 and the first goes on.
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
        // Kept until UpdateVideo has run, so a failed finish is still reported; a play that is
        // still open keeps the stream on.
        ok = device->recording.Finish();
    }
    UpdateVideo(device);
    return ok ? 0 : -1;
}

int32_t KqLPRClient_GetVideoFrameSizeIndex(int32_t d, int32_t *v) { return GetInts(d, "frameSize", {v}); }
int32_t KqLPRClient_SetVideoFrameSizeIndex(int32_t d, int32_t v) { return SetInts(d, "frameSize", {v}); }
int32_t KqLPRClient_GetVideoFrameRate(int32_t d, int32_t *v) { return GetInts(d, "frameRate", {v}); }
int32_t KqLPRClient_SetVideoFrameRate(int32_t d, int32_t v) { return SetInts(d, "frameRate", {v}); }
int32_t KqLPRClient_GetVideoEncodeType(int32_t d, int32_t *v) { return GetInts(d, "encodeType", {v}); }
int32_t KqLPRClient_SetVideoEncodeType(int32_t d, int32_t v) { return SetInts(d, "encodeType", {v}); }
int32_t KqLPRClient_GetVideoCompressMode(int32_t d, int32_t *v) { return GetInts(d, "compressMode", {v}); }
int32_t KqLPRClient_SetVideoCompressMode(int32_t d, int32_t v) { return SetInts(d, "compressMode", {v}); }
// maxBitRate is a fixed number set here, not asked of the camera, so it is filled in even when
// reading bitRate fails.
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
// Four integers travel as one 16-byte value, so their order here must match SetVideoPara.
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

} // extern "C"
