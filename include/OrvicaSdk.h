/*
 * Orvica Tavrel Vexa camera SDK: the flat C interface of
 * libOrvicaSdk_Tavrel_Vexa.so.
 *
 * Conventions
 * - A camera is addressed by the handle number that Orvica_Initialize returns;
 *   0 is never a valid handle. Every function but Orvica_Initialize and
 *   Orvica_GetDllVersion takes it first.
 * - Functions return a 32-bit integer: non-zero (usually 1, or the value asked
 *   for) on success, 0 on failure. For a handle that is not registered they
 *   return 0, except Orvica_GetColorMode, Orvica_GetSubSample and
 *   Orvica_GetWaitTime (-1) and the two double getters (0.0).
 * - A failure of a registered camera is recorded on the camera's error stack
 *   (the 20 newest codes; Orvica_GetLastError pops the newest) and announced
 *   with ORVICA_MSG_ERROR to the notification window given to
 *   Orvica_Initialize.
 * - Narrow text and paths are UTF-8; wide text is UTF-16 (char16_t). Wide path
 *   forms convert the path to UTF-8, which with its terminator may take at
 *   most 1023 bytes; a longer path or invalid UTF-16 (an unpaired surrogate)
 *   records ORVICA_ERROR_CONVERSION.
 * - Exposure in units of 0.1 ms, or seconds in the calls taking a double.
 * - Windows are the opaque ORVICA_HWND handles of the OrvicaWnd_ functions at
 *   the end of this header; NULL means no window.
 */
#ifndef ORVICA_SDK_H
#define ORVICA_SDK_H

#include <stddef.h>
#include <stdint.h>

#ifndef __cplusplus
#include <uchar.h>
#endif

#if defined(_WIN32)
#if defined(ORVICA_BUILDING_SDK)
#define ORVICA_API __declspec(dllexport)
#else
#define ORVICA_API __declspec(dllimport)
#endif
#else
#define ORVICA_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Constants ---------------------------------------------------------- */

/* Orvica_GetDllVersion */
#define ORVICA_DLL_VERSION 0x01F60520

/* Product id of the line's own model. */
#define ORVICA_MODEL_PRODUCT_ID 0x3020

/* Messages posted to the application's windows. */
#define ORVICA_MSG_FRAME 0x8002         /* wParam: FrameInfo*, or 0 with lParam = failure code */
#define ORVICA_MSG_ERROR 0x8003         /* wParam 0, lParam: the error code recorded */
#define ORVICA_MSG_DEVICE_CHANGE 0x0219 /* wParam: ORVICA_DEVICE_ARRIVAL or ORVICA_DEVICE_REMOVAL */
#define ORVICA_DEVICE_ARRIVAL 0x8000
#define ORVICA_DEVICE_REMOVAL 0x8004

/* Error codes (Orvica_GetLastError, lParam of ORVICA_MSG_ERROR). */
enum OrvicaErrorCode {
    ORVICA_ERROR_NONE = 0,
    ORVICA_ERROR_NO_DEVICE = 1,        /* no camera device, or not allowed in this acquisition state */
    ORVICA_ERROR_OPEN = 2,             /* opening or selecting the camera failed */
    ORVICA_ERROR_THREAD = 3,           /* a worker thread or its event could not be created */
    ORVICA_ERROR_WINDOW = 4,           /* the preview window or its drawing surface failed */
    ORVICA_ERROR_BUFFER = 5,           /* buffer allocation or copy failed, or a record is too small */
    ORVICA_ERROR_REGISTER = 6,         /* a register read or write was refused */
    ORVICA_ERROR_GEOMETRY = 7,         /* the capture geometry was rejected */
    ORVICA_ERROR_ACQUISITION = 8,      /* starting acquisition failed or a frame was not delivered */
    ORVICA_ERROR_PARAMETER = 9,        /* invalid parameter or value out of range */
    ORVICA_ERROR_NOT_SUPPORTED = 11,   /* not supported by this camera or library */
    ORVICA_ERROR_CONVERSION = 12,      /* text conversion, file or buffer-size failure */
    ORVICA_ERROR_TRANSFER = 13,        /* transfer failure during continuous acquisition */
    ORVICA_ERROR_MASK_FILE = 14        /* mask file rejected */
};

