/*
 * Works out when a recording started and ended and which source the times came from.
 * GetRecordingTimeRange reads the file's first megabyte once and skips a media header when one is
 * present. Own-container recordings go to OwnRange, which scans groups at the head and tail; if
 * that fails, control falls through to the other sources. Those are tried in order: a "ZQ" start
 * time from a PS or TS map, libav's creation metadata, and last the file's modification time minus
 * the duration. Durations outside OwnRange come from libav, either probed here or passed in by the
 * caller.
 */
#include "RecordingTime.h"

#include "AvLog.h"
#include "LibavPtr.h"
#include "MediaHeader.h"
#include "OwnContainer.h"
#include "ProgramStream.h"
#include "ProgramStreamInput.h"
#include "TimeUtil.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <sys/stat.h>

#include <cstdio>
#include <vector>

namespace mediakit {

namespace {

// One megabyte: the size of the head read for detection and of the tail scanned for the last
// group.
const size_t kProbeBytes = 1u << 20;

std::vector<uint8_t> ReadRange(FILE* f, int64_t offset, size_t len)
{
    std::vector<uint8_t> buf(len);
    if (fseeko(f, off_t(offset), SEEK_SET) != 0)
        return {};
    // The buffer shrinks to the bytes actually read, so it is short near the end of the file and
    // empty on a read error.
    buf.resize(std::fread(buf.data(), 1, len, f));
    return buf;
}

// The last resort of every format: the file was last written when the recording ended.
bool FileTimeStart(const std::string& path, int64_t durationMs, int64_t* startMs)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    // Example: tv_sec 1000 and tv_nsec 500000000 give 1000500 ms.
    const int64_t mtimeMs = int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    *startMs = mtimeMs - durationMs;
    return true;
}

// Range of an own recording: start from the file header (or the first group), end from the last
// complete group found in the last megabyte plus one frame interval. A recording without absolute
// time takes its length from the groups' relative time stamps and its start from the file time.
bool OwnRange(const std::string& path, RecordingTimeRange* out)
{
    COwnReader r;
    if (!r.Open(path))
        return false;
    OwnGroup first;
    if (r.ReadGroup(&first, false) != COwnReader::Result::Group)
        return false;
    int64_t start = first.absTimeMs;
    if (r.HasFileHeader() && r.FileHeader().hasStartTime)
        start = r.FileHeader().startTimeMs;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    fseeko(f, 0, SEEK_END);
    const int64_t size = ftello(f);
    // The tail never begins before the data offset, so header bytes are never fed to the scanner;
    // a file under a megabyte is scanned whole from its data.
    const int64_t from = std::max<int64_t>(int64_t(r.DataOffset()), size - int64_t(kProbeBytes));
    const std::vector<uint8_t> tail = ReadRange(f, from, size_t(size - from));
    std::fclose(f);
    COwnScanner sc;
    sc.Feed(tail.data(), tail.size());
    sc.EndOfInput();
    int64_t lastAbs = first.absTimeMs;
    int64_t lastRel = first.relTimeMs;
    uint32_t fps = first.frameRate;
    OwnGroup g;
    while (sc.Next(&g, false) == OwnParse::Ok) {
        lastRel = std::max<int64_t>(lastRel, g.relTimeMs);
        // The frame rate is taken only from video groups that move the absolute time forward, so
        // the last group's rate decides the added frame.
        if (g.absTimeMs > lastAbs) {
            lastAbs = g.absTimeMs;
            if (g.groupType == OWN_GROUP_VIDEO && g.frameRate)
                fps = g.frameRate;
        }
    }
    // Integer division: 25 fps gives 40 ms, and 30 fps gives 33.
    const int64_t frameMs = fps ? 1000 / fps : 0;
    // A start of 0 means neither the header nor the first group carried absolute time.
    if (start != 0) {
        out->startMs = start;
        out->endMs = std::max(start, lastAbs + frameMs);
        out->source = RecordingTimeSource::OwnContainer;
    } else {
        // Example: first rel 1000, last rel 61000 and a 40 ms frame give 60040 ms.
        const int64_t durationMs = std::max<int64_t>(0, lastRel + frameMs - int64_t(first.relTimeMs));
        if (!FileTimeStart(path, durationMs, &out->startMs))
            return false;
        out->endMs = out->startMs + durationMs;
        out->source = RecordingTimeSource::FileTime;
    }
    out->durationMs = out->endMs - out->startMs;
    return true;
}

LibavFileFacts ProbeWithLibav(const std::string& path, size_t skip)
{
    LibavFileFacts info;
    AVFormatContext* pOpened = nullptr;
    const int r = OpenRecordingInput(&pOpened, path, skip);
    AvInputPtr pInput(pOpened);
    if (r < 0)
        LogAvFailure("mediakit::GetRecordingTimeRange()", "OpenRecordingInput", path, r);
    else
        info = LibavFactsOf(pInput.get());
    // Closes the probed context before the facts are returned.
    pInput.reset();
    return info;
}

} // namespace

