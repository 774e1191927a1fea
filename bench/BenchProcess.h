// What the benchmark programs share: running a reference tool as a process, file checks, medians.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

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

// A file that exists and is not empty.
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

} // namespace bench
