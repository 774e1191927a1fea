// The handful of Windows scalar and handle types the suite's library interfaces are spelled in.
// Handles are opaque pointers: HWND is the display QWidget, HDC wraps the QPainter of the paint in progress.
#pragma once

#include <stdint.h>

typedef int BOOL;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef int32_t LONG;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef BYTE* PBYTE;
typedef struct HWND__* HWND;
typedef struct HDC__* HDC;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT;
