#pragma once

/*
 * ice_ipcsdk: client library of the "005相机" plate cameras (libice_ipcsdk.so).
 *
 * The library talks to the cameras over TCP with the protocol of docs/camera-protocol.md;
 * parksim plays such cameras (--qorcam). These cameras take no password.
 *
 * Conventions (every function unless its comment says otherwise)
 * - C calling convention of the platform; every function may be called from any thread.
 * - Texts are zero-terminated GBK (code page 936).
 * - Result 1 = success, 0 = failure (unlike the other camera library); handles are int32,
 *   0 = none. GetCameraInfo returns the number of bytes filled (> 0) or 0.
 * - A handle stays valid until ICE_IPCSDK_Close. When the camera goes away calls fail and
 *   ICE_IPCSDK_GetStatus reports 0; the library does not reconnect.
 * - Callbacks run on the library's threads (one per handle); pointers handed to them are valid
 *   only during the call; a callback must not call ICE_IPCSDK_Close or ICE_IPCSDK_Fini.
 *
 * Errors are reported only through results; nothing is printed.
 */

#include <stddef.h>
#include <stdint.h>

#if defined(ICEIPCSDK_BUILD)
#define ICE_API __attribute__((visibility("default")))
#else
#define ICE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------- records */

/* Camera information, 1428 bytes. Texts are zero-padded; firmware is 16 characters (a
 * "yyyymmddhhnnss" build stamp, sortable as text), not necessarily terminated. */
typedef struct ICE_CameraInfo {
    char model[64];           /* +0 */
    char serial[64];          /* +64 */
    char mac[20];             /* +128 "aa:bb:cc:dd:ee:ff" */
    char ip[16];              /* +148 */
    char mask[16];            /* +164 */
    char gateway[16];         /* +180 */
    uint8_t reserved196[192]; /* +196 */
    char firmware[16];        /* +388 */
    char hardware[16];        /* +404 */
    uint8_t reserved420[1008];/* +420 */
} ICE_CameraInfo;

/* Serial (UART) configuration, 136 bytes. workMode: 0 = the camera drives the port itself
 * (its own display protocol), 3 = transparent pass-through: bytes the port receives go to the
 * client's serial callback. ICE_IPCSDK_TransSerialPort writes in every mode. */
typedef struct ICE_UARTCfg {
    int32_t port;             /* +0 0 = RS-485 */
    int32_t workMode;         /* +4 */
    int32_t baudRate;         /* +8 */
    int32_t dataBits;         /* +12 */
    int32_t parity;           /* +16 0 none, 1 odd, 2 even */
    int32_t stopBits;         /* +20 */
    int32_t flowControl;      /* +24 0 */
    uint8_t reserved28[108];  /* +28 */
} ICE_UARTCfg;

/*
 * OSD configuration, 1216 bytes: 112 int32 words, then two texts of 384 bytes (lines shown on
 * the main and the sub stream, GBK, zero-terminated). The camera keeps every word and hands it
 * back; the words it reads: 0 overlay on the main stream (1 on), 2 date shown, 3 date format,
 * 4 time shown, 21 plate shown, 23 text 1 shown, 25 text position (0 top left), 42 sub-stream
 * date shown, 59 sub-stream time shown, 95 text colour mode (1 = fixed colour), 97 text 2
 * shown, 98 text colour (0..255 grey), 99 text size (1 normal).
 */
typedef struct ICE_OSDCfg {
    int32_t words[112];       /* +0 */
    char text1[384];          /* +448 */
    char text2[384];          /* +832 */
} ICE_OSDCfg;

/* Result of the offline reads, 128 bytes: length = bytes of text written into the caller's
 * buffer (never more than its size), count = records (lines) in it. */
typedef struct ICE_OfflineResult {
    int32_t length;           /* +0 */
    int32_t count;            /* +4 */
    uint8_t reserved8[120];   /* +8 */
} ICE_OfflineResult;

#ifdef __cplusplus
static_assert(sizeof(ICE_CameraInfo) == 1428, "camera information");
static_assert(offsetof(ICE_CameraInfo, firmware) == 388, "firmware version offset");
static_assert(sizeof(ICE_UARTCfg) == 136, "UART configuration");
static_assert(sizeof(ICE_OSDCfg) == 1216, "OSD configuration");
static_assert(offsetof(ICE_OSDCfg, text1) == 448 && offsetof(ICE_OSDCfg, text2) == 832,
              "OSD texts");
static_assert(sizeof(ICE_OfflineResult) == 128, "offline result");
#endif

/* ---------------------------------------------------------------- callbacks */

/*
 * A plate result (ICE_IPCSDK_OpenPreview).
 * user: the preview's user data; ip: the camera's address (at most 32 bytes); plate: the plate
 * (at most 16 bytes; "无车牌" for a result without a plate); colour: the colour name ("蓝色",
 * "黄色", "白色", "黑色", "绿色", "未知"); fullPicture/fullLength and platePicture/plateLength:
 * JPEG pictures (NULL and 0 when absent); speed: km/h, 0 unknown; vehicleType: 0 unknown,
 * 1 car, 2 lorry, 3 bus; triggerFlag: 1 = the camera opened the barrier for this plate (a
 * white-list match), else 0; reserved: 0.
 */
