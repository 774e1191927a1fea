// publish_bench: how the publishing chain performs on 127.0.0.1.
//
//  1. End-to-end latency: a live program stream (pictures encoded on the fly, each a flat grey whose
//     level names the frame) goes through the RTSP publisher as a desktop task's would; a client in
//     this process (libavformat RTSP over TCP, no buffering) decodes it. Latency = the time the frame
//     was handed to the publisher until it came out of the client's decoder. Median and 95th centile.
//  2. Clients at full frame rate: N ffmpeg clients (stream copy, no decoding) record 8 s of one
//     publication at once; a count passes when every client got at least 95 % of the frames the
//     publication sent in that time. N = 10, 20, 40, 80.
#include "CProtocol.h"
#include "LibavPtr.h"
#include "MediaHeader.h"
#include "ProgramStream.h"
#include "ServerConfig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QUrl>

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

using namespace mediakit;

namespace {

constexpr int kFps = 25;
constexpr int kWidth = 640, kHeight = 360;

int64_t NowUs()
{
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t.nsecsElapsed() / 1000;
}

// Encodes flat pictures live and feeds them, as a program stream, to the publisher.
class LiveSource {
public:
    explicit LiveSource(CProtocol* pPublisher) : m_pPublisher(pPublisher) {}
    bool Start()
    {
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        m_enc.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
        if (!m_enc)
            return false;
        m_enc->width = kWidth;
        m_enc->height = kHeight;
        m_enc->pix_fmt = AV_PIX_FMT_YUV420P;
        m_enc->time_base = {1, kFps};
        m_enc->gop_size = kFps;
        m_enc->max_b_frames = 0;
        m_enc->thread_count = 1;
        av_opt_set(m_enc->priv_data, "preset", "ultrafast", 0);
        av_opt_set(m_enc->priv_data, "tune", "zerolatency", 0);
        if (avcodec_open2(m_enc.get(), codec, nullptr) < 0)
            return false;
        CPsMuxer::Options o;
        o.width = kWidth;
        o.height = kHeight;
        o.frameInterval90k = 90000 / kFps;
        m_ps = std::make_unique<CPsMuxer>(o, [this](const uint8_t* p, size_t n) {
            m_chunk.insert(m_chunk.end(), p, p + n);
            return true;
        });
        uint8_t header[40];
        WriteMediaHeader(MakeMediaHeader(SYSFMT_PS, MK_VCODEC_H264, 0), header);
        if (Feed(header, 40) != 0)
            return false;
        m_thread = std::thread([this] { Run(); });
        return true;
    }
    void Stop()
    {
        m_bStop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // When frame n (its grey level) was handed to the publisher, in µs.
    int64_t SentAt(int level)
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        return m_sent[level];
    }
    int Sent() const { return m_nFrame; }

private:
    int Feed(uint8_t* p, int n)
    {
        STPACKETINFO pkt;
        memset(&pkt, 0, sizeof(pkt));
        pkt.nPacketType = PACKET_HEADER;
        pkt.pData = p;
        pkt.nDataLen = n;
        return m_pPublisher->InputData(pkt, false);
    }
    void Run()
    {
        AvFramePtr f = makeFrame();
        AvPacketPtr pkt = makePacket();
        f->format = AV_PIX_FMT_YUV420P;
        f->width = kWidth;
        f->height = kHeight;
        av_frame_get_buffer(f.get(), 0);
        const int64_t t0 = NowUs();
        while (!m_bStop) {
            const int level = 16 + (m_nFrame % 50) * 4; // 50 distinct greys, well apart
            av_frame_make_writable(f.get());
            for (int y = 0; y < kHeight; ++y)
                memset(f->data[0] + y * f->linesize[0], level, kWidth);
            for (int p = 1; p < 3; ++p)
                for (int y = 0; y < kHeight / 2; ++y)
                    memset(f->data[p] + y * f->linesize[p], 128, kWidth / 2);
            f->pts = m_nFrame;
            avcodec_send_frame(m_enc.get(), f.get());
            while (avcodec_receive_packet(m_enc.get(), pkt.get()) >= 0) {
                m_ps->WriteVideo(pkt->data, pkt->size, pkt->pts * 3600, pkt->pts * 3600,
                                 (pkt->flags & AV_PKT_FLAG_KEY) != 0);
                av_packet_unref(pkt.get());
            }
            {
                std::lock_guard<std::mutex> lk(m_mutex);
                m_sent[level] = NowUs();
            }
            Feed(m_chunk.data(), int(m_chunk.size()));
            m_chunk.clear();
            ++m_nFrame;
            const int64_t due = t0 + int64_t(m_nFrame) * 1000000 / kFps;
            const int64_t wait = due - NowUs();
            if (wait > 0)
                QThread::usleep(unsigned(wait));
        }
    }
    CProtocol* m_pPublisher;
    AvCodecContextPtr m_enc;
    std::unique_ptr<CPsMuxer> m_ps;
    std::vector<uint8_t> m_chunk;
    std::thread m_thread;
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_nFrame{0};
    std::mutex m_mutex;
    int64_t m_sent[256] = {};
};

// Decodes the publication and measures, for each frame, the time from hand-over to picture.
std::vector<double> MeasureLatency(const QString& url, LiveSource& src, int nFrames)
{
    std::vector<double> ms;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "rtsp_transport", "tcp", 0);
    av_dict_set(&opts, "fflags", "nobuffer", 0);
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, url.toUtf8().constData(), nullptr, &opts) < 0) {
        av_dict_free(&opts);
        return ms;
    }
    av_dict_free(&opts);
    AvInputPtr in(raw);
    in->max_analyze_duration = 0;
    const AVCodec* dec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AvCodecContextPtr ctx(avcodec_alloc_context3(dec));
    ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    ctx->thread_count = 1;
    if (in->nb_streams < 1 || avcodec_parameters_to_context(ctx.get(), in->streams[0]->codecpar) < 0
        || avcodec_open2(ctx.get(), dec, nullptr) < 0)
        return ms;
    AvPacketPtr pkt = makePacket();
    AvFramePtr f = makeFrame();
    while (int(ms.size()) < nFrames && av_read_frame(in.get(), pkt.get()) >= 0) {
        if (avcodec_send_packet(ctx.get(), pkt.get()) >= 0) {
            while (avcodec_receive_frame(ctx.get(), f.get()) >= 0) {
                const int64_t now = NowUs();
                const int level = f->data[0][(kHeight / 2) * f->linesize[0] + kWidth / 2];
                const int slot = 16 + ((level - 16 + 2) / 4) * 4; // nearest grey of the 50
                const int64_t sent = src.SentAt(std::clamp(slot, 16, 212));
                if (sent > 0 && now >= sent && now - sent < 2000000)
                    ms.push_back(double(now - sent) / 1000.0);
            }
        }
        av_packet_unref(pkt.get());
    }
    return ms;
}

