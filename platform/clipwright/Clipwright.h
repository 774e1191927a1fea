// Clipwright: cuts a range out of a recording and joins recordings into one file, by stream copy
// (no re-encoding). A clip starts at the key frame at or before its begin time; a merge joins
// recordings of the same codecs, picture size and sound with continuous time stamps, each decoded as
// it is alone (its own parameter sets, nothing carried over from the one before). The output keeps
// the input's container (the system's own formats included) and its absolute time.
//
// Every call but CLIPWRIGHT_CreateHandle returns 0 on success and a CLIPWRIGHT_E_* code otherwise.
// Paths are the file system's own bytes (UTF-8 on Linux). A handle is a small number; a handle that
// was never made or has been destroyed fails with CLIPWRIGHT_E_HANDLE.
//
// Threads: CLIPWRIGHT_Clip and CLIPWRIGHT_MergeFileInList block until the file is written, the run
// failed or CLIPWRIGHT_Stop ended it; one run at a time per handle. CLIPWRIGHT_GetPercent and
// CLIPWRIGHT_Stop may be called from any other thread while a run is in progress.
//
// Output: the file is written under a temporary name beside the destination and renamed onto it
// only when complete, so a failed or stopped run never leaves a partial file at the destination.
// A destination that is one of the inputs (same file after resolving links) is refused.
#pragma once

#include <cstdint>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t CLIPWRIGHT_HANDLE;

enum {
    CLIPWRIGHT_OK = 0,
    CLIPWRIGHT_E_HANDLE = 1,     // unknown or destroyed handle
    CLIPWRIGHT_E_PARAM = 2,      // null pointer, empty path, negative time
    CLIPWRIGHT_E_OPEN = 3,       // an input cannot be opened or read as a recording
    CLIPWRIGHT_E_RANGE = 4,      // empty range, or a range that holds no frame of the input
    CLIPWRIGHT_E_SAME_FILE = 5,  // the destination is an input
    CLIPWRIGHT_E_OUTPUT = 6,     // the destination cannot be written (folder, no permission, no muxer)
    CLIPWRIGHT_E_WRITE = 7,      // writing failed part way (disk full, I/O error)
    CLIPWRIGHT_E_STOPPED = 8,    // CLIPWRIGHT_Stop ended the run
    CLIPWRIGHT_E_MISMATCH = 9,   // merge inputs differ in container, codecs or parameters
    CLIPWRIGHT_E_EMPTY = 10,     // the merge list is empty
    CLIPWRIGHT_E_BUSY = 11,      // a run is already in progress on this handle
    CLIPWRIGHT_E_ENCRYPTED = 12, // an input is encrypted in a way a copy would not keep (MP4 common encryption)
    CLIPWRIGHT_E_STREAM = 13,    // the container refuses an input's packets as they are (their time stamps)
};

// A new handle with an empty merge list; 0 when none can be made.
CLIPWRIGHT_HANDLE CLIPWRIGHT_CreateHandle(void);

// Writes the part of pSrc from nBeginMs to nEndMs (milliseconds from the start of the recording)
// to pDst. The clip starts at the key frame at or before nBeginMs; an end past the recording's end
// means "to the end". Blocks until done, failed or stopped.
int CLIPWRIGHT_Clip(CLIPWRIGHT_HANDLE hHandle, const char* pSrc, uint32_t nBeginMs, uint32_t nEndMs, const char* pDst);

// Progress of the running clip or merge in percent (0..100) into *pPercent; 0 when nothing runs.
int CLIPWRIGHT_GetPercent(CLIPWRIGHT_HANDLE hHandle, int* pPercent);

// Makes a running CLIPWRIGHT_Clip or CLIPWRIGHT_MergeFileInList return soon with CLIPWRIGHT_E_STOPPED.
// Without a running call it does nothing.
int CLIPWRIGHT_Stop(CLIPWRIGHT_HANDLE hHandle);

// Stops a running call, waits for it to return, and frees the handle; the number is never valid again.
int CLIPWRIGHT_DestroyHandle(CLIPWRIGHT_HANDLE hHandle);

// Appends pPath (copied) to the merge list. nStartMs is where the file's part starts (the whole file
// is joined when it is 0) and nLengthMs the caller's idea of its length, used only to weigh the
// progress. Refused with CLIPWRIGHT_E_OPEN when the file is no readable recording and
// CLIPWRIGHT_E_MISMATCH when it cannot be joined to the files already listed (logged with what
// differs: the codec, picture size, sound, or where the container describes the pictures once, their
// bit depth or chroma format). A file looked at for the first time is opened as the merge reads it and
// kept open for the merge (up to 16 files a list), until the list is merged or cleared or the handle
// destroyed; a file changed meanwhile is opened again.
int CLIPWRIGHT_AddToMergeList(CLIPWRIGHT_HANDLE hHandle, const char* pPath, uint32_t nStartMs, uint32_t nLengthMs);

// Empties the merge list.
int CLIPWRIGHT_ClearMergeList(CLIPWRIGHT_HANDLE hHandle);

// Joins the listed files, in list order, into pDst. Blocks until done, failed or stopped.
int CLIPWRIGHT_MergeFileInList(CLIPWRIGHT_HANDLE hHandle, const char* pDst);

// The file extension of the container a clip or merge of pSrc is written in, which is pSrc's own:
// "mp4", "mov" (a QuickTime file), "mkv", "avi", "ts", "ps" (with or without the media header), "own",
// "264", "265", else the muxer's name. Lower case, without the dot, NUL-terminated into pExt (nSize bytes with the
// terminator). CLIPWRIGHT_E_OPEN when pSrc is no recording the library copies, CLIPWRIGHT_E_PARAM
// when pExt is too small. Probes the file: call it once per file, not per frame.
int CLIPWRIGHT_GetOutputExtension(const char* pSrc, char* pExt, uint32_t nSize);

#ifdef __cplusplus
}
#endif
