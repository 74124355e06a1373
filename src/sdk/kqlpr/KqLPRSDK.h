#pragma once

/*
 * KqLPRSDK: client library of the "004相机" plate cameras (libKqLPRSDK.so).
 *
 * The library talks to the cameras over TCP and UDP with the protocol of
 * docs/camera-protocol.md; parksim plays such cameras (--kqcam).
 *
 * Conventions (every function unless its comment says otherwise)
 * - C calling convention of the platform; every function may be called from any thread.
 * - Texts are zero-terminated 8-bit texts in GBK (code page 936), like every text of the
 *   system; plate texts of the records are GBK bytes too.
 * - Result 0 = success, a negative value = failure (-1 unless said). Handles are int32:
 *   0 = failure for device and serial handles, a negative value = failure for play handles.
 * - A device handle stays valid until KqLPRClient_Close, also when the camera goes away: calls
 *   then fail with -1 and KqLPRClient_IsConnected reports 0. The library does not reconnect;
 *   the caller closes the handle and opens the camera again.
 * - Callbacks of events (plates, serial bytes, talk requests, search answers) run on the
 *   library's threads, one thread per device for that device's events, in arrival order. The
 *   white-list row and stored-record callbacks run on the calling thread, inside
 *   KqLPRClient_WhiteListLoadVehicle and KqLPRClient_QueryPageRecordByTimeAndPlate. Pointers
 *   handed to a callback are valid only during the call. A callback may call the library, but
 *   not KqLPRClient_Close or KqLPRClient_Cleanup.
 * - Record layouts below are fixed (static_assert'ed in C++); records without pointers have
 *   the sizes the cameras' users rely on; records with pointers have a 64-bit layout.
 *
 * Errors are reported only through results; nothing is printed.
 */

#include <stdint.h>

#if defined(KQLPRSDK_BUILD)
#define KQLPR_API __attribute__((visibility("default")))
#else
#define KQLPR_API
#endif
#define KQLPR_CALL

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------- records */

/* Plate colour numbers of KqLPRPlateResult.colour. */
enum {
    KQLPR_COLOUR_UNKNOWN = 0,
    KQLPR_COLOUR_BLUE = 1,
    KQLPR_COLOUR_YELLOW = 2,
    KQLPR_COLOUR_WHITE = 3,
    KQLPR_COLOUR_BLACK = 4,
    KQLPR_COLOUR_GREEN = 5
};

/* Result kinds (the kind byte of the plate and query callbacks). 0 = not a plate result
 * (an intermediate event); callers ignore it. */
enum {
    KQLPR_KIND_NONE = 0,
    KQLPR_KIND_STABLE = 1,  /* stable recognition */
    KQLPR_KIND_MANUAL = 2,  /* KqLPRClient_ForceTrigger */
    KQLPR_KIND_GROUND = 3,  /* ground loop (IO input) */
    KQLPR_KIND_VIRTUAL = 4  /* virtual loop */
};

/*
 * Plate result record, 168 bytes, copied whole by callers.
 * plate: GBK text, zero-padded. A camera set to encipher its plates sends the text enciphered
 * (see KqLPRClient_AesCtrDecrypt): then none of bytes 0..14 is 0. A result without a plate
 * carries "无车牌".
 */
typedef struct KqLPRPlateResult {
    char plate[16];          /* +0 */
    int32_t confidence;      /* +16 0..100 */
    int32_t plateType;       /* +20 bit of the plate-type mask (KqLPRClient_SetPlateRecType) */
    int32_t colour;          /* +24 KQLPR_COLOUR_... */
    int32_t left;            /* +28 plate position in the full picture, pixels */
    int32_t top;             /* +32 */
    int32_t right;           /* +36 */
    int32_t bottom;          /* +40 */
    int32_t direction;       /* +44 0 unknown, 1 towards the camera, 2 away */
    int32_t carColour;       /* +48 0 unknown */
    int32_t encrypted;       /* +52 1 when plate is enciphered */
    uint8_t reserved56[24];  /* +56 */
    int32_t recordId;        /* +80 id of the stored record (KqLPRClient_LoadImageById) */
    uint8_t second;          /* +84 time of the recognition, camera clock */
    uint8_t minute;          /* +85 */
    uint8_t hour;            /* +86 */
    uint8_t day;             /* +87 */
    uint8_t month;           /* +88 */
    uint8_t reserved89[3];   /* +89 */
    int32_t year;            /* +92 */
    int32_t millisecond;     /* +96 */
    uint8_t reserved100[68]; /* +100 */
} KqLPRPlateResult;

