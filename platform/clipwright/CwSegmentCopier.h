// Copies one segment of one input onto the timeline of a job whose output libavformat or our program
// stream muxer writes: finds the segment's key frame (SegmentGate), holds the packets from there until
// the begin is passed, and moves each stream onto the job's timeline so that it follows on from the
// input before.
#pragma once

#include "CwInput.h"
#include "CwJob.h"
#include "CwLibavOutput.h"
#include "CwPesFrames.h"
#include "CwPictureStamps.h"
#include "CwSeam.h"
#include "CwSegmentGate.h"

#include "LibavPtr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace clipwright {

// Where the job's output timeline starts, and how long it is, once written.
struct OutputTimes {
    bool bKnown = false;
    int64_t nAbsStartMs = 0;
    int64_t nDurationMs = 0;
};

// Progress over all segments, weighed by their lengths; 100 only once the file is in place.
class Progress {
public:
    Progress(RunState& state, const std::vector<int64_t>& weights);
    // nDoneMs of segment nSegment are copied.
    void Set(size_t nSegment, int64_t nDoneMs);

private:
    RunState& m_state;
    std::vector<int64_t> m_weights;
    int64_t m_nTotal = 0;
};

// What the segments of one job share: the output, and where each output stream's last packet ends on
// the job's timeline (us), which the next input's part follows on from.
struct JobTimeline {
    std::unique_ptr<LibavOutput> out;
    std::vector<int64_t> clockEndUs; // per output stream
    int64_t nFirstOutUs = INT64_MAX;
    // A merge keeps the picture shown last so far (its packet, and where it is shown on the job's
    // timeline, us), and whether pictures were decoded after it: clips cut from one recording at a key
    // picture of an open group both hold that picture, the first as the picture its last pictures
    // refer to (shown last, decoded before them), the next as its start.
    bool bKeepLastShown = false;
    mediakit::AvPacketPtr lastShown = mediakit::makePacket(); // as the input has it
    int64_t nLastShownUs = INT64_MIN;
    bool bDecodedAfterLastShown = false;
    // The parameter sets (SetsKey) the pictures written last are decoded with, and whether some input's
    // differ from the first's (the output then says its pictures carry sets, where it can).
    std::string lastSets;
    bool bSetsChange = false;
    // H.264: an input joined at an open group's key picture, rewritten up to its next refresh picture
    // (see CwSeam.h); the next input goes on with it where it goes on from the picture shown last.
    std::unique_ptr<H264Restart> restart;
};

class SegmentCopier {
public:
    SegmentCopier(const Segment& seg, const InputInfo& info, size_t nSegment, JobTimeline& job, RunState& state,
                  Progress& progress, OutputTimes* times);

    // in was opened (and probed) on the segment's file; ahead is its first packet when the probe read
    // it already; path is the output's. Returns a CLIPWRIGHT_* code.
    int Run(mediakit::AvInputPtr in, mediakit::AvPacketPtr ahead, const std::string& path);

private:
    int64_t FirstShownUs(const PictureStamps::Stream& stream);
    int Read(AVPacket* pkt);
    int Take(AVPacket* pkt);
    int WriteSoundTrail(bool bLast);
    void SeekBefore(int64_t nMarginUs);
    void StartGroup(const AVPacket* pkt);
    int Flush();
    int GiveParameterSets(AVPacket* key, bool bJoined);
    void StartAfresh(const AVPacket* key);
    bool WrittenBefore(const AVPacket* key) const;
    int64_t SoundFromUs(const AVPacket* key) const;
    bool SoundInPart(const AVPacket* p, int64_t nFromUs) const;
    static bool IsPcm(const AVCodecParameters* par);
    int CutSoundBefore(AVPacket* pkt, const AVStream* st, int64_t nFromUs) const;
    int Emit(AVPacket* pkt);

    const Segment& m_seg;
    const InputInfo& m_info;
    const size_t m_nSegment;
    JobTimeline& m_job;
    RunState& m_state;
    Progress& m_progress;
    OutputTimes* m_times;

    mediakit::AvInputPtr m_in;
    mediakit::AvPacketPtr m_ahead; // the first packet the look read ahead; dropped by a seek
    int m_nRef = -1;               // the stream that sets the time
    int64_t m_nStartUs = 0, m_nRefStartUs = 0, m_nBeginUs = 0;
    int64_t m_nSeekUs = 0;       // where reading started
    int64_t m_nMarginUs = 0;     // how far before the begin the last seek earlier went
    SegmentGate m_gate{0, 0, 0}; // set up by Run
    std::unique_ptr<PictureStamps> m_stamps;
    // Program and transport streams of H.264 and H.265: their frames cut here, so that each picture
    // has the stamps of the packet it starts in (null: libavformat's frames).
    std::unique_ptr<PesFrameReader> m_frames;
    // AVI and raw streams: their pictures' order (H.264 and H.265 by their order counts, MPEG-4 part 2
    // and MPEG-1/2 by their types), which the stamps show them by (null: their containers tell, or
    // nothing does).
    std::unique_ptr<PictureOrder> m_order;
    // H.264 and H.265: the parameter sets the pictures' stream parameters carry.
    ParameterSets m_sets;
    // H.265: the key picture, the next picture written, starts afresh (a broken link).
    bool m_bBrokenLink = false;
    // Packets from the last key frame at or before the begin, held until the begin is passed.
    std::vector<mediakit::AvPacketPtr> m_pending;
    // Pictures after the end, set aside until a picture shown before one written needs them.
    std::vector<mediakit::AvPacketPtr> m_trail;
    // Sound after the end, set aside until the pictures' end is known; and where the pictures
    // written end on the input's clock (us).
    std::vector<mediakit::AvPacketPtr> m_soundTrail;
    int64_t m_nPicturesEndUs = INT64_MIN;
    // How far this input moves onto the job's timeline (us): the pictures by one amount; each
    // other stream by that, closed up to where it ended before (set with its first packet). Where
    // its sound starts on the input's clock (us): see SoundFromUs.
    int64_t m_nSegShiftUs = 0, m_nSoundFromUs = 0;
    std::vector<int64_t> m_shiftUs, m_lastUs, m_stepUs; // per output stream
};

} // namespace clipwright
