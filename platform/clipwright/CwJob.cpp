// The two job runners: recordings libavformat reads, copied segment by segment (SegmentCopier), and
// the own container, copied group by group; and what both share: checking the inputs, the temporary
// file and the progress.
#include "CwJob.h"

#include "Clipwright.h"
#include "CwInput.h"
#include "CwSegmentCopier.h"
#include "CwSegmentGate.h"

#include "AvLog.h"
#include "LibavPtr.h"
#include "OwnContainer.h"
#include "ProgramStreamInput.h"
#include "SameFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace clipwright {

namespace {

namespace fs = std::filesystem;

// libavformat's interrupt callback: a nonzero return aborts the blocking open or read in progress.
// opaque is the RunState that each segment's AVIOInterruptCB carries, so setting bStop from any
// thread cuts I/O short.
int Interrupt(void* opaque)
{
    return static_cast<RunState*>(opaque)->bStop.load() ? 1 : 0;
}

// looks[s] may hold segment s's input opened already (see LooksAt).
int RunLibavJob(const std::vector<Segment>& segments, const std::vector<InputInfo>& infos,
                const std::vector<std::shared_ptr<InputLook>>& looks, const std::string& path, RunState& state,
                Progress& progress, OutputTimes* times)
{
    JobTimeline job;
    // Set only when the job has more than one segment.
    job.bKeepLastShown = segments.size() > 1;
    // True when any input's stream i carries parameter sets other than the first input's stream i.
    // Indexing infos[0] is in range because RunJob has already rejected every input whose stream
    // count differs from the first's.
    for (const InputInfo& info : infos)
        for (size_t i = 0; i < info.shape.streams.size(); ++i)
            job.bSetsChange = job.bSetsChange || info.shape.streams[i].paramSets != infos[0].shape.streams[i].paramSets;
    // Segments are copied in order into one shared JobTimeline, so each SegmentCopier continues
    // where the previous one left off.
    for (size_t s = 0; s < segments.size(); ++s) {
        const Segment& seg = segments[s];
        const InputInfo& info = infos[s];
        const AVIOInterruptCB interrupt{Interrupt, &state};
        mediakit::AvInputPtr in;
        mediakit::AvPacketPtr ahead;
        int r = 0;
        // The context that listing opened is reused only while the look still holds this file's
        // current input. Moving it out empties the look, so it serves one run. Its interrupt
        // callback is then pointed at this run's state.
        if (looks[s] && looks[s]->HoldsCurrentInput(seg.path)) {
            in = std::move(looks[s]->in);
            ahead = std::move(looks[s]->ahead);
            in->interrupt_callback = interrupt;
        } else {
            AVFormatContext* pOpened = nullptr;
            r = mediakit::OpenRecordingInput(&pOpened, seg.path, info.nSkip, &interrupt);
            in.reset(pOpened);
        }
        // Checked before r, so an open aborted through Interrupt reports CLIPWRIGHT_E_STOPPED
        // rather than CLIPWRIGHT_E_OPEN.
        if (state.bStop)
            return CLIPWRIGHT_E_STOPPED;
        if (r < 0) {
            mediakit::LogAvFailure("clipwright::RunJob()", "OpenRecordingInput", seg.path, r);
            return CLIPWRIGHT_E_OPEN;
        }
        SegmentCopier copier(seg, info, s, job, state, progress, times);
        if ((r = copier.Run(std::move(in), std::move(ahead), path)) != CLIPWRIGHT_OK)
            return r;
    }
    // The output is started lazily by the copiers. Without one, no segment wrote anything, which
    // is reported as a range error.
    if (!job.out || !job.out->Started())
        return CLIPWRIGHT_E_RANGE;
    const int r = job.out->Finish();
    // Duration is the latest clock end of any stream minus the first output time, in ms. For
    // example, ends {5 000 000, 4 980 000} µs and nFirstOutUs 1 000 000 give 4000 ms. With no
    // ends, it stays INT64_MIN and yields 0.
    int64_t nEndUs = INT64_MIN;
    for (int64_t e : job.clockEndUs)
        nEndUs = std::max(nEndUs, e);
    times->nDurationMs = nEndUs > job.nFirstOutUs ? (nEndUs - job.nFirstOutUs) / 1000 : 0;
    return r;
}

// ---- the own container ----------------------------------------------------------------------

int RunOwnJob(const std::vector<Segment>& segments, const std::vector<InputInfo>& infos, const std::string& path,
              RunState& state, Progress& progress, OutputTimes* times)
{
    // fclose runs on every early return. The success path releases the file and closes it itself
    // to check the result.
    std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!out)
        return CLIPWRIGHT_E_OUTPUT;
    auto put = [&](const uint8_t* p, size_t n) { return std::fwrite(p, 1, n, out.get()) == n; };
    // Sequence and frame numbers run on across all segments, so a merge numbers its groups as one
    // file.
    uint32_t nSequence = 0, nVideo = 0, nAudio = 0;
    // Output-relative time in ms at which the next segment starts.
    int64_t nNextRel = 0;
    for (size_t s = 0; s < segments.size(); ++s) {
        const Segment& seg = segments[s];
        mediakit::COwnReader r;
        if (!r.Open(seg.path))
            return CLIPWRIGHT_E_OPEN;
        const std::vector<mediakit::OwnIndexEntry> index = r.BuildIndex();
        const mediakit::OwnIndexEntry* first = nullptr;
        // The earliest media entry is the recording's zero, from which Segment's begin and end are
        // measured. For example, first at 2000 with nBeginMs 5000 and nEndMs 9000 gives nBeginRel
        // 7000 and nEndRel 11000.
        for (const auto& e : index)
            if (e.hasMedia && (!first || e.relTimeMs < first->relTimeMs))
                first = &e;
        if (!first)
            return CLIPWRIGHT_E_OPEN;
        const int64_t nBeginRel = int64_t(first->relTimeMs) + seg.nBeginMs;
        const int64_t nEndRel = seg.nEndMs < 0 ? INT64_MAX : int64_t(first->relTimeMs) + seg.nEndMs;
        const mediakit::OwnIndexEntry* start = nullptr;
        // Picks the last video key frame at or before nBeginRel, or the first key frame after it
        // if none comes before. For example, key frames at 4000, 6000 and 8000 with nBeginRel 7000
        // give start 6000.
        for (const auto& e : index) {
            if (!(e.hasMedia && e.keyFrame && e.groupType == mediakit::OWN_GROUP_VIDEO))
                continue;
            if (int64_t(e.relTimeMs) <= nBeginRel || !start)
                start = &e;
            if (int64_t(e.relTimeMs) > nBeginRel)
                break;
        }
        // A range whose end falls at or before its starting key frame has nothing to copy.
        if (!start || int64_t(start->relTimeMs) >= nEndRel)
            return CLIPWRIGHT_E_RANGE;
        if (!r.SeekTo(start->offset))
            return CLIPWRIGHT_E_OPEN;
        const int64_t nOrigin = start->relTimeMs;
        // Headers and the absolute start come from the first segment only. The start is the key
        // frame's own absolute time, else the first input's absolute start shifted by the key
        // frame's distance from the first media entry.
        if (s == 0) {
            times->nAbsStartMs =
                start->absTimeMs ? start->absTimeMs : infos[0].nAbsStartMs + (nOrigin - int64_t(first->relTimeMs));
            times->bKnown = true;
            if (r.HasMediaHeader()) {
                uint8_t h[MK_MEDIAHEADER_SIZE];
                mediakit::WriteMediaHeader(r.MediaHeader(), h);
                if (!put(h, sizeof(h)))
                    return CLIPWRIGHT_E_WRITE;
            }
            if (r.HasFileHeader()) {
                mediakit::OwnFileHeader header = r.FileHeader();
                // The header declares a start time when it already had one or the key frame
                // supplied one, and it always takes the clip's start.
                header.hasStartTime = header.hasStartTime || start->absTimeMs != 0;
                header.startTimeMs = times->nAbsStartMs;
                uint8_t h[mediakit::OWN_FILE_HEADER_SIZE];
                mediakit::WriteOwnFileHeader(header, h);
                if (!put(h, sizeof(h)))
                    return CLIPWRIGHT_E_WRITE;
            }
        }
        // The furthest output time this segment reaches. A picture counts to the end of its frame,
        // so the next segment begins after it.
        int64_t nSegEnd = nNextRel;
        auto write = [&](mediakit::OwnGroup& g) {
            const int64_t rel = g.relTimeMs;
            // Rebases onto the output timeline. For example, with origin 6000 and nNextRel 0, a
            // group at 6040 becomes 40. With origin 1000 and nNextRel 4040, a group at 1000
            // becomes 4040.
            const int64_t newRel = rel - nOrigin + nNextRel;
            // relTimeMs is 32-bit, so a longer output is refused rather than wrapped.
            if (newRel > UINT32_MAX)
                return CLIPWRIGHT_E_RANGE;
            g.relTimeMs = uint32_t(newRel);
            g.sequence = nSequence++;
            // A later input of a merge continues the first one's clock.
            if (s > 0 && g.absTimeMs)
                g.absTimeMs = times->nAbsStartMs + newRel;
            const mediakit::OwnBlock* media = g.MediaBlock();
            // Video and sound are numbered separately. A group without media takes the number of
            // the last picture written, or 0 before any picture.
            if (media && g.groupType == mediakit::OWN_GROUP_VIDEO)
                g.frameNumber = nVideo++;
            else if (media)
                g.frameNumber = nAudio++;
            else
                g.frameNumber = nVideo ? nVideo - 1 : 0;
            const std::vector<uint8_t> bytes = mediakit::SerializeOwnGroup(g);
            if (!put(bytes.data(), bytes.size()))
                return CLIPWRIGHT_E_WRITE;
            // Integer division, so 25 frames per second gives 40 ms. A frame rate of 0 adds
            // nothing.
            const int64_t frameMs = g.frameRate ? 1000 / g.frameRate : 0;
            if (media && g.groupType == mediakit::OWN_GROUP_VIDEO)
                nSegEnd = std::max(nSegEnd, newRel + frameMs);
            else
                nSegEnd = std::max(nSegEnd, newRel);
            // Measured from the requested begin, so groups between the starting key frame and the
            // begin report negative progress.
            progress.Set(s, rel - nBeginRel);
            return CLIPWRIGHT_OK;
        };
        // A group's time is where its picture is shown; groups come in decode order. Pictures after
        // the end wait aside until one of the range or one shown before a picture written needs them.
        PictureTrail trail(nEndRel);
        std::vector<mediakit::OwnGroup> aside;
        mediakit::OwnGroup g;
        while (r.ReadGroup(&g, true) == mediakit::COwnReader::Result::Group) {
            if (state.bStop)
                return CLIPWRIGHT_E_STOPPED;
            const int64_t rel = g.relTimeMs;
            // Groups before the starting key frame, which a read after SeekTo can still deliver,
            // are skipped.
            if (rel < nOrigin)
                continue;
            if (g.groupType == mediakit::OWN_GROUP_VIDEO && g.MediaBlock()) {
                bool bWriteTrail = false;
                // Drop ends this segment's read. bWriteTrail flushes the held pictures, in decode
                // order, before the current one. Trail holds the current picture aside instead of
                // writing it.
                const GateStep step = trail.Next(true, rel, &bWriteTrail);
                if (step == GateStep::Drop)
                    break;
                for (size_t i = 0; bWriteTrail && i < aside.size(); ++i)
                    if (const int rw = write(aside[i]); rw != CLIPWRIGHT_OK)
                        return rw;
                if (bWriteTrail)
                    aside.clear();
                if (step == GateStep::Trail) {
                    aside.push_back(std::move(g));
                    continue;
                }
            } else if (rel >= nEndRel) {
                continue;
            }
            if (const int rw = write(g); rw != CLIPWRIGHT_OK)
                return rw;
        }
        if (state.bStop)
            return CLIPWRIGHT_E_STOPPED;
        // The next segment continues where this one's last picture or group ended.
        nNextRel = nSegEnd;
    }
    times->nDurationMs = nNextRel;
    // Flushed first so that a buffered write failure is reported as CLIPWRIGHT_E_WRITE and not
    // lost.
    if (std::fflush(out.get()) != 0)
        return CLIPWRIGHT_E_WRITE;
    return std::fclose(out.release()) == 0 ? CLIPWRIGHT_OK : CLIPWRIGHT_E_WRITE;
}