/* Filter value identifiers of Orvica_GetFilterValue / Orvica_SetFilterValue. */
enum OrvicaFilterValueId {
    ORVICA_FILTER_BRIGHTNESS = 1,
    ORVICA_FILTER_CONTRAST = 2,
    ORVICA_FILTER_HUE = 3,
    ORVICA_FILTER_SATURATION = 4,
    ORVICA_FILTER_SHARPNESS = 5,
    ORVICA_FILTER_BAYER_GAIN_RGB = 6,
    ORVICA_FILTER_BAYER_GAIN_RED = 7,
    ORVICA_FILTER_BAYER_GAIN_GREEN = 8,
    ORVICA_FILTER_BAYER_GAIN_BLUE = 9,
    ORVICA_FILTER_BAYER_GAIN_AUTO = 10,
    ORVICA_FILTER_GAMMA = 11,
    ORVICA_FILTER_BAYER_MODE = 12,
    ORVICA_FILTER_GLOBAL_GAIN = 13,
    ORVICA_FILTER_COLOR_GAIN_RED = 14,
    ORVICA_FILTER_COLOR_GAIN_GREEN1 = 15,
    ORVICA_FILTER_COLOR_GAIN_GREEN2 = 16,
    ORVICA_FILTER_COLOR_GAIN_BLUE = 17,
    ORVICA_FILTER_EXPOSURE_TIME = 18,
    ORVICA_FILTER_GRAY_MODE = 19,
    ORVICA_FILTER_GRAY_GAIN_R = 20,
    ORVICA_FILTER_GRAY_GAIN_G1 = 21,
    ORVICA_FILTER_GRAY_GAIN_G2 = 22,
    ORVICA_FILTER_GRAY_GAIN_B = 23,
    ORVICA_FILTER_GRAY_OFFSET_R = 24,
    ORVICA_FILTER_GRAY_OFFSET_G1 = 25,
    ORVICA_FILTER_GRAY_OFFSET_G2 = 26,
    ORVICA_FILTER_GRAY_OFFSET_B = 27,
    ORVICA_FILTER_GRAY_GAIN_MEASURE = 28,
    ORVICA_FILTER_PELTIER = 100,
    ORVICA_FILTER_TEMPERATURE = 101,
    ORVICA_FILTER_DOT_FILTER = 102,
    ORVICA_FILTER_MASK_FILTER = 103
};

/* Automatic exposure/gain modes of Orvica_SetAutoIris. */
enum OrvicaAutoIrisMode {
    ORVICA_AUTO_IRIS_OFF = 0,
    ORVICA_AUTO_IRIS_EXPOSURE = 1,
    ORVICA_AUTO_IRIS_GAIN = 2
};

/* Orvica_EnumDevice fills an array of this many entries of this many bytes
 * (Orvica_EnumDeviceW: characters). */
#define ORVICA_ENUM_MAX_DEVICES 10
#define ORVICA_DEVICE_NAME_LENGTH 256

/* ---- Windows and messages ----------------------------------------------- */

/* An application window as the SDK sees it (see OrvicaWnd_Create). */
typedef struct OrvicaWindowTag* ORVICA_HWND;

typedef struct OrvicaMessage {
    unsigned message;
    uintptr_t wParam;
    intptr_t lParam;
} OrvicaMessage;

/* ---- Records ------------------------------------------------------------ */

/* Posted by address (wParam of ORVICA_MSG_FRAME) after each processed frame;
 * overwritten by the next frame. */
typedef struct FrameInfo {
    uint32_t reserved0;    /* offset 0, always 0 */
    int32_t width;         /* offset 4, raw frame width in pixels */
    int32_t height;        /* offset 8 */
    int32_t bitsPerPixel;  /* offset 12, of the output type: 8, 16, 24, 32, 48 or 64 */
    int32_t frameRate;     /* offset 16, tenths of frames per second, 0 until measured */
    uint32_t reserved1;    /* offset 20 */
    void* buffer;          /* offset 24, the application buffer given to Orvica_CallBackPreview */
} FrameInfo;

/* Orvica_GetCameraInfo. Set size to the bytes the record offers: at least 36;
 * the exposure range in seconds is filled only when it is 56 or more. */
