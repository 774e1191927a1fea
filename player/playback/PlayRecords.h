// Value records of the play windows that the main window and the dialogs read.
#pragma once

#include <QString>
#include <stdint.h>

#include "VidarunTypes.h"

// The selected window's media, for the file information dialog; each number is 0 while unknown.
struct MediaInfo {
    QString FilePath; // path or URL
    int FrameRate = 0;
    int Width = 0;
    int Height = 0;
};

// The 64-byte watermark record: a verbatim copy of the library's first 17 watermark bytes, then zeros.
struct WatermarkInfo {
    // Packed date-time: bits 31-26 year - 2000, 25-22 month, 21-17 day, 16-12 hour, 11-6 minute,
    // 5-0 second; 0 means no watermark received.
    uint32_t GTime;
    uint32_t DeviceSN;
    uint8_t MAC[6]; // display order
    uint8_t DeviceType;
    uint8_t DeviceInfo;
    uint8_t Chan;
    uint8_t Reserved[47];
};
static_assert(sizeof(WatermarkInfo) == 64, "the watermark record is 64 bytes");

// The number of leading watermark bytes the library delivers.
constexpr int WATERMARK_DATA_BYTES = 17;

// One window's share in synchronous play.
struct SyncPlayInfo {
    int nWndIndex = -1;
    int lPort = -1;
    QString strFilePath;
    FILE_INFO_SYNC stFileTime{};
    quint64 u64StartTimeStamp = 0;
    quint64 u64EndTimeStamp = 0;
};
