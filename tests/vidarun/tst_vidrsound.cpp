// The mixer and the sample conversion on plain buffers: no sound device is needed or used.
#include <QtTest>

#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include "VidrSound.h"

using vidr::sound::Mixer;
using vidr::sound::PortClock;

namespace {

constexpr int64_t kSecond = 1'000'000;

std::vector<int16_t> constant(int nFrames, int16_t nValue)
{
    return std::vector<int16_t>(static_cast<size_t>(nFrames) * vidr::sound::kChannels, nValue);
}

// Left and right carry the frame number halved, so a sample tells where in the media it came from.
std::vector<int16_t> ramp(int nFrames)
{
    std::vector<int16_t> v(static_cast<size_t>(nFrames) * 2);
    for (int i = 0; i < nFrames; ++i)
        v[size_t(i) * 2] = v[size_t(i) * 2 + 1] = static_cast<int16_t>(i / 2);
    return v;
}

PortClock running(int64_t nWallUs, int64_t nMediaUs, double dSpeed = 1.0)
{
    PortClock c;
    c.bValid = true;
    c.nWallUs = nWallUs;
    c.nMediaUs = nMediaUs;
    c.dSpeed = dSpeed;
    return c;
}

std::vector<int16_t> mixAt(Mixer& m, int nFrames, int64_t nWallUs)
{
    std::vector<int16_t> out(size_t(nFrames) * 2, 12345);
    m.mix(out.data(), nFrames, nWallUs);
    return out;
}

} // namespace

class TestVidrSound : public QObject {
    Q_OBJECT

private slots:
    // Volume (linear, 0..65535) times the wave amplifier (+0..100 %), clipped to 16 bits.
    void levels_data()
    {
        QTest::addColumn<int>("volume");
        QTest::addColumn<int>("gain");
        QTest::addColumn<int>("input");
        QTest::addColumn<int>("expected");
        QTest::newRow("full volume") << 65535 << 0 << 10000 << 10000;
        QTest::newRow("half volume") << 32768 << 0 << 10000 << 5000;
        QTest::newRow("silent") << 0 << 50 << 10000 << 0;
        QTest::newRow("amplifier 50") << 65535 << 50 << 10000 << 15000;
        QTest::newRow("amplifier 100") << 65535 << 100 << -10000 << -20000;
        QTest::newRow("amplifier above 100 is 100") << 65535 << 150 << 10000 << 20000;
        QTest::newRow("clipped high") << 65535 << 50 << 30000 << 32767;
        QTest::newRow("clipped low") << 65535 << 50 << -30000 << -32768;
    }

    void levels()
    {
        QFETCH(int, volume);
        QFETCH(int, gain);
        QFETCH(int, input);
        QFETCH(int, expected);
        Mixer m;
        QVERIFY(m.setShared(1, true));
        m.setVolume(1, uint16_t(volume));
        m.setGain(1, gain);
        m.setClock(1, running(0, 0));
        const auto in = constant(4800, int16_t(input));
        m.push(1, 0, in.data(), 4800, 0);
        const auto out = mixAt(m, 480, 0);
        QCOMPARE(int(out.front()), expected);
        QCOMPARE(int(out.back()), expected);
    }

