// The probe's single tests, shared by the buffer and file drivers (internal to mediaprobe).
// Each test returns true when it recognised the data; a failed test may have written parts of the
// records, which callers use only on success.
#pragma once

#include "MediaProbe.h"

#include <cstdio>
#include <string>

namespace mprobe {

// Buffer tests; media may be null.
bool TestOwn(const uint8_t* p, size_t len, STPROBEINFO* info, STMEDIAINFO* media);
bool TestTs(const uint8_t* p, size_t len, STPROBEINFO* info, STMEDIAINFO* media);
bool TestPs(const uint8_t* p, size_t len, STPROBEINFO* info, STMEDIAINFO* media);
bool TestAvi(const uint8_t* p, size_t len, STPROBEINFO* info, STMEDIAINFO* media);
bool TestRtp(const uint8_t* p, size_t len, STPROBEINFO* info);
bool TestMp4Signature(const uint8_t* p, size_t len, STPROBEINFO* info);

// Copies the header fields that describe the stream (system format, codecs, audio parameters).
void CopyMediaHeader(const STMEDIAHEADER& h, STPROBEINFO* info);

// A file read by offset; every read is all-or-nothing, so a short read fails only its test.
class CProbeFile {
public:
    explicit CProbeFile(const char* path);
    ~CProbeFile();
    CProbeFile(const CProbeFile&) = delete;
    CProbeFile& operator=(const CProbeFile&) = delete;

    bool IsOpen() const { return m_pFile != nullptr; }
    // The file size, or -1 when it cannot be determined.
    int64_t Size();
    bool ReadAt(int64_t offset, void* out, size_t n);
    // Up to n bytes from the start; the count read.
    size_t ReadHead(uint8_t* out, size_t n);
    const std::string& Path() const { return m_path; }

private:
    FILE* m_pFile = nullptr;
    std::string m_path;
};

// File tests; the work buffer may be overwritten.
bool TestMp4File(CProbeFile& f, const uint8_t* work, size_t workSize, STPROBEINFO* info, STMEDIAINFO* media);
bool TestJpegFile(CProbeFile& f, uint8_t* work, size_t workSize, STMEDIAINFO* media);
bool TestMp3File(CProbeFile& f, STMEDIAINFO* media);
bool TestAsfFile(CProbeFile& f, STMEDIAINFO* media);
bool TestRawFile(CProbeFile& f, uint8_t* work, size_t workSize, STMEDIAINFO* media);

} // namespace mprobe
