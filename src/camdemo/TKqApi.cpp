/*
 * Opens the camera library at run time and keeps the address of each of its functions in a
 * process-wide table. Load picks the first candidate file that exists and hands it to LoadFile,
 * which empties the table, opens the file and looks up each name. The KQ macro then reaches the
 * addresses through Slot, where null means the function is not available. The table has no lock,
 * so loading and resetting must not overlap with calls from other threads.
 */
#include "camdemo/TKqApi.h"

#include <QCoreApplication>
#include <QFile>
#include <array>
#include <dlfcn.h>

namespace {

// Indexed by TKqSlot; null until a load fills it, and null again for a name the library does not
// export.
std::array<void *, KqSlotCount> entries{};
void *library = nullptr;
QString loadError;

} // namespace

// Position is the only link between a name and its slot: entry i is looked up into slot i, so this
// list and TKqSlot must change together. A swapped pair would call one function through another's
// type. Lookup is case-sensitive, which is why the KQLPR and KqLPR spellings must stay as they
// are.
const char *const TKqApi::Names[KqSlotCount] = {
    "KqLPRClient_Setup",
    "KqLPRClient_Cleanup",
    "KQLPRClient_StartFindDevice",
    "KQLPRClient_StopFindDevice",
    "KqLPRClient_Open",
    "KqLPRClient_Close",
    "KqLPRClient_StartRealPlay",
    "KqLPRClient_StopRealPlay",
    "KqLPRClient_SetPlateInfoCallBack",
    "KqLPRClient_SetIOOutput",
    "KqLPRClient_GetSnapShootToJpeg2",
    "KqLPRClient_ImageSaveToJpeg",
    "KqLPRClient_SerialStart",
    "KqLPRClient_SerialSend",
    "KqLPRClient_SerialStop",
    "KqLPRClient_SetSerialParameter",
    "KqLPRClient_GetSerialNumber",
    "KqLPRClient_ReadUserData",
    "KqLPRClient_WriteUserData",
    "KqLPRClient_SetOfflineCheck",
    "KqLPRClient_CancelOfflineCheck",
    "KqLPRClient_GetSupportedProvinces",
    "KqLPRClient_PresetProvinceIndex",
    "KqLPRClient_WhiteListImportRows",
    "KqLPRClient_WhiteListLoadVehicle",
    "KqLPRClient_WhiteListSetQueryCallBack",
    "KqLPRClient_WhiteListUpdateVehicleByID",
    "KqLPRClient_WhiteListDeleteVehicle",
    "KqLPRClient_WhiteListClearCustomersAndVehicles",
    "KqLPRClient_ForceTrigger",
    "KqLPRClient_SaveRealData",
    "KqLPRClient_StopSaveRealData",
    "KqLPRClient_IsConnected",
    "KqLPRClient_GetGPIOValue",
    "KqLPRClient_GetOsdParam",
    "KqLPRClient_SetOsdParam",
    "KqLPRClient_SetDateTime",
    "KqLPRClient_GetDateTime",
    "KqLPRClient_GetPlateRecType",
    "KqLPRClient_SetPlateRecType",
    "KqLPRClient_GetDrawMode",
    "KqLPRClient_SetDrawMode",
    "KqLPRClient_GetPlateTrigType",
    "KqLPRClient_SetPlateTrigType",
    "KqLPRClient_GetVideoFrameSizeIndex",
    "KqLPRClient_SetVideoFrameSizeIndex",
    "KqLPRClient_GetVideoFrameRate",
    "KqLPRClient_SetVideoFrameRate",
    "KqLPRClient_GetVideoEncodeType",
    "KqLPRClient_SetVideoEncodeType",
    "KqLPRClient_GetVideoCompressMode",
    "KqLPRClient_SetVideoCompressMode",
    "KqLPRClient_GetVideoCBR",
    "KqLPRClient_SetVideoCBR",
    "KqLPRClient_GetVideoVBR",
    "KqLPRClient_SetVideoVBR",
    "KqLPRClient_GetVideoPara",
    "KqLPRClient_SetVideoPara",
    "KqLPRClient_GetFrequency",
    "KqLPRClient_SetFrequency",
    "KqLPRClient_GetShutter",
    "KqLPRClient_SetShutter",
    "KqLPRClient_GetFlip",
    "KqLPRClient_SetFlip",
    "KqLPRClient_GetTriggerDelay",
    "KqLPRClient_SetTriggerDelay",
    "KqLPRClient_GetWLCheckMethod",
    "KqLPRClient_SetWLCheckMethod",
    "KqLPRClient_GetWLFuzzy",
    "KqLPRClient_SetWLFuzzy",
    "KqLPRClient_GetSerialParameter",
    "KqLPRClient_GetOutputConfig",
    "KqLPRClient_SetOutputConfig",
    "KqLPRClient_QueryCountByTimeAndPlate",
    "KqLPRClient_QueryPageRecordByTimeAndPlate",
    "KqLPRClient_SetQueryPlateCallBack",
    "KqLPRClient_UpdateNetworkParam",
    "KqLPRClient_LoadImageById",
    "KqLPRClient_GetEMS",
    "KqLPRClient_StartLogin",
    "KqLPRClient_LoginAuth",
    "KqLPRClient_AesCtrDecrypt",
    "KqLPRClient_PlayVoice",
};

