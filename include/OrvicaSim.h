/*
 * OrvicaSim.h - companion API of the simulated camera line.
 *
 * The SDK drives simulated cameras when no real camera is attached. Cameras
 * are plugged in by the environment variable ORVICA_SIM (comma-separated
 * hexadecimal product ids, e.g. ORVICA_SIM=3020,3020,3030) and by the
 * functions below; with neither, no simulated camera exists. Tests and tools
 * use these functions to plug and unplug cameras, inject faults and read the
 * request log of a camera.
 *
 * Cameras are addressed by their index in the line: the ORVICA_SIM cameras
 * first, in their order, then those plugged through OrvicaSim_Plug. Functions
 * return 1 on success and 0 on failure unless they say otherwise.
 */
#ifndef ORVICA_SIM_H
#define ORVICA_SIM_H

#include <stdint.h>

#if defined(_WIN32)
#define ORVICA_SIM_API
#else
#define ORVICA_SIM_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Options of a camera plugged through OrvicaSim_PlugEx. Zero fields take the
 * defaults; set structSize to sizeof(OrvicaSimOptions). */
typedef struct OrvicaSimOptions {
    uint32_t structSize;
    uint16_t identityFirmware;  /* identity record bytes 24..25; default 0x1002 */
    uint16_t fpgaFirmware;      /* FPGA registers 17:16; default 0x0120 */
    uint32_t linkValue;         /* link query answer; default 4 (USB3) */
    uint32_t boardBusyReads;    /* reads of board register 10 showing busy after the re-arm; default 1 */
    uint16_t sensorChipVersion; /* 0: the model's own value */
    uint8_t sensorSilent;       /* 1: the sensor never acknowledges */
    uint8_t reserved;
} OrvicaSimOptions;

/* One request as the simulated controller saw it. */
typedef struct OrvicaSimLogEntry {
    uint32_t ioControlCode; /* 0x220020 for vendor requests */
    uint8_t requestType;
    uint8_t request;        /* vendor request code (0x30, 0x31, 0xB0, ...) */
    uint16_t value;
    uint16_t index;
    uint8_t endpoint;       /* pipe of a pipe or direct read, or of a pipe reset/abort */
    uint8_t ok;             /* 1 when the request succeeded */
    uint32_t length;        /* bytes asked for on a pipe */
    uint32_t dataSize;      /* bytes in data */
    uint8_t data[64];       /* sent bytes of an out request, returned bytes of an in request */
} OrvicaSimLogEntry;

/* Plugs a camera of a product id in; returns its index, or -1. */
ORVICA_SIM_API int32_t OrvicaSim_Plug(uint16_t productId);
ORVICA_SIM_API int32_t OrvicaSim_PlugEx(uint16_t productId, const OrvicaSimOptions* options);
/* Its interface disappears: opens fail, pending transfers end with an error,
 * registered windows receive 0x0219 with wParam 0x8004. */
ORVICA_SIM_API int32_t OrvicaSim_Unplug(int32_t camera);
/* It comes back (0x0219 with wParam 0x8000); handles of before stay dead. */
ORVICA_SIM_API int32_t OrvicaSim_Replug(int32_t camera);
/* Number of cameras in the line (plugged or not). */
ORVICA_SIM_API int32_t OrvicaSim_CameraCount(void);
/* The camera's device-interface path, NUL-terminated. */
ORVICA_SIM_API int32_t OrvicaSim_GetPath(int32_t camera, char* buffer, uint32_t size);

/* Refuses the next count requests with a vendor request code (below 0x100)
 * or an I/O control code; count -1: until cleared with count 0. */
