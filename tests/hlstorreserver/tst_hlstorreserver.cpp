// The HLS server on its own, fed RTP as the publisher feeds it and read back over HTTP on 127.0.0.1:
// the time stamps of sources with B-frames, what an ended publication answers, and the clients that
// must not take the server from the viewers (silent, slow, idle, too many from one address).
#include "HLSTorreServer.h"
#include "HlsHttpServer.h"
#include "HlsPublish.h"
#include "HlsTimeline.h"
#include "LibavPtr.h"
#include "ParamSets.h"
#include "TestSupport.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace mediakit;

Q_DECLARE_METATYPE(std::vector<int64_t>)
Q_DECLARE_METATYPE(std::vector<bool>)

namespace {

constexpr int kIoBoundMs = 5000; // how long a client waits for the server before it gives up

// ---- a plain HTTP client over POSIX sockets, every wait bounded ----

class Socket {
public:
    Socket() = default;
    explicit Socket(int nPort) { Connect(nPort); }
    ~Socket() { Close(); }
    Socket(Socket&& o) noexcept : m_fd(o.m_fd) { o.m_fd = -1; }
    Socket& operator=(Socket&& o) noexcept
    {
        std::swap(m_fd, o.m_fd);
        return *this;
    }

    bool Connect(int nPort)
    {
        Close();
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(nPort));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0)
            Close();
        return m_fd >= 0;
    }
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    bool IsOpen() const { return m_fd >= 0; }

    bool Send(const std::string& s)
    {
        size_t done = 0;
        while (m_fd >= 0 && done < s.size()) {
            const ssize_t n = ::send(m_fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return m_fd >= 0;
    }

    // Up to 64 KB that arrive within nTimeoutMs; 0 bytes with *pbClosed when the server closed.
    std::string Receive(int nTimeoutMs, bool* pbClosed)
    {
        *pbClosed = false;
        pollfd p{m_fd, POLLIN, 0};
        if (m_fd < 0 || ::poll(&p, 1, nTimeoutMs) <= 0)
            return std::string();
        char buf[65536];
        const ssize_t n = ::recv(m_fd, buf, sizeof(buf), 0);
        if (n <= 0) {
            *pbClosed = true;
            return std::string();
        }
        return std::string(buf, size_t(n));
    }

    // Reads, dropping what arrives, until the server closes the connection; false when it is still
    // open after nTimeoutMs.
    bool WaitClosedByServer(int nTimeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            bool bClosed = false;
            Receive(100, &bClosed);
            if (bClosed)
                return true;
        }
        return false;
    }

private:
    int m_fd = -1;
};

struct Reply {
    int nStatus = 0;                            // 0: no reply
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
};

// Reads one reply; HEAD replies have no body whatever their length says.
Reply ReadReply(Socket* s, bool bHead = false)
{
    Reply r;
    std::string in;
    size_t headerEnd = std::string::npos;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kIoBoundMs);
    bool bClosed = false;
    while (headerEnd == std::string::npos && !bClosed && std::chrono::steady_clock::now() < end) {
        in += s->Receive(100, &bClosed);
        headerEnd = in.find("\r\n\r\n");
    }
    if (headerEnd == std::string::npos || in.compare(0, 9, "HTTP/1.1 ") != 0)
        return r;
    size_t pos = in.find("\r\n");
    r.nStatus = std::stoi(in.substr(9, 3));
    while (pos < headerEnd) {
        const size_t next = in.find("\r\n", pos + 2);
        const std::string line = in.substr(pos + 2, next - pos - 2);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            for (char& c : name)
                c = char(tolower(static_cast<unsigned char>(c)));
            r.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
        }
        pos = next;
    }
    const size_t nLength =
        bHead ? 0 : size_t(std::stoull(r.headers.count("content-length") ? r.headers["content-length"] : "0"));
    r.body = in.substr(headerEnd + 4);
    while (r.body.size() < nLength && !bClosed && std::chrono::steady_clock::now() < end)
        r.body += s->Receive(100, &bClosed);
    if (r.body.size() != nLength)
        r.nStatus = 0;
    return r;
}

std::string Request(const std::string& path, const std::string& method = "GET", bool bKeepAlive = false)
{
    return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + (bKeepAlive ? "" : "Connection: close\r\n")
        + "\r\n";
}