typedef struct OrvicaCameraInfo {
    uint32_t size;            /* offset 0, set by the caller */
    int32_t maxWidth;         /* offset 4 */
    int32_t maxHeight;        /* offset 8 */
    int32_t globalGainMin;    /* offset 12 */
    int32_t globalGainMax;    /* offset 16 */
    int32_t colorGainMin;     /* offset 20 */
    int32_t colorGainMax;     /* offset 24 */
    int32_t exposureMin;      /* offset 28, 0.1 ms units */
    int32_t exposureMax;      /* offset 32, 0.1 ms units */
    uint32_t reserved;        /* offset 36, not written */
    double exposureSecondsMin; /* offset 40 */
    double exposureSecondsMax; /* offset 48 */
} OrvicaCameraInfo;

/* ---- Lifecycle and information ------------------------------------------ */

ORVICA_API int Orvica_Initialize(ORVICA_HWND notifyWindow);
ORVICA_API int Orvica_Release(int handle);
ORVICA_API int Orvica_GetDllVersion(void);
ORVICA_API int Orvica_GetLastError(int handle);
ORVICA_API int Orvica_GetStatus(int handle);

/* ---- Device selection and identification -------------------------------- */

/* names: ORVICA_ENUM_MAX_DEVICES entries of ORVICA_DEVICE_NAME_LENGTH bytes
 * (wide: characters). Returns the number of cameras listed. */
ORVICA_API int Orvica_EnumDevice(int handle, char* names);
ORVICA_API int Orvica_EnumDeviceW(int handle, char16_t* names);
ORVICA_API int Orvica_GetDeviceName(int handle, int index, char* name, int sizeBytes);
ORVICA_API int Orvica_GetDeviceNameW(int handle, int index, char16_t* name, int sizeChars);
ORVICA_API int Orvica_SetDeviceNumber(int handle, int deviceNumber);
ORVICA_API int Orvica_GetCameraInfo(int handle, OrvicaCameraInfo* info);

/* ---- Acquisition and display -------------------------------------------- */

ORVICA_API int Orvica_Preview(int handle);
ORVICA_API int Orvica_CallBackPreview(int handle, ORVICA_HWND callbackWindow, void* buffer, int bufferSize,
                                      int flag);
ORVICA_API int Orvica_Capture(int handle);
ORVICA_API int Orvica_SnapShot(int handle, void* buffer, int bufferSize, int flag);
ORVICA_API int Orvica_GetImage(int handle, void* buffer, int bufferSize, int flag);
ORVICA_API int Orvica_StartPreview(int handle);
ORVICA_API int Orvica_StopPreview(int handle);
ORVICA_API int Orvica_Close(int handle);
ORVICA_API int Orvica_SetPreviewWindow(int handle, ORVICA_HWND parent, int x, int y, int width, int height);
/* durationMs: length of the recording; showWindow non-zero shows the preview
 * window while recording. */
ORVICA_API int Orvica_Record(int handle, const char* path, int durationMs, int showWindow);
ORVICA_API int Orvica_RecordW(int handle, const char16_t* path, int durationMs, int showWindow);

/* ---- Capture geometry and image format ---------------------------------- */

ORVICA_API int Orvica_SetCaptureWindowEx(int handle, int hTotal, int hStart, int hEffective, int vTotal, int vStart,
                                         int vEffective);
ORVICA_API int Orvica_GetCaptureWindowEx(int handle, int* hTotal, int* hStart, int* hEffective, int* vTotal,
                                         int* vStart, int* vEffective);
/* Selects the stored size preset of this effective width and height. */
ORVICA_API int Orvica_SetCaptureWindow(int handle, int width, int height);
ORVICA_API int Orvica_Width(int handle);
ORVICA_API int Orvica_Height(int handle);
ORVICA_API int Orvica_SetSubSample(int handle, int mode);
ORVICA_API int Orvica_GetSubSample(int handle);
ORVICA_API int Orvica_SetColorMode(int handle, int bitsPerPixel);
ORVICA_API int Orvica_GetColorMode(int handle);
ORVICA_API int Orvica_SetMirrorH(int handle, int flag);
ORVICA_API int Orvica_SetMirrorV(int handle, int flag);
ORVICA_API int Orvica_GetMirrorH(int handle);
ORVICA_API int Orvica_GetMirrorV(int handle);
ORVICA_API int Orvica_SetWaitTime(int handle, int milliseconds);
ORVICA_API int Orvica_GetWaitTime(int handle);