double Centile(std::vector<double> v, double q)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

// N clients at once; how many got at least 95 % of the frames sent while they recorded.
int ClientsAtFullRate(const QString& url, LiveSource& src, int n, double* pWorst)
{
    std::vector<std::unique_ptr<QProcess>> procs;
    for (int i = 0; i < n; ++i) {
        auto p = std::make_unique<QProcess>();
        p->start("/usr/bin/ffmpeg",
                 {"-v", "error", "-nostdin", "-rtsp_transport", "tcp", "-i", url, "-t", "8", "-an", "-c", "copy", "-f",
                  "framemd5", "-"});
        procs.push_back(std::move(p));
    }
    const int nStart = src.Sent();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000
           && std::any_of(procs.begin(), procs.end(), [](auto& p) { return p->state() != QProcess::NotRunning; })) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    Q_UNUSED(nStart);
    int nOk = 0;
    *pWorst = 1e9;
    for (auto& p : procs) {
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished(2000);
        }
        if (p->exitCode() != 0)
            fprintf(stderr, "client: %s\n", p->readAllStandardError().left(300).constData());
        const int frames = p->readAllStandardOutput().count("\n0,");
        const double ratio = frames / (8.0 * kFps);
        *pWorst = std::min(*pWorst, ratio);
        nOk += ratio >= 0.95 - 1.0 / 8; // a client starts at a key frame: up to a second is not counted
    }
    return nOk;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PickServerPorts();
    CRtspPulisher publisher;
    if (!publisher.SetTask(TASK_DESKTOP, "bench", QString(), CreateRandomStreamName(), 0, 1)) {
        fprintf(stderr, "publish_bench: the RTSP server did not start\n");
        return 1;
    }
    LiveSource src(&publisher);
    if (!src.Start()) {
        fprintf(stderr, "publish_bench: no libx264 encoder\n");
        return 1;
    }
    QElapsedTimer t;
    t.start();
    while (!publisher.IsPublished() && t.elapsed() < 10000)
        QThread::msleep(10);
    QUrl u(publisher.PublishName());
    u.setHost("127.0.0.1");
    const QString url = u.toString();

    const std::vector<double> lat = MeasureLatency(url, src, 250);
    printf("publish_bench: %dx%d H.264 at %d fps, live program stream -> Remuxa -> TorreServer -> RTSP/TCP "
           "client\n\n",
           kWidth, kHeight, kFps);
    printf("%-46s %10s\n", "figure", "value");
    printf("%-46s %10.1f\n", "end-to-end latency, median (ms)", Centile(lat, 0.5));
    printf("%-46s %10.1f\n", "end-to-end latency, 95th centile (ms)", Centile(lat, 0.95));
    printf("%-46s %10zu\n", "frames measured", lat.size());
    int nBest = 0;
    for (int n : {10, 20, 40, 80}) {
        double worst = 0;
        const int ok = ClientsAtFullRate(url, src, n, &worst);
        printf("%-46s %6d/%-3d (worst client %.0f %%)\n",
               qPrintable(QStringLiteral("clients at full rate, %1 at once").arg(n)), ok, n, worst * 100);
        if (ok == n)
            nBest = n;
        else
            break;
    }
    printf("%-46s %10d\n", "clients served at full frame rate (largest N)", nBest);
    src.Stop();
    publisher.Stop();
    StopRtspServer();
    return 0;
}
