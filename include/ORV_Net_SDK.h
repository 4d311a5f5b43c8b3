/* Network library of the ORV client suite: device sessions, configuration,
 * users, alarms and device logs over the device command protocol.
 *
 * Every function reports success through its result (true or a non-zero
 * handle) and the reason of a failure through the calling thread's last
 * error, read with ORV_Net_LastErrorGet on the thread that made the call.
 * Handles are 32-bit ids issued by the library and never reused within a
 * process run; the caller never frees what the library returns, and the
 * library keeps no pointer the caller passed once a call returns (except
 * registered callbacks and their user values). */
#ifndef ORV_NET_SDK_H
#define ORV_NET_SDK_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ORV_NET_API __attribute__((visibility("default")))

typedef uint32_t ORV_Net_LoginHandle_t;
typedef uint32_t ORV_Net_OpHandle_t;
typedef uint32_t ORV_Net_SearchHandle_t;

/* Last-error codes: 1-19 are the device's own result codes. */
typedef enum {
    NET_ERR_NONE = 0,
    NET_ERR_OPERATE = 1,
    NET_ERR_GET_CONFIG = 2,
    NET_ERR_GET_DATA = 3,
    NET_ERR_WRONG_PARAM = 4,
    NET_ERR_NO_PERMISSION = 5,
    NET_ERR_NO_USER = 6,
    NET_ERR_WRONG_PASSWORD = 7,
    NET_ERR_USER_LOGGED = 8,
    NET_ERR_USER_KICKED = 9,
    NET_ERR_UPGRADING = 10,
    NET_ERR_UPGRADE_NO_SPACE = 11,
    NET_ERR_UPGRADE_TIMEOUT = 12,
    NET_ERR_UPGRADE_DATA = 13,
    NET_ERR_UPGRADE_SAME = 14,
    NET_ERR_UPGRADE_LOWER = 15,
    NET_ERR_UPGRADE_EXCEPTION = 16,
    NET_ERR_WRITE_FLASH = 17,
    NET_ERR_DISK_FORMATTING = 18,
    NET_ERR_DISK_RECORDING = 19,
    NET_ERR_UNINIT = 160,
    NET_ERR_NOT_LOGIN = 161,
    NET_ERR_NO_HANDLE = 162,
    NET_ERR_ILLEGAL_PARAM = 163,
    NET_ERR_PACKET_SIZE = 164,
    NET_ERR_LOAD_DECODER = 165,
    NET_ERR_LOAD_PLAYER = 166,
    NET_ERR_SOCKET_CREATE = 167,
    NET_ERR_SOCKET_OPTION = 168,
    NET_ERR_SOCKET_BIND = 169,
    NET_ERR_SOCKET_EXCEPTION = 170,
    NET_ERR_CONNECT = 171,
    NET_ERR_SEND = 172,
    NET_ERR_RECV_TIMEOUT = 173,
    NET_ERR_FILE_OPEN = 174,
    NET_ERR_NO_MEMORY = 175
} ORV_Net_Error_e;

/* Device events delivered to the notify callback. */
typedef enum {
    NET_EVT_KICKED = 1,
    NET_EVT_DISCONNECTED = 2,
    NET_EVT_ADDR_CHANGED = 3,
    NET_EVT_SHUTDOWN = 4,
    NET_EVT_REBOOT = 5,
    NET_EVT_FACTORY_RESET = 6,
    NET_EVT_UPGRADE = 7,
    NET_EVT_TIME_CHANGED = 8,
    NET_EVT_LOGIN_ELSEWHERE = 9,
    NET_EVT_CONGESTION = 10,
    NET_EVT_NAME_CHANGED = 11,
    NET_EVT_CHAN_NAME_CHANGED = 12,
    NET_EVT_DISK_ERROR = 80,
    NET_EVT_DISK_FULL = 81,
    NET_EVT_ILLEGAL_ACCESS = 82,
    NET_EVT_GPIO_ALARM = 83,
    NET_EVT_MOTION = 84,
    NET_EVT_COVER = 85,
    NET_EVT_VIDEO_LOSS = 86,
    NET_EVT_MANUAL_ALARM = 87,
    NET_EVT_IP_CONFLICT = 88,
    NET_EVT_ALARM_CLEAR = 89,
    NET_EVT_DEFENCE = 90,
    NET_EVT_PLAYBACK_END = 128
} ORV_Net_DevEvent_e;

#pragma pack(push, 1)

/* One device event. The record lives only during the callback; copy what
 * you keep. */
typedef struct {
    uint32_t dwEvent;    /* ORV_Net_DevEvent_e, or 0 for an unknown message */
    uint32_t dwHandle;   /* login handle of the session */
    uint8_t byChannel;   /* channel, disk or input concerned */
    uint8_t byValue;     /* on/off or state of the value events */
    uint32_t dwDataLen;  /* valid bytes in szData */
    uint8_t szData[4096];
} ORV_Net_DevNotify_t;

/* One user account of a device. */
typedef struct {
    char szUserName[32];
    char szPassword[32];
    char szRemark[64];
    uint32_t dwLevel;  /* 0 administrator, 1 operator */
    uint8_t byRes[4];
    uint32_t dwState;  /* as the device reports it: 1 online, 2 logged in */
} ORV_Net_UserInfo_t;

#pragma pack(pop)

typedef void (*ORV_Net_DevNotifyCB)(const ORV_Net_DevNotify_t* event, void* user);

/* Last error of the calling thread; 160 while the library is not
 * initialised. */
ORV_NET_API uint32_t ORV_Net_LastErrorGet(void);

/* Text of an error code (null code: the calling thread's last error) as GBK
 * bytes; language 0 is Chinese, any other English. The text is constant and
 * stays valid while the library is loaded. */
ORV_NET_API const char* ORV_Net_ErrorMsgGet(const uint32_t* code, int32_t language);

#ifdef __cplusplus
}
#endif

#endif
