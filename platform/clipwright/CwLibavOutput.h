// The output of a job whose inputs libavformat reads: the input's own container written back with its
// libavformat muxer, or a program stream written by ours with the system's descriptors.
#pragma once

#include "CwInput.h"

#include "LibavPtr.h"
#include "ProgramStream.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace clipwright {

// The muxer that writes a recording back in the container it was read from; empty for a program
// stream, which our own muxer writes with the system's descriptors.
std::string MuxerFor(const std::string& demuxer);

// Writes packets of the job's timeline into the output, started lazily because the absolute start is
// known only when the first key frame of the first segment has been found. Every call returns a
// CLIPWRIGHT_* code: E_WRITE only where writing the file failed, E_STREAM where the muxer refused
// a packet as it is.
class LibavOutput {
public:
    // first: the first input (its streams are the output's; inputs of a merge share the layout).
    LibavOutput(const InputInfo& first, AVFormatContext* firstInput, std::string path);
    ~LibavOutput();
    LibavOutput(const LibavOutput&) = delete;
    LibavOutput& operator=(const LibavOutput&) = delete;

    // Output stream of an input stream, or -1.
    int OutIndex(int nInputStream) const;
    int StreamCount() const { return int(m_inputStreams.size()); }

    // Pictures of later inputs carry parameter sets other than those the header describes (H.264 in
    // MP4 and QuickTime then says so by its sample entry). Before Start.
    void SetSetsInPictures(bool bSetsInPictures) { m_bSetsInPictures = bSetsInPictures; }

    // Opens the file and writes the container's header, with nAbsStartMs as its absolute start.
    int Start(AVFormatContext* in, int64_t nAbsStartMs);
    bool Started() const { return m_out || m_ps; }
    bool WritesOwnStream() const { return m_ps != nullptr; }
    // Whether the container keeps each sound packet's time. AVI does not: it lays the sound out from
    // the start of the file, a packet after the other, as it lays the pictures out by their decode
    // times, so the first sound written plays with the first picture decoded.
    bool StoresSoundTimes() const;

    // pkt in the input stream's time base with times already on the job's timeline.
    int Write(AVPacket* pkt, const AVStream* is, int nOut);

    // Writes the trailer and closes the file.
    int Finish();

private:
    void DeclareG711(AVCodecParameters* par) const;
    int StartPs(AVFormatContext* in);
    int WritePs(AVPacket* pkt, const AVStream* is, int nOut);
    bool WriteHeader(FILE* f) const;
    int FinishTs();
    int MuxerFailure(const char* pszWhere, const char* pszCall, int r) const;

    const InputInfo& m_first;
    std::string m_path;
    std::vector<int> m_inputStreams; // input stream index of each output stream
    std::vector<int64_t> m_lastDts;  // per output stream, in the input time base
    mediakit::AvOutputPtr m_out;
    int64_t m_nAbsStartMs = 0;
    FILE* m_pFile = nullptr;
    std::unique_ptr<mediakit::CPsMuxer> m_ps;
    int m_nPsVideo = -1, m_nPsAudio = -1;
    bool m_bPsFailed = false;
    bool m_bSetsInPictures = false;
};

} // namespace clipwright
