/* Prints the SDK version and the attached cameras, using only the public
 * header and the shared library. */
#include <stdio.h>
#include <string.h>

#include "OrvicaSdk.h"

/* A NULL result from OrvicaWnd_Create is passed on as it is; the header treats NULL as no window,
   so the instance then has nowhere to post its notifications. */
int main(void) {
    const int version = Orvica_GetDllVersion();
    printf("Orvica SDK version 0x%08X\n", (unsigned)version);

    ORVICA_HWND window = OrvicaWnd_Create();
    /* A non-zero handle does not mean the camera is ready, because Orvica_Initialize keeps the
       handle even when setting up the camera fails. */
    const int handle = Orvica_Initialize(window);
    if (handle == 0) {
        fprintf(stderr, "Cannot create a camera instance\n");
        OrvicaWnd_Destroy(window);
        return 1;
    }

    /* The rows lie back to back, which is the flat layout of ten 256-byte names that
       Orvica_EnumDevice fills through the pointer to the first byte. Zeroing leaves every unfilled
       row an empty string. */
    char names[ORVICA_ENUM_MAX_DEVICES][ORVICA_DEVICE_NAME_LENGTH];
    memset(names, 0, sizeof names);
    const int count = Orvica_EnumDevice(handle, &names[0][0]);
    if (count <= 0) {
        /* A count of 0 can mean either an empty listing or a failure. The newest code on the error
           stack tells them apart, and a code of 0 is taken as an empty listing. */
        const int error = Orvica_GetLastError(handle);
        if (error != 0)
            printf("No camera listed (error %d)\n", error);
        else
            printf("No camera attached\n");
    } else {
        printf("%d camera%s:\n", count, count == 1 ? "" : "s");
        /* The bound on ORVICA_ENUM_MAX_DEVICES keeps the loop inside the array even if the count
           reported is larger. */
        for (int i = 0; i < count && i < ORVICA_ENUM_MAX_DEVICES; ++i)
            printf("  %d: %s\n", i, names[i]);
    }

    Orvica_Release(handle);
    OrvicaWnd_Destroy(window);
    return 0;
}
