// Placeholder bodies: every export answers "failed" until the library proper lands.
#include "sdk/kqlpr/KqLPRSDK.h"

extern "C" {

// Keeps no state, so repeated or concurrent calls change nothing, and the -1 says nothing about
// what was called before.
int32_t KQLPR_CALL KqLPRClient_Setup(void)
{
    return -1;
}

// There is nothing to release, since Setup acquires nothing; the -1 is no sign of a resource left
// behind.
int32_t KQLPR_CALL KqLPRClient_Cleanup(void)
{
    return -1;
}

// Drops both arguments without storing them. The callback will not run, and the caller may free
// whatever user points to as soon as this returns.
int32_t KQLPR_CALL KQLPRClient_StartFindDevice(KqLPRFindDeviceCallBack callback, void *user)
{
    return -1;
}

int32_t KQLPR_CALL KQLPRClient_StopFindDevice(void)
{
    return -1;
}

// None of the pointers is read, so a null ip gives the same answer as a wrong password. No usable
// handle comes out of here: the -1 is a status and must not be passed on as a device.
int32_t KQLPR_CALL KqLPRClient_Open(const char *ip, uint16_t port, const char *user, const char *password)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_Close(int32_t device)
{
    return -1;
}

// The challenge buffer stays exactly as the caller left it, whatever size says. Without
// initialising it first, reading it as a string after this call is undefined.
int32_t KQLPR_CALL KqLPRClient_StartLogin(const char *ip, uint16_t port, char *challenge, int32_t size)
{
    return -1;
}

// The challenge is not looked at, so the result does not depend on whether KqLPRClient_StartLogin
// ran before.
int32_t KQLPR_CALL KqLPRClient_LoginAuth(const char *ip, uint16_t port, const char *user, const char *password, const char *challenge)
{
    return -1;
}

// The state byte is not written. Read the -1 as "the question could not be answered", not as
// "disconnected", and give the byte a value before the call.
int32_t KQLPR_CALL KqLPRClient_IsConnected(int32_t device, uint8_t *state)
{
    return -1;
}

// Nothing is drawn into the window and no play handle is created, so the -1 must not go on to the
// snapshot or stop calls as one.
int32_t KQLPR_CALL KqLPRClient_StartRealPlay(int32_t device, unsigned long window)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_StopRealPlay(int32_t play)
{
    return -1;
}

// No file is created at path, and a file that already exists there keeps its contents.
int32_t KQLPR_CALL KqLPRClient_GetSnapShootToJpeg2(int32_t play, const char *path, int32_t quality)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_ImageSaveToJpeg(const KqLPRImage *image, const char *path, int32_t quality)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_SaveRealData(int32_t device, const char *path)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_StopSaveRealData(int32_t device)
{
    return -1;
}

// KqPlates.cpp defines this same extern "C" name, as the two other SDK sources do for their own
// exports. C linkage carries no parameter types, so one binary can hold just one of the
// definitions: build either these bodies or the real ones.
int32_t KQLPR_CALL KqLPRClient_SetPlateInfoCallBack(int32_t device, KqLPRPlateInfoCallBack callback, void *user, int32_t withPictures)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_ForceTrigger(int32_t device)
{
    return -1;
}

// Leaves out untouched, whereas the definition in KqPlates.cpp clears the buffer before it tries
// to decipher. Code that has to work with both must look at the return value, not at whether out
// is empty.
int32_t KQLPR_CALL KqLPRClient_AesCtrDecrypt(const unsigned char *in, int32_t inSize, const char *password, unsigned char *out, int32_t outSize)
{
    return -1;
}

// The mask keeps its old value. As with the other getters here, a caller that ignores the -1 goes
// on with whatever its variable held before.
int32_t KQLPR_CALL KqLPRClient_GetPlateRecType(int32_t device, int32_t *mask)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_SetPlateRecType(int32_t device, int32_t mask)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_GetPlateTrigType(int32_t device, int32_t *mask)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_SetPlateTrigType(int32_t device, int32_t mask)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_GetDrawMode(int32_t device, KqLPRDrawMode *mode)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_SetDrawMode(int32_t device, const KqLPRDrawMode *mode)
{
    return -1;
}

// No terminator is written either, so an uninitialised buffer is still not a string afterwards.
int32_t KQLPR_CALL KqLPRClient_GetSupportedProvinces(int32_t device, char *buffer, int32_t size)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_PresetProvinceIndex(int32_t device, int32_t index)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_SerialStart(int32_t device, int32_t port, KqLPRSerialDataCallBack callback, void *user)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_SerialSend(int32_t serial, const unsigned char *data, int32_t count)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_SerialStop(int32_t serial)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_GetSerialParameter(int32_t device, int32_t port, KqLPRSerialParameter *parameter)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_SetSerialParameter(int32_t device, int32_t port, const KqLPRSerialParameter *parameter)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_SetIOOutput(int32_t device, int32_t output, int32_t state)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_SetIOOutputAuto(int32_t device, int32_t output, int32_t milliseconds)
{
    return -1;
}

// Leaving value alone on failure agrees with KqSerialIo.cpp, where the variable is written after
// the camera has answered and not before.
int32_t KQLPR_CALL KqLPRClient_GetGPIOValue(int32_t device, int32_t input, int32_t *value)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_GetOutputConfig(int32_t device, KqLPROutputConfig *config)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_SetOutputConfig(int32_t device, const KqLPROutputConfig *config)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_GetTriggerDelay(int32_t device, int32_t *value)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_SetTriggerDelay(int32_t device, int32_t value)
{
    return -1;
}

// Neither count nor the row pointers are examined, so this -1 cannot tell a bad argument from a
// failed import.
int32_t KQLPR_CALL KqLPRClient_WhiteListImportRows(int32_t device, int32_t count, const KqLPRWhiteListRow *rows, const KqLPRWhiteListRow *second)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_WhiteListSetQueryCallBack(int32_t device, KqLPRWhiteListRowCallBack callback, void *user)
{
    return -1;
}

// No row callback runs, so a caller that gathers rows in its callback ends up with an empty list
// and has the -1 alone to tell that from an empty white list.
int32_t KQLPR_CALL KqLPRClient_WhiteListLoadVehicle(int32_t device, const KqLPRWLQuery *query)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_WhiteListUpdateVehicleByID(int32_t device, const KqLPRVehicle *vehicle)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_WhiteListDeleteVehicle(int32_t device, const char *plate)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_WhiteListClearCustomersAndVehicles(int32_t device)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_GetWLCheckMethod(int32_t device, int32_t *value)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_SetWLCheckMethod(int32_t device, int32_t value)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_GetWLFuzzy(int32_t device, int32_t *mode, int32_t *length, int32_t *ignore)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_SetWLFuzzy(int32_t device, int32_t mode, int32_t length, int32_t ignore)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_SetOfflineCheck(int32_t device)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_CancelOfflineCheck(int32_t device)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_SetQueryPlateCallBack(int32_t device, KqLPRPlateInfoCallBack callback, void *user)
{
    return -1;
}

// -1 rather than 0 matters here: 0 would read as a successful count with no matching records.
int32_t KQLPR_CALL KqLPRClient_QueryCountByTimeAndPlate(int32_t device, const char *start, const char *end, const char *plateFilter)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_QueryPageRecordByTimeAndPlate(int32_t device, const char *start, const char *end, const char *plateFilter, int32_t first, int32_t last)
{
    return -1;
}

// Answers -1 and not the -2 that KqRecords.cpp uses for "buffer too small". As *size is unchanged
// too, a caller that grows its buffer on -2 does not start a retry loop.
int32_t KQLPR_CALL KqLPRClient_LoadImageById(int32_t device, int32_t id, unsigned char *buffer, int32_t *size)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_GetOsdParam(int32_t device, KqLPROsdParam *param)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_SetOsdParam(int32_t device, const KqLPROsdParam *param)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_SetDateTime(int32_t device, const KqLPRDateTime *time)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_GetDateTime(int32_t device, KqLPRDateTime *time)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_GetVideoFrameSizeIndex(int32_t device, int32_t *value)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_SetVideoFrameSizeIndex(int32_t device, int32_t value)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_GetVideoFrameRate(int32_t device, int32_t *value)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_SetVideoFrameRate(int32_t device, int32_t value)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_GetVideoEncodeType(int32_t device, int32_t *value)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_SetVideoEncodeType(int32_t device, int32_t value)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_GetVideoCompressMode(int32_t device, int32_t *value)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_SetVideoCompressMode(int32_t device, int32_t value)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_GetVideoCBR(int32_t device, int32_t *bitRate, int32_t *maxBitRate)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_SetVideoCBR(int32_t device, int32_t bitRate)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_GetVideoVBR(int32_t device, int32_t *value)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_SetVideoVBR(int32_t device, int32_t value)
{
    return -1;
}

// The four outputs are left alone together, so a caller does not get a mix of old and new picture
// settings.
int32_t KQLPR_CALL KqLPRClient_GetVideoPara(int32_t device, int32_t *brightness, int32_t *contrast, int32_t *saturation, int32_t *definition)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_SetVideoPara(int32_t device, int32_t brightness, int32_t contrast, int32_t saturation, int32_t definition)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_GetFrequency(int32_t device, int32_t *value)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_SetFrequency(int32_t device, int32_t value)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_GetShutter(int32_t device, int32_t *value)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_SetShutter(int32_t device, int32_t value)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_GetFlip(int32_t device, int32_t *value)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_SetFlip(int32_t device, int32_t value)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_GetSerialNumber(int32_t device, char *buffer, int32_t size)
{
    return -1;
}

// *size keeps the value passed in and must not be taken for a number of bytes received.
int32_t KQLPR_CALL KqLPRClient_ReadUserData(int32_t device, unsigned char *buffer, int32_t *size)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_WriteUserData(int32_t device, const unsigned char *data, int32_t size)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_GetEMS(int32_t device, char *buffer, int32_t size)
{
    return -1;
}

// Takes an id in two halves instead of a device handle, so its signature does not require an
// earlier KqLPRClient_Open.
int32_t KQLPR_CALL KqLPRClient_UpdateNetworkParam(uint32_t idHigh, uint32_t idLow, const char *ip, const char *gateway, const char *mask)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_PlayVoice(int32_t device, const char *text, int32_t voice, int32_t volume, int32_t times)
{
    return -1;
}

// The callback and user are not kept, so user need not outlive the call.
int32_t KQLPR_CALL KqLPRClient_SetRequestTalkCallBack(int32_t device, KqLPRRequestTalkCallBack callback, void *user)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_StartTalk(int32_t device, int32_t packetBytes)
{
    return -1;
}

int32_t KQLPR_CALL KqLPRClient_StopTalk(int32_t device)
{
    return -1;
}

} // extern "C"
