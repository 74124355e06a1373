// KqLPRSDK: plates. The plate events with their pictures, the forced trigger, deciphering of
// enciphered plates, and the recognition settings.
#include "sdk/kqlpr/TKqDevice.h"

#include "sdk/camwire/TCamCrypto.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

using namespace kqlpr;

namespace {

// Builds a picture description from three fields that share a prefix: for "full" these are "full"
// (the bytes), "fullw" and "fullh". The bytes are not copied; data points into the event's own
// string, so the image is usable only while the event lives and stays unchanged.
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

// Checks the whole table of numbers first and copies them into result afterwards. On false, result
// is therefore all zeros and never half filled. why may be null; when given, it names the first
// field that failed.
bool FillResult(const TCamMessage &event, KqLPRPlateResult *result, std::string *why)
{
    std::memset(result, 0, sizeof *result);
    // Each number the camera sends, with its range; a missing one counts as 0 unless required.
    struct TRange
    {
        const char *key;
        int64_t low, high;
        bool required;
        int64_t value = 0;
    } ranges[] = {
        {"id", 1, INT32_MAX, true},          {"confidence", 0, 100, false},
        {"year", 1, 9999, true},             {"month", 1, 12, true},
        {"day", 1, 31, true},                {"hour", 0, 23, true},
        {"minute", 0, 59, true},             {"second", 0, 60, true},
        {"kind", 0, 255, false},             {"colour", INT32_MIN, INT32_MAX, false},
        {"encrypted", INT32_MIN, INT32_MAX, false}, {"left", INT32_MIN, INT32_MAX, false},
        {"top", INT32_MIN, INT32_MAX, false}, {"right", INT32_MIN, INT32_MAX, false},
        {"bottom", INT32_MIN, INT32_MAX, false},
    };
    for (TRange &range : ranges) {
        // For a missing field the fallback decides: "id" gets INT64_MIN, which is below 1 and
        // rejects the event, while "confidence" gets 0 and passes.
        const bool present = event.Has(range.key);
        // A present field that is no number fails the range check through the fallback.
        range.value = event.Int(range.key, present ? INT64_MIN : (range.required ? INT64_MIN : 0));
        // The bounds in the table all fit in 32 bits, and those for month to second fit in 8, so
        // the narrowing casts further down lose nothing. Widening a range means checking those
        // casts again.
        if (range.value < range.low || range.value > range.high) {
            if (why)
                *why = std::string(range.key) + " '" + event.Get(range.key).substr(0, 24) + "' is out of range";
            return false;
        }
    }
    // Looks a checked number up by name. A key that is not in the table quietly gives 0, so a new
    // field needs a table row as well as an assignment.
    const auto value = [&](const char *key) {
        for (const TRange &range : ranges) {
            if (std::strcmp(range.key, key) == 0)
                return static_cast<int32_t>(range.value);
        }
        return 0;
    };
    const std::string &plate = event.Get("plate");
    // A shorter plate ends in zeros from the memset above; one that fills the field has no
    // terminator, so readers must limit themselves to the field's size.
    std::memcpy(result->plate, plate.data(), std::min(plate.size(), sizeof result->plate));
    result->confidence = value("confidence");
    result->colour = value("colour");
    result->encrypted = value("encrypted");
    result->left = value("left");
    result->top = value("top");
    result->right = value("right");
    result->bottom = value("bottom");
    result->recordId = value("id");
    result->year = value("year");
    result->month = static_cast<uint8_t>(value("month"));
    result->day = static_cast<uint8_t>(value("day"));
    result->hour = static_cast<uint8_t>(value("hour"));
    result->minute = static_cast<uint8_t>(value("minute"));
    result->second = static_cast<uint8_t>(value("second"));
    return true;
}

// Copies the callback settings under the lock and calls after releasing it, so the callback may
// itself use SDK functions that take device->lock. The price is that an event already under way
// can still reach the old callback just after it was replaced, so user must outlive that call.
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
    std::string why;
    if (!FillResult(event, &result, &why)) {
        std::fprintf(stderr, "camera %s:%u: skipped a plate: %s\n", device->address.c_str(),
                     static_cast<unsigned>(device->port), why.c_str());
        return;
    }
    // These images, like result, last until the callback returns; a receiver that wants to keep
    // pixels must copy them.
    const KqLPRImage full = Image(event, "full");
    const KqLPRImage small = Image(event, "small");
    // FillResult has already held "kind" to 0..255, so the cast keeps its value. A picture pointer
    // is null when pictures were not asked for or the event brought no bytes.
    callback(device->handle, user, &result, 1, static_cast<uint8_t>(event.Int("kind")),
             pictures && full.size > 0 ? &full : nullptr,
             pictures && small.size > 0 ? &small : nullptr);
}

} // namespace kqlpr

extern "C" {

// Tells the camera first and stores the callback after it agrees, so a failed request leaves the
// earlier callback in force. A null callback unsubscribes. withPictures is not sent to the camera;
// it just decides what OnPlateEvent hands over.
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
    // The copy at the end has no bound of its own and relies on this minimum of 16 bytes, the size
    // of one enciphered plate.
    if (!out || outSize < 16)
        return -1;
    // Clearing comes before the input checks, so a failure past this point leaves zeros instead of
    // stale text; it also terminates a plate shorter than outSize.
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
// The structure travels as raw bytes, so changing the layout of KqLPRDrawMode changes what is
// exchanged with the camera.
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
