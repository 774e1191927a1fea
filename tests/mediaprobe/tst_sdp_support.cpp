// Session descriptions and H.264 parameter sets from real encoders, the support tables, the file
// support check and the media header made from a session description.
#include "MediaProbe.h"
#include "ProbeFixtures.h"
#include "SupportCheck.h"

#include "MediaKit.h"

#include <QtTest>

#include <cstring>

namespace {

// The first SPS and PPS found in an encoded stream, kept as the bytes that go into
// sprop-parameter-sets. The parser puts a four-byte start code before each set, which is why the
// expected lengths in parseSdp_data add 4 to these sizes.
struct ParamSets {
    std::vector<uint8_t> sps, pps;
};

// The SPS and PPS of one picture that ffmpeg's libx264 encodes with the given options.
bool EncodeParamSets(CProbeFixtures& fx, const QString& name, const QString& size, const QStringList& options,
                     ParamSets* out, QString* error)
{
    // One frame of the lavfi test pattern, written as raw Annex B H.264. The row options come
    // after the default -pix_fmt, so a row that gives its own pixel format, such as 4:4:4 or
    // 4:2:2, replaces yuv420p because ffmpeg keeps the last value.
    const QStringList args =
        QStringList{"-f",      "lavfi",    "-i",     "testsrc=size=" + size + ":rate=25", "-frames:v", "1", "-c:v",
                    "libx264", "-pix_fmt", "yuv420p"}
        + options + QStringList{"-f", "h264"};
    // On failure the fixture fills error, and the caller's QVERIFY2 prints it.
    if (!fx.Ffmpeg(name, args, error))
        return false;
    const std::vector<uint8_t> data = fx.Read(name);
    for (const auto& nal : mediakit::SplitAnnexB(data.data(), data.size())) {
        // Empty units are skipped because H264NalType reads the first byte, and an empty unit has
        // none.
        if (nal.second == 0)
            continue;
        // In H.264, NAL unit type 7 is a sequence parameter set and type 8 is a picture parameter
        // set. Only the first of each is kept, so later repeats do not replace it.
        const int type = mediakit::H264NalType(nal.first);
        if (type == 7 && out->sps.empty())
            out->sps.assign(nal.first, nal.first + nal.second);
        else if (type == 8 && out->pps.empty())
            out->pps.assign(nal.first, nal.first + nal.second);
    }
    // The call succeeds only when both sets were found. A stream with only an SPS counts as a
    // failure.
    return !out->sps.empty() && !out->pps.empty();
}

// Base64 text, as sprop-parameter-sets carries it in an fmtp line.
QByteArray B64(const std::vector<uint8_t>& v)
{
    return QByteArray::fromStdString(mediakit::Base64Encode(v.data(), v.size()));
}

QByteArray Hex(const std::vector<uint8_t>& v)
{
    // QByteArray::toHex writes lowercase digits, so expected configurations such as "000001b00f"
    // must be written in lowercase.
    return QByteArray(reinterpret_cast<const char*>(v.data()), int(v.size())).toHex();
}

// One entry as "kind/codec/payload type/clock/config length/SPS length/PPS length/WxH".
QString Describe(const STSDPMEDIA& m)
{
    // The nine placeholders take the arguments in order. %8x%9 gives text such as "320x240".
    return QString("%1/%2/%3/%4/%5/%6/%7/%8x%9")
        .arg(m.dwKind)
        .arg(m.dwCodec)
        .arg(m.dwPayloadType)
        .arg(m.dwClockRate)
        .arg(m.nConfigLen)
        .arg(m.nSpsLen)
        .arg(m.nPpsLen)
        .arg(m.dwWidth)
        .arg(m.dwHeight);
}

QStringList Describe(const STSDPINFO& s)
{
    QStringList l;
    // At most two entries are read, because the parser fills only two slots. The bound also keeps
    // a large dwMediaCount from reading past media.
    for (uint32_t i = 0; i < s.dwMediaCount && i < 2; ++i)
        l << Describe(s.media[i]);
    return l;
}

STSDPINFO Parse(const QByteArray& text)
{
    STSDPINFO s;
    // The struct is zeroed first so that fields the parser leaves alone compare equal to 0 in the
    // expected strings.
    std::memset(&s, 0, sizeof(s));
    MPROBE_ParseSDP(text.constData(), text.size(), &s);
    return s;
}

// Session-level lines only. Since kHead has no m= line, it adds no entry to any parse.
const QByteArray kHead = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=camera\r\nc=IN IP4 0.0.0.0\r\nt=0 0\r\n";

} // namespace

