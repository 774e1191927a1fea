// vidarun_bench: the playback engine against its peers on recordings it generates, in 3 interleaved rounds
// (or --rounds=N; min / median / max of the rounds' figures). See bench/README.md for what each line measures.
//   (1) decode of a 60-second 1080p file, one port stepping through every frame / `ffmpeg -f null`
//   (2) step back after a paused seek at random positions of 60-second 1080p files without B-frames,
//       a key picture every 25, 50, 100 and 250 pictures, and the peak RSS of the process doing it /
//       mpv's frame-back-step over its IPC (peak RSS of mpv)
//   (3) frame-exact seek to random frames of 1080p files with 250-frame groups and B-frames, and with
//       50-frame groups with and without B-frames / mpv's `seek <t> absolute+exact`
//   (4) open to the first picture / an in-process libav open + first decoded picture
//   (5) 16 ports playing 720p25 headless in one process: its memory (PSS) and CPU / 16 mpv processes
//       playing the same file in real time (and the CPU of 16 `ffmpeg -re`)
//   (6) step back after pausing play at random positions of 1080p files, a key picture every 50 and
//       every 250 pictures, without and with B-frames / mpv's frame-back-step after pausing its play
//   (7) every one of 12 steps back after a paused seek, on the files of (6) / mpv's frame-back-step
//       over the same positions
// Usage: vidarun_bench [work folder] [measure...]   (needs /usr/bin/ffmpeg; mpv is optional, its lines
// are skipped without it; measures are numbers 1..7, all by default)
// Both sides run on the cores the bench may use (start it under taskset to pin them alike).
// Child modes run our side of (2), (3), (5) and (7) in their own process, as mpv runs in its own:
//   vidarun_bench --stepback FILE FRAME...
//   vidarun_bench --locate FILE FRAME...
//   vidarun_bench --backsteps FILE COUNT FRAME...
//   vidarun_bench --grid FILE
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "BenchProcess.h"
#include "Vidarun.h"
#include "VidrEngine.h"
#include "VidrFrameStore.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double cpuSeconds(int who)
{
    rusage ru{};
    getrusage(who, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// In a forked child: runs the program with the argument list (no shell); never returns.
[[noreturn]] void execArgs(const std::string& exe, const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const std::string& s : args)
        argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
}

// Starts a program with an argument list (no shell); its standard output into *pOut and its error
// output into *pErr when given. Returns its exit code; *pMaxRssMb gets its peak resident memory.
int runProgram(const std::string& exe, const std::vector<std::string>& args, std::string* pOut = nullptr,
               std::string* pErr = nullptr, double* pMaxRssMb = nullptr)
{
    int fo[2] = {-1, -1}, fe[2] = {-1, -1};
    if ((pOut && pipe(fo) != 0) || (pErr && pipe(fe) != 0))
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        if (pOut)
            dup2(fo[1], 1);
        if (pErr)
            dup2(fe[1], 2);
        for (int fd : {fo[0], fo[1], fe[0], fe[1]}) {
            if (fd >= 0)
                close(fd);
        }
        execArgs(exe, args);
    }
    auto drain = [](int fd, std::string* pTo) {
        char buf[4096];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0)
            pTo->append(buf, static_cast<size_t>(n));
        close(fd);
    };
    if (pOut)
        close(fo[1]);
    if (pErr)
        close(fe[1]);
    std::thread errReader;
    if (pErr)
        errReader = std::thread(drain, fe[0], pErr);
    if (pOut)
        drain(fo[0], pOut);
    if (errReader.joinable())
        errReader.join();
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    if (pMaxRssMb)
        *pMaxRssMb = ru.ru_maxrss / 1024.0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int runFfmpeg(const std::vector<std::string>& args, std::string* pErr = nullptr)
{
    std::vector<std::string> a = {"-v", "error", "-nostdin", "-y"};
    a.insert(a.end(), args.begin(), args.end());
    return runProgram("/usr/bin/ffmpeg", a, nullptr, pErr);
}

bool makeClip(const std::string& path, const char* size, int seconds, int gop, int bframes)
{
    if (access(path.c_str(), R_OK) == 0)
        return true; // the work folder keeps the recordings between runs
    const std::string src = std::string("testsrc2=s=") + size + ":r=25:d=" + std::to_string(seconds);
    const std::string tmp = path + ".part.mp4";
    return runFfmpeg({"-f", "lavfi", "-i", src, "-c:v", "libx264", "-preset", "veryfast", "-g", std::to_string(gop),
                      "-keyint_min", std::to_string(gop), "-sc_threshold", "0", "-bf", std::to_string(bframes),
                      "-pix_fmt", "yuv420p", tmp})
        == 0
        && std::rename(tmp.c_str(), path.c_str()) == 0;
}

// ffmpeg's own time for the decoding loop, from the "bench: ... rtime=1.234s" line of -benchmark.
double ffmpegRtime(const std::vector<std::string>& args)
{
    std::string err;
    std::vector<std::string> a = {"-benchmark", "-v", "info"};
    a.insert(a.end(), args.begin(), args.end());
    if (runFfmpeg(a, &err) != 0)
        return -1;
    const size_t at = err.rfind("rtime=");
    return at == std::string::npos ? -1 : std::atof(err.c_str() + at + 6);
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double maxOf(const std::vector<double>& v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// Starts a program with an argument list (no shell) without waiting for it; its standard output goes
// into *pOutFd's pipe when given, else with its error output to /dev/null.
pid_t spawnProgram(const std::string& exe, const std::vector<std::string>& args, int* pOutFd = nullptr)
{
    int fo[2] = {-1, -1};
    if (pOutFd && pipe(fo) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(pOutFd ? fo[1] : null, 1);
        dup2(null, 2);
        for (int fd : {fo[0], fo[1], null}) {
            if (fd > 2)
                close(fd);
        }
        execArgs(exe, args);
    }
    if (pOutFd) {
        close(fo[1]);
        *pOutFd = pid > 0 ? fo[0] : -1;
        if (pid <= 0)
            close(fo[0]);
    }
    return pid;
}

// Proportional set size of a process in MB (its private pages plus its share of the pages it shares
// with others), 0 once it is gone.
double pssMb(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/smaps_rollup";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return 0;
    char line[256];
    double kb = 0;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "Pss:", 4) == 0) {
            kb = std::atof(line + 4);
            break;
        }
    }
    std::fclose(f);
    return kb / 1024.0;
}