Reply Get(int nPort, const std::string& path, const std::string& method = "GET")
{
    Socket s(nPort);
    if (!s.IsOpen() || !s.Send(Request(path, method)))
        return Reply();
    return ReadReply(&s, method == "HEAD");
}

int FreePort()
{
    hls::CHttpServer probe;
    return probe.Bind(0) ? probe.Port() : 0;
}

// ---- sources: a recording's pictures, cut into RTP packets as the publisher's transform does ----

struct SourcePicture {
    std::vector<uint8_t> data; // Annex-B access unit
    int64_t nPts = 0;          // 90 kHz
    bool bKey = false;
};

// Runs fn(packet, time base) on every packet of the file's video stream as libavformat reads them,
// in decode order; nothing when it cannot read the file or finds no video.
template <class Fn> void ForEachVideoPacket(const QString& strPath, Fn fn)
{
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, QFile::encodeName(strPath).constData(), nullptr, nullptr) < 0)
        return;
    AvInputPtr ctx(raw);
    if (avformat_find_stream_info(ctx.get(), nullptr) < 0)
        return;
    const int v = av_find_best_stream(ctx.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (v < 0)
        return;
    const AVRational tb = ctx->streams[v]->time_base;
    AvPacketPtr pkt = makePacket();
    while (av_read_frame(ctx.get(), pkt.get()) >= 0) {
        if (pkt->stream_index == v)
            fn(*pkt, tb);
        av_packet_unref(pkt.get());
    }
}

std::vector<SourcePicture> ReadPictures(const QString& strPath)
{
    std::vector<SourcePicture> out;
    ForEachVideoPacket(strPath, [&](const AVPacket& pkt, AVRational tb) {
        if (pkt.pts == AV_NOPTS_VALUE)
            return;
        SourcePicture p;
        p.data.assign(pkt.data, pkt.data + pkt.size);
        p.nPts = av_rescale_q(pkt.pts, tb, AVRational{1, 90000});
        p.bKey = (pkt.flags & AV_PKT_FLAG_KEY) != 0;
        out.push_back(std::move(p));
    });
    return out;
}

// The NAL units of an access unit without its delimiters: what identifies a picture on both sides.
std::string PictureKey(const uint8_t* data, size_t len)
{
    std::string key;
    for (const auto& nal : SplitAnnexB(data, len)) {
        if (nal.second == 0 || (nal.first[0] & 0x1f) == 9)
            continue;
        key += std::to_string(nal.second) + ":";
        key.append(reinterpret_cast<const char*>(nal.first), nal.second);
    }
    return key;
}

// A publication of the test's server fed as the publisher feeds it, its packets numbered on across
// feeds; removed when the test leaves, also through a failed check.
class Publication {
public:
    explicit Publication(const std::string& strName) : m_nId(CreateHlsPublication(strName)) {}
    ~Publication()
    {
        if (m_nId >= 0)
            HLS_TRS_DestoryPublish(m_nId);
    }
    Publication(const Publication&) = delete;
    Publication& operator=(const Publication&) = delete;

    bool IsCreated() const { return m_nId >= 0; }

    // Feeds the pictures as one pass of the source, their RTP time stamps counted from nBase.
    bool Feed(const std::vector<SourcePicture>& pictures, uint32_t nBase = 0)
    {
        for (const SourcePicture& pic : pictures) {
            std::vector<std::vector<uint8_t>> nals;
            for (const auto& nal : SplitAnnexB(pic.data.data(), pic.data.size())) {
                if (nal.second > 0 && (nal.first[0] & 0x1f) != 9)
                    nals.emplace_back(nal.first, nal.first + nal.second);
            }
            if (!FeedHlsPicture(m_nId, nals, nBase + uint32_t(pic.nPts), &m_nSeq))
                return false;
        }
        return true;
    }

    int Stop() { return HLS_TRS_StopPublish(m_nId); }

    // HLS_TRS_DestoryPublish's result; afterwards the object holds no publication.
    int Remove()
    {
        const int nResult = HLS_TRS_DestoryPublish(m_nId);
        m_nId = -1;
        return nResult;
    }

private:
    int m_nId;
    uint16_t m_nSeq = 0;
};

struct ListedSegment {
    double dDurationS = 0;
    std::string uri;
};