/*
 * A picture handed to the plate and query callbacks: JPEG bytes and their size.
 * The callbacks' picture arguments point to such a record (or are NULL when the result has no
 * picture); KqLPRClient_ImageSaveToJpeg writes one to a file.
 */
typedef struct KqLPRImage {
    int32_t width;                 /* pixels */
    int32_t height;
    int32_t size;                  /* bytes at data */
    int32_t format;                /* 1 = JPEG (the only format) */
    const unsigned char *data;
} KqLPRImage;

/*
 * Vehicle record of the white list, 416 bytes.
 * Expiry: six 16-bit words year, month, day, hour, minute, second.
 * flag words +36, +48, +76: kept by the camera and handed back unchanged (writers set 1 or 0).
 */
typedef struct KqLPRVehicle {
    int32_t id;              /* +0   camera's row id; 0 = new */
    char plate[32];          /* +4   GBK, zero-terminated */
    int32_t flag36;          /* +36 */
    int32_t enabled;         /* +40  0/1 */
    int32_t reserved44;      /* +44 */
    int32_t flag48;          /* +48 */
    uint8_t reserved52[12];  /* +52 */
    uint16_t expiry[6];      /* +64  year, month, day, hour, minute, second */
    int32_t flag76;          /* +76 */
    uint8_t reserved80[228]; /* +80 */
    int32_t alarm;           /* +308 0/1 */
    uint8_t reserved312[8];  /* +312 */
    char plate2[32];         /* +320 the plate text again (import); may be empty */
    uint8_t reserved352[64]; /* +352 */
} KqLPRVehicle;

/*
 * One row of KqLPRClient_WhiteListImportRows, 16 bytes (64-bit layout): the first 8-byte word
 * is not read; the second points to a vehicle record. The "second rows" argument of the
 * import has the same layout and is read only when not NULL: a non-NULL vehicle pointer there
 * is ignored too (callers pass zeros).
 */
typedef struct KqLPRWhiteListRow {
    int64_t reserved;
    KqLPRVehicle *vehicle;
} KqLPRWhiteListRow;

/*
 * White-list query (KqLPRClient_WhiteListLoadVehicle), 64-bit layout.
 * A query record of three words: conditions, options, reserved (0).
 * Condition set: three words: reserved (0), number of conditions, pointer to the first of
 * them (an array). A condition: key (32 bytes) and value (32 bytes), both zero-terminated
 * GBK; the only key is "PlateID": rows whose plate contains the value (an empty value or no
 * condition at all: every row). A value of 32 bytes or more without a terminator is refused.
 * Options: an 8-byte record, byte 0 = 1 (rows are delivered through the query callback), the
 * int32 at 4 = 0.
 */
typedef struct KqLPRWLCondition {
    char key[32];
    char value[32];
} KqLPRWLCondition;

typedef struct KqLPRWLConditionSet {
    int64_t reserved;
    int64_t count;
    KqLPRWLCondition *conditions;
} KqLPRWLConditionSet;

typedef struct KqLPRWLOptions {
    uint8_t byCallback;  /* 1 */
    uint8_t reserved[3];
    int32_t reserved4;   /* 0 */
} KqLPRWLOptions;

typedef struct KqLPRWLQuery {
    KqLPRWLConditionSet *conditions; /* NULL = every row */
    KqLPRWLOptions *options;         /* may be NULL */
    int64_t reserved;
} KqLPRWLQuery;