/* ---- Exposure and temperature ------------------------------------------- */

ORVICA_API int Orvica_SetExposureTimeEx(int handle, double seconds);
ORVICA_API double Orvica_GetExposureTimeEx(int handle, int* success);
ORVICA_API int Orvica_SetRealExposureTime(int handle, int value);
ORVICA_API int Orvica_GetRealExposureTime(int handle, int* success);
ORVICA_API double Orvica_GetTemperatureEx(int handle, int* success);

/* ---- Register and memory access ----------------------------------------- */

ORVICA_API int Orvica_ReadRegister(int handle, int address, int* success);
ORVICA_API int Orvica_ReadRegisterEx(int handle, int address, int* success);
ORVICA_API int Orvica_WriteRegister(int handle, int address, int value);
ORVICA_API int Orvica_WriteRegisterEx(int handle, int address, int value);
ORVICA_API int Orvica_Fpga_ReadRegister(int handle, int address, int* success);
ORVICA_API int Orvica_Fpga_WriteRegister(int handle, int address, int value);
ORVICA_API int Orvica_GetIOPort(int handle, unsigned char* value, int reserved1, int reserved2);
ORVICA_API int Orvica_SetIOPort(int handle, int value);
ORVICA_API int Orvica_ReadSromID(int handle, int address, int* success);
ORVICA_API int Orvica_WriteSromID(int handle, int address, int value);

/* ---- Filter values ------------------------------------------------------ */

ORVICA_API int Orvica_GetFilterValue(int handle, int id, int* success);
ORVICA_API int Orvica_SetFilterValue(int handle, int id, int value);

ORVICA_API int Orvica_GetBrightness(int handle, int* success);
ORVICA_API int Orvica_SetBrightness(int handle, int value);
ORVICA_API int Orvica_GetContrast(int handle, int* success);
ORVICA_API int Orvica_SetContrast(int handle, int value);
ORVICA_API int Orvica_GetHue(int handle, int* success);
ORVICA_API int Orvica_SetHue(int handle, int value);
ORVICA_API int Orvica_GetSaturation(int handle, int* success);
ORVICA_API int Orvica_SetSaturation(int handle, int value);
ORVICA_API int Orvica_GetSharpness(int handle, int* success);
ORVICA_API int Orvica_SetSharpness(int handle, int value);
/* red | green << 8 | blue << 16 */
ORVICA_API int Orvica_GetBayerGainRGB(int handle, int* success);
ORVICA_API int Orvica_SetBayerGainRGB(int handle, int value);
ORVICA_API int Orvica_GetBayerGainRed(int handle, int* success);
ORVICA_API int Orvica_SetBayerGainRed(int handle, int value);
ORVICA_API int Orvica_GetBayerGainGreen(int handle, int* success);
ORVICA_API int Orvica_SetBayerGainGreen(int handle, int value);
ORVICA_API int Orvica_GetBayerGainBlue(int handle, int* success);
ORVICA_API int Orvica_SetBayerGainBlue(int handle, int value);
ORVICA_API int Orvica_GetBayerGainAuto(int handle, int* success);
ORVICA_API int Orvica_SetBayerGainAuto(int handle, int value);
ORVICA_API int Orvica_GetGamma(int handle, int* success);
ORVICA_API int Orvica_SetGamma(int handle, int value);
ORVICA_API int Orvica_GetBayerMode(int handle, int* success);
ORVICA_API int Orvica_SetBayerMode(int handle, int value);
ORVICA_API int Orvica_GetGlobalGain(int handle, int* success);
ORVICA_API int Orvica_SetGlobalGain(int handle, int value);
ORVICA_API int Orvica_GetColorGainRed(int handle, int* success);
ORVICA_API int Orvica_SetColorGainRed(int handle, int value);
ORVICA_API int Orvica_GetColorGainGreen1(int handle, int* success);
ORVICA_API int Orvica_SetColorGainGreen1(int handle, int value);
ORVICA_API int Orvica_GetColorGainGreen2(int handle, int* success);
ORVICA_API int Orvica_SetColorGainGreen2(int handle, int value);
ORVICA_API int Orvica_GetColorGainBlue(int handle, int* success);
ORVICA_API int Orvica_SetColorGainBlue(int handle, int value);
ORVICA_API int Orvica_GetExposureTime(int handle, int* success);
ORVICA_API int Orvica_SetExposureTime(int handle, int value);
ORVICA_API int Orvica_GetGrayMode(int handle, int* success);
ORVICA_API int Orvica_SetGrayMode(int handle, int value);
ORVICA_API int Orvica_GetGrayGainR(int handle, int* success);
ORVICA_API int Orvica_SetGrayGainR(int handle, int value);
ORVICA_API int Orvica_GetGrayGainG1(int handle, int* success);
ORVICA_API int Orvica_SetGrayGainG1(int handle, int value);
ORVICA_API int Orvica_GetGrayGainG2(int handle, int* success);
ORVICA_API int Orvica_SetGrayGainG2(int handle, int value);
ORVICA_API int Orvica_GetGrayGainB(int handle, int* success);
ORVICA_API int Orvica_SetGrayGainB(int handle, int value);
ORVICA_API int Orvica_GetGrayOffsetR(int handle, int* success);
ORVICA_API int Orvica_SetGrayOffsetR(int handle, int value);
ORVICA_API int Orvica_GetGrayOffsetG1(int handle, int* success);
ORVICA_API int Orvica_SetGrayOffsetG1(int handle, int value);
ORVICA_API int Orvica_GetGrayOffsetG2(int handle, int* success);
ORVICA_API int Orvica_SetGrayOffsetG2(int handle, int value);
ORVICA_API int Orvica_GetGrayOffsetB(int handle, int* success);
ORVICA_API int Orvica_SetGrayOffsetB(int handle, int value);
/* channel 1 to 4; any other channel returns 0 and records nothing */
ORVICA_API int Orvica_GetChannelGain(int handle, int channel, int* success);
ORVICA_API int Orvica_SetChannelGain(int handle, int channel, int value);
ORVICA_API int Orvica_GetChannelOffset(int handle, int channel, int* success);
ORVICA_API int Orvica_SetChannelOffset(int handle, int channel, int value);
ORVICA_API int Orvica_GetPeltier(int handle, int* success);
ORVICA_API int Orvica_SetPeltier(int handle, int value);
ORVICA_API int Orvica_GetTemperature(int handle, int* success);
ORVICA_API int Orvica_GetDotFilter(int handle, int* success);
ORVICA_API int Orvica_SetDotFilter(int handle, int value);
ORVICA_API int Orvica_GetMaskFilter(int handle, int* success);
ORVICA_API int Orvica_SetMaskFilter(int handle, int value);