// Recordings and encoded files come from the fixtures object. The baseline parameter sets are made
// once, in initTestCase, and the data functions read them later.
class TestSdpSupport : public QObject {
    Q_OBJECT

    CProbeFixtures m_fx;
    // QtTest runs initTestCase before any _data function, so parseSdp_data and convertHeader_data
    // can build their rows from these sets.
    ParamSets m_baseline; // 320x240

    QString Recording(const QStringList& args, const QString& name)
    {
        // An existing file is reused, so rows that share a name, such as a.ps in fileSupport and
        // fileSupportByName, record it only once.
        if (QFile::exists(m_fx.Path(name)))
            return m_fx.Path(name);
        QString error;
        if (!m_fx.Recording(name, args, &error)) {
            qWarning("%s: %s", qPrintable(name), qPrintable(error));
            // An empty path tells the caller the recording failed, and the caller's QVERIFY stops
            // that row.
            return QString();
        }
        return m_fx.Path(name);
    }

private slots:
    void initTestCase()
    {
        // If the fixtures are not usable, every test in the class fails here, before any data
        // function runs.
        QVERIFY(m_fx.IsValid());
        QString error;
        QVERIFY2(EncodeParamSets(m_fx, "baseline.h264", "320x240", {"-profile:v", "baseline"}, &m_baseline, &error),
                 qPrintable(error));
    }

    void parseSdp_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QByteArray>("config"); // hex of the first entry's configuration; empty: not checked
        const QByteArray sps = B64(m_baseline.sps), pps = B64(m_baseline.pps);
        // Four bytes are added for each start code. For example, a 20-byte SPS gives spsLen 24.
        const int spsLen = int(m_baseline.sps.size()) + 4, ppsLen = int(m_baseline.pps.size()) + 4;
        // Kind 1 is video and codec 256 is H.264. The config length covers both sets with their
        // start codes, and 320x240 comes from decoding the SPS.
        const QString h264 = QString("1/256/96/90000/%1/%2/%3/320x240").arg(spsLen + ppsLen).arg(spsLen).arg(ppsLen);
        const QByteArray h264Video = "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
                                     "a=fmtp:96 packetization-mode=1;sprop-parameter-sets="
            + sps + "," + pps + "\r\n";
        // The configuration holds each set behind a 00000001 start code, in the order the fmtp
        // line lists them.
        const QByteArray spsPps = "00000001" + Hex(m_baseline.sps) + "00000001" + Hex(m_baseline.pps);