/* OSD record, 72 bytes. */
typedef struct KqLPROsdParam {
    uint8_t dateShown;       /* +0 */
    uint8_t reserved1[3];
    int32_t dateFormat;      /* +4 0 YYYY/MM/DD, 1 MM/DD/YYYY, 2 DD/MM/YYYY */
    int32_t dateX;           /* +8 */
    int32_t dateY;           /* +12 */
    uint8_t timeShown;       /* +16 */
    uint8_t reserved17[3];
    int32_t timeFormat;      /* +20 0 12 hours, 1 24 hours */
    int32_t timeX;           /* +24 */
    int32_t timeY;           /* +28 */
    uint8_t flag;            /* +32 kept and handed back */
    uint8_t reserved33[11];  /* +33 */
    uint8_t textShown;       /* +44 */
    uint8_t reserved45[3];
    int32_t textX;           /* +48 */
    int32_t textY;           /* +52 */
    char text[16];           /* +56 GBK, zero-terminated: at most 15 bytes (a text without a
                                terminator in its 16 bytes is refused by SetOsdParam) */
} KqLPROsdParam;

/* Camera clock, 24 bytes: six int32. */
typedef struct KqLPRDateTime {
    int32_t year;
    int32_t month;
    int32_t day;
    int32_t hour;
    int32_t minute;
    int32_t second;
} KqLPRDateTime;

/* Draw-mode record, 8 bytes: the three flags (1 = on), then bytes the camera keeps. */
typedef struct KqLPRDrawMode {
    uint8_t showResult;      /* real-time result */
    uint8_t showLoop;        /* virtual loop and recognition area */
    uint8_t showPlateRect;   /* plate position */
    uint8_t reserved[5];
} KqLPRDrawMode;

/* Trigger mask bits (KqLPRClient_SetPlateTrigType). */
enum {
    KQLPR_TRIG_STABLE = 0x01,
    KQLPR_TRIG_VIRTUAL = 0x02,
    KQLPR_TRIG_IO1 = 0x10,
    KQLPR_TRIG_IO2 = 0x20,
    KQLPR_TRIG_IO3 = 0x40
};

/* Output matrix, 252 bytes: 7 event rows of 9 int32. Words 0..7: outputs (switch 1-4,
 * level 1-2, RS485-1, RS485-2), 1 = the event drives the output; word 8: kept. Rows:
 * passed, not passed, no plate, black list, input 1, input 2, input 3. */
typedef struct KqLPROutputConfig {
    int32_t rows[7][9];
} KqLPROutputConfig;

/* Serial parameters of one RS-485 port, 16 bytes. */
typedef struct KqLPRSerialParameter {
    int32_t baudRate;   /* 2400 .. 115200 */
    int32_t parity;     /* 0 none, 1 odd, 2 even */
    int32_t dataBits;   /* 8 */
    int32_t stopBits;   /* 1 or 2 */
} KqLPRSerialParameter;

#ifdef __cplusplus
static_assert(sizeof(KqLPRPlateResult) == 168, "plate result record");
static_assert(sizeof(KqLPRVehicle) == 416, "vehicle record");
static_assert(sizeof(KqLPROsdParam) == 72, "OSD record");
static_assert(sizeof(KqLPRDateTime) == 24, "clock record");
static_assert(sizeof(KqLPRDrawMode) == 8, "draw-mode record");
static_assert(sizeof(KqLPROutputConfig) == 252, "output matrix");
static_assert(sizeof(KqLPRSerialParameter) == 16, "serial parameter record");
static_assert(sizeof(KqLPRWhiteListRow) == 16, "white-list row");
static_assert(sizeof(KqLPRWLCondition) == 64, "white-list condition");
static_assert(sizeof(KqLPRWLConditionSet) == 24, "white-list condition set");
static_assert(sizeof(KqLPRWLOptions) == 8, "white-list query options");
static_assert(sizeof(KqLPRWLQuery) == 24, "white-list query");
static_assert(sizeof(KqLPRImage) == 24, "picture record");
#endif

/* ---------------------------------------------------------------- callbacks */

/*
 * Plate result (KqLPRClient_SetPlateInfoCallBack) and stored record (KqLPRClient_
 * SetQueryPlateCallBack).
 * device: the device handle; user: the registration's user data; result: one record;
 * count: number of records at result (always 1); kind: KQLPR_KIND_... (0 = no result, to be
 * ignored); fullPicture, platePicture: JPEG pictures or NULL (query results carry none: their
 * pictures come from KqLPRClient_LoadImageById).
 */
