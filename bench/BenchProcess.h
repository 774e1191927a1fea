// What the benchmark programs share: running a reference tool as a process, file checks, medians.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// A first argument that starts with '-' and that no child mode took is not a work folder: "--help" or "-h"
// prints the usage on standard output (exit code 0), anything else prints it on standard error (exit code 2).
// True when the program should end with *pExit instead of starting a run.
inline bool UsageAsked(int argc, char** argv, const char* usage, int* pExit)
{
    if (argc < 2 || argv[1][0] != '-')
        return false;
    const bool bHelp = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
    std::fputs(usage, bHelp ? stdout : stderr);
    *pExit = bHelp ? 0 : 2;
    return true;
}

// Runs args[0] (a full path) with the arguments, no shell; its exit code, -1 when it did not exit.
inline int Run(const std::vector<std::string>& args)
{
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs args[0] like Run and collects its standard output into *pOut; its exit code.
inline int RunOutput(const std::vector<std::string>& args, std::string* pOut)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        close(fds[1]);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    pOut->clear();
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        pOut->append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The wall time of one process run as a user runs it; the program exits when it fails, since a figure
// of a failed job would mean nothing.
inline double TimedRun(const std::vector<std::string>& args, const char* pszWhat)
{
    const Clock::time_point t0 = Clock::now();
    const int r = Run(args);
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (r != 0) {
        std::fprintf(stderr, "%s failed: exit %d\n", pszWhat, r);
        std::exit(1);
    }
    return s;
}

// What ffprobe reads from an output, for checking one side's output against the other's.
struct MediaSummary {
    bool bRead = false;
    double dDurationS = 0;
    long nPictures = 0;  // packets of the first video stream
    std::string streams; // "video h264, audio pcm_alaw"
};

// bCount: count the packets (reads the whole file); without it only the streams and the duration.
inline MediaSummary Probe(const std::string& path, bool bCount = true)
{
    MediaSummary m;
    std::string out;
    std::vector<std::string> args = {"/usr/bin/ffprobe", "-v", "error"};
    if (bCount)
        args.push_back("-count_packets");
    args.insert(
        args.end(),
        {"-show_entries", "stream=codec_type,codec_name,nb_read_packets:format=duration", "-of", "default=nw=1", path});
    if (RunOutput(args, &out) != 0)
        return m;
    std::string name, type;
    bool bVideoSeen = false;
    size_t pos = 0;
    while (pos < out.size()) {
        size_t end = out.find('\n', pos);
        if (end == std::string::npos)
            end = out.size();
        const std::string line = out.substr(pos, end - pos);
        pos = end + 1;
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "codec_name")
            name = value;
        else if (key == "codec_type")
            type = value;
        else if (key == "nb_read_packets") {
            m.streams += (m.streams.empty() ? "" : ", ") + type + " " + name;
            if (type == "video" && !bVideoSeen) {
                bVideoSeen = true;
                m.nPictures = std::atol(value.c_str());
            }
        } else if (key == "duration") {
            m.dDurationS = std::atof(value.c_str());
            m.bRead = true;
        }
    }
    return m;
}

// The streams a job's output must keep against those of its source: "kept [...]" or a difference.
inline std::string CompareStreams(const MediaSummary& ours, const MediaSummary& source)
{
    if (ours.streams == source.streams)
        return "streams of the source kept [" + ours.streams + "]";
    return "DIFFER from the source: streams [" + ours.streams + "] / [" + source.streams + "]";
}

// "same" when both outputs last as long within one frame (dFrameS), hold as many pictures and the same
// streams; otherwise each difference, both sides' figures side by side (ours first).
inline std::string CompareOutputs(const MediaSummary& ours, const MediaSummary& peer, double dFrameS)
{
    if (!ours.bRead || !peer.bRead)
        return std::string("DIFFER: ") + (ours.bRead ? "" : "ours unreadable ")
            + (peer.bRead ? "" : "peer's unreadable");
    char buf[512];
    std::string diff;
    if (std::fabs(ours.dDurationS - peer.dDurationS) > dFrameS + 1e-6) {
        std::snprintf(buf, sizeof buf, "duration %.3f / %.3f s; ", ours.dDurationS, peer.dDurationS);
        diff += buf;
    }
    if (ours.nPictures != peer.nPictures) {
        std::snprintf(buf, sizeof buf, "pictures %ld / %ld; ", ours.nPictures, peer.nPictures);
        diff += buf;
    }
    if (ours.streams != peer.streams)
        diff += "streams [" + ours.streams + "] / [" + peer.streams + "]; ";
    if (!diff.empty())
        return "DIFFER (ours / peer): " + diff.substr(0, diff.size() - 2);
    std::snprintf(buf, sizeof buf, "same: %.3f s, %ld pictures, [%s]", ours.dDurationS, ours.nPictures,
                  ours.streams.c_str());
    return buf;
}

// A file that exists and is not empty.
// The load average, printed beside the figures: rounds taken while other work runs spread widely.
inline std::string LoadText()
{
    double load[3] = {};
    if (getloadavg(load, 3) != 3)
        return "load average unknown";
    char buf[96];
    std::snprintf(buf, sizeof buf, "load average %.1f %.1f %.1f on %ld cores", load[0], load[1], load[2],
                  sysconf(_SC_NPROCESSORS_ONLN));
    return buf;
}

inline bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

inline long long FileSize(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline double SecondsSince(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// One figure per round; printed as min / median / max.
struct Rounds {
    std::vector<double> v;
    void add(double d) { v.push_back(d); }
    std::string text(const char* fmt = "%.2f") const
    {
        if (v.empty())
            return "-";
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        char buf[128];
        std::string f = std::string(fmt) + " / " + fmt + " / " + fmt;
        std::snprintf(buf, sizeof buf, f.c_str(), s.front(), s[s.size() / 2], s.back());
        return buf;
    }
};

// The ratio a / b of each round (b / a for throughput), as min / median / max; "-" without a pair.
inline std::string RatioText(const Rounds& a, const Rounds& b, bool bHigherBetter = false)
{
    Rounds r;
    for (size_t i = 0; i < std::min(a.v.size(), b.v.size()); ++i) {
        if (a.v[i] > 0 && b.v[i] > 0)
            r.add(bHigherBetter ? b.v[i] / a.v[i] : a.v[i] / b.v[i]);
    }
    return r.text();
}

// n rounds of the two sides, the order swapped every round so neither always runs on a warmer cache.
template <typename A, typename B> void Interleave(int n, Rounds& ours, Rounds& peer, A runOurs, B runPeer)
{
    for (int i = 0; i < n; ++i) {
        if (i % 2 == 0) {
            ours.add(runOurs());
            peer.add(runPeer());
        } else {
            peer.add(runPeer());
            ours.add(runOurs());
        }
    }
}

} // namespace bench