// One process of a side of (5): it writes kPlayingLine to its standard output once it plays.
constexpr const char* kPlayingLine = "playing now\n";
struct Watchee {
    pid_t pid = -1;
    int outFd = -1;
    std::string out;     // everything it wrote
    double playing = -1; // seconds from the start to its kPlayingLine
    double exited = -1;
};

// What watchProcesses saw of a side.
struct Watched {
    double steadyPssMb = 0; // median of the summed PSS sampled while every process played
    double peakPssMb = 0;   // highest summed PSS sampled
    double cpuSeconds = 0;  // user + system of every process
    double slowestPlay = 0; // longest time from a process's kPlayingLine to its exit
};

// Samples the summed PSS of the processes every 100 ms until every one has exited, and reaps them.
// The steady figure takes only the samples from the moment the last one started playing until the
// first one ended: start-up (which takes long for many processes on a loaded machine) and the end
// are left out on both sides alike.
Watched watchProcesses(std::vector<Watchee>& procs, Clock::time_point t0)
{
    Watched w;
    std::vector<double> steady;
    auto live = [&] {
        return std::count_if(procs.begin(), procs.end(), [](const Watchee& p) { return p.exited < 0; });
    };
    for (Watchee& p : procs) {
        if (p.pid <= 0)
            p.exited = 0;
    }
    while (live() > 0) {
        double sum = 0;
        bool bAllPlaying = true, bNoneExited = true;
        for (Watchee& p : procs) {
            if (p.exited < 0)
                sum += pssMb(p.pid);
            bAllPlaying = bAllPlaying && p.playing >= 0;
            bNoneExited = bNoneExited && p.exited < 0;
        }
        w.peakPssMb = std::max(w.peakPssMb, sum);
        if (bAllPlaying && bNoneExited)
            steady.push_back(sum);
        const double t = secondsSince(t0);
        for (Watchee& p : procs) {
            char buf[4096];
            pollfd pf{p.outFd, POLLIN, 0};
            while (p.outFd >= 0 && poll(&pf, 1, 0) > 0) {
                const ssize_t n = read(p.outFd, buf, sizeof buf);
                if (n <= 0) {
                    close(p.outFd);
                    p.outFd = -1;
                    break;
                }
                p.out.append(buf, static_cast<size_t>(n));
            }
            if (p.playing < 0 && p.out.find(kPlayingLine) != std::string::npos)
                p.playing = t;
            int status = 0;
            rusage ru{};
            if (p.exited >= 0 || wait4(p.pid, &status, WNOHANG, &ru) != p.pid)
                continue;
            p.exited = t;
            w.cpuSeconds += ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
            w.slowestPlay = std::max(w.slowestPlay, p.playing >= 0 ? t - p.playing : t);
        }
        if (live() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (Watchee& p : procs) {
        if (p.outFd < 0)
            continue;
        char buf[4096];
        ssize_t n;
        while ((n = read(p.outFd, buf, sizeof buf)) > 0)
            p.out.append(buf, static_cast<size_t>(n));
        close(p.outFd);
        p.outFd = -1;
    }
    w.steadyPssMb = median(steady);
    return w;
}

// Figures of the rounds, printed as min / median / max.
using bench::Rounds;

// One side of a row of (2): the rounds' median and slowest step, peak RSS, and how many steps of all
// rounds landed on the picture before the position.
struct StepBackSide {
    Rounds med, max, rss;
    double cacheMb = 0; // ours: the most the picture cache held after a step
    int nRight = 0;
    int nSteps = 0;
};

struct StepBackRow {
    int nGop = 0;
    std::string sFile;
    StepBackSide ours, mpv;
};

// A row of (6): a file, and each side's rounds.
struct PausedPlayRow {
    const char* sWhat;
    std::string sFile;
    StepBackSide ours, mpv;
};

// A row of (3): a file, its positions, each side's median locate and how many landed on the frame.
struct LocateRow {
    const char* sWhat;
    std::string sFile;
    std::vector<int> positions;
    Rounds ours, mpv;
    int nRightOurs = 0, nRightMpv = 0, nLocates = 0;
};

// A row of (7): each side's median and slowest step of a round, and the pictures the steps landed on
// (both sides must go through the same ones: the one before each, down from the sought position).
struct BackStepsRow {
    const char* sWhat;
    std::string sFile;
    StepBackSide ours, mpv;
    int nSame = 0; // steps where both sides showed the same picture
};

// ---------------------------------------------------------------------------------------------------
// mpv over its JSON IPC

class Mpv {
public:
    bool start(const std::string& file, const std::string& sock)
    {
        unlink(sock.c_str());
        m_pid = fork();
        if (m_pid == 0) {
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            const std::string ipc = "--input-ipc-server=" + sock;
            execl("/usr/bin/mpv", "mpv", "--no-config", "--vo=null", "--ao=null", "--hwdec=no", "--pause",
                  "--keep-open=always", "--idle=no", ipc.c_str(), file.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (m_pid < 0)
            return false;
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
        const auto t0 = Clock::now();
        while (secondsSince(t0) < 10) {
            m_fd = socket(AF_UNIX, SOCK_STREAM, 0);
            if (connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
                break;
            close(m_fd);
            m_fd = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The file is loaded and its first picture decoded.
        return m_fd >= 0 && waitEvent("playback-restart", 30);
    }

    // Runs a command (a JSON array) and waits for the picture it asks for.
    double timed(const std::string& cmd)
    {
        const auto t0 = Clock::now();
        const std::string line = "{\"command\":" + cmd + "}\n";
        if (write(m_fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return -1;
        return waitEvent("playback-restart", 30) ? secondsSince(t0) : -1;
    }

    // A property's value as a number; -1 when mpv has none.
    double property(const char* name)
    {
        const std::string line = std::string("{\"command\":[\"get_property\",\"") + name + "\"],\"request_id\":7}\n";
        if (write(m_fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return -1;
        std::string reply;
        if (!waitLine("\"request_id\":7", 10, &reply))
            return -1;
        const size_t at = reply.find("\"data\":");
        return at == std::string::npos || reply.find("\"error\":\"success\"") == std::string::npos
            ? -1
            : std::atof(reply.c_str() + at + 7);
    }

    // Runs a command (a JSON array) and waits for its reply; false when mpv refused it.
    bool command(const std::string& cmd)
    {
        const std::string line = "{\"command\":" + cmd + ",\"request_id\":8}\n";
        if (write(m_fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return false;
        std::string reply;
        return waitLine("\"request_id\":8", 10, &reply) && reply.find("\"error\":\"success\"") != std::string::npos;
    }

    // A frame-exact seek to frame nFrame of a 25 fps file.
    double seekExact(int nFrame)
    {
        char cmd[96];
        std::snprintf(cmd, sizeof cmd, "[\"seek\",%.3f,\"absolute+exact\"]", nFrame / 25.0);
        return timed(cmd);
    }

    // Quits and returns mpv's peak resident memory in MB.
    double quit()
    {
        const std::string line = "{\"command\":[\"quit\"]}\n";
        if (m_fd >= 0) {
            (void)!write(m_fd, line.data(), line.size());
            close(m_fd);
            m_fd = -1;
        }
        int status = 0;
        rusage ru{};
        wait4(m_pid, &status, 0, &ru);
        return ru.ru_maxrss / 1024.0;
    }

private:
    bool waitEvent(const char* name, int nSeconds)
    {
        return waitLine(std::string("\"event\":\"") + name + "\"", nSeconds, nullptr);
    }

    // Reads mpv's messages until one holding want (into *pLine when given).
    bool waitLine(const std::string& want, int nSeconds, std::string* pLine)
    {
        const auto t0 = Clock::now();
        while (secondsSince(t0) < nSeconds) {
            const size_t nl = m_buf.find('\n');
            if (nl != std::string::npos) {
                const std::string line = m_buf.substr(0, nl);
                m_buf.erase(0, nl + 1);
                if (line.find(want) != std::string::npos) {
                    if (pLine)
                        *pLine = line;
                    return true;
                }
                continue;
            }
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0)
                continue;
            char buf[4096];
            const ssize_t n = read(m_fd, buf, sizeof buf);
            if (n <= 0)
                return false;
            m_buf.append(buf, static_cast<size_t>(n));
        }
        return false;
    }

    pid_t m_pid = -1;
    int m_fd = -1;
    std::string m_buf;
};

// ---------------------------------------------------------------------------------------------------
// The engine's sides

// One playing port of (5): when its Play was called and when its end arrived.
struct PortRun {
    Clock::time_point played;
    std::atomic<double> playSeconds{-1};
    std::atomic<int>* pEnds = nullptr;
};

void onFileEnd(int, void* user)
{
    auto* r = static_cast<PortRun*>(user);
    if (r->playSeconds.load() < 0) {
        r->playSeconds = secondsSince(r->played);
        r->pEnds->fetch_add(1);
    }
}

int openPaused(const std::string& path)
{
    int port = -1;
    if (!Vidr_GetPort(&port))
        return -1;
    if (!Vidr_OpenFile(port, path.c_str()) || !Vidr_Play(port, nullptr) || !Vidr_Pause(port, 1)) {
        Vidr_FreePort(port);
        return -1;
    }
    return port;
}

// Times one call on the port: prints its latency in ms and the frame shown after it (-1 for both when
// it failed), the start of a child's line.
template <class Call> void printTimed(int port, Call call)
{
    const auto t = Clock::now();
    const bool bOk = call();
    const double ms = secondsSince(t) * 1000;
    std::printf("%.3f %d", bOk ? ms : -1.0, bOk ? static_cast<int>(Vidr_GetCurrentFrameNum(port)) : -1);
}

// Child mode of (2): a step back after a paused seek to each frame given; prints the latency in ms, the frame shown
// after it and the MB the picture cache holds then, one line each.
int stepBackChild(int argc, char** argv)
{
    const int port = openPaused(argv[2]);
    if (port < 0)
        return 1;
    for (int i = 3; i < argc; ++i) {
        Vidr_SetCurrentFrameNum(port, static_cast<DWORD>(std::atoi(argv[i])));
        printTimed(port, [&] { return Vidr_OneByOneBack(port); });
        std::printf(" %.1f\n", vidr::FrameStore::instance().usedBytes() / 1048576.0);
    }
    Vidr_FreePort(port);
    return 0;
}

// Child mode of (3): a paused seek to each frame given; prints its latency in ms and the frame shown after it,
// one line each.
int locateChild(int argc, char** argv)
{
    const int port = openPaused(argv[2]);
    if (port < 0)
        return 1;
    for (int i = 3; i < argc; ++i) {
        printTimed(port, [&] { return Vidr_SetCurrentFrameNum(port, static_cast<DWORD>(std::atoi(argv[i]))); });
        std::printf("\n");
    }
    Vidr_FreePort(port);
    return 0;
}

// Child mode of (7): after a paused seek to each frame given (not timed), COUNT steps back, each
// timed; prints the latency in ms and the frame shown after it, one line a step.
int backStepsChild(int argc, char** argv)
{
    const int port = openPaused(argv[2]);
    if (port < 0)
        return 1;
    const int nSteps = std::atoi(argv[3]);
    for (int i = 4; i < argc; ++i) {
        Vidr_SetCurrentFrameNum(port, static_cast<DWORD>(std::atoi(argv[i])));
        for (int k = 0; k < nSteps; ++k) {
            printTimed(port, [&] { return Vidr_OneByOneBack(port); });
            std::printf("\n");
        }
    }
    Vidr_FreePort(port);
    return 0;
}

// Child mode of (5): 16 ports play the file headless at normal speed. Prints a line once all play,
// then how many reached their end, how many stopped short of the last frame, and the slowest end in
// seconds after its Play.
int gridChild(const char* sFile)
{
    std::atomic<int> ends{0};
    std::vector<int> ports;
    std::vector<PortRun> runs(16);
    const auto t0 = Clock::now();
    for (int i = 0; i < 16; ++i) {
        int port = -1;
        if (!Vidr_GetPort(&port))
            return 1;
        runs[static_cast<size_t>(i)].pEnds = &ends;
        Vidr_SetFileEndCallback(port, onFileEnd, &runs[static_cast<size_t>(i)]);
        Vidr_OpenFile(port, sFile);
        runs[static_cast<size_t>(i)].played = Clock::now();
        Vidr_Play(port, nullptr);
        ports.push_back(port);
    }
    std::printf("%s", kPlayingLine);
    std::fflush(stdout);
    while (ends.load() < 16 && secondsSince(t0) < 60)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int late = 0;
    for (int p : ports) {
        if (Vidr_GetCurrentFrameNum(p) + 1 != Vidr_GetFileTotalFrames(p))
            ++late;
    }
    double slowest = 0;
    for (const PortRun& r : runs)
        slowest = std::max(slowest, r.playSeconds.load());
    std::printf("%d %d %.3f\n", ends.load(), late, slowest);
    std::fflush(stdout);
    for (int p : ports)
        Vidr_FreePort(p);
    return 0;
}

// Time to the first picture: libav's own open, stream info, decoder and first decoded picture.
double libavOpenSeconds(const std::string& path)
{
    const auto t0 = Clock::now();
    AVFormatContext* fc = nullptr;
    if (avformat_open_input(&fc, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    double t = -1;
    if (avformat_find_stream_info(fc, nullptr) >= 0) {
        const int vi = av_find_best_stream(fc, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodec* codec = vi >= 0 ? avcodec_find_decoder(fc->streams[vi]->codecpar->codec_id) : nullptr;
        AVCodecContext* dec = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (dec && avcodec_parameters_to_context(dec, fc->streams[vi]->codecpar) >= 0
            && avcodec_open2(dec, codec, nullptr) >= 0) {
            AVPacket* pkt = av_packet_alloc();
            AVFrame* frame = av_frame_alloc();
            bool bGot = false;
            while (!bGot && av_read_frame(fc, pkt) >= 0) {
                if (pkt->stream_index == vi && avcodec_send_packet(dec, pkt) >= 0)
                    bGot = avcodec_receive_frame(dec, frame) >= 0;
                av_packet_unref(pkt);
            }
            if (!bGot && avcodec_send_packet(dec, nullptr) >= 0)
                bGot = avcodec_receive_frame(dec, frame) >= 0;
            if (bGot)
                t = secondsSince(t0);
            av_frame_free(&frame);
            av_packet_free(&pkt);
        }
        avcodec_free_context(&dec);
    }
    avformat_close_input(&fc);
    return t;
}

struct FirstPicture {
    std::mutex mutex;
    std::condition_variable cv;
    bool bShown = false;
};

void onDisplay(VIDR_DISPLAY_INFO* info)
{
    auto* f = static_cast<FirstPicture*>(info->pUser);
    std::lock_guard<std::mutex> lk(f->mutex);
    f->bShown = true;
    f->cv.notify_all();
}

// Time to the first picture of a port: open, play, the display callback's first call.
double portOpenSeconds(const std::string& path)
{
    FirstPicture first;
    int port = -1;
    if (!Vidr_GetPort(&port))
        return -1;
    Vidr_SetDisplayCallBackEx(port, onDisplay, &first);
    const auto t0 = Clock::now();
    double t = -1;
    if (Vidr_OpenFile(port, path.c_str()) && Vidr_Play(port, nullptr)) {
        std::unique_lock<std::mutex> lk(first.mutex);
        if (first.cv.wait_for(lk, std::chrono::seconds(30), [&] { return first.bShown; }))
            t = secondsSince(t0);
    }
    Vidr_FreePort(port);
    return t;
}

std::vector<double> parseLines(const std::string& s)
{
    std::vector<double> v;
    std::istringstream in(s);
    double d;
    while (in >> d)
        v.push_back(d);
    return v;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--stepback") == 0)
        return stepBackChild(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "--locate") == 0)
        return locateChild(argc, argv);
    if (argc >= 4 && std::strcmp(argv[1], "--backsteps") == 0)
        return backStepsChild(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--grid") == 0)
        return gridChild(argv[2]);
    int exitCode = 0;
    if (bench::UsageAsked(
            argc, argv,
            "usage: vidarun_bench [work folder] [measure...] [--rounds=N]\n"
            "  The playback engine against ffmpeg and mpv on recordings written into the work folder\n"
            "  (default /tmp/vidarun_bench); bench/README.md says what each line means.\n"
            "  measures  1 decode, 2 step back after a seek, 3 frame-exact seek, 4 open, 5 sixteen ports,\n"
            "            6 step back after pausing play, 7 every step back after a seek\n"
            "            (default: all). Needs /usr/bin/ffmpeg; mpv is optional.\n"
            "  --rounds=N  rounds of every measure (default 3): a measure whose rounds spread widely\n"
            "            needs more for its median to settle.\n",
            &exitCode))
        return exitCode;
    std::string dir = argc > 1 ? argv[1] : "/tmp/vidarun_bench";
    // The measures to run, all by default.
    bool bRun[8] = {false, true, true, true, true, true, true, true};
    int nRounds = 3;
    bool bMeasures = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
            nRounds = std::atoi(argv[i] + 9);
            if (nRounds < 1 || nRounds > 99) {
                std::fprintf(stderr, "rounds are 1..99\n");
                return 1;
            }
            continue;
        }
        if (!bMeasures) {
            bMeasures = true;
            std::fill(std::begin(bRun), std::end(bRun), false);
        }
        const int n = std::atoi(argv[i]);
        if (n < 1 || n > 7) {
            std::fprintf(stderr, "measures are numbers 1..7\n");
            return 1;
        }
        bRun[n] = true;
    }
    std::string mk = "mkdir -p '" + dir + "'";
    if (dir.find('\'') != std::string::npos || std::system(mk.c_str()) != 0) {
        std::fprintf(stderr, "cannot use work folder %s\n", dir.c_str());
        return 1;
    }
    const std::string self = "/proc/self/exe";
    const bool bMpv = access("/usr/bin/mpv", X_OK) == 0;
    const std::string clip60 = dir + "/bench_1080p_60s_gop50.mp4";
    const std::string clipLong = dir + "/bench_1080p_120s_gop250.mp4";
    const std::string clip720 = dir + "/bench_720p.mp4";
    // (2): the key-picture intervals cameras use, on pictures without B-frames as they write them.
    std::vector<StepBackRow> backRows;
    for (int gop : {25, 50, 100, 250}) {
        backRows.emplace_back();
        backRows.back().nGop = gop;
        backRows.back().sFile = dir + "/bench_1080p_60s_key" + std::to_string(gop) + "_nob.mp4";
    }
    // (3), (6), (7): a camera's pictures (no B-frames) and pictures with B-frames, a key picture every
    // 50 and every 250 (a key every one or two seconds is what cameras mostly send).
    const std::string clip50Nob = dir + "/bench_1080p_60s_key50_nob.mp4";
    const std::string clip250Nob = dir + "/bench_1080p_60s_key250_nob.mp4";
    struct Recording {
        const char* sWhat;
        std::string sFile;
    };
    const std::vector<Recording> groupFiles = {{"key picture every 50, no B-frames", clip50Nob},
                                               {"key picture every 50, B-frames", clip60},
                                               {"key picture every 250, no B-frames", clip250Nob},
                                               {"key picture every 250, B-frames", clipLong}};
    std::vector<LocateRow> locateRows;
    for (const Recording& r : {groupFiles[3], groupFiles[1], groupFiles[0]})
        locateRows.push_back({r.sWhat, r.sFile, {}, {}, {}});
    std::vector<PausedPlayRow> playRows;
    std::vector<BackStepsRow> stepsRows;
    for (const Recording& r : groupFiles) {
        playRows.push_back({r.sWhat, r.sFile, {}, {}});
        stepsRows.push_back({r.sWhat, r.sFile, {}, {}});
    }
    std::printf("generating recordings in %s ...\n", dir.c_str());
    std::fflush(stdout);
    bool bMade = makeClip(clip60, "1920x1080", 60, 50, 2) && makeClip(clipLong, "1920x1080", 120, 250, 2)
        && makeClip(clip720, "1280x720", 10, 25, 2);
    const bool bGroupFiles = bRun[3] || bRun[6] || bRun[7];
    for (const StepBackRow& row : backRows)
        bMade = bMade
            && (!(bRun[2] || (bGroupFiles && (row.nGop == 50 || row.nGop == 250)))
                || makeClip(row.sFile, "1920x1080", 60, row.nGop, 0));
    if (!bMade) {
        std::fprintf(stderr, "ffmpeg could not generate the recordings\n");
        return 1;
    }
    // The cores this process may run on, which its children inherit.
    const int cores = vidr::usableCores();
    const std::string sThreads = std::to_string(std::min(16, cores));

    // The same random positions for every side and round: 17 frames of a file, away from the very
    // start so that a step back exists.
    auto randomFrames = [](const std::string& file) {
        int total = 0;
        int port = -1;
        Vidr_GetPort(&port);
        if (Vidr_OpenFile(port, file.c_str()))
            total = static_cast<int>(Vidr_GetFileTotalFrames(port));
        Vidr_FreePort(port);
        std::vector<int> v;
        std::mt19937 rng(28);
        for (int i = 0; total >= 100 && i < 17; ++i)
            v.push_back(1 + static_cast<int>(rng() % static_cast<unsigned>(total - 1)));
        return v;
    };
    for (LocateRow& row : locateRows) {
        if (bRun[3] && (row.positions = randomFrames(row.sFile)).empty())
            return 1;
    }
    const std::vector<int> backPositions = bRun[2] || bRun[6] || bRun[7] ? randomFrames(clip60) : std::vector<int>();
    if ((bRun[2] || bRun[6] || bRun[7]) && backPositions.empty())
        return 1;
    // (7): two positions whose third step back and first step back crossed the start of the slice a
    // step decoded, and four of the random ones, far enough from the start for all 12 steps.
    constexpr int kBackSteps = 12;
    std::vector<int> stepsPositions = {596, 1252};
    for (size_t i = 0; i < 4 && i < backPositions.size(); ++i)
        stepsPositions.push_back(std::max(kBackSteps + 1, backPositions[i]));

    Rounds decLib, decRef, openLib, openRef, cpuLib, cpuRef, cpuMpv, pssLib, pssMpv, peakLib, peakMpv;
    int frames60 = 0, shown60 = 0;
    for (int round = 0; round < nRounds; ++round) {
        std::printf("round %d ...\n", round + 1);
        std::fflush(stdout);
        // (1) Decode: step through every frame of the 60-second file; each step must show the next one.
        if (bRun[1]) {
            const int port = openPaused(clip60);
            const auto t0 = Clock::now();
            frames60 = static_cast<int>(Vidr_GetFileTotalFrames(port));
            Vidr_SetCurrentFrameNum(port, 0); // returns once frame 0 is shown
            int n = 0;
            while (Vidr_OneByOne(port) && static_cast<int>(Vidr_GetCurrentFrameNum(port)) == n + 1)
                ++n;
            shown60 = n + 1;
            decLib.add(secondsSince(t0));
            Vidr_FreePort(port);
            decRef.add(ffmpegRtime({"-threads", sThreads, "-i", clip60, "-an", "-f", "null", "-"}));
        }
        // (2) Cold step back at each interval, each side in its own process; which side goes first
        // alternates from round to round.
        for (StepBackRow& row : backRows) {
            if (!bRun[2])
                break;
            auto ours = [&] {
                std::vector<std::string> args = {"--stepback", row.sFile};
                for (int p : backPositions)
                    args.push_back(std::to_string(p));
                std::string out;
                double rss = 0;
                runProgram(self, args, &out, nullptr, &rss);
                const std::vector<double> v = parseLines(out);
                std::vector<double> ms;
                for (size_t i = 0; i < backPositions.size(); ++i) {
                    const bool bOk = 3 * i + 2 < v.size() && v[3 * i] >= 0;
                    if (bOk) {
                        ms.push_back(v[3 * i]);
                        row.ours.cacheMb = std::max(row.ours.cacheMb, v[3 * i + 2]);
                    }
                    row.ours.nRight += bOk && static_cast<int>(v[3 * i + 1]) == backPositions[i] - 1;
                    ++row.ours.nSteps;
                }
                row.ours.med.add(median(ms));
                row.ours.max.add(maxOf(ms));
                row.ours.rss.add(rss);
            };
            auto peer = [&] {
                Mpv mpv;
                std::vector<double> ms;
                if (mpv.start(row.sFile, dir + "/mpv.sock")) {
                    for (int p : backPositions) {
                        mpv.seekExact(p);
                        const double t = mpv.timed("[\"frame-back-step\"]");
                        if (t >= 0)
                            ms.push_back(t * 1000);
                        const double pos = mpv.property("time-pos");
                        row.mpv.nRight += t >= 0 && pos >= 0 && std::lround(pos * 25) == p - 1;
                        ++row.mpv.nSteps;
                    }
                }
                row.mpv.med.add(median(ms));
                row.mpv.max.add(maxOf(ms));
                row.mpv.rss.add(mpv.quit());
            };
            if (round % 2 == 0)
                ours();
            if (bMpv)
                peer();
            if (round % 2 == 1)
                ours();
        }
        // (3) Frame-exact seek to random positions of each file, each side in its own process, in turn.
        for (LocateRow& row : locateRows) {
            if (!bRun[3])
                break;
            auto ours = [&] {
                std::vector<std::string> args = {"--locate", row.sFile};
                for (int p : row.positions)
                    args.push_back(std::to_string(p));
                std::string out;
                runProgram(self, args, &out);
                const std::vector<double> v = parseLines(out);
                std::vector<double> ms;
                for (size_t i = 0; i < row.positions.size(); ++i) {
                    const bool bOk = 2 * i + 1 < v.size() && v[2 * i] >= 0;
                    if (bOk)
                        ms.push_back(v[2 * i]);
                    row.nRightOurs += bOk && static_cast<int>(v[2 * i + 1]) == row.positions[i];
                }
                row.ours.add(median(ms));
            };
            auto peer = [&] {
                Mpv mpv;
                std::vector<double> ms;
                if (mpv.start(row.sFile, dir + "/mpv.sock")) {
                    for (int p : row.positions) {
                        const double t = mpv.seekExact(p);
                        if (t >= 0)
                            ms.push_back(t * 1000);
                        const double pos = mpv.property("time-pos");
                        row.nRightMpv += t >= 0 && pos >= 0 && std::lround(pos * 25) == p;
                    }
                }
                mpv.quit();
                row.mpv.add(median(ms));
            };
            row.nLocates += static_cast<int>(row.positions.size());
            if (round % 2 == 0)
                ours();
            if (bMpv)
                peer();
            if (round % 2 == 1)
                ours();
        }
        // (4) Open to the first picture, 5 of each, interleaved; the median of each side.
        if (bRun[4]) {
            std::vector<double> a, b;
            for (int i = 0; i < 5; ++i) {
                a.push_back(portOpenSeconds(clip60) * 1000);
                b.push_back(libavOpenSeconds(clip60) * 1000);
            }
            openLib.add(median(a));
            openRef.add(median(b));
        }
        // (5) 16 ports of 720p25 in one child process against 16 mpv processes, each side sampled from
        // outside in the same way; then the CPU of 16 ffmpeg -re processes.
        if (bRun[5]) {
            auto t0 = Clock::now();
            std::vector<Watchee> ports(1);
            ports[0].pid = spawnProgram(self, {"--grid", clip720}, &ports[0].outFd);
            const Watched lib = watchProcesses(ports, t0);
            const size_t at = ports[0].out.find(kPlayingLine);
            const std::vector<double> res = at == std::string::npos
                ? std::vector<double>()
                : parseLines(ports[0].out.substr(at + std::strlen(kPlayingLine)));
            if (res.size() == 3)
                std::printf("  (5) %.0f of 16 ports reached their last frame, %.0f short of it; the slowest %.2f s "
                            "after its Play (file 10 s)\n",
                            res[0], res[1], res[2]);
            else
                std::printf("  (5) the ports' process failed\n");
            pssLib.add(lib.steadyPssMb);
            peakLib.add(lib.peakPssMb);
            cpuLib.add(lib.cpuSeconds / 10.0);
            if (bMpv) {
                // --framedrop=no: every picture is decoded and passed on, so mpv cannot keep its time
                // by dropping; one that cannot keep up ends late instead. Its playing message comes
                // once its first picture is out.
                std::vector<Watchee> mpvs(16);
                t0 = Clock::now();
                for (Watchee& m : mpvs)
                    m.pid = spawnProgram("/usr/bin/mpv",
                                         {"--no-config", "--vo=null", "--ao=null", "--hwdec=no", "--framedrop=no",
                                          "--untimed=no", "--term-playing-msg=playing now", clip720},
                                         &m.outFd);
                const Watched mpv = watchProcesses(mpvs, t0);
                std::printf("  (5) the slowest of 16 mpv ended %.2f s after it started playing (file 10 s)\n",
                            mpv.slowestPlay);
                pssMpv.add(mpv.steadyPssMb);
                peakMpv.add(mpv.peakPssMb);
                cpuMpv.add(mpv.cpuSeconds / 10.0);
            }
            const double r0 = cpuSeconds(RUSAGE_CHILDREN);
            std::vector<std::thread> procs;
            for (int i = 0; i < 16; ++i)
                procs.emplace_back([&] {
                    runFfmpeg({"-re", "-threads", sThreads, "-i", clip720, "-an", "-f", "null", "-"});
                });
            for (auto& t : procs)
                t.join();
            cpuRef.add((cpuSeconds(RUSAGE_CHILDREN) - r0) / 10.0);
        }
        // (6) Step back after pausing play: from each position the file plays a few pictures, is paused,
        // and one step back is timed; the picture before the one shown must come. Both sides in turn.
        for (PausedPlayRow& row : playRows) {
            if (!bRun[6])
                break;
            auto ours = [&] {
                const int port = openPaused(row.sFile);
                std::vector<double> ms;
                for (int p : backPositions) {
                    Vidr_SetCurrentFrameNum(port, static_cast<DWORD>(p));
                    Vidr_Play(port, nullptr);
                    const auto t0 = Clock::now();
                    while (static_cast<int>(Vidr_GetCurrentFrameNum(port)) < p + 3 && secondsSince(t0) < 10)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    Vidr_Pause(port, 1);
                    // A picture on its way when the pause came is shown yet: the step comes after it.
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    const int from = static_cast<int>(Vidr_GetCurrentFrameNum(port));
                    const auto t = Clock::now();
                    const bool bOk = Vidr_OneByOneBack(port);
                    if (bOk)
                        ms.push_back(secondsSince(t) * 1000);
                    row.ours.nRight += bOk && static_cast<int>(Vidr_GetCurrentFrameNum(port)) == from - 1;
                    ++row.ours.nSteps;
                }
                Vidr_FreePort(port);
                row.ours.med.add(median(ms));
                row.ours.max.add(maxOf(ms));
            };
            auto peer = [&] {
                Mpv mpv;
                std::vector<double> ms;
                if (mpv.start(row.sFile, dir + "/mpv.sock")) {
                    for (int p : backPositions) {
                        mpv.seekExact(p);
                        mpv.command("[\"set_property\",\"pause\",false]");
                        const auto t0 = Clock::now();
                        while (mpv.property("time-pos") < (p + 3) / 25.0 && secondsSince(t0) < 10)
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        mpv.command("[\"set_property\",\"pause\",true]");
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                        const double from = mpv.property("time-pos");
                        const double t = mpv.timed("[\"frame-back-step\"]");
                        if (t >= 0)
                            ms.push_back(t * 1000);
                        const double pos = mpv.property("time-pos");
                        row.mpv.nRight += t >= 0 && pos >= 0 && std::lround(pos * 25) == std::lround(from * 25) - 1;
                        ++row.mpv.nSteps;
                    }
                }
                row.mpv.med.add(median(ms));
                row.mpv.max.add(maxOf(ms));
                mpv.quit();
            };
            if (round % 2 == 0)
                ours();
            if (bMpv)
                peer();
            if (round % 2 == 1)
                ours();
        }
        // (7) Every step back after a paused seek, not just the first: a step whose decode starts
        // too late or too early shows as the slowest. Each side in its own process, in turn.
        for (BackStepsRow& row : stepsRows) {
            if (!bRun[7])
                break;
            std::vector<int> oursAt, mpvAt; // the pictures each side's steps landed on, in order
            auto ours = [&] {
                std::vector<std::string> args = {"--backsteps", row.sFile, std::to_string(kBackSteps)};
                for (int p : stepsPositions)
                    args.push_back(std::to_string(p));
                std::string out;
                runProgram(self, args, &out);
                const std::vector<double> v = parseLines(out);
                std::vector<double> ms;
                for (size_t i = 0; i < stepsPositions.size() * kBackSteps; ++i) {
                    const bool bOk = 2 * i + 1 < v.size() && v[2 * i] >= 0;
                    if (bOk)
                        ms.push_back(v[2 * i]);
                    oursAt.push_back(bOk ? static_cast<int>(v[2 * i + 1]) : -1);
                }
                row.ours.med.add(median(ms));
                row.ours.max.add(maxOf(ms));
            };
            auto peer = [&] {
                Mpv mpv;
                std::vector<double> ms;
                if (mpv.start(row.sFile, dir + "/mpv.sock")) {
                    for (int p : stepsPositions) {
                        mpv.seekExact(p);
                        for (int k = 0; k < kBackSteps; ++k) {
                            const double t = mpv.timed("[\"frame-back-step\"]");
                            if (t >= 0)
                                ms.push_back(t * 1000);
                            const double pos = mpv.property("time-pos");
                            mpvAt.push_back(t >= 0 && pos >= 0 ? static_cast<int>(std::lround(pos * 25)) : -1);
                        }
                    }
                }
                mpv.quit();
                row.mpv.med.add(median(ms));
                row.mpv.max.add(maxOf(ms));
            };
            if (round % 2 == 0)
                ours();
            if (bMpv)
                peer();
            if (round % 2 == 1)
                ours();
            for (size_t i = 0; i < stepsPositions.size() * kBackSteps; ++i) {
                const int nWant = stepsPositions[i / kBackSteps] - 1 - static_cast<int>(i % kBackSteps);
                const int nOurs = i < oursAt.size() ? oursAt[i] : -1;
                const int nMpv = i < mpvAt.size() ? mpvAt[i] : -1;
                row.ours.nRight += nOurs == nWant;
                row.mpv.nRight += nMpv == nWant;
                row.nSame += nOurs >= 0 && nOurs == nMpv;
                ++row.ours.nSteps;
                ++row.mpv.nSteps;
            }
        }
    }

    if (bRun[1] && shown60 != frames60)
        std::fprintf(stderr, "(1): the port showed %d of %d frames\n", shown60, frames60);
    Rounds fpsLib, fpsRef;
    for (double t : decLib.v)
        fpsLib.add(frames60 / t);
    for (double t : decRef.v)
        fpsRef.add(frames60 / t);
    std::printf("\nmin / median / max of %d rounds; ratio = Vidarun / reference (time, memory) or reference / "
                "Vidarun (throughput)\n\n",
                nRounds);
    std::printf("| # | measure | Vidarun | reference | ratio | goal |\n|---|---|---|---|---|---|\n");
    if (bRun[1])
        std::printf(
            "| 1 | decode, 60 s 1080p H.264 (%d of %d frames shown), fps | %s | ffmpeg -f null %s | %s | >= 0.9 |\n",
            shown60, frames60, fpsLib.text("%.0f").c_str(), fpsRef.text("%.0f").c_str(),
            bench::RatioText(fpsRef, fpsLib, true).c_str());
    const char* noMpv = bMpv ? "" : " (mpv not installed)";
    for (const StepBackRow& row : backRows) {
        if (!bRun[2])
            break;
        std::printf(
            "| 2a | step back after a seek, key picture every %d, median of 17 positions (landed on the picture "
            "before: %d of %d; mpv %d of %d), ms | %s | mpv frame-back-step %s%s | %s | <= 1.0 |\n",
            row.nGop, row.ours.nRight, row.ours.nSteps, row.mpv.nRight, row.mpv.nSteps,
            row.ours.med.text("%.0f").c_str(), row.mpv.med.text("%.0f").c_str(), noMpv,
            bench::RatioText(row.ours.med, row.mpv.med).c_str());
        std::printf(
            "| 2b | step back after a seek, key picture every %d, slowest of 17, ms | %s | mpv %s | %s | <= 2 |\n",
            row.nGop, row.ours.max.text("%.0f").c_str(), row.mpv.max.text("%.0f").c_str(),
            bench::RatioText(row.ours.max, row.mpv.max).c_str());
        std::printf("| 2c | peak RSS of the process stepping back, key picture every %d (its picture cache at most "
                    "%.0f MB of its %.0f MB budget), MB | %s | mpv %s | %s | <= 1024 MB |\n",
                    row.nGop, row.ours.cacheMb, vidr::kDefaultFrameBudget / 1048576.0,
                    row.ours.rss.text("%.0f").c_str(), row.mpv.rss.text("%.0f").c_str(),
                    bench::RatioText(row.ours.rss, row.mpv.rss).c_str());
    }
    for (const LocateRow& row : locateRows) {
        if (!bRun[3])
            break;
        std::printf(
            "| 3 | frame-exact seek, %s, median of %zu (landed on the frame: %d of %d; mpv %d of %d), ms | %s | "
            "mpv seek absolute+exact %s%s | %s | <= 1.2 |\n",
            row.sWhat, row.positions.size(), row.nRightOurs, row.nLocates, row.nRightMpv, row.nLocates,
            row.ours.text("%.0f").c_str(), row.mpv.text("%.0f").c_str(), noMpv,
            bench::RatioText(row.ours, row.mpv).c_str());
    }
    if (bRun[4])
        std::printf(
            "| 4 | open to first picture, 60 s 1080p, median of 5, ms | %s | libav in-process %s | %s | <= 1.3 |\n",
            openLib.text("%.1f").c_str(), openRef.text("%.1f").c_str(), bench::RatioText(openLib, openRef).c_str());
    if (bRun[5]) {
        std::printf("| 5a | PSS, 16 ports 720p25 headless, median while all play, MB | %s | 16 x mpv "
                    "%s%s | %s | <= 0.6 |\n",
                    pssLib.text("%.0f").c_str(), pssMpv.text("%.0f").c_str(), noMpv,
                    bench::RatioText(pssLib, pssMpv).c_str());
        std::printf("| 5b | peak PSS of the same, MB | %s | 16 x mpv %s | %s | |\n", peakLib.text("%.0f").c_str(),
                    peakMpv.text("%.0f").c_str(), bench::RatioText(peakLib, peakMpv).c_str());
        std::printf("| 5c | CPU s per s of recording, the same | %s | 16 x mpv %s | %s | |\n", cpuLib.text().c_str(),
                    cpuMpv.text().c_str(), bench::RatioText(cpuLib, cpuMpv).c_str());
        std::printf("| 5d | CPU s per s of recording, the same | %s | 16 x ffmpeg -re %s | %s | <= 1.2 |\n",
                    cpuLib.text().c_str(), cpuRef.text().c_str(), bench::RatioText(cpuLib, cpuRef).c_str());
    }
    for (const PausedPlayRow& row : playRows) {
        if (!bRun[6])
            break;
        std::printf("| 6a | step back after pausing play, %s, median of 17 positions (landed on "
                    "the picture before: %d of %d; mpv %d of %d), ms | %s | mpv frame-back-step %s%s | %s | <= 1.0 |\n",
                    row.sWhat, row.ours.nRight, row.ours.nSteps, row.mpv.nRight, row.mpv.nSteps,
                    row.ours.med.text("%.0f").c_str(), row.mpv.med.text("%.0f").c_str(), noMpv,
                    bench::RatioText(row.ours.med, row.mpv.med).c_str());
        std::printf("| 6b | step back after pausing play, %s, slowest of 17, ms | %s | mpv %s | %s | |\n", row.sWhat,
                    row.ours.max.text("%.0f").c_str(), row.mpv.max.text("%.0f").c_str(),
                    bench::RatioText(row.ours.max, row.mpv.max).c_str());
    }
    for (const BackStepsRow& row : stepsRows) {
        if (!bRun[7])
            break;
        std::printf("| 7a | every step back after a seek, %s, median of %zu x %d steps (landed on the picture before: "
                    "%d of %d; mpv %d of %d; the same picture on both sides: %d), ms | %s | mpv frame-back-step "
                    "%s%s | %s | |\n",
                    row.sWhat, stepsPositions.size(), kBackSteps, row.ours.nRight, row.ours.nSteps, row.mpv.nRight,
                    row.mpv.nSteps, row.nSame, row.ours.med.text("%.1f").c_str(), row.mpv.med.text("%.0f").c_str(),
                    noMpv, bench::RatioText(row.ours.med, row.mpv.med).c_str());
        std::printf("| 7b | every step back after a seek, %s, slowest of %zu, ms | %s | mpv %s | %s | <= 1.0 |\n",
                    row.sWhat, stepsPositions.size() * kBackSteps, row.ours.max.text("%.0f").c_str(),
                    row.mpv.max.text("%.0f").c_str(), bench::RatioText(row.ours.max, row.mpv.max).c_str());
    }
    std::printf(
        "\ncores this run may use: %d; ffmpeg decoder threads: %s; the ports share them out among the open ports\n",
        cores, sThreads.c_str());
    return 0;
}