/* ---- Automatic exposure and gain ---------------------------------------- */

ORVICA_API int Orvica_SetAutoIris(int handle, int mode);
ORVICA_API int Orvica_GetAutoIris(int handle, int* success);

/* ---- Files -------------------------------------------------------------- */

/* format: 0 BMP, 1 raw, 2 to 4 JPEG, 5 PNG, 6 TIFF */
ORVICA_API int Orvica_SaveImage(int handle, const char* path, int format);
ORVICA_API int Orvica_SaveImageW(int handle, const char16_t* path, int format);
/* A file of consecutive pairs of 32-bit integers. */
ORVICA_API int Orvica_LoadConfigFileA(int handle, const char* path);
ORVICA_API int Orvica_LoadConfigFileW(int handle, const char16_t* path);
ORVICA_API int Orvica_LoadMaskFile(int handle, const char* path);
ORVICA_API int Orvica_LoadMaskFileW(int handle, const char16_t* path);
ORVICA_API int Orvica_SaveMaskFile(int handle, const char* path);
ORVICA_API int Orvica_SaveMaskFileW(int handle, const char16_t* path);
/* kind: 0 dark reference, 1 white reference */
ORVICA_API int Orvica_UpdateMaskData(int handle, int kind);

/* ---- Property dialogs --------------------------------------------------- */

ORVICA_API int Orvica_SetCameraDlg(int handle, ORVICA_HWND parent);
ORVICA_API int Orvica_SetAnalogDlg(int handle, ORVICA_HWND parent);
ORVICA_API int Orvica_SetImageDlg(int handle, ORVICA_HWND parent);

/* ---- Other functions ---------------------------------------------------- */

