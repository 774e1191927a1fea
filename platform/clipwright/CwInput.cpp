#include "CwInput.h"

#include "CwSeam.h"

#include "AvLog.h"
#include "LibavPtr.h"
#include "OwnContainer.h"
#include "ProgramStreamInput.h"
#include "RecordingTime.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

namespace clipwright {

namespace {

// One demuxer reads the whole ISO family; a QuickTime file says so by its brand, or by having none (its
// first box is no file type box). Its clips are QuickTime files again: the MP4 muxer refuses some of
// what QuickTime holds (G.711 sound, for one) and writes another brand.
bool IsQuickTime(const AVFormatContext* in)
{
    if (std::strncmp(in->iformat->name, "mov,", 4) != 0)
        return false;
    const AVDictionaryEntry* brand = av_dict_get(in->metadata, "major_brand", nullptr, 0);
    return !brand || std::strncmp(brand->value, "qt", 2) == 0;
}

bool InspectOwn(const std::string& path, InputInfo* out)
{
    mediakit::COwnReader r;
    if (!r.Open(path))
        return false;
    mediakit::OwnGroup g;
    StreamShape video{AVMEDIA_TYPE_VIDEO, 0, 0, 0, 0, 0};
    StreamShape audio{AVMEDIA_TYPE_AUDIO, 0, 0, 0, 0, 0};
    if (r.HasFileHeader()) {
        const mediakit::OwnFileHeader& h = r.FileHeader();
        video = {AVMEDIA_TYPE_VIDEO, h.videoCodec, h.width, h.height, 0, 0};
        audio = {AVMEDIA_TYPE_AUDIO, int(h.audioCodec), 0, 0, int(h.sampleRate), h.audioChannels};
    } else if (r.HasMediaHeader()) {
        video.nCodecId = r.MediaHeader().wVideoCodec;
        audio = {AVMEDIA_TYPE_AUDIO,
                 r.MediaHeader().wAudioCodec,
                 0,
                 0,
                 int(r.MediaHeader().dwSampleRate),
                 r.MediaHeader().byAudioChannels};
    }
    // A recording without file header names its picture size in the groups only.
    if (!video.nWidth) {
        while (r.ReadGroup(&g, false) == mediakit::COwnReader::Result::Group) {
            if (g.groupType == mediakit::OWN_GROUP_VIDEO && g.MediaBlock()) {
                video.nWidth = g.width;
                video.nHeight = g.height;
                break;
            }
        }
    }
    out->shape.storage = Storage::Own;
    out->shape.container = "own";
    out->shape.bMediaHeader = r.HasMediaHeader();
    out->shape.streams = {video};
    if (audio.nCodecId)
        out->shape.streams.push_back(audio);
    out->nSkip = r.HasMediaHeader() ? MK_MEDIAHEADER_SIZE : 0;
    if (r.HasMediaHeader())
        out->mediaHeader = r.MediaHeader();
    return true;
}

// Opens the container once: its streams, its first packet and what the time range needs come from
// that one open. The context goes to *pKeep when asked for, its first packet to *pAhead.
bool InspectLibav(const std::string& path, const std::vector<uint8_t>& head, InputInfo* out,
                  mediakit::LibavFileFacts* pFacts, mediakit::AvInputPtr* pKeep, mediakit::AvPacketPtr* pAhead)
{
    STMEDIAHEADER mh;
    if (mediakit::ReadMediaHeader(head.data(), head.size(), &mh)) {
        out->nSkip = MK_MEDIAHEADER_SIZE;
        out->mediaHeader = mh;
    }
    AVFormatContext* pOpened = nullptr;
    const int r = mediakit::OpenRecordingInput(&pOpened, path, out->nSkip);
    mediakit::AvInputPtr in(pOpened);
    if (r < 0) {
        mediakit::LogAvFailure("clipwright::InspectInput()", "OpenRecordingInput", path, r);
        return false;
    }
    out->shape.storage = Storage::Libav;
    out->shape.container = in->iformat->name;
    if (IsQuickTime(in.get()))
        out->shape.container = "mov";
    out->shape.bMediaHeader = out->nSkip != 0;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVCodecParameters* p = in->streams[i]->codecpar;
        if (!IsCopiedStream(in.get(), p))
            continue;
        StreamShape stream{p->codec_type, p->codec_id, p->width, p->height, p->sample_rate, p->ch_layout.nb_channels};
        const ParameterSets sets = ParameterSetsOf(p);
        if (!sets.nals.empty()) {
            stream.paramSets = SetsKey(sets);
            stream.nNalLengthSize = sets.nLengthSize;
            stream.nBitDepth = sets.nBitDepth;
            stream.nChromaFormat = sets.nChromaFormat;
        }
        out->shape.streams.push_back(stream);
    }
    if (in->duration != AV_NOPTS_VALUE && in->duration > 0)
        out->shape.nDurationMs = in->duration / 1000;
    if (out->shape.streams.empty())
        return false;
    *pFacts = mediakit::LibavFactsOf(in.get());
    mediakit::AvPacketPtr pkt = mediakit::makePacket();
    if (av_read_frame(in.get(), pkt.get()) >= 0) {
        size_t n = 0;
        out->bSampleEncrypted = av_packet_get_side_data(pkt.get(), AV_PKT_DATA_ENCRYPTION_INFO, &n) != nullptr;
        if (pAhead)
            *pAhead = std::move(pkt);
    }
    // Only program and transport streams carry a stream map with the system's descriptors.
    if (IsPacketStream(out->shape.container)) {
        const uint8_t* p = head.data() + std::min(out->nSkip, head.size());
        const size_t n = head.size() - std::min(out->nSkip, head.size());
        mediakit::ZqStreamInfo z;
        if (mediakit::FindProgramStreamMap(p, n, &z) || mediakit::FindTsProgramMap(p, n, &z)) {
            out->zq = z;
            out->bZqStart = z.hasZq && z.hasStartTime;
        }
    }
    if (pKeep)
        *pKeep = std::move(in);
    return true;
}

// Reads the file itself; InspectInput keeps what it found.
bool InspectFile(const std::string& path, InputInfo* out, mediakit::AvInputPtr* pKeep = nullptr,
                 mediakit::AvPacketPtr* pAhead = nullptr)
{
    *out = InputInfo();
    const std::vector<uint8_t> head = mediakit::ReadFileHead(path, 1u << 20);
    if (head.empty())
        return false;
    size_t skip = 0;
    STMEDIAHEADER mh;
    const bool header = mediakit::ReadMediaHeader(head.data(), head.size(), &mh);
    if (header)
        skip = MK_MEDIAHEADER_SIZE;
    mediakit::OwnGroup g;
    size_t consumed = 0;
    const bool own = (header && mh.wSystemFormat == SYSFMT_OWN)
        || mediakit::IsOwnFileHeaderMagic(head.data() + skip, head.size() - skip)
        || (!header
            && mediakit::ParseOwnGroup(head.data(), head.size(), &g, &consumed, false) == mediakit::OwnParse::Ok);
    mediakit::LibavFileFacts facts;
    if (!(own ? InspectOwn(path, out) : InspectLibav(path, head, out, &facts, pKeep, pAhead)))
        return false;
    // The range reader is given what the open learnt, so the file is not probed a second time.
    mediakit::RecordingTimeRange range;
    if (!mediakit::GetRecordingTimeRange(path, &range, own ? nullptr : &facts)) {
        if (pKeep)
            pKeep->reset();
        return false;
    }
    out->nAbsStartMs = range.startMs;
    if (own || !out->shape.nDurationMs)
        out->shape.nDurationMs = range.durationMs;
    return true;
}

bool StampOf(const std::string& path, FileStamp* out)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return false;
    *out = {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    return true;
}

// A merge list is rebuilt with the same files each time the caller's table changes, and the merge
// looks at every file again before it copies: probing opens the file, reads its first frames and
// scans its time range, so what a probe found is kept while the file stays as it was.
class ProbeCache {
public:
    bool Find(const std::string& key, const FileStamp& stamp, InputInfo* out)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_entries.find(key);
        if (it == m_entries.end() || !(it->second.stamp == stamp))
            return false;
        *out = it->second.info;
        return true;
    }
    void Put(const std::string& key, const FileStamp& stamp, const InputInfo& info)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_entries.size() >= kMaxEntries && !m_entries.count(key))
            m_entries.clear(); // a long session's worth of files; dropping them all only costs probes
        m_entries[key] = {stamp, info};
    }

