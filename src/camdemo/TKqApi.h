#pragma once

#include "sdk/kqlpr/KqLPRSDK.h"

#include <QString>
#include <QStringList>
#include <cstring>
#include <type_traits>

// The camera library as camdemo sees it: loaded at run time, one entry slot per function.
//
// Load() opens libKqLPRSDK.so by its full path (the program's folder, then ../lib beside it;
// KQ_LPRSDK_PATH names another file) and looks up the 83 names below in this order. It reports
// true whenever the library opened, also when some names are missing; Missing() lists those,
// whose slots stay empty. Slots are process-wide and live until the process ends.
//
// Callers never call an empty slot: KQ(name) gives the function of a filled slot, or for an
// empty one a stand-in of the same type that does nothing and returns -1 (failure for every
// function of the library), so the windows report the usual failure.
//
// Load() runs once on the GUI thread before any call; the slots are read-only afterwards, so
// callbacks may read them from library threads.
enum TKqSlot : int {
    Slot_KqLPRClient_Setup = 0,
    Slot_KqLPRClient_Cleanup,
    Slot_KQLPRClient_StartFindDevice,
    Slot_KQLPRClient_StopFindDevice,
    Slot_KqLPRClient_Open,
    Slot_KqLPRClient_Close,
    Slot_KqLPRClient_StartRealPlay,
    Slot_KqLPRClient_StopRealPlay,
    Slot_KqLPRClient_SetPlateInfoCallBack,
    Slot_KqLPRClient_SetIOOutput,
    Slot_KqLPRClient_GetSnapShootToJpeg2,
    Slot_KqLPRClient_ImageSaveToJpeg,
    Slot_KqLPRClient_SerialStart,
    Slot_KqLPRClient_SerialSend,
    Slot_KqLPRClient_SerialStop,
    Slot_KqLPRClient_SetSerialParameter,
    Slot_KqLPRClient_GetSerialNumber,
    Slot_KqLPRClient_ReadUserData,
    Slot_KqLPRClient_WriteUserData,
    Slot_KqLPRClient_SetOfflineCheck,
    Slot_KqLPRClient_CancelOfflineCheck,
    Slot_KqLPRClient_GetSupportedProvinces,
    Slot_KqLPRClient_PresetProvinceIndex,
    Slot_KqLPRClient_WhiteListImportRows,
    Slot_KqLPRClient_WhiteListLoadVehicle,
    Slot_KqLPRClient_WhiteListSetQueryCallBack,
    Slot_KqLPRClient_WhiteListUpdateVehicleByID,
    Slot_KqLPRClient_WhiteListDeleteVehicle,
    Slot_KqLPRClient_WhiteListClearCustomersAndVehicles,
    Slot_KqLPRClient_ForceTrigger,
    Slot_KqLPRClient_SaveRealData,
    Slot_KqLPRClient_StopSaveRealData,
    Slot_KqLPRClient_IsConnected,
    Slot_KqLPRClient_GetGPIOValue,
    Slot_KqLPRClient_GetOsdParam,
    Slot_KqLPRClient_SetOsdParam,
    Slot_KqLPRClient_SetDateTime,
    Slot_KqLPRClient_GetDateTime,
    Slot_KqLPRClient_GetPlateRecType,
    Slot_KqLPRClient_SetPlateRecType,
    Slot_KqLPRClient_GetDrawMode,
    Slot_KqLPRClient_SetDrawMode,
    Slot_KqLPRClient_GetPlateTrigType,
    Slot_KqLPRClient_SetPlateTrigType,
    Slot_KqLPRClient_GetVideoFrameSizeIndex,
    Slot_KqLPRClient_SetVideoFrameSizeIndex,
    Slot_KqLPRClient_GetVideoFrameRate,
    Slot_KqLPRClient_SetVideoFrameRate,
    Slot_KqLPRClient_GetVideoEncodeType,
    Slot_KqLPRClient_SetVideoEncodeType,
    Slot_KqLPRClient_GetVideoCompressMode,
    Slot_KqLPRClient_SetVideoCompressMode,
    Slot_KqLPRClient_GetVideoCBR,
    Slot_KqLPRClient_SetVideoCBR,
    Slot_KqLPRClient_GetVideoVBR,
    Slot_KqLPRClient_SetVideoVBR,
    Slot_KqLPRClient_GetVideoPara,
    Slot_KqLPRClient_SetVideoPara,
    Slot_KqLPRClient_GetFrequency,
    Slot_KqLPRClient_SetFrequency,
    Slot_KqLPRClient_GetShutter,
    Slot_KqLPRClient_SetShutter,
    Slot_KqLPRClient_GetFlip,
    Slot_KqLPRClient_SetFlip,
    Slot_KqLPRClient_GetTriggerDelay,
    Slot_KqLPRClient_SetTriggerDelay,
    Slot_KqLPRClient_GetWLCheckMethod,
    Slot_KqLPRClient_SetWLCheckMethod,
    Slot_KqLPRClient_GetWLFuzzy,
    Slot_KqLPRClient_SetWLFuzzy,
    Slot_KqLPRClient_GetSerialParameter,
    Slot_KqLPRClient_GetOutputConfig,
    Slot_KqLPRClient_SetOutputConfig,
    Slot_KqLPRClient_QueryCountByTimeAndPlate,
    Slot_KqLPRClient_QueryPageRecordByTimeAndPlate,
    Slot_KqLPRClient_SetQueryPlateCallBack,
    Slot_KqLPRClient_UpdateNetworkParam,
    Slot_KqLPRClient_LoadImageById,
    Slot_KqLPRClient_GetEMS,
    Slot_KqLPRClient_StartLogin,
    Slot_KqLPRClient_LoginAuth,
    Slot_KqLPRClient_AesCtrDecrypt,
    Slot_KqLPRClient_PlayVoice,
    KqSlotCount
};

class TKqApi final
{
public:
    static const char *const Names[KqSlotCount];

    static bool Load();
    static bool LoadFile(const QString &path);
    static bool Loaded();
    // Names whose slots are empty after a load that opened the library.
    static QStringList Missing();
    // The file Load() tries first (beside the program) and the error of the last failed load.
    static QStringList Candidates();
    static QString LoadError();
    // Empties every slot and closes the library; tests only.
    static void ResetForTest();

    static void *Slot(TKqSlot slot);

    template <typename F>
    static F Get(TKqSlot slot)
    {
        void *address = Slot(slot);
        if (!address)
            return &TMissing<F>::Call;
        F function = nullptr;
        static_assert(sizeof function == sizeof address);
        std::memcpy(&function, &address, sizeof function);
        return function;
    }

private:
    template <typename F>
    struct TMissing;
    template <typename R, typename... A>
    struct TMissing<R (*)(A...)>
    {
        static R Call(A...)
        {
            if constexpr (!std::is_void_v<R>)
                return static_cast<R>(-1);
        }
    };
};

// The library function `name` through its slot, e.g. KQ(KqLPRClient_Open)(ip, port, user, pwd).
#define KQ(name) (TKqApi::Get<decltype(&::name)>(Slot_##name))