LibavFileFacts LibavFactsOf(const AVFormatContext* fc)
{
    LibavFileFacts info;
    if (!fc)
        return info;
    info.opened = fc->nb_streams > 0;
    // libav's duration is in microseconds, so dividing by 1000 gives ms.
    if (fc->duration != AV_NOPTS_VALUE && fc->duration > 0)
        info.durationMs = fc->duration / 1000;
    // MP4 and MKV carry creation_time, AVI a "date" (ICRD) tag.
    for (const char* key : {"creation_time", "date"}) {
        AVDictionaryEntry* e = av_dict_get(fc->metadata, key, nullptr, 0);
        int64_t ms = 0;
        // The first key that parses to a positive time wins, so creation_time is preferred over
        // date.
        if (e && ParseIsoTime(e->value, &ms) && ms > 0) {
            info.hasCreationTime = true;
            info.creationMs = ms;
            break;
        }
    }
    return info;
}

bool GetRecordingTimeRange(const std::string& path, RecordingTimeRange* out, const LibavFileFacts* pKnown)
{
    if (!out)
        return false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    const std::vector<uint8_t> head = ReadRange(f, 0, kProbeBytes);
    std::fclose(f);
    size_t skip = 0;
    STMEDIAHEADER mh;
    const bool hasHeader = ReadMediaHeader(head.data(), head.size(), &mh);
    if (hasHeader)
        skip = MK_MEDIAHEADER_SIZE;
    const bool ownHeader = IsOwnFileHeaderMagic(head.data() + skip, head.size() - skip);
    // Groups without any header (cut out of a recording, saved from a stream) carry their times too.
    OwnGroup firstGroup;
    size_t groupBytes = 0;
    // Bare groups are tried only when neither header is present, and the first group must parse
    // from byte 0.
    const bool bareGroups = !hasHeader && !ownHeader
        && ParseOwnGroup(head.data(), head.size(), &firstGroup, &groupBytes, false) == OwnParse::Ok;
    // When OwnRange fails, the other sources are still tried instead of returning false.
    if ((ownHeader || bareGroups || (hasHeader && mh.wSystemFormat == SYSFMT_OWN)) && OwnRange(path, out))
        return true;

    ZqStreamInfo z;
    // The TS map is searched only when no PS map parses, and the descriptor counts only with a
    // start time.
    const bool zq = (FindProgramStreamMap(head.data() + skip, head.size() - skip, &z)
                     || FindTsProgramMap(head.data() + skip, head.size() - skip, &z))
        && z.hasZq && z.hasStartTime;
    // libav is probed even when the descriptor gives the start, because the duration still comes
    // from it.
    const LibavFileFacts av = pKnown ? *pKnown : ProbeWithLibav(path, skip);
    if (!av.opened && !zq)
        return false;
    out->durationMs = av.durationMs;
    if (zq) {
        out->startMs = z.startTimeMs;
        out->source = RecordingTimeSource::ZqDescriptor;
    } else if (av.hasCreationTime) {
        out->startMs = av.creationMs;
        out->source = RecordingTimeSource::CreationTime;
    } else {
        if (!FileTimeStart(path, av.durationMs, &out->startMs))
            return false;
        out->source = RecordingTimeSource::FileTime;
    }
    // A duration libav did not know stays 0, so the end equals the start.
    out->endMs = out->startMs + out->durationMs;
    return true;
}

} // namespace mediakit