typedef void(KQLPR_CALL *KqLPRPlateInfoCallBack)(int32_t device, void *user,
                                                 const KqLPRPlateResult *result, int32_t count,
                                                 uint8_t kind, const KqLPRImage *fullPicture,
                                                 const KqLPRImage *platePicture);

/*
 * A camera answering the search (KQLPRClient_StartFindDevice).
 * model: camera model number; ip: the camera's IPv4 address text; port: its command port
 * (0 = an answer to ignore); port2: its video port; idLow, idHigh: the camera's identity (low
 * and high words of its 64-bit serial, used by KqLPRClient_UpdateNetworkParam); user: the
 * search's user data.
 */
typedef void(KQLPR_CALL *KqLPRFindDeviceCallBack)(int32_t model, const char *ip, uint16_t port,
                                                  uint16_t port2, uint32_t idLow,
                                                  uint32_t idHigh, void *user);

/* Bytes arriving on a camera's RS-485 port (KqLPRClient_SerialStart). */
typedef void(KQLPR_CALL *KqLPRSerialDataCallBack)(int32_t serial, const unsigned char *data,
                                                  int32_t count, void *user);

/* One white-list row (KqLPRClient_WhiteListLoadVehicle); index: the row's 0-based position in
 * the answer. */
typedef void(KQLPR_CALL *KqLPRWhiteListRowCallBack)(int32_t device, const KqLPRVehicle *vehicle,
                                                    int32_t index, void *user);

/* A talk request from the camera: code 200 = a call from the lane (the intercom button). */
typedef void(KQLPR_CALL *KqLPRRequestTalkCallBack)(int32_t device, int32_t code,
                                                   int32_t reserved, void *user);

/* ---------------------------------------------------------------- set-up, search, login */

/* Once per process before any other call, and at the end. Setup again after Cleanup is
 * allowed. Cleanup closes every device, play, serial channel and search. */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_Setup(void);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_Cleanup(void);

/*
 * Search: sends the search request to the cameras' group 239.255.70.21 port 18021
 * (docs/camera-protocol.md) on every interface with IPv4 multicast, now and every second
 * until StopFindDevice; each answer calls callback on the search thread (answers are not
 * merged). -1 when a search socket could not be made. A new start replaces a running search.
 */
KQLPR_API int32_t KQLPR_CALL KQLPRClient_StartFindDevice(KqLPRFindDeviceCallBack callback,
                                                         void *user);
KQLPR_API int32_t KQLPR_CALL KQLPRClient_StopFindDevice(void);

/*
 * Logs in: TCP to ip:port, challenge and answer of user name and password (the password never
 * travels in clear). Result: device handle > 0, or 0 when the camera is unreachable or the
 * login is refused. Equivalent to StartLogin + LoginAuth.
 */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_Open(const char *ip, uint16_t port, const char *user,
                                              const char *password);
/* Closes a device and everything running on it (play, recording, serial channels). */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_Close(int32_t device);

/*
 * The two halves of Open: StartLogin connects and fetches the camera's challenge (a text of
 * 32 hex digits into challenge, size bytes, at least 33); result 0, -1 for bad arguments or
 * when no connection could be made, -2 when the camera did not greet with a challenge of 32
 * hex digits within the connect time (3 s, connection and greeting together). LoginAuth
 * answers the challenge on that connection; result: device handle > 0, 0 when the camera
 * refused the login, -1 when there is no such pending login or the camera did not answer
 * (the connection was reset or closed, or 3 s of silence). A StartLogin not followed by
 * LoginAuth within 10 s is dropped.
 */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_StartLogin(const char *ip, uint16_t port,
                                                    char *challenge, int32_t size);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_LoginAuth(const char *ip, uint16_t port,
                                                   const char *user, const char *password,
                                                   const char *challenge);

/* state: 1 when the device's connection is up, else 0. Result -1 for an unknown handle. */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_IsConnected(int32_t device, uint8_t *state);

/* ---------------------------------------------------------------- video */

/*
 * Live video: the camera's JPEG stream decoded and painted, stretched, into the X11 window
 * (of the display named by $DISPLAY) on a thread of the library. Result: play handle >= 1,
 * or -1. Several plays of one device may run at once.
 */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_StartRealPlay(int32_t device, unsigned long window);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_StopRealPlay(int32_t play);