ORVICA_API int Orvica_SetSamplingRate(int handle, int rate);
/* Store 0 through the pointer (when not null) and return 0. */
ORVICA_API int Orvica_GetSamplingRate(int handle, int* rate);
ORVICA_API int Orvica_GetVideoFormat(int handle, int* format);
/* Not supported by this camera line: record ORVICA_ERROR_NOT_SUPPORTED and
 * return 0. */
ORVICA_API int Orvica_SendText(int handle, const char* text);
ORVICA_API int Orvica_ReceiveText(int handle, char* text);
/* Not supported: record ORVICA_ERROR_NOT_SUPPORTED and return -1. */
ORVICA_API int Orvica_SetConfigFilter(int handle, int id, int value);
ORVICA_API int Orvica_GetConfigFilter(int handle, int id, int* success);
/* Not supported: post ORVICA_MSG_ERROR with ORVICA_ERROR_NOT_SUPPORTED to the
 * notification window without recording it, and return 0. */
ORVICA_API int Orvica_Trigger(int handle);
ORVICA_API int Orvica_Fps(int handle, int* framesPerSecond);
ORVICA_API int Orvica_GetHalfClock(int handle, int* success);
ORVICA_API int Orvica_SetHalfClock(int handle, int value);
ORVICA_API int Orvica_GetInternalCorrection(int handle, int* success);
ORVICA_API int Orvica_SetInternalCorrection(int handle, int value);
ORVICA_API int Orvica_SetCrossbar(int handle, int input, int output);

/* ---- Message windows ----------------------------------------------------
 *
 * A message window stands in for an application window: pass its handle as
 * the notification window of Orvica_Initialize, the callback window of
 * Orvica_CallBackPreview or a parent window. The SDK posts messages to it
 * from its own threads; posting never blocks, and posts to a destroyed window
 * are dropped.
 *
 * Receive the messages in one of three ways:
 * - OrvicaWnd_WaitMessage, with a time-out;
 * - poll the descriptor of OrvicaWnd_GetFd (readable while messages are
 *   queued; do not read or close it) and then take them with
 *   OrvicaWnd_WaitMessage(window, &message, 0);
 * - OrvicaWnd_SetCallback: a thread of the window calls the callback once per
 *   message, in order. While a callback is installed, WaitMessage returns
 *   nothing.
 * Messages with ORVICA_MSG_FRAME carry the address of a FrameInfo record that
 * the next frame overwrites.
 */

#define ORVICA_WAIT_INFINITE 0xFFFFFFFFu

typedef void (*OrvicaWndCallback)(void* context, ORVICA_HWND window, unsigned message, uintptr_t wParam,
                                  intptr_t lParam);

/* A new window, or NULL when the system refuses one. */
ORVICA_API ORVICA_HWND OrvicaWnd_Create(void);
/* 1 after destroying the window, 0 for an unknown window. Queued messages are
 * discarded. Waits for a callback in progress to return unless called from
 * that callback. */
ORVICA_API int OrvicaWnd_Destroy(ORVICA_HWND window);
/* 1 with the oldest message taken from the queue, 0 when none arrived within
 * timeoutMs (ORVICA_WAIT_INFINITE: no limit), -1 for an unknown window or a
 * null message pointer, or when the window is destroyed while waiting. */
ORVICA_API int OrvicaWnd_WaitMessage(ORVICA_HWND window, OrvicaMessage* message, unsigned timeoutMs);
/* Number of queued messages; -1 for an unknown window. */
ORVICA_API int OrvicaWnd_PendingMessages(ORVICA_HWND window);
/* A descriptor that polls readable while messages are queued; -1 for an
 * unknown window. It belongs to the window and is closed with it. */
ORVICA_API int OrvicaWnd_GetFd(ORVICA_HWND window);
/* Installs a callback (NULL: back to queueing). Messages already queued go
 * to the callback. 1, or 0 for an unknown window. */
ORVICA_API int OrvicaWnd_SetCallback(ORVICA_HWND window, OrvicaWndCallback callback, void* context);
/* Queues a message of the application's own, e.g. to wake its loop. 1, or 0
 * for an unknown window. */
ORVICA_API int OrvicaWnd_PostMessage(ORVICA_HWND window, unsigned message, uintptr_t wParam, intptr_t lParam);

#ifdef __cplusplus
}
#endif

#endif /* ORVICA_SDK_H */
