/* SPDX-License-Identifier: Apache-2.0 */
#ifndef ORV_SEARCH_SDK_H
#define ORV_SEARCH_SDK_H
/*
 * libORV_Search_SDK.so: finds recorders, cameras and decoders on the local
 * network by UDP multicast and keeps a table of every device heard of.
 *
 * Life cycle: QS_InitProtocol once per user of the library (the first call
 * opens the socket, starts the receive thread and the 5 s search timer and
 * sends a first search), QS_FreeProtocol once per init. The table is read
 * through snapshots: QS_FindDevStatus, then QS_FindDevStatusNext until it
 * gives false, then QS_FindDevStatusClose. Every export but init, free and
 * the version fails (false or 0) while the library is not initialised.
 *
 * Threads: every export may be called from any thread. A device answers on
 * the library's receive thread; the table is updated there and aged on the
 * timer thread, so a snapshot is a copy that does not change after it has
 * been taken.
 */
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(ORV_SEARCH_BUILD)
#define ORV_SEARCH_API __attribute__((visibility("default")))
#else
#define ORV_SEARCH_API
#endif

#define QS_SDK_VERSION 0x00010000u

/* Commands of the discovery datagrams (dwCmdID of QS_PacketHead_t). */
typedef enum QS_Cmd_e {
    QS_CMD_SEARCH = 1,
    QS_CMD_INFO = 2,
    QS_CMD_STATUS = 4
} QS_Cmd_e;

/* Device types; QS_TYPE_ALL selects every type in QS_FindDevStatus. */
typedef enum QS_DevType_e {
    QS_TYPE_CLIENT = 0,
    QS_TYPE_IPCAM = 1,
    QS_TYPE_HDDECODER = 2,
    QS_TYPE_DVR = 3,
    QS_TYPE_ALL = 255
} QS_DevType_e;

/* A snapshot of the device table: a non-zero id, never reused within a
 * process run; 0 is failure. */
typedef uint32_t QS_FindHandle_t;

#pragma pack(push, 1)

/*
 * One discovered device, 221 bytes, packed. Texts are the device's bytes as
 * they came (GBK); a device may fill a field to its end without a NUL, so
 * read them with a bound (strnlen with the field's size).
 */
typedef struct QS_DevStatus_t {
    int32_t iDevType;            /* QS_DevType_e of the device */
    /* information: bytes 0-67 of the device's reply */
    char szMac[18];              /* MAC address text: the device's key */
    char szIp[16];               /* IP address text, as the device names it */
    uint8_t byNetInfo[32];       /* not interpreted */
    uint16_t wPort;              /* the device's command port */
    /* versions: bytes 68-131 of the reply */
    char szSoftVersion[32];
    char szHardVersion[32];
    int32_t iMissCount;          /* search-timer ticks since the last reply */
    uint8_t bOnline;             /* 1 = answering */
    /* type part: reply bytes 132 to the end (DVR 80: name and serial
     * number; IPCAM 43; HD decoder 1), the rest zero */
    union {
        struct {
            char szDevName[32];
            char szSerialNo[48];
        } stDvr;
        uint8_t byTypePart[80];
    } unTypePart;
} QS_DevStatus_t;

#pragma pack(pop)

/* Creates the library's search object on the first call and counts users.
 * Socket failures are only logged (searches then give false and the table
 * stays empty); false only when the object cannot be made. */
ORV_SEARCH_API bool QS_InitProtocol(void);

/* One user less; the last one stops the threads, closes the socket and
 * frees the table and every open snapshot. */
ORV_SEARCH_API void QS_FreeProtocol(void);

/* 0x00010000. */
ORV_SEARCH_API uint32_t QS_GetSDKVersion(void);

/* Sends one search request; with bWait set, sleeps dwWaitMs ms before
 * returning, so that the replies have arrived. False without a socket or
 * when sending failed. */
ORV_SEARCH_API bool QS_DevSearch(bool bWait, uint32_t dwWaitMs);

/* A new snapshot of every record (online or not) of the type, or of every
 * type for QS_TYPE_ALL; 0 when the library is not initialised. */
ORV_SEARCH_API QS_FindHandle_t QS_FindDevStatus(int32_t iDevType);

/* Copies the snapshot's next record into *pDevStatus (the caller's memory).
 * False when pDevStatus is null, the handle is unknown or the snapshot is
 * exhausted; every call with a known handle moves its read index on. */
ORV_SEARCH_API bool QS_FindDevStatusNext(QS_FindHandle_t hFind, QS_DevStatus_t* pDevStatus);

/* Frees the snapshot; false for a handle that is not open. */
ORV_SEARCH_API bool QS_FindDevStatusClose(QS_FindHandle_t hFind);

#ifdef __cplusplus
}
#endif

#endif /* ORV_SEARCH_SDK_H */