/* Writes the latest frame of a play to a JPEG file: the camera's own JPEG bytes (quality
 * 1..100 is checked, not applied). -1 before the first frame or when the file cannot be
 * written. */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_GetSnapShootToJpeg2(int32_t play, const char *path,
                                                             int32_t quality);

/* Writes a picture of a callback to a JPEG file: its JPEG bytes as they are (quality 1..100
 * is checked, not applied). */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_ImageSaveToJpeg(const KqLPRImage *image,
                                                         const char *path, int32_t quality);

/*
 * Recording: the device's video stream into a Motion-JPEG AVI file (created or replaced);
 * the file is finalised (sizes and index) by StopSaveRealData, Close or Cleanup. -1 when a
 * recording already runs on the device or the file cannot be made.
 */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_SaveRealData(int32_t device, const char *path);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_StopSaveRealData(int32_t device);

/* ---------------------------------------------------------------- plates */

/*
 * Plate results of the device go to callback with user data. withPictures: 1 = deliver the
 * full and plate pictures, 0 = none. (device, NULL, NULL, 0) removes the callback.
 * Result 0, or -1 for an unknown handle or a camera that refused.
 */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_SetPlateInfoCallBack(int32_t device,
                                                              KqLPRPlateInfoCallBack callback,
                                                              void *user, int32_t withPictures);
/* A recognition now; the result comes through the plate callback with kind 2. */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_ForceTrigger(int32_t device);

/*
 * Deciphers an enciphered plate field. in: the 16-byte field (inSize 16); password: the
 * camera's user password; out: outSize (at least 16) bytes receive the plate text, zero-padded.
 * Rule, shared with the cameras: key = PBKDF2-HMAC-SHA256(password, salt "KqLPR plate key",
 * 1000 rounds, 16 bytes); byte 15 of the field is the nonce, sent in clear; bytes 0..14 are
 * the plate text with its zero padding, AES-128-CTR with the counter block (nonce, 0 * 15).
 * The camera picks the nonce (1..255) so that none of bytes 0..14 is 0.
 * Result 0 when the deciphered bytes are a text followed by zero padding only; -1 otherwise
 * (wrong password, not an enciphered field); out is then zero-filled.
 */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_AesCtrDecrypt(const unsigned char *in, int32_t inSize,
                                                       const char *password,
                                                       unsigned char *out, int32_t outSize);

/* Plate-type mask (int32) and trigger mask (KQLPR_TRIG_...). */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_GetPlateRecType(int32_t device, int32_t *mask);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_SetPlateRecType(int32_t device, int32_t mask);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_GetPlateTrigType(int32_t device, int32_t *mask);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_SetPlateTrigType(int32_t device, int32_t mask);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_GetDrawMode(int32_t device, KqLPRDrawMode *mode);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_SetDrawMode(int32_t device, const KqLPRDrawMode *mode);

/* Provinces the recogniser knows: GBK abbreviations, one after another, into buffer (size
 * bytes, terminated); PresetProvinceIndex picks the preferred one (0-based; -1 = none). */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_GetSupportedProvinces(int32_t device, char *buffer,
                                                               int32_t size);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_PresetProvinceIndex(int32_t device, int32_t index);

/* ---------------------------------------------------------------- RS-485 */

/*
 * Opens the pass-through channel of RS-485 port 0 or 1. Bytes the port receives go to
 * callback (may be NULL: they are dropped). Result: serial handle > 0, or 0.
 */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_SerialStart(int32_t device, int32_t port,
                                                     KqLPRSerialDataCallBack callback,
                                                     void *user);
/* Writes count bytes (1..1024) to the port; 0 once the camera took them. */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_SerialSend(int32_t serial, const unsigned char *data,
                                                    int32_t count);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_SerialStop(int32_t serial);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_GetSerialParameter(int32_t device, int32_t port,
                                                            KqLPRSerialParameter *parameter);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_SetSerialParameter(
    int32_t device, int32_t port, const KqLPRSerialParameter *parameter);

/* ---------------------------------------------------------------- IO */