// One look per input, taken before the inputs are checked so that the check finds each file known
// and the copy has its opened context: the look that listing the file took while the file is
// unchanged, else a new one, which keeps its context while fewer than kMaxKeptInputs are kept.
// Null where the file cannot be looked at; the check says why.
std::vector<std::shared_ptr<InputLook>> LooksAt(const std::vector<Segment>& segments)
{
    std::vector<std::shared_ptr<InputLook>> looks(segments.size());
    size_t nKept = 0;
    for (size_t i = 0; i < segments.size(); ++i) {
        const Segment& seg = segments[i];
        if (seg.path.empty())
            continue;
        // A look from listing is reused only while its file is unchanged and fewer than
        // kMaxKeptInputs contexts are kept. Otherwise a new look is taken, told whether it may
        // keep its context.
        if (seg.pLook && seg.pLook->HoldsCurrentInput(seg.path) && nKept < kMaxKeptInputs)
            looks[i] = seg.pLook;
        else
            looks[i] = LookAtInput(seg.path, nKept < kMaxKeptInputs);
        // Counts only looks that actually hold an opened context, which caps open inputs at
        // kMaxKeptInputs.
        nKept += looks[i] && looks[i]->in ? 1 : 0;
    }
    return looks;
}

// ---- the destination --------------------------------------------------------------------------