ORVICA_SIM_API int32_t OrvicaSim_RefuseRequest(int32_t camera, uint32_t code, int32_t count);
/* NAKs the next count two-wire transfers to a bus address; -1 / 0 as above. */
ORVICA_SIM_API int32_t OrvicaSim_NakBusAddress(int32_t camera, uint8_t address, int32_t count);
/* The next count reads of a pipe (0x81 or 0x83) fail. */
ORVICA_SIM_API int32_t OrvicaSim_FailPipeReads(int32_t camera, uint8_t pipe, uint32_t count);
/* A stalled pipe keeps its reads pending until released (0) or aborted. */
ORVICA_SIM_API int32_t OrvicaSim_StallPipe(int32_t camera, uint8_t pipe, int32_t stalled);

/* Stream faults: the next count frame-header reads or frame-data reads
 * fail; the next frame's data ends after the given number of bytes; the
 * camera is unplugged when the next frame's data reaches the given byte. */
ORVICA_SIM_API int32_t OrvicaSim_FailHeaderReads(int32_t camera, uint32_t count);
ORVICA_SIM_API int32_t OrvicaSim_FailDataReads(int32_t camera, uint32_t count);
ORVICA_SIM_API int32_t OrvicaSim_TruncateNextFrame(int32_t camera, uint32_t bytes);
ORVICA_SIM_API int32_t OrvicaSim_UnplugDuringNextFrame(int32_t camera, uint32_t bytes);

/* Stream and scene options. */
typedef enum OrvicaSimStreamOption {
    ORVICA_SIM_PACED = 1,           /* 1 (default): frames at the sensor's frame period; 0: at once */
    ORVICA_SIM_RIGHT_ALIGNED = 2,   /* 0 (default): 12 bits in bits 15..4 of a 16-bit sample; 1: bits 11..0 */
    ORVICA_SIM_NOISE = 3,           /* peak noise in 12-bit units; 0 (default) = none */
    ORVICA_SIM_VIGNETTING = 4,      /* 1: darker towards the corners */
    ORVICA_SIM_HOT_PIXELS = 5,      /* number of fixed bright sensor pixels */
    ORVICA_SIM_DEAD_PIXELS = 6,     /* number of fixed dark sensor pixels */
    ORVICA_SIM_SEED = 7,            /* seed of noise and defect positions */
    ORVICA_SIM_DEFAULT_PERIOD_US = 8 /* frame period of models without a modelled sensor */
} OrvicaSimStreamOption;
ORVICA_SIM_API int32_t OrvicaSim_SetStreamOption(int32_t camera, int32_t option, uint32_t value);
/* Frames the camera has sent completely. */
ORVICA_SIM_API int32_t OrvicaSim_GetFramesSent(int32_t camera, uint32_t* frames);

/* The request log: the newest entries (up to 16384). */
ORVICA_SIM_API int32_t OrvicaSim_GetBusLogCount(int32_t camera);
ORVICA_SIM_API int32_t OrvicaSim_GetBusLogEntry(int32_t camera, int32_t entry, OrvicaSimLogEntry* out);
ORVICA_SIM_API int32_t OrvicaSim_ClearBusLog(int32_t camera);

/* Direct looks at the camera's parts, bypassing the bus and its log. */
ORVICA_SIM_API int32_t OrvicaSim_GetFpgaRegister(int32_t camera, uint8_t reg, uint16_t* value);
ORVICA_SIM_API int32_t OrvicaSim_SetFpgaRegister(int32_t camera, uint8_t reg, uint16_t value);
ORVICA_SIM_API int32_t OrvicaSim_GetBoardRegister(int32_t camera, uint8_t reg, uint8_t* value);
ORVICA_SIM_API int32_t OrvicaSim_SetBoardRegister(int32_t camera, uint8_t reg, uint8_t value);
ORVICA_SIM_API int32_t OrvicaSim_GetEepromByte(int32_t camera, uint32_t address, uint8_t* value);
ORVICA_SIM_API int32_t OrvicaSim_GetSensorRegister(int32_t camera, uint16_t address, uint16_t* value);

#ifdef __cplusplus
}
#endif

#endif /* ORVICA_SIM_H */