/* Output 0 or 1: state 1 = closed (on), 0 = open (off). */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_SetIOOutput(int32_t device, int32_t output,
                                                     int32_t state);
/* Output 0 or 1 closed for milliseconds (1..10000), then open again (a barrier pulse). */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_SetIOOutputAuto(int32_t device, int32_t output,
                                                         int32_t milliseconds);
/* Input 0..2: value 0 = closed circuit, 1 = open circuit. */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_GetGPIOValue(int32_t device, int32_t input,
                                                      int32_t *value);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_GetOutputConfig(int32_t device,
                                                         KqLPROutputConfig *config);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_SetOutputConfig(int32_t device,
                                                         const KqLPROutputConfig *config);
/* Trigger delay in milliseconds, 0..9999 taken (others refused). */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_GetTriggerDelay(int32_t device, int32_t *value);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_SetTriggerDelay(int32_t device, int32_t value);

/* ---------------------------------------------------------------- white list */

/* Rows: count (1..100) rows; a vehicle with id 0 is added (or replaces the row of the same
 * plate), see KqLPRWhiteListRow. */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_WhiteListImportRows(int32_t device, int32_t count,
                                                             const KqLPRWhiteListRow *rows,
                                                             const KqLPRWhiteListRow *second);
/* Query callback first, then the query: each matching row calls it on the calling thread;
 * result 0 after the last row was delivered, or -1. */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_WhiteListSetQueryCallBack(
    int32_t device, KqLPRWhiteListRowCallBack callback, void *user);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_WhiteListLoadVehicle(int32_t device,
                                                              const KqLPRWLQuery *query);
/* Replaces the row of vehicle->id (-1 when no such row). plate2 is not read. */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_WhiteListUpdateVehicleByID(int32_t device,
                                                                    const KqLPRVehicle *vehicle);
/* Deletes the rows of this plate (0 also when there was none). */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_WhiteListDeleteVehicle(int32_t device,
                                                                const char *plate);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_WhiteListClearCustomersAndVehicles(int32_t device);
/* White-list check: 0 enabled while offline, 1 enabled, 2 disabled. */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_GetWLCheckMethod(int32_t device, int32_t *value);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_SetWLCheckMethod(int32_t device, int32_t value);
/* Fuzzy match: mode 0 exact, 1 similar characters, 2 ordinary; length 0..3; ignore 0/1
 * (ignore the Chinese character). */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_GetWLFuzzy(int32_t device, int32_t *mode,
                                                    int32_t *length, int32_t *ignore);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_SetWLFuzzy(int32_t device, int32_t mode,
                                                    int32_t length, int32_t ignore);
/* Offline check: the camera opens the barrier itself for listed plates while no client is
 * logged in (Set) or never (Cancel). */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_SetOfflineCheck(int32_t device);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_CancelOfflineCheck(int32_t device);

/* ---------------------------------------------------------------- stored records */

/*
 * Stored plate records between two camera times, texts "yyyy-MM-dd hh:mm:ss" (an empty text:
 * no bound), whose plate contains plateFilter (empty or NULL: any). Count: the number of
 * records (>= 0), or -1. Page: records first..last-1 (0-based, oldest first) go to the query
 * callback on the calling thread (kind = the record's trigger kind), result 0 after the last
 * one.
 */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_SetQueryPlateCallBack(int32_t device,
                                                               KqLPRPlateInfoCallBack callback,
                                                               void *user);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_QueryCountByTimeAndPlate(int32_t device,
                                                                  const char *start,
                                                                  const char *end,
                                                                  const char *plateFilter);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_QueryPageRecordByTimeAndPlate(
    int32_t device, const char *start, const char *end, const char *plateFilter, int32_t first,
    int32_t last);
/*
 * The full picture of a stored record into buffer. size: in, the buffer's size; out, the
 * picture's size (0 when the camera no longer has it). A picture larger than the buffer is not
 * copied: result -2 with *size = its size. Result 0, -1 for an unknown record.
 */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_LoadImageById(int32_t device, int32_t id,
                                                       unsigned char *buffer, int32_t *size);

/* ---------------------------------------------------------------- settings */