// Beside the destination, so the final rename stays on one file system.
std::string TemporaryPath(const std::string& dst)
{
    // The process id and the counter keep names apart across processes and across runs within this
    // one. For example, "/v/a.mp4" in process 1234 first gives "/v/.a.mp4.cw1234-0.part".
    static std::atomic<unsigned> s_nCounter{0};
    const fs::path p(dst);
    const std::string name = "." + p.filename().string() + ".cw" + std::to_string(::getpid()) + "-"
        + std::to_string(s_nCounter.fetch_add(1)) + ".part";
    return (p.parent_path().empty() ? fs::path(name) : p.parent_path() / name).string();
}

} // namespace

// Checks run from container down to picture format, and the first difference found is the one
// reported.
const char* JoinMismatch(const Shape& a, const Shape& b)
{
    if (a.storage != b.storage || a.container != b.container || a.bMediaHeader != b.bMediaHeader)
        return "another container";
    if (a.streams.size() != b.streams.size())
        return "other streams";
    for (size_t i = 0; i < a.streams.size(); ++i) {
        const StreamShape& x = a.streams[i];
        const StreamShape& y = b.streams[i];
        if (x.nType != y.nType || x.nCodecId != y.nCodecId)
            return "another codec";
        if (x.nWidth != y.nWidth || x.nHeight != y.nHeight)
            return "another picture size";
        if (x.nSampleRate != y.nSampleRate)
            return "another sample rate";
        if (x.nChannels != y.nChannels)
            return "other channels";
        // When either stream has no parameter sets, only type, codec, size, rate and channels are
        // compared.
        if (x.paramSets.empty() || y.paramSets.empty())
            continue;
        if (x.nNalLengthSize != y.nNalLengthSize)
            return "another NAL unit length size";
        // A byte stream's pictures carry their sets, whatever they describe.
        if (x.nNalLengthSize == 0 || x.paramSets == y.paramSets)
            continue;
        // Bit depth and chroma format are compared only when both sides know them (nonzero, and 0
        // or above, respectively).
        if (x.nBitDepth && y.nBitDepth && x.nBitDepth != y.nBitDepth)
            return "another bit depth";
        if (x.nChromaFormat >= 0 && y.nChromaFormat >= 0 && x.nChromaFormat != y.nChromaFormat)
            return "another chroma format";
    }
    return nullptr;
}

