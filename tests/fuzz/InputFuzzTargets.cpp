#include "InputFuzzTargets.h"

#include "CPlayHelper.h"
#include "CPlayerConfigFile.h"
#include "CwInput.h"
#include "KeySeal.h"
#include "PlayerConfig.h"
#include "RecordingTime.h"
#include "TrcUrl.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string TempPath(const char* marker)
{
    return std::string("/tmp/ostrana-input-fuzz-") + std::to_string(getpid()) + marker;
}

// Runs fn on a file that holds exactly the input, then removes it.
template <class Fn> void WithFile(const uint8_t* data, size_t size, const char* marker, Fn fn)
{
    const std::string path = TempPath(marker);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    const bool written = std::fwrite(data, 1, size, f) == size;
    std::fclose(f);
    if (written)
        fn(path);
    std::remove(path.c_str());
}

// Sealed values are opened with the user's key file: keep the fuzzers' look-ups away from the real
// one, in a folder of this process that holds none.
void UsePrivateConfigHome()
{
    static const bool s_done = [] {
        const std::string dir = TempPath("-config");
        ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        return true;
    }();
    (void)s_done;
}

std::vector<uint8_t> Bytes(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

} // namespace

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

std::vector<std::vector<uint8_t>> RecordingSeeds(const std::string& mkrecordingPath, const std::string& workDir)
{
    std::vector<std::vector<uint8_t>> seeds;
    static const char* const kKinds[][2] = {{"ps", "pcma"},        {"ts", "aac"},   {"header+ps", "pcmu"},
                                            {"header+ts", "none"}, {"own", "pcmu"}, {"mp4", "aac"},
                                            {"mkv", "none"},       {"avi", "none"}};
    int n = 0;
    for (const auto& kind : kKinds) {
        const std::string path = workDir + "/seed-" + std::to_string(n++) + ".rec";
        const pid_t pid = fork();
        if (pid == 0) {
            execl(mkrecordingPath.c_str(), mkrecordingPath.c_str(), "--quiet", "--container", kind[0], "--audio",
                  kind[1], "--size", "96x64", "--frames", "3", "--gop", "2", "--start", "2024-05-01 08:30:00",
                  path.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            continue;
        std::ifstream in(path, std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::remove(path.c_str());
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