    // Shared ports add up; an exclusive port mutes the shared ones until the exclusive sound stops.
    void sharedAndExclusive()
    {
        Mixer m;
        const int16_t values[] = {0, 1000, 2000, 4000};
        for (int port : {1, 2, 3})
            m.setVolume(port, 0xFFFF);
        QVERIFY(m.setShared(1, true));
        QVERIFY(m.setShared(2, true));
        QVERIFY(!m.isAudible(3));
        auto feed = [&](int64_t nWall) {
            for (int port : {1, 2, 3}) {
                m.setClock(port, running(nWall, 0));
                const auto in = constant(4800, values[port]);
                m.push(port, 0, in.data(), 4800, nWall);
            }
        };
        feed(0);
        QCOMPARE(int(mixAt(m, 100, 0)[0]), 3000);
        QCOMPARE(m.queuedFrames(3), 0); // not heard: not kept

        m.setExclusive(3, true);
        QVERIFY(m.isAudible(3));
        QVERIFY(!m.isAudible(1));
        QVERIFY(!m.isAudible(2));
        feed(kSecond);
        QCOMPARE(int(mixAt(m, 100, kSecond)[0]), 4000);

        m.stopExclusive();
        QVERIFY(m.isAudible(1));
        QVERIFY(!m.isAudible(3));
        feed(2 * kSecond);
        QCOMPARE(int(mixAt(m, 100, 2 * kSecond)[0]), 3000);

        QVERIFY(m.setShared(1, false));
        QVERIFY(m.setShared(3, false)); // a port that is not sharing: fine
        QCOMPARE(m.queuedFrames(1), 0);
        QCOMPARE(int(mixAt(m, 100, 2 * kSecond + 2000)[0]), 2000);
        QVERIFY(m.anyAudible());
        m.removePort(2);
        QVERIFY(!m.anyAudible());
        QCOMPARE(int(mixAt(m, 100, 3 * kSecond)[0]), 0);
    }