std::vector<ListedSegment> ParsePlaylist(const std::string& text)
{
    std::vector<ListedSegment> out;
    double dDur = -1;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t eol = text.find('\n', pos);
        const std::string line = text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        pos = eol == std::string::npos ? text.size() : eol + 1;
        if (line.rfind("#EXTINF:", 0) == 0)
            dDur = std::stod(line.substr(8));
        else if (!line.empty() && line[0] != '#' && dDur >= 0) {
            out.push_back(ListedSegment{dDur, line});
            dDur = -1;
        }
    }
    return out;
}

struct ReadPicture {
    int64_t nPts = 0, nDts = 0;
    std::string key;
};

// The pictures of a transport stream as libavformat reads them, in decode order.
std::vector<ReadPicture> ReadTransportStream(const QString& strPath)
{
    std::vector<ReadPicture> out;
    ForEachVideoPacket(strPath, [&](const AVPacket& pkt, AVRational) {
        out.push_back(ReadPicture{pkt.pts, pkt.dts, PictureKey(pkt.data, size_t(pkt.size))});
    });
    return out;
}

bool WriteFile(const QString& strPath, const std::string& data)
{
    QFile f(strPath);
    return f.open(QIODevice::WriteOnly) && f.write(data.data(), qint64(data.size())) == qint64(data.size());
}

hls::HttpReply Served(const std::string&)
{
    hls::HttpReply r;
    r.nStatus = 200;
    r.body = std::make_shared<const std::string>("ok");
    return r;
}

} // namespace

class TestHlsTorreServer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void timelineOfReorderedPictures_data();
    void timelineOfReorderedPictures();
    void bFramesKeepTheirTimes_data();
    void bFramesKeepTheirTimes();
    void endedPublicationIsGone();
    void idleAndSlowClientsLockNoOneOut();
    void answers_data();
    void answers();
    void perAddressCapRefusesBeyondIt();
    void idleAndSlowConnectionsAreClosed_data();
    void idleAndSlowConnectionsAreClosed();
    void busyKeepAliveStaysOpen();

private:
    const std::vector<SourcePicture>& Source(int nBFrames);
    QTemporaryDir m_dir;
    int m_nPort = 0;
    std::map<int, std::vector<SourcePicture>> m_sources;
};

void TestHlsTorreServer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_nPort = FreePort();
    QVERIFY(m_nPort > 0);
    QCOMPARE(HLS_TRS_Create(0, m_nPort), HLS_TRS_OK);
    QCOMPARE(HLS_TRS_Start(10), HLS_TRS_OK);
    QCOMPARE(HLS_TRS_GetPort(), m_nPort);
}

void TestHlsTorreServer::cleanupTestCase()
{
    QCOMPARE(HLS_TRS_Stop(), HLS_TRS_OK);
    QCOMPARE(HLS_TRS_Destory(), HLS_TRS_OK);
}

// Eight seconds at 25 pictures a second, a key picture every second.
const std::vector<SourcePicture>& TestHlsTorreServer::Source(int nBFrames)
{
    auto it = m_sources.find(nBFrames);
    if (it != m_sources.end())
        return it->second;
    const QString strPath = m_dir.filePath(QStringLiteral("b%1.ts").arg(nBFrames));
    std::vector<SourcePicture> pictures;
    if (MakeWithTool(strPath,
                     {"--container", "ts", "--size", "160x120", "--duration", "8", "--gop", "25", "--bframes",
                      QString::number(nBFrames)}))
        pictures = ReadPictures(strPath);
    return m_sources[nBFrames] = pictures;
}