KQLPR_API int32_t KQLPR_CALL KqLPRClient_GetOsdParam(int32_t device, KqLPROsdParam *param);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_SetOsdParam(int32_t device,
                                                     const KqLPROsdParam *param);
/* Camera clock; an impossible date or time is refused. */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_SetDateTime(int32_t device,
                                                     const KqLPRDateTime *time);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_GetDateTime(int32_t device, KqLPRDateTime *time);

/* Main stream: frame size index (0 704x576, 1 352x288, 2 1280x720, 3 1920x1080), frame rate
 * 1..25, encode type (0 H264, 2 JPEG), rate control (0 constant, 1 variable), quality 0..6,
 * bit rate 1..4096 kbit/s (second value of GetVideoCBR: the largest bit rate taken, 4096). */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_GetVideoFrameSizeIndex(int32_t device, int32_t *value);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_SetVideoFrameSizeIndex(int32_t device, int32_t value);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_GetVideoFrameRate(int32_t device, int32_t *value);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_SetVideoFrameRate(int32_t device, int32_t value);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_GetVideoEncodeType(int32_t device, int32_t *value);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_SetVideoEncodeType(int32_t device, int32_t value);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_GetVideoCompressMode(int32_t device, int32_t *value);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_SetVideoCompressMode(int32_t device, int32_t value);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_GetVideoCBR(int32_t device, int32_t *bitRate,
                                                     int32_t *maxBitRate);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_SetVideoCBR(int32_t device, int32_t bitRate);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_GetVideoVBR(int32_t device, int32_t *value);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_SetVideoVBR(int32_t device, int32_t value);
/* Picture: brightness, contrast, saturation, definition, each 0..100. */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_GetVideoPara(int32_t device, int32_t *brightness,
                                                      int32_t *contrast, int32_t *saturation,
                                                      int32_t *definition);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_SetVideoPara(int32_t device, int32_t brightness,
                                                      int32_t contrast, int32_t saturation,
                                                      int32_t definition);
/* Frequency 0..2, shutter 0..4, flip 0..3. */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_GetFrequency(int32_t device, int32_t *value);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_SetFrequency(int32_t device, int32_t value);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_GetShutter(int32_t device, int32_t *value);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_SetShutter(int32_t device, int32_t value);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_GetFlip(int32_t device, int32_t *value);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_SetFlip(int32_t device, int32_t value);

/* ---------------------------------------------------------------- camera data */

/* Serial number text (16 hex digits of the identity) into buffer (size >= 17). */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_GetSerialNumber(int32_t device, char *buffer,
                                                         int32_t size);
/* The camera's 1024-byte user data area. Read: size in = buffer size, out = bytes read. */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_ReadUserData(int32_t device, unsigned char *buffer,
                                                      int32_t *size);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_WriteUserData(int32_t device,
                                                       const unsigned char *data, int32_t size);
/* Model, firmware and serial as "key=value" lines into buffer (size bytes, terminated). */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_GetEMS(int32_t device, char *buffer, int32_t size);

/*
 * New network address for the camera of this identity (from the search), sent to the search
 * group: needs no login. Result 0 when the camera took it, 2 when ip and gateway are not in
 * one subnet of mask (nothing sent), -1 otherwise (bad text, no answer).
 */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_UpdateNetworkParam(uint32_t idHigh, uint32_t idLow,
                                                            const char *ip,
                                                            const char *gateway,
                                                            const char *mask);

/* ---------------------------------------------------------------- voice and talk */

/* Speaks text (GBK, at most 255 bytes) on the camera's speaker. voice: 0 text-to-speech;
 * volume 0..100; times 1..10. */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_PlayVoice(int32_t device, const char *text,
                                                   int32_t voice, int32_t volume,
                                                   int32_t times);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_SetRequestTalkCallBack(
    int32_t device, KqLPRRequestTalkCallBack callback, void *user);
/* Intercom with the lane: audio packets of packetBytes (64..4096; 640 = 20 ms of 16 kHz
 * 16-bit mono). */
KQLPR_API int32_t KQLPR_CALL KqLPRClient_StartTalk(int32_t device, int32_t packetBytes);
KQLPR_API int32_t KQLPR_CALL KqLPRClient_StopTalk(int32_t device);

#ifdef __cplusplus
}
#endif
