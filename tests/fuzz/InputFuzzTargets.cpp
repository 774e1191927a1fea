#include "InputFuzzTargets.h"

#include "CPlayHelper.h"
#include "CPlayerConfigFile.h"
#include "CwInput.h"
#include "FuzzSupport.h"
#include "HLSTorreServer.h"
#include "HlsPublish.h"
#include "KeySeal.h"
#include "MediaHeader.h"
#include "PlayerConfig.h"
#include "RecordingTime.h"
#include "Remuxa.h"
#include "RtpPackets.h"
#include "Sdp.h"
#include "TrcUrl.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using fuzzsupport::AppendPacket;
using fuzzsupport::kPps;
using fuzzsupport::kSps;
using rtptest::RtpPacket;

std::string TempPath(const char* pszMarker)
{
    return fuzzsupport::TempPath("input", pszMarker);
}

// Runs fn on a file that holds exactly the input, then removes it.
template <class Fn> void WithFile(const uint8_t* data, size_t size, const char* pszMarker, Fn fn)
{
    fuzzsupport::WithFile(TempPath(pszMarker), data, size, fn);
}

// Sealed values are opened with the user's key file: keep the fuzzers' look-ups away from the real
// one, in a folder of this process that holds none. The sealing writes a key there; the folder goes
// when the process exits (libFuzzer's runs end through exit as well).
void RemovePrivateConfigHome()
{
    std::error_code ec;
    std::filesystem::remove_all(TempPath("-config"), ec);
}

void UsePrivateConfigHome()
{
    static const bool s_done = [] {
        const std::string dir = TempPath("-config");
        ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        std::atexit(RemovePrivateConfigHome);
        return true;
    }();
    (void)s_done;
}

std::vector<uint8_t> Bytes(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Writes one recording with mkrecording; empty when it fails.
std::vector<uint8_t> MakeRecording(const std::string& mkrecordingPath, const std::string& path, const char* container,
                                   const char* audio)
{
    const pid_t pid = fork();
    if (pid == 0) {
        execl(mkrecordingPath.c_str(), mkrecordingPath.c_str(), "--quiet", "--container", container, "--audio", audio,
              "--size", "96x64", "--frames", "3", "--gop", "2", "--start", "2024-05-01 08:30:00", path.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::remove(path.c_str());
    return bytes;
}

void CountDetail(STDETAILDATA* pData, void* pUser)
{
    // Every byte handed out is read, so a packet that points past its buffer is caught.
    uint32_t sum = 0;
    for (uint32_t i = 0; i < pData->nDataLen; ++i)
        sum += pData->pData[i];
    *static_cast<uint64_t*>(pUser) += sum + pData->nDataLen;
}

// A port no one listens on now (the kernel's choice), for the HLS server.
int FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof(a);
    int nPort = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0
        && getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        nPort = ntohs(a.sin_port);
    if (fd >= 0)
        close(fd);
    return nPort;
}

// The HLS server of this process with the publication "fuzz.m3u8": six seconds of pictures, a key
// picture every two, so the playlist lists segments. 0 when it cannot be had.
int HlsServerPort()
{
    static const int s_nPort = [] {
        const int nPort = FreePort();
        if (nPort <= 0 || HLS_TRS_Create(0, nPort) != HLS_TRS_OK || HLS_TRS_Start(0) != HLS_TRS_OK)
            return 0;
        const int id = CreateHlsPublication("fuzz.m3u8");
        if (id < 0)
            return 0;
        uint16_t nSeq = 0;
        for (int i = 0; i < 150; ++i) {
            const std::vector<std::vector<uint8_t>> nals = i % 50 == 0
                ? std::vector<std::vector<uint8_t>>{kSps, kPps, {0x65, 0x88, 0x84, 0x00, 0x33}}
                : std::vector<std::vector<uint8_t>>{{0x41, 0x9A, 0x02, 0x11}};
            if (!FeedHlsPicture(id, nals, uint32_t(i) * 3600, &nSeq))
                return 0;
        }
        return nPort;
    }();
    return s_nPort;
}

} // namespace

void FuzzHlsRequest(const uint8_t* data, size_t size)
{
    const int nPort = HlsServerPort();
    if (nPort <= 0)
        return;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(nPort));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0) {
        size_t nSent = 0;
        while (nSent < size) {
            const ssize_t n = send(fd, data + nSent, size - nSent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            nSent += size_t(n);
        }
        shutdown(fd, SHUT_WR);
        // The reply, up to the server's close; a request it still waits on (it answers a whole one within
        // a millisecond here) is left after a short while.
        char buf[16384];
        pollfd p{fd, POLLIN, 0};
        while (poll(&p, 1, 5) > 0 && recv(fd, buf, sizeof(buf), 0) > 0) {}
    }
    close(fd);
}