void TestHlsTorreServer::timelineOfReorderedPictures_data()
{
    QTest::addColumn<std::vector<int64_t>>("rtp"); // in decode order, frames of 3600
    QTest::addColumn<std::vector<bool>>("key");
    QTest::addColumn<std::vector<int64_t>>("pts"); // expected, from the line's start
    QTest::addColumn<int>("depth");
    const int64_t f = 3600;
    QTest::newRow("no reordering") << std::vector<int64_t>{0, f, 2 * f, 3 * f}
                                   << std::vector<bool>{true, false, false, false}
                                   << std::vector<int64_t>{0, f, 2 * f, 3 * f} << 0;
    QTest::newRow("two B-frames") << std::vector<int64_t>{0, 3 * f, f, 2 * f, 6 * f, 4 * f, 5 * f}
                                  << std::vector<bool>{true, false, false, false, false, false, false}
                                  << std::vector<int64_t>{0, 3 * f, f, 2 * f, 6 * f, 4 * f, 5 * f} << 1;
    QTest::newRow("three B-frames, pyramid")
        << std::vector<int64_t>{0, 4 * f, 2 * f, f, 3 * f, 8 * f, 6 * f, 5 * f, 7 * f}
        << std::vector<bool>{true, false, false, false, false, false, false, false, false}
        << std::vector<int64_t>{0, 4 * f, 2 * f, f, 3 * f, 8 * f, 6 * f, 5 * f, 7 * f} << 2;
    // The source starts again from its first picture: the line runs on one frame after the last.
    QTest::newRow("restart at a key picture")
        << std::vector<int64_t>{0, 3 * f, f, 2 * f, 0, 3 * f, f, 2 * f}
        << std::vector<bool>{true, false, false, false, true, false, false, false}
        << std::vector<int64_t>{0, 3 * f, f, 2 * f, 4 * f, 7 * f, 5 * f, 6 * f} << 1;
    QTest::newRow("time stamps wrap") << std::vector<int64_t>{0xffffffffLL - f, 0xffffffffLL + 1, f - 1, 2 * f - 1}
                                      << std::vector<bool>{true, false, false, false}
                                      << std::vector<int64_t>{0, f + 1, 2 * f, 3 * f} << 0;
    QTest::newRow("jump forward of a minute")
        << std::vector<int64_t>{0, f, 60 * 90000} << std::vector<bool>{true, false, true}
        << std::vector<int64_t>{0, f, 2 * f} << 0;
}

// Presentation times keep the source's steps; decode times rise by one frame, trail each picture's
// presentation time by the reordering depth, and never pass it.
void TestHlsTorreServer::timelineOfReorderedPictures()
{
    QFETCH(std::vector<int64_t>, rtp);
    QFETCH(std::vector<bool>, key);
    QFETCH(std::vector<int64_t>, pts);
    QFETCH(int, depth);
    hls::CHlsTimeline line;
    std::vector<int64_t> out;
    for (size_t i = 0; i < rtp.size(); ++i)
        out.push_back(line.Present(uint32_t(rtp[i]), key[i]) - hls::CHlsTimeline::kStart);
    QCOMPARE(out, pts);
    std::vector<int64_t> shown = out;
    const std::vector<int64_t> dts = line.Decode(&shown);
    QCOMPARE(shown, out); // a source in order keeps its presentation times
    QCOMPARE(line.ReorderDepth(), depth);
    for (size_t i = 0; i < dts.size(); ++i) {
        QVERIFY2(dts[i] <= out[i], qPrintable(QStringLiteral("picture %1").arg(i)));
        if (i > 0)
            QVERIFY2(dts[i] > dts[i - 1], qPrintable(QStringLiteral("picture %1").arg(i)));
    }
    QCOMPARE(dts.front(), out.front() - depth * 3600);
}

void TestHlsTorreServer::bFramesKeepTheirTimes_data()
{
    QTest::addColumn<int>("bframes");
    QTest::addColumn<int>("passes");
    QTest::addColumn<uint32_t>("rtpBase");
    QTest::newRow("no B-frames") << 0 << 1 << uint32_t(1000);
    QTest::newRow("2 B-frames, time stamps wrap") << 2 << 1 << uint32_t(0xffff0000u);
    QTest::newRow("3 B-frames") << 3 << 1 << uint32_t(123456);
    QTest::newRow("3 B-frames, source played twice") << 3 << 2 << uint32_t(5000);
}

