// Placeholder bodies: every export answers "failed" until the library proper lands.
#include "sdk/iceipc/ice_ipcsdk.h"

extern "C" {

// Gives the camera functions declared in ice_ipcsdk.h bodies to link against, with no connection
// behind them. Each one ignores its arguments and returns 0, which the header defines as failure,
// or as no handle for the two open calls. No state is kept between calls, so their order has no
// effect here. Output parameters are not written, so a caller has to test the result before it
// reads them.
int32_t ICE_IPCSDK_Init(void)
{
    return 0;
}

int32_t ICE_IPCSDK_Fini(void)
{
    return 0;
}

int32_t ICE_IPCSDK_OpenDevice(const char *ip)
{
    return 0;
}

// The 0 is the header's "no handle", so the caller gets nothing to pass to ICE_IPCSDK_Close, and
// onPlate is neither stored nor called.
int32_t ICE_IPCSDK_OpenPreview(const char *ip, int32_t transport, int32_t stream, unsigned long window, ICE_IPCSDK_OnPlate onPlate, void *user)
{
    return 0;
}

int32_t ICE_IPCSDK_Close(int32_t handle)
{
    return 0;
}

int32_t ICE_IPCSDK_GetStatus(int32_t handle)
{
    return 0;
}

// The result counts bytes here, so 0 says that nothing was filled in; info keeps whatever the
// caller had in it.
int32_t ICE_IPCSDK_GetCameraInfo(int32_t handle, void *info)
{
    return 0;
}

int32_t ICE_IPCSDK_GetUARTCfg(int32_t handle, ICE_UARTCfg *config)
{
    return 0;
}

int32_t ICE_IPCSDK_SetUARTCfg(int32_t handle, const ICE_UARTCfg *config)
{
    return 0;
}

int32_t ICE_IPCSDK_GetOSDCfg(int32_t handle, ICE_OSDCfg *config)
{
    return 0;
}

int32_t ICE_IPCSDK_SetOSDCfg(int32_t handle, const ICE_OSDCfg *config)
{
    return 0;
}

int32_t ICE_IPCSDK_SyncTime(int32_t handle, uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second)
{
    return 0;
}

int32_t ICE_IPCSDK_Capture(int32_t handle, unsigned char *buffer, uint32_t size, uint32_t *length)
{
    return 0;
}

int32_t ICE_IPCSDK_OpenGate(int32_t handle)
{
    return 0;
}

int32_t ICE_IPCSDK_ControlAlarmOut(int32_t handle, int32_t index)
{
    return 0;
}

int32_t ICE_IPCSDK_BeginTalk(int32_t handle)
{
    return 0;
}

int32_t ICE_IPCSDK_EndTalk(int32_t handle)
{
    return 0;
}

int32_t ICE_IPCSDK_TransSerialPort(int32_t handle, const unsigned char *data, uint32_t length)
{
    return 0;
}

int32_t ICE_IPCSDK_SetSerialPortCallBack(int32_t handle, ICE_IPCSDK_OnSerialPort onSerial, void *user)
{
    return 0;
}

int32_t ICE_IPCSDK_WhiteListDelAllItems_ByNumber(int32_t handle)
{
    return 0;
}

int32_t ICE_IPCSDK_InsertWhiteItem(int32_t handle, const char *plate, const char *startDate, const char *endDate, const char *startTime, const char *endTime, int32_t blackList, int32_t reserved1, int32_t reserved2, int32_t reserved3)
{
    return 0;
}

int32_t ICE_IPCSDK_getOfflineVehicleInfo(int32_t handle, char *buffer, int32_t size, ICE_OfflineResult *result)
{
    return 0;
}

int32_t ICE_IPCSDK_getLocalPayInfo(int32_t handle, char *buffer, int32_t size, ICE_OfflineResult *result)
{
    return 0;
}

} // extern "C"