void LogJoinMismatch(const char* pszWhere, const std::string& first, const std::string& next, const char* pszWhat)
{
    std::fprintf(stderr, "%s: %s cannot be joined to %s: %s\n", pszWhere, next.c_str(), first.c_str(), pszWhat);
}

int RunJob(const std::vector<Segment>& segments, const std::string& dst, RunState& state)
{
    // Reset first, so a failed run never leaves the previous run's percent behind.
    state.nPercent = 0;
    if (segments.empty())
        return CLIPWRIGHT_E_EMPTY;
    if (dst.empty())
        return CLIPWRIGHT_E_PARAM;
    std::error_code ec;
    // The destination must be a file name in an existing directory. A relative name with no
    // directory part uses the current one.
    if (fs::is_directory(dst, ec))
        return CLIPWRIGHT_E_OUTPUT;
    const fs::path parent = fs::path(dst).parent_path();
    if (!parent.empty() && !fs::is_directory(parent, ec))
        return CLIPWRIGHT_E_OUTPUT;
    // Taken before InspectInput, so inspection finds each file already looked at and the copy can
    // reuse its context.
    std::vector<std::shared_ptr<InputLook>> looks = LooksAt(segments);
    std::vector<InputInfo> infos(segments.size());
    std::vector<int64_t> weights;
    for (size_t i = 0; i < segments.size(); ++i) {
        const Segment& seg = segments[i];
        if (seg.path.empty() || seg.nBeginMs < 0)
            return CLIPWRIGHT_E_PARAM;
        if (mediakit::IsSameFile(seg.path, dst))
            return CLIPWRIGHT_E_SAME_FILE;
        if (!InspectInput(seg.path, &infos[i]))
            return CLIPWRIGHT_E_OPEN;
        if (infos[i].bSampleEncrypted)
            return CLIPWRIGHT_E_ENCRYPTED;
        // Every input is compared with the first; input 0 is compared with itself and always
        // passes.
        if (const char* what = JoinMismatch(infos[0].shape, infos[i].shape)) {
            LogJoinMismatch("clipwright::RunJob()", segments[0].path, seg.path, what);
            return CLIPWRIGHT_E_MISMATCH;
        }
        if (seg.nEndMs >= 0 && seg.nEndMs <= seg.nBeginMs)
            return CLIPWRIGHT_E_RANGE;
        const int64_t length = infos[i].shape.nDurationMs;
        if (length > 0 && seg.nBeginMs >= length)
            return CLIPWRIGHT_E_RANGE;
        // The end is clamped to the known length. For example, length 60000 and begin 10000 give a
        // weight of 50000 whether nEndMs is -1 or 90000.
        const int64_t end = seg.nEndMs < 0 ? length : std::min<int64_t>(seg.nEndMs, std::max<int64_t>(length, 1));
        weights.push_back(seg.nWeightMs > 0 ? seg.nWeightMs : std::max<int64_t>(end - seg.nBeginMs, 1));
        if (state.bStop)
            return CLIPWRIGHT_E_STOPPED;
    }
    Progress progress(state, weights);
    const std::string tmp = TemporaryPath(dst);
    OutputTimes times;
    // All inputs share the first's storage, since JoinMismatch refused any that differ.
    int r = infos[0].shape.storage == Storage::Own ? RunOwnJob(segments, infos, tmp, state, progress, &times)
                                                   : RunLibavJob(segments, infos, looks, tmp, state, progress, &times);
    // A stop that arrives after the copy finished still discards the output.
    if (r == CLIPWRIGHT_OK && state.bStop)
        r = CLIPWRIGHT_E_STOPPED;
    // Only a complete copy replaces dst; on any failure the temporary file is removed and dst is
    // left as it was.
    if (r == CLIPWRIGHT_OK && std::rename(tmp.c_str(), dst.c_str()) != 0)
        r = CLIPWRIGHT_E_OUTPUT;
    if (r != CLIPWRIGHT_OK) {
        std::remove(tmp.c_str());
        return r;
    }
    // The file time is the last resort for the absolute time of containers that have no other
    // place for it (raw streams); it says when the recording ended.
    if (times.bKnown) {
        // Access and modification times are both set to the recording's end. For example, 1 000
        // 500 ms gives 1000 s and 500 000 000 ns.
        const int64_t endMs = times.nAbsStartMs + times.nDurationMs;
        struct timespec ts[2];
        ts[0].tv_sec = ts[1].tv_sec = time_t(endMs / 1000);
        ts[0].tv_nsec = ts[1].tv_nsec = long(endMs % 1000) * 1000000L;
        ::utimensat(AT_FDCWD, dst.c_str(), ts, 0);
    }
    // 100 is reported only once the file is in place.
    state.nPercent = 100;
    return CLIPWRIGHT_OK;
}

} // namespace clipwright
