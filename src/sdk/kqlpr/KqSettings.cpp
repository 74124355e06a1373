// KqLPRSDK: the camera's own settings. Picture text (OSD), clock, identity texts, the user
// data block.
#include "sdk/kqlpr/TKqDevice.h"

#include <algorithm>
#include <cstring>

using namespace kqlpr;

extern "C" {

// Reads and writes named camera settings, one request per call, through GetValue, SetValue and
// GetText. Structures travel as their raw bytes, so reading one succeeds only when the answer has
// exactly its size. The user data block varies in length, so its read builds the request itself.
int32_t KqLPRClient_GetOsdParam(int32_t d, KqLPROsdParam *p) { return GetValue(d, "osd", p, sizeof *p); }
int32_t KqLPRClient_SetOsdParam(int32_t d, const KqLPROsdParam *p)
{
    // The text needs a zero inside its array; one that fills the array to the last byte is
    // refused.
    if (!p || strnlen(p->text, sizeof p->text) == sizeof p->text)
        return -1;
    return SetValue(d, "osd", p, sizeof *p);
}
int32_t KqLPRClient_SetDateTime(int32_t d, const KqLPRDateTime *t) { return t ? SetValue(d, "clock", t, sizeof *t) : -1; }
int32_t KqLPRClient_GetDateTime(int32_t d, KqLPRDateTime *t) { return GetValue(d, "clock", t, sizeof *t); }

int32_t KqLPRClient_GetSerialNumber(int32_t handle, char *buffer, int32_t size)
{
    return GetText(handle, "serialNumber", buffer, size);
}

int32_t KqLPRClient_ReadUserData(int32_t handle, unsigned char *buffer, int32_t *size)
{
    const std::shared_ptr<TDevice> device = Device(handle);
    if (!device || !buffer || !size || *size < 0)
        return -1;
    TCamMessage request("get");
    request.Set("name", "userData");
    const std::optional<TCamMessage> answer = Ask(*device, request);
    if (!answer)
        return -1;
    const std::string &data = answer->Get("value");
    // *size is the capacity on entry and the bytes copied on return: with 100 stored and *size 64,
    // 64 are copied and the result is still 0.
    const size_t n = std::min(data.size(), static_cast<size_t>(*size));
    std::memcpy(buffer, data.data(), n);
    *size = static_cast<int32_t>(n);
    return 0;
}

int32_t KqLPRClient_WriteUserData(int32_t d, const unsigned char *data, int32_t size)
{
    // Zero is allowed and sends an empty value.
    if (!data || size < 0 || size > 1024)
        return -1;
    return SetValue(d, "userData", data, static_cast<size_t>(size));
}

int32_t KqLPRClient_GetEMS(int32_t handle, char *buffer, int32_t size)
{
    return GetText(handle, "ems", buffer, size);
}

} // extern "C"