// A recording with B-frames published and read back by libavformat from the listed segments: every
// picture keeps the source's presentation time (less one offset per pass of the source), decode
// times rise, and each segment lasts as long as its pictures.
void TestHlsTorreServer::bFramesKeepTheirTimes()
{
    QFETCH(int, bframes);
    QFETCH(int, passes);
    QFETCH(uint32_t, rtpBase);
    const std::vector<SourcePicture>& src = Source(bframes);
    QVERIFY(src.size() >= 200);
    constexpr int64_t kFrame = 3600;
    std::map<std::string, size_t> indexOf;
    for (size_t i = 0; i < src.size(); ++i)
        indexOf[PictureKey(src[i].data.data(), src[i].data.size())] = i;
    QCOMPARE(indexOf.size(), src.size());

    const std::string base = "bframes" + std::to_string(bframes) + "x" + std::to_string(passes);
    Publication pub(base + ".m3u8");
    QVERIFY(pub.IsCreated());
    for (int i = 0; i < passes; ++i)
        QVERIFY(pub.Feed(src, rtpBase));

    const Reply list = Get(m_nPort, "/" + base + ".m3u8");
    QCOMPARE(list.nStatus, 200);
    const std::vector<ListedSegment> segments = ParsePlaylist(list.body);
    QVERIFY2(segments.size() >= 3, list.body.c_str());
    std::string all;
    for (size_t i = 0; i < segments.size(); ++i) {
        const Reply seg = Get(m_nPort, "/" + segments[i].uri);
        QCOMPARE(seg.nStatus, 200);
        all += seg.body;
        const QString strSeg = m_dir.filePath(QStringLiteral("%1-%2.ts").arg(QString::fromStdString(base)).arg(i));
        QVERIFY(WriteFile(strSeg, seg.body));
        const size_t nPictures = ReadTransportStream(strSeg).size();
        const double dExpected = double(nPictures) * kFrame / 90000;
        QVERIFY2(
            std::fabs(segments[i].dDurationS - dExpected) <= double(kFrame) / 90000 + 0.0005,
            qPrintable(
                QStringLiteral("segment %1: %2 s for %3 pictures").arg(i).arg(segments[i].dDurationS).arg(nPictures)));
    }
    const QString strAll = m_dir.filePath(QString::fromStdString(base) + ".ts");
    QVERIFY(WriteFile(strAll, all));
    const std::vector<ReadPicture> read = ReadTransportStream(strAll);
    QVERIFY(read.size() >= 150);

    // Which source picture each is, and the offset of its pass.
    std::vector<int64_t> passOffsets;
    size_t nPrev = 0;
    for (size_t i = 0; i < read.size(); ++i) {
        const ReadPicture& r = read[i];
        auto it = indexOf.find(r.key);
        QVERIFY2(it != indexOf.end(), qPrintable(QStringLiteral("picture %1 is none of the source's").arg(i)));
        const size_t idx = it->second;
        if (i > 0) {
            QVERIFY2(r.nDts > read[i - 1].nDts, qPrintable(QStringLiteral("picture %1: dts steps back").arg(i)));
            // Pictures follow each other; a new pass begins at the source's first picture.
            QVERIFY2(idx == nPrev + 1 || (idx == 0 && nPrev + 1 == src.size()),
                     qPrintable(QStringLiteral("picture %1 is source picture %2 after %3").arg(i).arg(idx).arg(nPrev)));
        }
        QVERIFY2(r.nPts >= r.nDts, qPrintable(QStringLiteral("picture %1: pts before dts").arg(i)));
        const int64_t offset = r.nPts - src[idx].nPts;
        if (i == 0 || idx == 0)
            passOffsets.push_back(offset);
        QVERIFY2(offset == passOffsets.back(),
                 qPrintable(QStringLiteral("picture %1 (source %2): offset %3, pass offset %4")
                                .arg(i)
                                .arg(idx)
                                .arg(offset)
                                .arg(passOffsets.back())));
        nPrev = idx;
    }
    // The second pass runs on one frame after the last picture of the first.
    int64_t nMin = src.front().nPts, nMax = nMin;
    for (const SourcePicture& p : src) {
        nMin = std::min(nMin, p.nPts);
        nMax = std::max(nMax, p.nPts);
    }
    for (size_t i = 1; i < passOffsets.size(); ++i)
        QCOMPARE(passOffsets[i] - passOffsets[i - 1], nMax - nMin + kFrame);
    QVERIFY(int(passOffsets.size()) <= passes);

    QCOMPARE(pub.Stop(), HLS_TRS_OK);
    QCOMPARE(pub.Remove(), HLS_TRS_OK);
}