void FuzzRemuxaInput(const uint8_t* data, size_t size)
{
    if (size < MK_MEDIAHEADER_SIZE)
        return;
    std::vector<uint8_t> header(data, data + MK_MEDIAHEADER_SIZE);
    STTRANSPARAM param{};
    param.pHeader = header.data();
    param.nHeaderLen = MK_MEDIAHEADER_SIZE;
    param.nTargetType = REMUXA_TARGET_RTP;
    // A queue of one byte makes each input wait until the transform has taken the one before, so
    // the whole input is read before the stop.
    param.nBufferSize = 1;
    REMUXA_HANDLE h = nullptr;
    if (REMUXA_Create(&h, &param) != REMUXA_OK)
        return;
    uint64_t nSeen = 0;
    REMUXA_RegisterDetailDataCallBack(h, CountDetail, &nSeen);
    if (REMUXA_Start(h, 0, 0) == REMUXA_OK) {
        STMEDIAHEADER parsed{};
        const bool bRtp = mediakit::ReadMediaHeader(data, size, &parsed) && parsed.wSystemFormat == SYSFMT_RTP;
        size_t at = MK_MEDIAHEADER_SIZE;
        while (at < size) {
            size_t n = std::min<size_t>(4096, size - at);
            if (bRtp) {
                if (size - at < 2)
                    break;
                n = std::min<size_t>(size_t(data[at]) << 8 | data[at + 1], size - at - 2);
                at += 2;
            }
            if (REMUXA_InputData(h, 0, data + at, int(n)) != REMUXA_OK)
                break;
            at += n;
        }
        // A new start ends what the demuxer was reading; the next input waits until it is taken.
        if (!header.empty() && mediakit::HasMediaHeaderMagic(header.data(), header.size())) {
            REMUXA_InputData(h, 0, header.data(), int(header.size()));
            REMUXA_InputData(h, 0, header.data(), int(header.size()));
        }
    }
    REMUXA_Stop(h);
    REMUXA_Release(h);
}

void FuzzStreamAddress(const uint8_t* data, size_t size)
{
    UsePrivateConfigHome();
    const std::string url(reinterpret_cast<const char*>(data), size);
    trc::ClassifyUrl(url);
    trc::IsSecureScheme(url);
    // The port comes from the input too, in and out of range.
    const int nPort = size >= 2 ? int(data[0]) << 8 | data[1] : 554;
    trc::ReplacePort(url, nPort);
    const std::string masked = trc::MaskUrl(url);
    const QString text = QString::fromUtf8(url.data(), int(url.size()));
    int nStart = 0, nLength = 0;
    if (CPlayHelper::FindUrlPassword(text, &nStart, &nLength)) {
        // What the finder reports must lie inside the text it was given.
        if (nStart < 0 || nLength <= 0 || nStart + nLength > text.size())
            std::abort();
    }
    CPlayHelper::MaskUrlPasswords(text);
    CPlayHelper::DisplayText(text);
    bool bUnopened = false;
    KeySeal::OpenUrl(text, &bUnopened);
    KeySeal::Open(text, &bUnopened);
    KeySeal::IsSealed(text);
}

void FuzzRecordingTime(const uint8_t* data, size_t size)
{
    WithFile(data, size, "-time", [](const std::string& path) {
        mediakit::RecordingTimeRange range;
        mediakit::GetRecordingTimeRange(path, &range);
    });
}

void FuzzClipInput(const uint8_t* data, size_t size)
{
    WithFile(data, size, "-clip", [](const std::string& path) {
        clipwright::InputInfo info;
        clipwright::InspectInput(path, &info);
    });
}

void FuzzPlayerConfig(const uint8_t* data, size_t size)
{
    UsePrivateConfigHome();
    WithFile(data, size, "-PlayerConfig.xml", [](const std::string& path) {
        CPlayerConfigFile file;
        PlayerConfig config;
        file.ReadConfig(QString::fromStdString(path), &config);
    });
}

std::vector<std::vector<uint8_t>> HlsRequestSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    for (const char* request :
         {"GET /fuzz.m3u8 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
          "GET /fuzz/0.ts HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\nHEAD /fuzz/1.ts HTTP/1.1\r\nHost: x\r\n\r\n",
          "HEAD /fuzz.m3u8?x=1 HTTP/1.0\r\n\r\n", "GET /../fuzz.m3u8 HTTP/1.1\r\nHost: a\r\n\r\n",
          "POST /fuzz.m3u8 HTTP/1.1\r\nHost: a\r\nContent-Length: 4\r\n\r\nabcd",
          "GET /fuzz/99999999999999999999.ts HTTP/1.1\r\nHost: a\r\n\r\n"})
        seeds.push_back(Bytes(request));
    return seeds;
}

