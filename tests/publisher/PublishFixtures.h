// What the publishing suites share: the task reports a source thread sends, the published address
// rewritten to the loopback, and the real clients (ffprobe, ffmpeg) that read a publication.
#pragma once

#include "CThread.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// Collects the reports of one task (queued, on the test's thread). Watch before the task starts:
// a report sent before the connection is lost, and a source that fails at once reports at once.
class TaskProbe : public QObject {
    Q_OBJECT
public:
    TaskProbe() = default;
    explicit TaskProbe(CThread* pThread) { Watch(pThread); }
    void Watch(CThread* pThread);
    QList<STTASKINFO> updates;
    QList<int> codes;
    bool Has(int nState) const;
    int Last() const { return updates.isEmpty() ? -1 : updates.last().nState; }
};

// A local-file task started on the file under the stream name; null when it does not start. Watch
// its reports with pProbe (before the start, as TaskProbe asks).
std::unique_ptr<CThreadLocalFile> StartFileTask(const QString& strPath, int nProtocol, const QString& strStream,
                                                TaskProbe* pProbe = nullptr);

// The URL with its host replaced by 127.0.0.1 (the publisher names the host's own address).
QString LoopbackUrl(const QString& strUrl);

// Runs ffprobe on a URL; "codec,width,height" of the first video stream, empty on failure.
QString ProbeVideo(const QString& strUrl, int nTimeoutMs = 30000);

// Runs ffprobe on a URL; the codec name of its first audio stream, empty when it has none.
QString ProbeAudio(const QString& strUrl, int nTimeoutMs = 30000);

// Records nSeconds of a URL into strOut without re-encoding (the sound too with bSound); true
// when ffmpeg exits cleanly.
bool RecordUrl(const QString& strUrl, double dSeconds, const QString& strOut, const QStringList& inputOptions = {},
               bool bSound = false);

// Records the first nPictures pictures of a URL's video into strOut without re-encoding, however
// long they take to come; true when ffmpeg exits cleanly.
bool RecordPictures(const QString& strUrl, int nPictures, const QString& strOut);

// The packets of the first audio stream of a file, -1 when ffprobe fails.
int CountAudioPackets(const QString& strPath);

// Decodes a file completely: the frames decoded (-1 when ffmpeg reports an error) and how many
// times the time stamps skip frames of the given interval (frames lost on the way).
struct DecodeResult {
    int nFrames = -1;
    int nGaps = 0;
};
DecodeResult DecodeFile(const QString& strPath, double dFrameInterval = 0.04);

// The frame numbers drawn into the test pictures of a file's video, in decode order; -1 for a
// picture whose number cannot be read. Empty when ffmpeg cannot decode the file.
std::vector<int> ReadFrameCodes(const QString& strPath);

// Frames missing from a run of frame numbers that counts up by one and wraps at nLoop (a recording
// of nLoop frames played in a loop): a step forward by more than one counts the frames it skips, a
// repeated or unreadable number counts one.
int MissingFrames(const std::vector<int>& codes, int nLoop);

// What one RTSP client read from a publication with libavformat and decoded itself.
struct RtspPictures {
    bool bOpened = false;
    bool bFirstKey = false;   // the first packet the client got holds a key picture
    int nPackets = 0;         // video packets read (one per access unit)
    std::vector<int> codes;   // the frame number of each decoded picture, in output order; -1 unreadable
    std::vector<int64_t> pts; // the presentation time of each decoded picture in 1/90000 s; -1 unknown
    QStringList decoderLog;   // what the decoder complained of (warnings and errors)
    QString strError;         // why the read ended early
};

// Plays an RTSP URL over "tcp" or "udp" from its first packet and decodes every packet on one
// thread until nPictures pictures are out or nTimeoutMs have passed. onPicture, when given, is told
// the number of pictures decoded so far after each one (on the reading thread). Safe on several
// threads at once.
RtspPictures ReadRtspPictures(const QString& strUrl, const QString& strTransport, int nPictures, int nTimeoutMs = 30000,
                              const std::function<void(int)>& onPicture = {});

// The rows of the pictures-whole tests: a picture in one slice or four, with and without B-frames
// (columns "slices" and "bframes").
void AddSliceRows();

// A client over TCP and one over UDP read nPictures of the publication at once, each from its first
// packet on: no error, a key picture first, no complaint of the decoder, every picture once, evenly
// spaced and in order (frame numbers of a recording of nLoop frames played in a loop). Fails the
// running test otherwise (check QTest::currentTestFailed()). onPicture: as ReadRtspPictures, for
// the TCP client.
void VerifyWholePicturesOverTcpAndUdp(const QString& strUrl, int nPictures, int nLoop,
                                      const std::function<void(int)>& onPicture = {});

// Sends one RTSP DESCRIBE on a connection of its own: the status code of the answer, 0 when none
// came within nTimeoutMs; the description it carries into pDescription. Any thread.
int RtspDescribe(const QString& strUrl, int nTimeoutMs = 20000, QByteArray* pDescription = nullptr);

// Pictures whose presentation time is not one frame interval (nStep, within 2) after the previous
// known one: a picture moved or left out on the way. Unknown times are skipped.
int UnevenSteps(const std::vector<int64_t>& pts, int64_t nStep = 3600);
// Those steps for a failure message: each with its picture's place, its frame number and the one
// before, and its length.
QString UnevenStepsText(const std::vector<int64_t>& pts, const std::vector<int>& codes, int64_t nStep = 3600);

// A viewer that watches as it goes: ffmpeg decodes the RTSP address over "tcp" or "udp" and writes
// every picture as grey bytes, and the frame number drawn into each is read as it arrives (-1 where
// it cannot be read). The test's thread must run its events for the pictures to be read.
class LiveViewer {
public:
    LiveViewer(const QString& strUrl, int nWidth, int nHeight, const QString& strTransport = QStringLiteral("tcp"));
    ~LiveViewer();
    // From the first picture whose number can be read (a viewer may join in the middle of a group).
    std::vector<int> Codes() const;
    // ffmpeg has ended by itself (it is only killed by the destructor).
    bool Finished() const { return m_proc.state() == QProcess::NotRunning; }
    std::vector<int> codes;

private:
    void Read();
    const int m_nWidth, m_nHeight;
    QProcess m_proc;
    QByteArray m_buf;
};