QStringList TKqApi::Candidates()
{
    const QString fromEnv = qEnvironmentVariable("KQ_LPRSDK_PATH");
    // A path from the environment is the sole candidate; the program's own folders are then not
    // tried. An empty variable counts as unset.
    if (!fromEnv.isEmpty())
        return {fromEnv};
    const QString dir = QCoreApplication::applicationDirPath();
    return {dir + QStringLiteral("/libKqLPRSDK.so"), dir + QStringLiteral("/../lib/libKqLPRSDK.so")};
}

bool TKqApi::Load()
{
    const QStringList candidates = Candidates();
    for (const QString &path : candidates)
        if (QFile::exists(path))
            return LoadFile(path);
    loadError = QStringLiteral("libKqLPRSDK.so not found");
    return false;
}

bool TKqApi::LoadFile(const QString &path)
{
    // Drops a library loaded before, its slots and the old error, so a failed load leaves nothing
    // callable behind.
    ResetForTest();
    // A full path: the system's search order (and LD_LIBRARY_PATH) never picks another file.
    void *handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW makes unresolved function references fail here instead of at a later call.
    if (!handle) {
        // dlerror hands out its text once and may return null, so it is read a single time and
        // tested.
        const char *why = ::dlerror();
        loadError = why ? QString::fromLocal8Bit(why) : QStringLiteral("cannot load ") + path;
        return false;
    }
    library = handle;
    // A name that is not found leaves null in its slot and does not fail the load; Missing reports
    // it.
    for (int i = 0; i < KqSlotCount; ++i)
        entries[size_t(i)] = ::dlsym(handle, Names[i]);
    return true;
}

bool TKqApi::Loaded()
{
    return library != nullptr;
}

QStringList TKqApi::Missing()
{
    QStringList missing;
    // An empty list therefore also comes back when no library is open; Loaded tells the two apart.
    if (!library)
        return missing;
    for (int i = 0; i < KqSlotCount; ++i)
        if (!entries[size_t(i)])
            missing << QString::fromLatin1(Names[i]);
    return missing;
}

QString TKqApi::LoadError()
{
    return loadError;
}

void TKqApi::ResetForTest()
{
    // The addresses go first, because they point into the library that dlclose may unmap.
    entries.fill(nullptr);
    if (library)
        ::dlclose(library);
    library = nullptr;
    loadError.clear();
}

void *TKqApi::Slot(TKqSlot slot)
{
    // An index outside the table, KqSlotCount included, reads as an empty slot, so Get falls back
    // to its stub.
    return slot >= 0 && slot < KqSlotCount ? entries[size_t(slot)] : nullptr;
}