    // The sound is read where the pictures are, continuously, and only at normal forward speed.
    void followsThePictures()
    {
        Mixer m;
        m.setShared(1, true);
        const auto in = ramp(48000); // one second from media time 0
        m.setClock(1, running(10 * kSecond, 500'000));
        m.push(1, 0, in.data(), 48000, 10 * kSecond);
        QCOMPARE(m.queuedFrames(1), 48000); // pruned only when read
        auto out = mixAt(m, 480, 10 * kSecond);
        QCOMPARE(int(out[0]), 12000); // frame 24000: half a second in
        QCOMPARE(int(out[479 * 2 + 1]), 12239);
        out = mixAt(m, 480, 10 * kSecond + 10'000); // the next 10 ms continue where the last ended
        QCOMPARE(int(out[0]), 12240);
        // A little clock jitter does not make the sound jump.
        m.setClock(1, running(10 * kSecond + 20'000, 520'000 + 3'000));
        QCOMPARE(int(mixAt(m, 480, 10 * kSecond + 20'000)[0]), 12480);

        // Paused, fast, slow or reverse: silence, and the sound ahead is kept.
        for (double speed : {0.0, 2.0, 0.5, -1.0}) {
            m.setClock(1, running(11 * kSecond, 700'000, speed));
            for (int16_t s : mixAt(m, 480, 11 * kSecond))
                QCOMPARE(int(s), 0);
        }
        QVERIFY(m.queuedFrames(1) > 10000);

        // After a jump (a seek) it reads at the new place.
        m.setClock(1, running(12 * kSecond, 800'000));
        QCOMPARE(int(mixAt(m, 480, 12 * kSecond)[0]), 19200);

        // Pictures ahead of the sound: silence until the sound's time comes.
        m.flush(1);
        m.setClock(1, running(20 * kSecond, -5'000)); // 5 ms (240 frames) before the sound starts
        m.push(1, 0, in.data(), 4800, 20 * kSecond);
        out = mixAt(m, 480, 20 * kSecond);
        QCOMPARE(int(out[239 * 2]), 0);
        QCOMPARE(int(out[240 * 2]), 0);
        QCOMPARE(int(out[242 * 2]), 1);
        QCOMPARE(int(out[479 * 2]), 119);
    }

    // Without a device nobody reads: what the pictures have passed, or what lies too far ahead, is dropped.
    void nothingPilesUpWithoutReading()
    {
        Mixer m;
        m.setShared(1, true);
        const auto in = ramp(48000);
        m.setClock(1, running(0, 0));
        m.push(1, 0, in.data(), 48000, 0);
        m.push(1, kSecond, in.data(), 48000, 0);
        QCOMPARE(m.queuedFrames(1), 96000);
        m.push(1, 2 * kSecond, in.data(), 48000, 1'500'000); // at 1.5 s the first second is gone
        QCOMPARE(m.queuedFrames(1), 96000);
        m.push(1, 3 * kSecond, in.data(), 48000, 5 * kSecond); // behind the pictures already
        QCOMPARE(m.queuedFrames(1), 0);
        m.push(1, 5 * kSecond + Mixer::kMaxAheadUs + 1, in.data(), 48000, 5 * kSecond);
        QCOMPARE(m.queuedFrames(1), 0);
        // No clock yet (before the first picture): kept, up to the limit ahead of the oldest sound.
        m.setClock(1, PortClock());
        m.push(1, 0, in.data(), 48000, 0);
        m.push(1, Mixer::kMaxAheadUs + 1, in.data(), 48000, 0);
        QCOMPARE(m.queuedFrames(1), 48000);
        m.flush(1);
        QCOMPARE(m.queuedFrames(1), 0);
    }

    // Any decoded layout, rate and sample format comes out as 48 kHz stereo 16-bit at the same level.
    void conversion_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::newRow("mono s16 8 kHz (G.711 after decoding)") << int(AV_SAMPLE_FMT_S16) << 8000 << 1;
        QTest::newRow("stereo float planar 44.1 kHz (AAC)") << int(AV_SAMPLE_FMT_FLTP) << 44100 << 2;
        QTest::newRow("stereo s16 planar 48 kHz") << int(AV_SAMPLE_FMT_S16P) << 48000 << 2;
        QTest::newRow("mono s32 16 kHz") << int(AV_SAMPLE_FMT_S32) << 16000 << 1;
    }

    void conversion()
    {
        QFETCH(int, format);
        QFETCH(int, rate);
        QFETCH(int, channels);
        const auto fmt = static_cast<AVSampleFormat>(format);
        AVFrame* f = av_frame_alloc();
        f->format = format;
        f->sample_rate = rate;
        f->nb_samples = rate / 10; // 100 ms
        av_channel_layout_default(&f->ch_layout, channels);
        QVERIFY(av_frame_get_buffer(f, 0) >= 0);
        // A constant level of one quarter of full scale on every channel.
        const int planes = av_sample_fmt_is_planar(fmt) ? channels : 1;
        const int perPlane = f->nb_samples * (av_sample_fmt_is_planar(fmt) ? 1 : channels);
        for (int p = 0; p < planes; ++p) {
            for (int i = 0; i < perPlane; ++i) {
                switch (fmt) {
                case AV_SAMPLE_FMT_S16:
                case AV_SAMPLE_FMT_S16P: reinterpret_cast<int16_t*>(f->extended_data[p])[i] = 8192; break;
                case AV_SAMPLE_FMT_S32: reinterpret_cast<int32_t*>(f->extended_data[p])[i] = 8192 << 16; break;
                default: reinterpret_cast<float*>(f->extended_data[p])[i] = 0.25f; break;
                }
            }
        }
        vidr::sound::AudioConverter conv;
        std::vector<int16_t> out;
        for (int k = 0; k < 3; ++k)
            QVERIFY(conv.convert(f, out));
        av_frame_free(&f);
        const int frames = int(out.size() / 2);
        // 300 ms in, 300 ms out, less what the resampler holds back.
        QVERIFY2(frames <= 14400 && frames >= 14000, qPrintable(QString::number(frames)));
        const size_t mid = size_t(frames / 2) * 2;
        QVERIFY2(std::abs(out[mid] - 8192) <= 82, qPrintable(QString::number(out[mid])));
        QVERIFY2(std::abs(out[mid + 1] - 8192) <= 82, qPrintable(QString::number(out[mid + 1])));
        QVERIFY(!conv.convert(nullptr, out));
    }
};

QTEST_GUILESS_MAIN(TestVidrSound)
#include "tst_vidrsound.moc"
