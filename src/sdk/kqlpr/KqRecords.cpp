// KqLPRSDK: stored records and the white list. Counting and paging the camera's plate
// records with their pictures, and the vehicles of its white list with its check rules.
#include "sdk/kqlpr/TKqDevice.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

using namespace kqlpr;

extern "C" {

// Joins the vehicles into one string of fixed-size records and sends them in a single request. A
// row without a vehicle rejects the whole import before anything is sent, so there is no partial
// import from that cause.
int32_t KqLPRClient_WhiteListImportRows(int32_t handle, int32_t count, const KqLPRWhiteListRow *rows,
                                        const KqLPRWhiteListRow *second)
{
    (void)second; // carries nothing the camera uses
    if (!rows || count < 1 || count > 100)
        return -1;
    std::string records;
    for (int32_t i = 0; i < count; ++i) {
        if (!rows[i].vehicle)
            return -1;
        // Appends by length because the raw structure may contain zero bytes. Three rows give 3 *
        // sizeof(KqLPRVehicle) bytes, the same packing KqLPRClient_WhiteListLoadVehicle takes
        // apart.
        records.append(reinterpret_cast<const char *>(rows[i].vehicle), sizeof(KqLPRVehicle));
    }
    TCamMessage request("wlimport");
    request.Set("rows", records);
    return Call(handle, request);
}

// A purely local setting with no request to the camera. It has to be made before
// KqLPRClient_WhiteListLoadVehicle, which delivers its rows through it; null turns delivery off.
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

// Asks once and then calls the row callback on the caller's own thread, row by row, before
// returning. Without a callback the query still runs and returns 0.
int32_t KqLPRClient_WhiteListLoadVehicle(int32_t handle, const KqLPRWLQuery *query)
{
    const std::shared_ptr<TDevice> device = Device(handle);
    if (!device)
        return -1;
    std::string filter;
    // A null query, missing conditions or a count of 0 is not an error: the filter simply stays
    // empty.
    if (query && query->conditions && query->conditions->count > 0) {
        if (!query->conditions->conditions || query->conditions->count > 16)
            return -1;
        for (int64_t i = 0; i < query->conditions->count; ++i) {
            const KqLPRWLCondition &condition = query->conditions->conditions[i];
            // strnlen returns the full array size when there is no terminator. Such text is
            // refused, because building a std::string from it would read past the array.
            const size_t keyLength = strnlen(condition.key, sizeof condition.key);
            const size_t valueLength = strnlen(condition.value, sizeof condition.value);
            if (keyLength == sizeof condition.key || valueLength == sizeof condition.value)
                return -1;
            // Other keys are ignored once their lengths pass, and if "PlateID" occurs twice the
            // last one wins.
            if (std::string(condition.key) == "PlateID")
                filter = condition.value;
        }
    }
    TCamMessage request("wlquery");
    request.Set("filter", filter);
    const std::optional<TCamMessage> answer = Ask(*device, request);
    if (!answer)
        return -1;
    // Read after the answer has arrived, so a callback changed during the query is the one used.
    // The lock is released before the calls so that the callback can use the SDK.
    KqLPRWhiteListRowCallBack callback;
    void *user;
    {
        std::lock_guard lock(device->lock);
        callback = device->rowCallback;
        user = device->rowUser;
    }
    const std::string &rows = answer->Get("rows");
    // The test asks for a whole record, so trailing bytes are dropped: an answer two and a half
    // records long gives two calls, with index 0 and 1.
    for (size_t at = 0, index = 0; callback && at + sizeof(KqLPRVehicle) <= rows.size();
         at += sizeof(KqLPRVehicle), ++index) {
        // Copying to a local gives the callback a properly aligned structure, which a position
        // inside the string does not promise. The pointer is good for that one call.
        KqLPRVehicle vehicle;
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
// Three numbers share one setting, so their order here must match the order in
// KqLPRClient_SetWLFuzzy.
int32_t KqLPRClient_GetWLFuzzy(int32_t d, int32_t *mode, int32_t *length, int32_t *ignore)
{
    return GetInts(d, "wlFuzzy", {mode, length, ignore});
}
int32_t KqLPRClient_SetWLFuzzy(int32_t d, int32_t mode, int32_t length, int32_t ignore)
{
    return SetInts(d, "wlFuzzy", {mode, length, ignore});
}
// This and the cancel call write 1 and 0 to the same setting, so the later call decides.
int32_t KqLPRClient_SetOfflineCheck(int32_t d) { return SetInts(d, "offlineCheck", {1}); }
int32_t KqLPRClient_CancelOfflineCheck(int32_t d) { return SetInts(d, "offlineCheck", {0}); }

// Kept apart from the live plate callback, so paging through stored records does not feed them to
// the handler of new events.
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

// 0 is a valid answer meaning no match. A failed request, a missing count, a negative one or one
// above INT32_MAX gives -1 instead of a truncated number.
int32_t KqLPRClient_QueryCountByTimeAndPlate(int32_t handle, const char *start, const char *end,
                                             const char *plateFilter)
{
    const std::shared_ptr<TDevice> device = Device(handle);
    if (!device)
        return -1;
    TCamMessage request("reccount");
    request.Set("start", Text(start)).Set("end", Text(end)).Set("filter", Text(plateFilter));
    const std::optional<TCamMessage> answer = Ask(*device, request);
    const int64_t count = answer ? answer->Int("count", -1) : -1;
    return count >= 0 && count <= INT32_MAX ? static_cast<int32_t>(count) : -1;
}

// The range is half open: first 20 and last 30 ask for at most ten records, and first equal to
// last asks for none. Records are delivered on the caller's thread before the function returns.
int32_t KqLPRClient_QueryPageRecordByTimeAndPlate(int32_t handle, const char *start, const char *end,
                                                  const char *plateFilter, int32_t first, int32_t last)
{
    const std::shared_ptr<TDevice> device = Device(handle);
    if (!device || first < 0 || last < first)
        return -1;
    TCamMessage request("recpage");
    request.Set("start", Text(start)).Set("end", Text(end)).Set("filter", Text(plateFilter));
    request.SetInt("first", first).SetInt("last", last);
    const std::optional<TCamMessage> answer = Ask(*device, request);
    if (!answer)
        return -1;
    KqLPRPlateInfoCallBack callback;
    void *user;
    {
        std::lock_guard lock(device->lock);
        callback = device->queryCallback;
        user = device->queryUser;
    }
    // The camera's count is believed only up to the page asked for, and only records that
    // are there and make sense reach the callback.
    const int64_t count = answer->Int("count", -1);
    if (count < 0)
        return -1;
    // With first 20 and last 30, a claimed count of 500 is cut to 10, while a count of 4 reads
    // "r0" to "r3". The keys restart at 0 on each page.
    const int64_t page = std::min<int64_t>(count, int64_t(last) - first);
    for (int64_t i = 0; callback && i < page; ++i) {
        const std::string key = "r" + std::to_string(i);
        TCamMessage record;
        // This text stands when Decode fails; FillResult replaces it with the field that was out
        // of range.
        std::string why = "malformed";
        KqLPRPlateResult result;
        if (!answer->Has(key))
            why = "missing";
        else if (TCamMessage::Decode(reinterpret_cast<const uint8_t *>(answer->Get(key).data()),
                                     answer->Get(key).size(), &record) &&
                 FillResult(record, &result, &why)) {
            // Stored records come without pictures; KqLPRClient_LoadImageById fetches one by
            // record id.
            callback(handle, user, &result, 1, static_cast<uint8_t>(record.Int("kind")), nullptr, nullptr);
            continue;
        }
        // A skipped record does not fail the page: the result is still 0, and the log gives its
        // position in the whole query, so "r3" on a page starting at 20 is 23.
        std::fprintf(stderr, "camera %s:%u: skipped stored record %lld of the page: %s\n", device->address.c_str(),
                     static_cast<unsigned>(device->port), static_cast<long long>(first + i), why.c_str());
    }
    return 0;
}

// *size is the buffer's capacity on entry and the picture's size on return. A null buffer with
// *size 0 is allowed as a way to ask for the size.
int32_t KqLPRClient_LoadImageById(int32_t handle, int32_t id, unsigned char *buffer, int32_t *size)
{
    const std::shared_ptr<TDevice> device = Device(handle);
    if (!device || !size || *size < 0 || (!buffer && *size > 0))
        return -1;
    TCamMessage request("recimage");
    request.SetInt("id", id);
    const std::optional<TCamMessage> answer = Ask(*device, request);
    if (!answer)
        return -1;
    const std::string &jpeg = answer->Get("jpeg");
    // With room for 1000 bytes and a picture of 4096, nothing is copied, *size becomes 4096 and -2
    // tells the caller to retry with that much.
    if (jpeg.size() > static_cast<size_t>(*size)) {
        *size = static_cast<int32_t>(jpeg.size());
        return -2;
    }
    // An empty picture can arrive with a null buffer, which must not be passed to memcpy even for
    // 0 bytes.
    if (!jpeg.empty())
        std::memcpy(buffer, jpeg.data(), jpeg.size());
    *size = static_cast<int32_t>(jpeg.size());
    return 0;
}

} // extern "C"
