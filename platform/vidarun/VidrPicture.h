// Picture conversions of the engine core: packed YV12 for callbacks, BMP and JPEG file images.
// Plain FFmpeg, no Qt, so the conversions work on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "LibavPtr.h"

namespace vidr {

// Bytes of a packed YV12 picture (chroma planes round up for odd sizes).
size_t yv12Size(int nWidth, int nHeight);

// A buffer of nSize bytes (contents undefined) from the process's picture pools, which the
// decoders' pictures come from too (VidrDecodeThread.cpp); null when out of memory. It goes back to
// its pool when the last reference is dropped.
AVBufferRef* pooledPictureBuffer(size_t nSize);

// A swscale context from one size and pixel format to another, pCached reused when it fits (else
// freed). The full-range (JPEG) pixel formats reach swscale as their plain twins with the range set
// on the context: handed over as they are, swscale warns on the terminal for every context it makes,
// and as it keeps the plain twin it never finds a cached context fitting, so a full-range recording
// would make a context, and a warning, per picture. nSrcFull: the source is full range (-1: as its
// pixel format says); the output is full range when dstFormat is a full-range one. Null on failure.
SwsContext* cachedSwsContext(SwsContext* pCached, int nSrcW, int nSrcH, int nSrcFormat, int nDstW, int nDstH,
                             int nDstFormat, int nFlags, int nSrcFull = -1);

// Turns decoded frames of any pixel format into packed YV12 (Y, V, U). One per thread of use.
class Yv12Packer {
public:
    Yv12Packer() = default;
    Yv12Packer(const Yv12Packer&) = delete;
    Yv12Packer& operator=(const Yv12Packer&) = delete;

    // The packed picture stays valid until the next call.
    bool pack(const AVFrame* pFrame);
    uint8_t* data() { return m_pBuf ? m_pBuf->data : nullptr; }
    int size() const { return static_cast<int>(m_nSize); }

private:
    mediakit::SwsContextPtr m_pSws;
    // A pooled buffer: a port's first picture would otherwise wait for the page faults of a fresh
    // one, which on a busy machine cost more than the copy.
    mediakit::AvBufferRefPtr m_pBuf;
    size_t m_nSize = 0;
};

// An AVFrame (YUV420P) whose planes point into a packed YV12 buffer; no copy.
mediakit::AvFramePtr wrapYv12(const uint8_t* pBuf, int nWidth, int nHeight);

// Encodes a frame of any pixel format as a 24-bit BMP or a JPEG file image.
bool encodePicture(const AVFrame* pFrame, bool bJpeg, std::vector<uint8_t>& out);

// Writes bytes to a path (UTF-8); false when the file cannot be written completely.
bool writeFileBytes(const char* sPath, const std::vector<uint8_t>& bytes);

} // namespace vidr
