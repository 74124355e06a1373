// KqLPRSDK: plates. The plate events with their pictures, the forced trigger, deciphering of
// enciphered plates, and the recognition settings.
#include "sdk/kqlpr/TKqDevice.h"

#include "sdk/camwire/TCamCrypto.h"

#include <algorithm>
#include <cstring>

using namespace kqlpr;

namespace {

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

} // namespace

namespace kqlpr {

void FillResult(const TCamMessage &event, KqLPRPlateResult *result)
{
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

void OnPlateEvent(const std::shared_ptr<TDevice> &device, const TCamMessage &event)
{
    KqLPRPlateInfoCallBack callback;
    void *user;
    bool pictures;
    {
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
    callback(device->handle, user, &result, 1, static_cast<uint8_t>(event.Int("kind")),
             pictures && full.size > 0 ? &full : nullptr,
             pictures && small.size > 0 ? &small : nullptr);
}

} // namespace kqlpr

extern "C" {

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
    std::memset(out, 0, static_cast<size_t>(outSize));
    std::string plate;
    if (!in || inSize != 16 || !TCamCrypto::DecipherPlate(in, Text(password), &plate))
        return -1;
    std::memcpy(out, plate.data(), plate.size());
    return 0;
}

int32_t KqLPRClient_GetPlateRecType(int32_t d, int32_t *mask) { return GetInts(d, "plateRecType", {mask}); }
int32_t KqLPRClient_SetPlateRecType(int32_t d, int32_t mask) { return SetInts(d, "plateRecType", {mask}); }
int32_t KqLPRClient_GetPlateTrigType(int32_t d, int32_t *mask) { return GetInts(d, "plateTrigType", {mask}); }
int32_t KqLPRClient_SetPlateTrigType(int32_t d, int32_t mask) { return SetInts(d, "plateTrigType", {mask}); }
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

} // extern "C"