// A stopped publication (failed or removed) is not live any more: its playlist and segments are 404
// at once, and its name can be published again.
void TestHlsTorreServer::endedPublicationIsGone()
{
    const std::string name = "ended.m3u8";
    Publication pub(name);
    QVERIFY(pub.IsCreated());
    QVERIFY(pub.Feed(Source(0)));
    const Reply list = Get(m_nPort, "/" + name);
    QCOMPARE(list.nStatus, 200);
    const std::vector<ListedSegment> segments = ParsePlaylist(list.body);
    QVERIFY(!segments.empty());
    QCOMPARE(Get(m_nPort, "/" + segments.back().uri).nStatus, 200);

    QCOMPARE(pub.Stop(), HLS_TRS_OK);
    QCOMPARE(Get(m_nPort, "/" + name).nStatus, 404);
    QCOMPARE(Get(m_nPort, "/" + segments.back().uri).nStatus, 404);
    // What a stopped publication is still fed is not served.
    QVERIFY(pub.Feed(Source(0)));
    QCOMPARE(Get(m_nPort, "/" + name).nStatus, 404);
    QCOMPARE(pub.Remove(), HLS_TRS_OK);
    QCOMPARE(Get(m_nPort, "/" + name).nStatus, 404);

    Publication again(name);
    QVERIFY(again.IsCreated());
    QCOMPARE(again.Stop(), HLS_TRS_OK);
    QCOMPARE(again.Remove(), HLS_TRS_OK);
}

// Sockets that never speak, requests whose headers never end and keep-alive connections left idle,
// all at once from the viewers' own address: a viewer's playlist request is still answered.
void TestHlsTorreServer::idleAndSlowClientsLockNoOneOut()
{
    const std::string name = "crowded.m3u8";
    Publication pub(name);
    QVERIFY(pub.IsCreated());
    QVERIFY(pub.Feed(Source(0)));

    std::vector<Socket> held;
    for (int i = 0; i < 200; ++i) {
        held.emplace_back(m_nPort);
        QVERIFY(held.back().IsOpen());
    }
    for (int i = 0; i < 8; ++i) {
        held.emplace_back(m_nPort);
        QVERIFY(held.back().Send("GET /" + name + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    }
    for (int i = 0; i < 8; ++i) {
        held.emplace_back(m_nPort);
        QVERIFY(held.back().Send(Request("/" + name, "GET", true)));
        QCOMPARE(ReadReply(&held.back()).nStatus, 200);
    }
    const Reply r = Get(m_nPort, "/" + name);
    QCOMPARE(r.nStatus, 200);
    QVERIFY(r.body.rfind("#EXTM3U", 0) == 0);
    held.clear();
    QCOMPARE(pub.Stop(), HLS_TRS_OK);
    QCOMPARE(pub.Remove(), HLS_TRS_OK);
}

void TestHlsTorreServer::answers_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::newRow("GET") << "GET"
                         << "/known" << 200 << "served";
    QTest::newRow("HEAD") << "HEAD"
                          << "/known" << 200 << "";
    QTest::newRow("query left out") << "GET"
                                    << "/known?x=1" << 200 << "served";
    QTest::newRow("unknown path") << "GET"
                                  << "/unknown" << 404 << "";
    QTest::newRow("POST") << "POST"
                          << "/known" << 405 << "";
}

// The HTTP layer hands the handler the path and sends what it answers, cache header included.
void TestHlsTorreServer::answers()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, body);
    hls::CHttpServer server;
    QVERIFY(server.Bind(0));
    QVERIFY(server.Start(hls::HttpLimits{}, [](const std::string& p) {
        hls::HttpReply r;
        if (p == "/known") {
            r.nStatus = 200;
            r.body = std::make_shared<const std::string>("served");
            r.szContentType = "text/plain";
            r.szCacheControl = "public, max-age=1";
        }
        return r;
    }));
    Reply r = Get(server.Port(), path.toStdString(), method.toStdString());
    QCOMPARE(r.nStatus, status);
    QCOMPARE(QString::fromStdString(r.body), body);
    if (status == 200) {
        QCOMPARE(QString::fromStdString(r.headers["cache-control"]), QStringLiteral("public, max-age=1"));
        QCOMPARE(QString::fromStdString(r.headers["content-length"]), QStringLiteral("6"));
    }
}