std::vector<std::vector<uint8_t>> StreamAddressSeeds()
{
    UsePrivateConfigHome();
    std::vector<std::vector<uint8_t>> seeds;
    for (const char* url :
         {"rtsp://admin:secret@192.0.2.10:554/Streaming/Channels/101", "rtsps://user@camera.example:322/live?x=1&y=2",
          "http://[::1]:8080/name.m3u8", "rtsp://a%3Ab:p%40ss@host/path", "RTSP://HOST:65535", "rtsp://host:0/x",
          "file:///etc/passwd", "rtsp://:@/"})
        seeds.push_back(Bytes(url));
    // A sealed password, as the player stores it.
    const QString sealed = KeySeal::SealUrl("rtsp://admin:secret@192.0.2.10:554/live");
    if (!sealed.isEmpty())
        seeds.push_back(Bytes(sealed.toStdString()));
    return seeds;
}

std::vector<std::vector<uint8_t>> RemuxaSeeds(const std::string& mkrecordingPath, const std::string& workDir)
{
    std::vector<std::vector<uint8_t>> seeds;
    static const char* const kKinds[][2] = {
        {"header+ps", "pcma"}, {"header+ts", "pcmu"}, {"ps", "aac"}, {"ts", "none"}, {"avi", "none"}};
    for (const auto& kind : kKinds) {
        std::vector<uint8_t> bytes = MakeRecording(mkrecordingPath, workDir + "/remuxa-seed", kind[0], kind[1]);
        if (!bytes.empty())
            seeds.push_back(std::move(bytes));
    }
    // A camera's stream as the stream client hands it over: header, session description, packets.
    std::vector<uint8_t> rtp(MK_MEDIAHEADER_SIZE);
    mediakit::WriteMediaHeader(mediakit::MakeMediaHeader(SYSFMT_RTP, MK_VCODEC_H264, MK_ACODEC_G711A), rtp.data());
    mediakit::SdpSession session;
    session.media.push_back(mediakit::MakeVideoMedia(MK_VCODEC_H264, 96, {kSps, kPps}));
    session.media.push_back(mediakit::MakeAudioMedia(MK_ACODEC_G711A, 8, 8000, 1));
    AppendPacket(rtp, Bytes(mediakit::BuildSdp(session)));
    AppendPacket(rtp, RtpPacket(96, 1, 0, true, {0x65, 0x88, 0x84, 0x00, 0x33}));
    AppendPacket(rtp, RtpPacket(8, 1, 0, true, std::vector<uint8_t>(160, 0xD5)));
    AppendPacket(rtp, RtpPacket(96, 2, 3600, false, {0x7C, 0x81, 0x9A, 0x02}));
    AppendPacket(rtp, RtpPacket(96, 3, 3600, true, {0x7C, 0x41, 0x11, 0x22}));
    seeds.push_back(rtp);
    return seeds;
}

std::vector<std::vector<uint8_t>> RecordingSeeds(const std::string& mkrecordingPath, const std::string& workDir)
{
    std::vector<std::vector<uint8_t>> seeds;
    static const char* const kKinds[][2] = {{"ps", "pcma"},        {"ts", "aac"},   {"header+ps", "pcmu"},
                                            {"header+ts", "none"}, {"own", "pcmu"}, {"mp4", "aac"},
                                            {"mkv", "none"},       {"avi", "none"}};
    for (const auto& kind : kKinds) {
        std::vector<uint8_t> bytes = MakeRecording(mkrecordingPath, workDir + "/seed.rec", kind[0], kind[1]);
        if (!bytes.empty())
            seeds.push_back(std::move(bytes));
    }
    return seeds;
}

std::vector<std::vector<uint8_t>> PlayerConfigSeeds()
{
    UsePrivateConfigHome();
    PlayerConfig config;
    config.Language = 2;
    config.ExitKeepPlaylistFiles = true;
    config.CapPicFolder = "/tmp/shots/";
    for (int i = 0; i < HOT_KEY_COUNT; ++i)
        config.HotKeys[i] = 0x1000000 + i;
    PlaylistFileItem file;
    file.MediaType = 1;
    file.FilePath = QString::fromUtf8("/data/\xe5\xbd\x95\xe5\x83\x8f.mp4");
    file.IsEncrypt = true;
    file.DecryptKey = "0123456789abcdef";
    file.FilePlayProgress = 42;
    PlaylistFileItem stream;
    stream.MediaType = 2;
    stream.FilePath = "rtsp://admin:secret@192.0.2.10:554/live";
    stream.TransmitMode = 1;
    stream.Port = 8554;
    config.PlaylistFiles = {file, stream};
    const std::string path = TempPath("-seed.xml");
    std::vector<std::vector<uint8_t>> seeds;
    if (CPlayerConfigFile().WriteConfig(QString::fromStdString(path), &config)) {
        std::ifstream in(path, std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::remove(path.c_str());
    return seeds;
}
