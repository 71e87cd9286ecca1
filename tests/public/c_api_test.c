/* The public header used from C alone: it compiles without anything else
 * defined, and the library answers through it. */
#include <stdio.h>
#include <string.h>

#include "OrvicaSdk.h"

/* CHECK prints each failed condition with its line and keeps going, so one run reports every
   failure; main turns the count into the exit status. */
static int failures = 0;

#define CHECK(condition)                                                  \
    do {                                                                  \
        if (!(condition)) {                                               \
            fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #condition); \
            ++failures;                                                   \
        }                                                                 \
    } while (0)

int main(void) {
    /* The version is compared both with the header constant and with a literal, so header and
       library must agree on the same value. */
    CHECK(Orvica_GetDllVersion() == ORVICA_DLL_VERSION);
    CHECK(Orvica_GetDllVersion() == 0x01F60520);

    /* Unregistered handle. */
    CHECK(Orvica_GetColorMode(0) == -1);
    CHECK(Orvica_GetExposureTimeEx(0, NULL) == 0.0);
    CHECK(Orvica_Release(0) == 0);

    /* Layouts the application reads. */
    CHECK(sizeof(FrameInfo) == 32);
    CHECK(offsetof(FrameInfo, buffer) == 24);
    CHECK(sizeof(OrvicaCameraInfo) == 56);
    CHECK(offsetof(OrvicaCameraInfo, exposureSecondsMin) == 40);

    ORVICA_HWND window = OrvicaWnd_Create();
    CHECK(window != NULL);
    const int handle = Orvica_Initialize(window);
    CHECK(handle != 0);

    OrvicaMessage message;
    memset(&message, 0, sizeof message);
    /* Trigger without a camera fails, posts an error message carrying ORVICA_ERROR_NOT_SUPPORTED
       to the window, and still leaves the last error at none. */
    CHECK(Orvica_Trigger(handle) == 0);
    CHECK(OrvicaWnd_WaitMessage(window, &message, 2000) == 1);
    CHECK(message.message == ORVICA_MSG_ERROR);
    CHECK(message.lParam == ORVICA_ERROR_NOT_SUPPORTED);
    CHECK(Orvica_GetLastError(handle) == ORVICA_ERROR_NONE);

    /* The colour mode is stored and read back even though no camera is attached. */
    CHECK(Orvica_SetColorMode(handle, 48) == 1);
    CHECK(Orvica_GetColorMode(handle) == 48);

    const char16_t wide[] = u"/nonexistent/orvica.cfg";
    CHECK(Orvica_LoadConfigFileW(handle, wide) == 0);

    CHECK(Orvica_Release(handle) == 1);
    /* Once released, the handle is unknown, so a second release returns 0. */
    CHECK(Orvica_Release(handle) == 0);
    CHECK(OrvicaWnd_Destroy(window) == 1);

    if (failures != 0)
        return 1;
    printf("C interface OK\n");
    return 0;
}