        QTest::newRow("H.264 with parameter sets") << kHead + h264Video << QStringList{h264} << spsPps;
        // The configuration follows the listed order, PPS first, but nSpsLen and nPpsLen still
        // match each set's kind. A semicolon after the last set ends the list.
        QTest::newRow("PPS listed first")
            << kHead + "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 sprop-parameter-sets=" + pps + ","
                + sps + ";profile-level-id=42c01e\r\n"
            << QStringList{h264} << "00000001" + Hex(m_baseline.pps) + "00000001" + Hex(m_baseline.sps);
        // Static payload type 8 alone yields codec 28945 (0x7111) and clock 8000, with no rtpmap
        // line.
        QTest::newRow("H.264 and G.711 A") << kHead + h264Video + "m=audio 0 RTP/AVP 8\r\n"
                                           << QStringList{h264, "0/28945/8/8000/0/0/0/0x0"} << spsPps;
        // Lines may end in a bare LF and start with spaces or tabs. Blank lines are skipped, and
        // no session header is needed before an m= line.
        QTest::newRow("bare lines, blanks and tabs")
            << "m=video 0 RTP/AVP 96\n \t a=rtpmap:96 H264/90000\n\n  a=fmtp:96 sprop-parameter-sets=" + sps + "," + pps
                + "\n"
            << QStringList{h264} << spsPps;
        QTest::newRow("G.711 u with its rtpmap") << kHead + "m=audio 5000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n"
                                                 << QStringList{"0/28944/0/8000/0/0/0/0x0"} << QByteArray();
        // Static types 14 and 26 give codecs 8192 (0x2000) and 4, each with clock 90000.
        QTest::newRow("MPEG audio and JPEG")
            << kHead + "m=audio 0 RTP/AVP 14\r\nm=video 0 RTP/AVP 26\r\n"
            << QStringList{"0/8192/14/90000/0/0/0/0x0", "1/4/26/90000/0/0/0/0x0"} << QByteArray();
        // Hex digits are read in either case and the space is skipped, so "000001B0 0F" gives 5
        // bytes. These bytes go into the configuration, not into the SPS or PPS fields.
        QTest::newRow("MPEG-4 video with its configuration")
            << kHead
                + "m=video 0 RTP/AVP 97\r\na=rtpmap:97 MP4V-ES/90000\r\n"
                  "a=fmtp:97 profile-level-id=1;config=000001B0 0F\r\n"
            << QStringList{"1/3/97/90000/5/0/0/0x0"} << QByteArray("000001b00f");
        // 2050 hex digits decode to 1025 bytes, one more than fits. The whole configuration is
        // dropped rather than cut, so its length stays 0.
        QTest::newRow("MPEG-4 configuration over 1024 bytes")
            << kHead + "m=video 0 RTP/AVP 97\r\na=rtpmap:97 MP4V-ES/90000\r\na=fmtp:97 config=" + QByteArray(2050, 'a')
                + "\r\n"
            << QStringList{"1/3/97/90000/0/0/0/0x0"} << QByteArray();
        // Lowercase h264 is not recognized, so the codec stays 0 and the parameter sets are not
        // taken. The clock rate is still read from the rtpmap line.
        QTest::newRow("encoding names are case-sensitive") << kHead
                + "m=video 0 RTP/AVP 96\r\na=rtpmap:96 h264/90000\r\na=fmtp:96 sprop-parameter-sets=" + sps + "\r\n"
                                                           << QStringList{"1/0/96/90000/0/0/0/0x0"} << QByteArray();
        // The encoding name mpeg4-generic does not map to a codec. Only its clock of 44100 is
        // kept, and config=1210 is ignored.
        QTest::newRow("AAC") << kHead
                + "m=audio 0 RTP/AVP 97\r\na=rtpmap:97 mpeg4-generic/44100/2\r\n"
                  "a=fmtp:97 streamtype=5;mode=AAC-hbr;config=1210\r\n"
                             << QStringList{"0/0/97/44100/0/0/0/0x0"} << QByteArray();
        // H265 maps to no codec, and its sprop-vps and sprop-sps fields fill nothing.
        QTest::newRow("H.265") << kHead
                + "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H265/90000\r\n"
                  "a=fmtp:96 sprop-vps=QAEMAf//;sprop-sps=QgEBAWAAAAMAAAMAAAMAAAMAlqAFAgFx\r\n"
                               << QStringList{"1/0/96/90000/0/0/0/0x0"} << QByteArray();
        // An rtpmap line for a static type does not replace the codec that the type number already
        // gives.
        QTest::newRow("static type keeps its codec") << kHead + "m=video 0 RTP/AVP 26\r\na=rtpmap:26 H264/90000\r\n"
                                                     << QStringList{"1/4/26/90000/0/0/0/0x0"} << QByteArray();
        // Application and text media make no entry, so the audio line becomes entry 0.
        QTest::newRow("other media make no entry")
            << kHead + "m=application 0 RTP/AVP 107\r\nm=text 0 RTP/AVP 98\r\nm=audio 0 RTP/AVP 8\r\n"
            << QStringList{"0/28945/8/8000/0/0/0/0x0"} << QByteArray();
        // Only the first two media lines get entries, and the count stays 2.
        QTest::newRow("a third media line is dropped")
            << kHead + "m=audio 0 RTP/AVP 0\r\nm=audio 0 RTP/AVP 8\r\nm=video 0 RTP/AVP 26\r\n"
            << QStringList{"0/28944/0/8000/0/0/0/0x0", "0/28945/8/8000/0/0/0/0x0"} << QByteArray();
        // Attributes for payload types 97 and 98 do not apply to type 96. Dynamic type 96 without
        // its own rtpmap keeps codec 0 and clock 0.
        QTest::newRow("attributes of unknown payload types")
            << kHead + "m=video 0 RTP/AVP 96\r\na=rtpmap:97 H264/90000\r\na=fmtp:98 config=00\r\n"
            << QStringList{"1/0/96/0/0/0/0/0x0"} << QByteArray();
        // 1020 characters decode to 765 bytes, which fit; the next item does not, and the line ends there.
        const std::vector<uint8_t> filler = mediakit::Base64Decode(std::string(1020, 'Z'));
        // The filler is neither an SPS nor a PPS. It adds only its start code and 765 bytes to the
        // configuration length, while nSpsLen and nPpsLen keep the first sets. The final SPS is
        // never reached.
        QTest::newRow("sets beyond 1024 bytes are dropped")
            << kHead + "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 sprop-parameter-sets=" + sps + ","
                + pps + "," + QByteArray(1020, 'Z') + "," + QByteArray(400, 'Z') + "," + sps + "\r\n"
            << QStringList{QString("1/256/96/90000/%1/%2/%3/320x240")
                               .arg(spsLen + ppsLen + 4 + int(filler.size()))
                               .arg(spsLen)
                               .arg(ppsLen)}
            << spsPps + "00000001" + Hex(filler);
        // The rtpmap line still gives codec 256. The fmtp line is cut before its
        // sprop-parameter-sets, so no sets and no size are read.
        QTest::newRow("an overlong line is cut")
            << kHead + "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 x=" + QByteArray(16400, 'A')
                + ";sprop-parameter-sets=" + sps + "\r\n"
            << QStringList{"1/256/96/90000/0/0/0/0x0"} << QByteArray();
        // The NUL ends the text although the given size reaches past it, so the rtpmap line after
        // it is never seen.
        QTest::newRow("the text ends at a NUL")
            << kHead + "m=video 0 RTP/AVP 96\r\n" + QByteArray(1, '\0') + "a=rtpmap:96 H264/90000\r\n"
            << QStringList{"1/0/96/0/0/0/0/0x0"} << QByteArray();
        // An rtpmap with no clock still sets codec 256 with clock 0. Empty or malformed fmtp
        // parameters, stray lines and a bare "m=" are ignored and make no entry.
        QTest::newRow("broken attributes") << kHead
                + "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264\r\na=rtpmap:\r\n"
                  "a=fmtp:96 ;;=;sprop-parameter-sets=;config;=x\r\na=fmtp:\r\n"
                  "===\r\nm=\r\na\r\n" << QStringList{"1/256/96/0/0/0/0/0x0"}
                                           << QByteArray();
        // An attribute line before any m= line has no entry to apply to.
        QTest::newRow("no media at all") << kHead + "a=rtpmap:96 H264/90000\r\n" << QStringList() << QByteArray();
    }

    void parseSdp()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, entries);
        QFETCH(QByteArray, config);
        const STSDPINFO s = Parse(text);
        QCOMPARE(Describe(s), entries);
        // The count is checked on its own because Describe stops after two entries.
        QCOMPARE(int(s.dwMediaCount), entries.size());
        if (!config.isEmpty())
            QCOMPARE(QByteArray(reinterpret_cast<const char*>(s.media[0].byConfig), s.media[0].nConfigLen).toHex(),
                     config);
    }

    void parseSdpLimits()
    {
        // The given length ends the text like a NUL; nothing is read for a length of 0 or less.
        const QByteArray text = kHead + "m=audio 0 RTP/AVP 8\r\nm=video 0 RTP/AVP 26\r\n";
        STSDPINFO s;
        std::memset(&s, 0, sizeof(s));
        // The length stops just before "m=video", so only the audio line is parsed.
        MPROBE_ParseSDP(text.constData(), text.indexOf("m=video"), &s);
        QCOMPARE(s.dwMediaCount, 1u);
        // Filling with 0xAB shows any write. A length of 0 or less, or a null text pointer, must
        // leave the struct exactly as filled.
        std::memset(&s, 0xAB, sizeof(s));
        MPROBE_ParseSDP(text.constData(), 0, &s);
        MPROBE_ParseSDP(text.constData(), -5, &s);
        MPROBE_ParseSDP(nullptr, 100, &s);
        QCOMPARE(s.dwMediaCount, 0xABABABABu);
        // A null output is passed only to check that the call returns.
        MPROBE_ParseSDP(text.constData(), text.size(), nullptr);
        // The reserved bytes stay as the caller set them.
        std::memset(&s, 0, sizeof(s));
        // Index 11 is checked, so byReserved holds at least 12 bytes.
        std::memset(s.media[0].byReserved, 0x5A, sizeof(s.media[0].byReserved));
        MPROBE_ParseSDP(text.constData(), text.size(), &s);
        QCOMPARE(int(s.media[0].byReserved[11]), 0x5A);
    }

    // Parameter sets of real encoder outputs give the displayed size through the session
    // description, and their profile.
    void encoderParamSets_data()
    {
        // The profile column holds profile_idc: 66 Baseline, 77 Main, 100 High, 122 High 4:2:2 and
        // 244 High 4:4:4 Predictive.
        QTest::addColumn<QString>("size");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("profile");
        QTest::newRow("baseline ultrafast")
            << "320x240" << QStringList{"-profile:v", "baseline", "-preset", "ultrafast"} << 320 << 240 << 66;
        // 360 is not a multiple of 16, so the coded height is 368. The SPS cropping must be
        // applied to reach 360.
        QTest::newRow("main, cropped 360") << "640x360" << QStringList{"-profile:v", "main"} << 640 << 360 << 77;
        QTest::newRow("high veryslow 1080p")
            << "1920x1080" << QStringList{"-preset", "veryslow"} << 1920 << 1080 << 100;
        QTest::newRow("high with scaling matrices")
            << "352x288" << QStringList{"-x264-params", "cqm=jvt"} << 352 << 288 << 100;
        // 175x143 is odd in both directions. With 4:4:4 the crop unit is one sample, so the exact
        // size can only come from cropping.
        QTest::newRow("odd size 4:4:4") << "175x143" << QStringList{"-pix_fmt", "yuv444p"} << 175 << 143 << 244;
        QTest::newRow("4:2:2") << "200x114" << QStringList{"-pix_fmt", "yuv422p"} << 200 << 114 << 122;
        // With interlaced coding the SPS counts height in field macroblock pairs, and the parser
        // must double it to reach 576.
        QTest::newRow("interlaced PAL") << "720x576"
                                        << QStringList{"-flags", "+ildct+ilme", "-x264-params", "interlaced=1"} << 720
                                        << 576 << 100;
        QTest::newRow("tune zerolatency, many references")
            << "1280x720" << QStringList{"-tune", "zerolatency", "-refs", "16", "-profile:v", "high"} << 1280 << 720
            << 100;
    }

    void encoderParamSets()
    {
        QFETCH(QString, size);
        QFETCH(QStringList, options);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, profile);
        ParamSets ps;
        QString error;
        // Every row writes to the same sps.h264, so each row reads only its own encoding.
        QVERIFY2(EncodeParamSets(m_fx, "sps.h264", size, options, &ps, &error), qPrintable(error));
        const QByteArray text = kHead
            + "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 sprop-parameter-sets=" + B64(ps.sps) + ","
            + B64(ps.pps) + "\r\n";
        const STSDPINFO s = Parse(text);
        QCOMPARE(s.dwMediaCount, 1u);
        QCOMPARE(int(s.media[0].dwWidth), width);
        QCOMPARE(int(s.media[0].dwHeight), height);
        mediakit::SpsInfo info;
        // The profile is read straight from the SPS bytes, not through the session description,
        // because STSDPMEDIA has no profile field.
        QVERIFY(mediakit::ParseH264Sps(ps.sps.data(), ps.sps.size(), &info));
        QCOMPARE(info.profileIdc, profile);
    }

    void streamSupport_data()
    {
        QTest::addColumn<int>("sys");
        QTest::addColumn<int>("video");
        QTest::addColumn<int>("audio");
        QTest::addColumn<int>("rtsp");
        QTest::addColumn<int>("hls");
        // Systems: 2 PS, 3 TS, 4 RTP, 7 AVI. Audio codes: 0x7111 G.711 A, 0x7110 G.711 u, 0x2001
        // AAC. HLS accepts none of these rows.
        QTest::newRow("PS H.264 G.711 A") << 2 << 256 << 0x7111 << DET_OK << DET_AUDIO_NSUPPORT;
        QTest::newRow("RTP H.264 G.711 u") << 4 << 256 << 0x7110 << DET_OK << DET_AUDIO_NSUPPORT;
        QTest::newRow("TS H.264 G.711 A") << 3 << 256 << 0x7111 << DET_OK << DET_AUDIO_NSUPPORT;
        QTest::newRow("AVI H.264 G.711 u") << 7 << 256 << 0x7110 << DET_OK << DET_AUDIO_NSUPPORT;
        QTest::newRow("PS H.264 AAC") << 2 << 256 << 0x2001 << DET_AUDIO_NSUPPORT << DET_AUDIO_NSUPPORT;
        QTest::newRow("PS H.264 no sound") << 2 << 256 << 0 << DET_AUDIO_NSUPPORT << DET_AUDIO_NSUPPORT;
        QTest::newRow("PS MPEG-4 G.711 A") << 2 << 3 << 0x7111 << DET_VIDEO_NSUPPORT << DET_AUDIO_NSUPPORT;
        // The rejection code depends on the whole triple, not on each codec alone. MPEG-4 with
        // G.711 A gives AUDIO_NSUPPORT for HLS, but with G.722 it gives VIDEO_NSUPPORT.
        QTest::newRow("PS MPEG-4 G.722") << 2 << 3 << 0x7221 << DET_VIDEO_NSUPPORT << DET_VIDEO_NSUPPORT;
        QTest::newRow("RTP MPEG-4 AAC") << 4 << 3 << 0x2001 << DET_VIDEO_NSUPPORT << DET_AUDIO_NSUPPORT;
        QTest::newRow("TS H.264 MPEG audio") << 3 << 256 << 0x2000 << DET_VIDEO_NSUPPORT << DET_VIDEO_NSUPPORT;
        QTest::newRow("AVI H.264 AAC") << 7 << 256 << 0x2001 << DET_VIDEO_NSUPPORT << DET_VIDEO_NSUPPORT;
        QTest::newRow("PS H.265") << 2 << 5 << 0 << DET_VIDEO_NSUPPORT << DET_VIDEO_NSUPPORT;
        QTest::newRow("own container") << 1 << 256 << 0 << DET_SYS_NSUPPORT << DET_SYS_NSUPPORT;
        QTest::newRow("no container") << 0 << 256 << 0 << DET_SYS_NSUPPORT << DET_SYS_NSUPPORT;
        QTest::newRow("MP4") << 5 << 256 << 0x2001 << DET_SYS_NSUPPORT << DET_SYS_NSUPPORT;
        // System 10 is not a container that the row names, yet it gets past the system check and
        // then fails on video.
        QTest::newRow("system format 10") << 10 << 256 << 0 << DET_VIDEO_NSUPPORT << DET_VIDEO_NSUPPORT;
    }

    void streamSupport()
    {
        QFETCH(int, sys);
        QFETCH(int, video);
        QFETCH(int, audio);
        QTEST(CheckStreamSupport(sys, video, audio, PROTOCOL_RTSP), "rtsp");
        QTEST(CheckStreamSupport(sys, video, audio, PROTOCOL_HLS), "hls");
        // With protocol 1, the containers that pass the system check give DET_PROTOCOL_INVALID,
        // and the others still give DET_SYS_NSUPPORT. So the system check runs before the protocol
        // check.
        const int other = CheckStreamSupport(sys, video, audio, 1);
        QCOMPARE(other,
                 sys == 2 || sys == 3 || sys == 4 || sys == 7 || sys == 10 ? int(DET_PROTOCOL_INVALID)
                                                                           : int(DET_SYS_NSUPPORT));
    }

    void supportTables()
    {
        // A triple in two rows would make the answer depend on the row order.
        for (int protocol : {PROTOCOL_HLS, PROTOCOL_RTSP}) {
            int rows = 0;
            const STSUPPORTROW* t = GetSupportTable(protocol, &rows);
            QVERIFY(t && rows > 0);
            // Every pair of rows is compared once, so duplicates anywhere in the table are caught.
            for (int i = 0; i < rows; ++i)
                for (int j = i + 1; j < rows; ++j)
                    QVERIFY(!(t[i].dwSystemFormat == t[j].dwSystemFormat && t[i].dwVideoCodec == t[j].dwVideoCodec
                              && t[i].dwAudioCodec == t[j].dwAudioCodec));
        }
        // rows starts at -1 so the test can see that an unknown protocol writes 0 as well as
        // returning null.
        int rows = -1;
        QVERIFY(!GetSupportTable(1, &rows));
        QCOMPARE(rows, 0);
    }

    void fileSupport_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("rtsp");
        QTest::addColumn<int>("hls");
        QTest::newRow("PS H.264 G.711 A")
            << QStringList{"--container", "ps", "--audio", "pcma"} << "a.ps" << DET_OK << DET_AUDIO_NSUPPORT;
        QTest::newRow("PS H.264 AAC") << QStringList{"--container", "ps", "--audio", "aac"} << "b.ps"
                                      << DET_AUDIO_NSUPPORT << DET_AUDIO_NSUPPORT;
        QTest::newRow("PS MPEG-4 G.711 A") << QStringList{"--container", "ps", "--codec", "mpeg4", "--audio", "pcma"}
                                           << "c.ps" << DET_VIDEO_NSUPPORT << DET_AUDIO_NSUPPORT;
        // No audio option is given, so the rows without sound answer with AUDIO_NSUPPORT, like
        // streamSupport's row with no sound.
        QTest::newRow("header + TS H.264")
            << QStringList{"--container", "header+ts"} << "d.ts" << DET_AUDIO_NSUPPORT << DET_AUDIO_NSUPPORT;
        QTest::newRow("AVI H.264 G.711 u")
            << QStringList{"--container", "avi", "--audio", "pcmu"} << "e.avi" << DET_OK << DET_AUDIO_NSUPPORT;
        QTest::newRow("own container") << QStringList{"--container", "own"} << "f.own" << DET_SYS_NSUPPORT
                                       << DET_SYS_NSUPPORT;
        QTest::newRow("MP4") << QStringList{"--container", "mp4"} << "g.mp4" << DET_SYS_NSUPPORT << DET_SYS_NSUPPORT;
        // A raw elementary stream has no container to detect, so the check fails outright.
        QTest::newRow("raw H.264") << QStringList{"--container", "h264"} << "h.h264" << DET_FAILED << DET_FAILED;
        // Empty args mean no recording is made, and the path points at a file that does not exist.
        QTest::newRow("missing file") << QStringList() << "missing.ps" << DET_FAILED << DET_FAILED;
    }

    void fileSupport()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, name);
        // Only rows with arguments go through Recording. A missing recording stops the row at the
        // QVERIFY below.
        const QString path = args.isEmpty() ? m_fx.Path(name) : Recording(args, name);
        QVERIFY(!path.isEmpty());
        QTEST(CheckFileSupport(path, PROTOCOL_RTSP), "rtsp");
        // The second call uses the char pointer overload with the file system encoding of the
        // path, so both overloads are checked against the same expected codes.
        QTEST(CheckFileSupport(QFile::encodeName(path).constData(), PROTOCOL_HLS), "hls");
    }

    void fileSupportByName()
    {
        // The path reaches the probe as the file system's bytes, also for names that are not ASCII.
        const QString source = Recording({"--container", "ps", "--audio", "pcma"}, "a.ps");
        QVERIFY(!source.isEmpty());
        // Cyrillic letters, a Latin-1 letter and a space in the name test that the path bytes
        // reach the probe as the file system encodes them.
        const QString path = m_fx.Path(QString::fromUtf8("запись дня ü.ps"));
        QVERIFY(QFile::copy(source, path));
        QCOMPARE(CheckFileSupport(path, PROTOCOL_RTSP), int(DET_OK));
        // A file that passes the system check still gets DET_PROTOCOL_INVALID for an unknown
        // protocol.
        QCOMPARE(CheckFileSupport(path, 1), int(DET_PROTOCOL_INVALID));
        // The cast chooses the char pointer overload, so null reaches the probe rather than an
        // empty QString.
        QCOMPARE(CheckFileSupport(static_cast<const char*>(nullptr), PROTOCOL_RTSP), int(DET_FAILED));
    }

    void convertHeader_data()
    {
        QTest::addColumn<QByteArray>("sdp");
        QTest::addColumn<int>("sys");
        QTest::addColumn<int>("video");
        QTest::addColumn<int>("audio");
        QTest::addColumn<int>("rtsp");
        QTest::addColumn<int>("hls");
        const QByteArray h264 = "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 sprop-parameter-sets="
            + B64(m_baseline.sps) + "," + B64(m_baseline.pps) + "\r\n";
        // One H.264 video entry makes the header RTP (4). The audio code comes from the audio
        // entry in either order, as the next row shows.
        QTest::newRow("H.264 and G.711 A") << kHead + h264 + "m=audio 0 RTP/AVP 8\r\n"
                                           << 4 << 256 << 0x7111 << DET_OK << DET_AUDIO_NSUPPORT;
        QTest::newRow("G.711 u before H.264")
            << kHead + "m=audio 0 RTP/AVP 0\r\n" + h264 << 4 << 256 << 0x7110 << DET_OK << DET_AUDIO_NSUPPORT;
        QTest::newRow("H.264 alone") << kHead + h264 << 4 << 256 << 0 << DET_AUDIO_NSUPPORT << DET_AUDIO_NSUPPORT;
        QTest::newRow("MPEG-4 and AAC by name only") << kHead
                + "m=video 0 RTP/AVP 97\r\na=rtpmap:97 MP4V-ES/90000\r\nm=audio 0 RTP/AVP 98\r\n"
                  "a=rtpmap:98 mpeg4-generic/16000\r\n"
                                                     << 4 << 3 << 0 << DET_VIDEO_NSUPPORT << DET_AUDIO_NSUPPORT;
        QTest::newRow("JPEG video") << kHead + "m=video 0 RTP/AVP 26\r\n"
                                    << 4 << 4 << 0 << DET_VIDEO_NSUPPORT << DET_VIDEO_NSUPPORT;
        // With no video entry, the system format stays 0 as well, even though audio is found.
        QTest::newRow("audio only") << kHead + "m=audio 0 RTP/AVP 8\r\n"
                                    << 0 << 0 << 0x7111 << DET_SYS_NSUPPORT << DET_SYS_NSUPPORT;
        // An entry whose codec stayed 0 leaves the header all zero, just like a text that is not a
        // session description.
        QTest::newRow("H.265") << kHead + "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H265/90000\r\n"
                               << 0 << 0 << 0 << DET_SYS_NSUPPORT << DET_SYS_NSUPPORT;
        QTest::newRow("not a session description")
            << QByteArray("RTSP/1.0 404 Not Found\r\n\r\n") << 0 << 0 << 0 << DET_SYS_NSUPPORT << DET_SYS_NSUPPORT;
        QTest::newRow("empty") << QByteArray() << 0 << 0 << 0 << DET_SYS_NSUPPORT << DET_SYS_NSUPPORT;
    }

    void convertHeader()
    {
        QFETCH(QByteArray, sdp);
        QFETCH(int, sys);
        QFETCH(int, video);
        QFETCH(int, audio);
        QFETCH(int, rtsp);
        QFETCH(int, hls);
        for (int protocol : {PROTOCOL_RTSP, PROTOCOL_HLS}) {
            // A fresh converter is made for each protocol because it keeps the code of its last
            // description.
            CHeaderConverter c;
            bool converted = true;
            // Before any description, other packets pass with code 0.
            QCOMPARE(c.ConvertHeader(1, "x", 1, protocol, &converted), 0);
            QVERIFY(!converted);
            // The size is passed explicitly, so the empty row hands over a length of 0.
            const int code =
                c.ConvertHeader(CHeaderConverter::PACKET_SDP, sdp.constData(), sdp.size(), protocol, &converted);
            QCOMPARE(code, protocol == PROTOCOL_RTSP ? rtsp : hls);
            QVERIFY(converted);
            STMEDIAHEADER h;
            QVERIFY(mediakit::ReadMediaHeader(c.Header(), MK_MEDIAHEADER_SIZE, &h));
            // The header version is 0x0101 in every row, including the empty and invalid ones.
            QCOMPARE(int(h.wVersion), 0x0101);
            QCOMPARE(int(h.wSystemFormat), sys);
            QCOMPARE(int(h.wVideoCodec), video);
            QCOMPARE(int(h.wAudioCodec), audio);
            // A session description gives no audio format details, so channels, bit depth, sample
            // rate and bit rate stay zero.
            QCOMPARE(int(h.byAudioChannels) + h.byBitsPerSample + int(h.dwSampleRate) + int(h.dwAudioBitRate), 0);
            for (uint8_t b : h.byReserved)
                QCOMPARE(int(b), 0);
            // Later packets pass unchanged with the stored code.
            QCOMPARE(c.ConvertHeader(CHeaderConverter::PACKET_HEADER, "y", 1, protocol, &converted), code);
            QVERIFY(!converted);
            QCOMPARE(c.LastCode(), code);
        }
    }

    void streamDescription()
    {
        STSDPINFO s;
        std::memset(&s, 0, sizeof(s));
        s.dwMediaCount = 2;
        // Two video entries: H.264 640x480 first, then MPEG-4 (codec 3) 320x240.
        s.media[0] = STSDPMEDIA{1, 256, 96, 90000, {}, 0, 0, 0, {}, 640, 480, {}};
        s.media[1] = STSDPMEDIA{1, 3, 97, 90000, {}, 0, 0, 0, {}, 320, 240, {}};
        STSTREAMDESC d;
        std::memset(&d, 0, sizeof(d));
        // Return value 0 goes with a description that has a video entry. The second call, with
        // only audio, returns 2.
        QCOMPARE(BuildStreamDesc(s, &d), 0);
        // A later entry of the same kind wins.
        QCOMPARE(d.dwVideoCodec, 3u);
        QCOMPARE(d.dwWidth, 320u);
        QCOMPARE(d.dwSystemFormat, uint32_t(SYSFMT_RTP));
        // Two audio entries and no video, so the system format stays 0 and the last audio codec,
        // 0x3000, is used.
        s.media[0] = STSDPMEDIA{0, 0x7110, 0, 8000, {}, 0, 0, 0, {}, 0, 0, {}};
        s.media[1] = STSDPMEDIA{0, 0x3000, 97, 8000, {}, 0, 0, 0, {}, 0, 0, {}};
        std::memset(&d, 0, sizeof(d));
        QCOMPARE(BuildStreamDesc(s, &d), 2);
        QCOMPARE(d.dwAudioCodec, 0x3000u);
        QCOMPARE(d.dwSystemFormat, 0u);
        // The count never reaches past the two entries.
        s.dwMediaCount = 1000;
        QCOMPARE(BuildStreamDesc(s, &d), 2);
        // Both checks return 0 to accept a code and 2 to reject it. 0 and an audio code are
        // rejected as video, and 256 is rejected as audio.
        QCOMPARE(IsSdpVideoCodec(768), 0);
        QCOMPARE(IsSdpVideoCodec(0), 2);
        QCOMPARE(IsSdpVideoCodec(0x7111), 2);
        QCOMPARE(IsSdpAudioCodec(29328), 0);
        QCOMPARE(IsSdpAudioCodec(0x2001), 0);
        QCOMPARE(IsSdpAudioCodec(256), 2);
    }
};

// Runs without a GUI application. The moc include is needed because the Q_OBJECT class is defined
// in this .cpp file.
QTEST_GUILESS_MAIN(TestSdpSupport)
#include "tst_sdp_support.moc"