// One address holds at most its share; a connection beyond it is closed unanswered, and one more is
// taken again once one of the others has gone.
void TestHlsTorreServer::perAddressCapRefusesBeyondIt()
{
    hls::HttpLimits limits;
    limits.nMaxPerAddress = 4;
    limits.bCapLoopback = true;
    limits.nIdleTimeoutS = 60;
    hls::CHttpServer server;
    QVERIFY(server.Bind(0));
    QVERIFY(server.Start(limits, &Served));
    std::vector<Socket> held;
    for (int i = 0; i < 4; ++i)
        held.emplace_back(server.Port());
    QVERIFY(waitFor([&] { return server.Connections() == 4; }, kIoBoundMs));

    Socket extra(server.Port());
    QVERIFY(extra.IsOpen()); // the kernel takes it; the server closes it
    extra.Send(Request("/x"));
    QCOMPARE(ReadReply(&extra).nStatus, 0);
    QVERIFY(extra.WaitClosedByServer(kIoBoundMs));

    held.front().Close();
    QVERIFY(waitFor([&] { return server.Connections() == 3; }, kIoBoundMs));
    QCOMPARE(Get(server.Port(), "/x").nStatus, 200);
    // The held ones were never refused.
    QVERIFY(held.back().Send(Request("/x")));
    QCOMPARE(ReadReply(&held.back()).nStatus, 200);
}

void TestHlsTorreServer::idleAndSlowConnectionsAreClosed_data()
{
    QTest::addColumn<QString>("opening"); // sent at once
    QTest::addColumn<QString>("trickle"); // then one byte every 200 ms (none: silence)
    QTest::addColumn<bool>("answered");   // a reply comes before the silence
    QTest::newRow("silent socket") << ""
                                   << "" << false;
    QTest::newRow("idle after a reply") << QString::fromStdString(Request("/x", "GET", true)) << "" << true;
    QTest::newRow("headers never end") << "GET /x HTTP/1.1\r\n"
                                       << "X-Slow: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                                       << false;
    QTest::newRow("request line never ends")
        << ""
        << "GET /aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa" << false;
}

// With a second of idleness and a second for headers, the server closes each of these itself; the
// trickling ones stay busy enough never to be idle, so only the header limit ends them.
void TestHlsTorreServer::idleAndSlowConnectionsAreClosed()
{
    QFETCH(QString, opening);
    QFETCH(QString, trickle);
    QFETCH(bool, answered);
    hls::HttpLimits limits;
    limits.nIdleTimeoutS = 1;
    limits.nHeaderTimeoutMs = 1000;
    hls::CHttpServer server;
    QVERIFY(server.Bind(0));
    QVERIFY(server.Start(limits, &Served));
    Socket s(server.Port());
    QVERIFY(s.IsOpen());
    if (!opening.isEmpty())
        QVERIFY(s.Send(opening.toStdString()));
    if (answered)
        QCOMPARE(ReadReply(&s).nStatus, 200);
    bool bClosed = false;
    for (const char c : trickle.toStdString()) {
        if (!s.Send(std::string(1, c)))
            break; // the server has gone already
        s.Receive(200, &bClosed);
        if (bClosed)
            break;
    }
    // A trickle outlasts both limits many times over: only a server that counts from the request's
    // start closes it before the last byte.
    if (trickle.isEmpty())
        QVERIFY(s.WaitClosedByServer(10000));
    else
        QVERIFY(bClosed);
    QVERIFY(waitFor([&] { return server.Connections() == 0; }, kIoBoundMs));
}

// A viewer that keeps asking on one connection, for longer than the idle and header limits together,
// is never cut off.
void TestHlsTorreServer::busyKeepAliveStaysOpen()
{
    hls::HttpLimits limits;
    limits.nIdleTimeoutS = 1;
    limits.nHeaderTimeoutMs = 500;
    hls::CHttpServer server;
    QVERIFY(server.Bind(0));
    QVERIFY(server.Start(limits, &Served));
    Socket s(server.Port());
    for (int i = 0; i < 12; ++i) {
        QVERIFY(s.Send(Request("/x", "GET", true)));
        QCOMPARE(ReadReply(&s).nStatus, 200);
        bool bClosed = false;
        s.Receive(300, &bClosed); // a player's pause between requests
        QVERIFY2(!bClosed, qPrintable(QStringLiteral("closed after request %1").arg(i)));
    }
    QCOMPARE(server.Connections(), size_t(1));
}

QTEST_GUILESS_MAIN(TestHlsTorreServer)
#include "tst_hlstorreserver.moc"