typedef void (*ICE_IPCSDK_OnPlate)(void *user, const char *ip, const char *plate,
                                   const char *colour, const unsigned char *fullPicture,
                                   int32_t fullLength, const unsigned char *platePicture,
                                   int32_t plateLength, int32_t speed, int32_t vehicleType,
                                   uint16_t triggerFlag, int32_t reserved);

/* Bytes received on the camera's RS-485 port while its UART work mode is 3. */
typedef void (*ICE_IPCSDK_OnSerialPort)(void *user, const char *ip, const unsigned char *data,
                                        int32_t length);

/* ---------------------------------------------------------------- functions */

/* Once per process, before any other call; Fini closes every handle. Result 1. */
ICE_API int32_t ICE_IPCSDK_Init(void);
ICE_API int32_t ICE_IPCSDK_Fini(void);

/* A connection to the camera at ip (port 8117) without video; handle or 0. */
ICE_API int32_t ICE_IPCSDK_OpenDevice(const char *ip);
/*
 * A connection with live video painted into the X11 window (0 = no video) and plate results
 * going to onPlate (NULL = none). transport: 1 = TCP (the only one); stream: 1 = main stream,
 * 2 = sub stream. Handle or 0.
 */
ICE_API int32_t ICE_IPCSDK_OpenPreview(const char *ip, int32_t transport, int32_t stream,
                                       unsigned long window, ICE_IPCSDK_OnPlate onPlate,
                                       void *user);
ICE_API int32_t ICE_IPCSDK_Close(int32_t handle);
/* 1 while the connection is up, else 0. */
ICE_API int32_t ICE_IPCSDK_GetStatus(int32_t handle);

/* info: an ICE_CameraInfo (1428 bytes). Result: bytes filled, or 0. */
ICE_API int32_t ICE_IPCSDK_GetCameraInfo(int32_t handle, void *info);
ICE_API int32_t ICE_IPCSDK_GetUARTCfg(int32_t handle, ICE_UARTCfg *config);
ICE_API int32_t ICE_IPCSDK_SetUARTCfg(int32_t handle, const ICE_UARTCfg *config);
ICE_API int32_t ICE_IPCSDK_GetOSDCfg(int32_t handle, ICE_OSDCfg *config);
ICE_API int32_t ICE_IPCSDK_SetOSDCfg(int32_t handle, const ICE_OSDCfg *config);
/* Camera clock (UTC). Impossible values are refused. */
ICE_API int32_t ICE_IPCSDK_SyncTime(int32_t handle, uint16_t year, uint8_t month, uint8_t day,
                                    uint8_t hour, uint8_t minute, uint8_t second);

/* A JPEG of the current picture into buffer (size bytes); *length = bytes written. A picture
 * larger than the buffer is not copied (0, *length = 0). */
ICE_API int32_t ICE_IPCSDK_Capture(int32_t handle, unsigned char *buffer, uint32_t size,
                                   uint32_t *length);

/* Barrier: a 500 ms pulse on the gate output; alarm output index (0..1) pulsed likewise. */
ICE_API int32_t ICE_IPCSDK_OpenGate(int32_t handle);
ICE_API int32_t ICE_IPCSDK_ControlAlarmOut(int32_t handle, int32_t index);

/* Intercom with the lane. */
ICE_API int32_t ICE_IPCSDK_BeginTalk(int32_t handle);
ICE_API int32_t ICE_IPCSDK_EndTalk(int32_t handle);

/* RS-485: length (1..1024) bytes written to the port. */
ICE_API int32_t ICE_IPCSDK_TransSerialPort(int32_t handle, const unsigned char *data,
                                           uint32_t length);
ICE_API int32_t ICE_IPCSDK_SetSerialPortCallBack(int32_t handle,
                                                 ICE_IPCSDK_OnSerialPort onSerial, void *user);

/*
 * White list. Dates "YYYY/MM/DD", times "hh:mm:ss"; a plate already listed is replaced.
 * blackList: 0 white, 1 black; the other three ints are kept, not interpreted (callers pass 0).
 * An impossible date or an empty plate is refused (0).
 */
ICE_API int32_t ICE_IPCSDK_WhiteListDelAllItems_ByNumber(int32_t handle);
ICE_API int32_t ICE_IPCSDK_InsertWhiteItem(int32_t handle, const char *plate,
                                           const char *startDate, const char *endDate,
                                           const char *startTime, const char *endTime,
                                           int32_t blackList, int32_t reserved1,
                                           int32_t reserved2, int32_t reserved3);

/*
 * Records the camera stored while no client was connected (vehicle records) or its payment
 * records: text lines "plate,yyyy-mm-dd hh:mm:ss,colour" separated by "\n", at most size
 * bytes (whole lines only), not terminated; result->length = bytes written. Needs firmware
 * 20180322193946 or later (0 otherwise).
 */
ICE_API int32_t ICE_IPCSDK_getOfflineVehicleInfo(int32_t handle, char *buffer, int32_t size,
                                                 ICE_OfflineResult *result);
ICE_API int32_t ICE_IPCSDK_getLocalPayInfo(int32_t handle, char *buffer, int32_t size,
                                           ICE_OfflineResult *result);

#ifdef __cplusplus
}
#endif