private:
    static constexpr size_t kMaxEntries = 1024;
    struct Entry {
        FileStamp stamp;
        InputInfo info;
    };
    std::mutex m_mutex;
    std::map<std::string, Entry> m_entries;
};

ProbeCache& Cache()
{
    static ProbeCache s_cache;
    return s_cache;
}

} // namespace

bool IsCopiedStream(const AVFormatContext* in, const AVCodecParameters* p)
{
    if (p->codec_type == AVMEDIA_TYPE_VIDEO || p->codec_type == AVMEDIA_TYPE_AUDIO)
        return true;
    // G.711 in a transport stream is a private data stream to libavformat: its bytes are the sound.
    return p->codec_type == AVMEDIA_TYPE_DATA && p->codec_id == AV_CODEC_ID_BIN_DATA
        && std::strcmp(in->iformat->name, "mpegts") == 0;
}

bool InputLook::HoldsCurrentInput(const std::string& path) const
{
    FileStamp now;
    return in && bStamped && StampOf(path, &now) && now == stamp;
}

std::shared_ptr<InputLook> LookAtInput(const std::string& path, bool bKeepOpen)
{
    auto look = std::make_shared<InputLook>();
    // The stamp is taken before the probe: a file that changes while it is probed has a newer
    // stamp by the next look and is probed again.
    look->bStamped = StampOf(path, &look->stamp);
    std::error_code ec;
    const std::string key = look->bStamped ? std::filesystem::canonical(path, ec).string() : std::string();
    const bool cached = look->bStamped && !ec;
    if (cached && Cache().Find(key, look->stamp, &look->info))
        return look;
    if (!InspectFile(path, &look->info, bKeepOpen ? &look->in : nullptr, bKeepOpen ? &look->ahead : nullptr))
        return nullptr;
    if (cached)
        Cache().Put(key, look->stamp, look->info);
    return look;
}

bool InspectInput(const std::string& path, InputInfo* out)
{
    const std::shared_ptr<InputLook> look = LookAtInput(path, false);
    if (!look)
        return false;
    *out = look->info;
    return true;
}

bool ProbeShape(const std::string& path, Shape* out, bool* pbEncrypted, std::shared_ptr<InputLook>* ppLook,
                bool bKeepOpen)
{
    std::shared_ptr<InputLook> look = LookAtInput(path, ppLook && bKeepOpen);
    if (!look)
        return false;
    *out = look->info.shape;
    *pbEncrypted = look->info.bSampleEncrypted;
    if (ppLook)
        *ppLook = std::move(look);
    return true;
}

} // namespace clipwright
