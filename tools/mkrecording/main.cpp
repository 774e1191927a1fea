// mkrecording: writes recordings for the tests, the benchmarks and the demo.
#include "Recorder.h"

#include "TimeUtil.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Printed to stdout with exit status 0 for --help, and to stderr with exit status 2 when the
// output path is missing or there is more than one; exit status 1 is used only when WriteRecording
// fails.
const char kHelp[] = "Usage: mkrecording [options] OUTPUT\n"
                     "       mkrecording --demo OUTPUT.mp4\n"
                     "\n"
                     "Writes a recording whose pictures identify each frame: a band of cells with the frame\n"
                     "number in binary at the top, moving colour bars, the frame number in large digits and,\n"
                     "with a start time, the absolute (UTC) time of the frame.\n"
                     "\n"
                     "Options:\n"
                     "  --container C   mp4 mkv avi ts ps header+ps header+ts own header+own h264 h265\n"
                     "                  (default: from the file extension: .mp4 .mkv .avi .ts .ps/.mpg .own\n"
                     "                  .h264/.264 .h265/.265/.hevc)\n"
                     "  --codec C       h264 (libx264), h265 (libx265), mpeg4, mjpeg (default h264;\n"
                     "                  h264 falls back to mpeg4 when libx264 is missing)\n"
                     "  --size WxH      picture size (default 320x240)\n"
                     "  --fps N[/D]     frame rate (default 25)\n"
                     "  --gop N         key frame every N frames (default 25)\n"
                     "  --bframes N     B-frames between references (default 0)\n"
                     "  --slices N      h264: slices per picture (default 1)\n"
                     "  --open-gop      h264, h265: key pictures of open groups (their leading B-frames\n"
                     "                  refer to the group before; default closed groups)\n"
                     "  --frames N      number of video frames (default 50)\n"
                     "  --duration S    seconds of video (instead of --frames)\n"
                     "  --audio A       none aac pcmu pcma (G.711 u-law / A-law) (default none)\n"
                     "  --start TIME    absolute time of the first frame, UTC: \"YYYY-MM-DD hh:mm:ss[.mmm]\"\n"
                     "                  or milliseconds since 1970; written as creation_time (mp4 mkv), date\n"
                     "                  (avi), the own container's time stamps, the \"ZQ\" descriptor (ps ts),\n"
                     "                  and the file modification time (start + duration)\n"
                     "  --key TEXT      encrypt: mp4 with common encryption (AES-128 CTR), the own container\n"
                     "                  with encrypted blocks; the key is the text's first 16 bytes, zero-padded\n"
                     "  --watermark     own container: a watermark record with every key frame\n"
                     "  --private       own container: intelligent-analysis marks, motion marks and POS text\n"
                     "  --no-mtime      leave the file modification time alone\n"
                     "  --fisheye CX,CY,R  instead of the test picture, a checkerboard room seen by an\n"
                     "                  equidistant fisheye lens on its ceiling, lens circle centre and radius\n"
                     "                  in pixels (\"auto\": the largest circle inside the picture)\n"
                     "  --grain N       fisheye room: per-frame luma noise of +-N (default 0)\n"
                     "  --demo PATH     write the demo: 60 s, 640x360, 25 fps, H.264 MP4 with a running clock\n"
                     "  --quiet         no progress output\n"
                     "  --help          this text\n"
                     "\n"
                     "Combinations that could not be read back (AVI with H.265, a transport stream with MJPEG,\n"
                     "MP4 with G.711) are refused with a message and exit status 1.\n";

// Reads "WxH", where both sides must be 16 to 8192; text after the height is ignored, so
// "320x240p" is accepted and "8x8" is refused.
bool ParseSize(const std::string& s, int* w, int* h)
{
    return std::sscanf(s.c_str(), "%dx%d", w, h) == 2 && *w >= 16 && *h >= 16 && *w <= 8192 && *h <= 8192;
}

// Takes the text after the last dot, case-sensitively, so "a.b.MKV" and a name with no dot both
// give "", which main reports as an error; the header+ containers are reachable only through
// --container.
std::string ContainerFromPath(const std::string& path)
{
    const size_t dot = path.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
    if (ext == "mp4" || ext == "mkv" || ext == "avi" || ext == "ts" || ext == "ps" || ext == "own" || ext == "h264"
        || ext == "h265")
        return ext;
    if (ext == "mpg" || ext == "mpeg")
        return "ps";
    if (ext == "264")
        return "h264";
    if (ext == "265" || ext == "hevc")
        return "h265";
    return "";
}

} // namespace

// Exit status 2 means a usage error, 1 means WriteRecording failed and 0 means success; every
// option is checked before anything is written.
int main(int argc, char** argv)
{
    RecordingOptions rec;
    std::string container;
    double durationS = -1;
    std::vector<std::string> positional;
    // Options may be written "--name value" or "--name=value"; the "=" split applies only to
    // arguments that start with "--", so a positional path containing "=" is kept whole.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        std::string value;
        const size_t eq = a.find('=');
        if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = a.substr(eq + 1);
            a = a.substr(0, eq);
        }
        // Uses the inline "=value" when it is non-empty, otherwise consumes the next argument, so
        // "--gop=" with nothing after the "=" still takes the following argument as its value.
        auto need = [&](const char* name) -> bool {
            if (!value.empty())
                return true;
            if (i + 1 >= argc) {
                std::fprintf(stderr, "mkrecording: %s needs a value\n", name);
                return false;
            }
            value = argv[++i];
            return true;
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (a == "--container") {
            if (!need("--container"))
                return 2;
            container = value;
        } else if (a == "--codec") {
            if (!need("--codec"))
                return 2;
            rec.codec = value;
        } else if (a == "--size") {
            if (!need("--size"))
                return 2;
            if (!ParseSize(value, &rec.width, &rec.height)) {
                std::fprintf(stderr, "mkrecording: bad size \"%s\"\n", value.c_str());
                return 2;
            }
        } else if (a == "--fps") {
            if (!need("--fps"))
                return 2;
            int n = 0, d = 1;
            // A missing "/D" leaves d at 1, so "30" gives 30/1; the limit uses integer division,
            // so "30000/1001" gives 29 and passes while "480" is refused.
            if (std::sscanf(value.c_str(), "%d/%d", &n, &d) < 1 || n <= 0 || d <= 0 || n / d > 240) {
                std::fprintf(stderr, "mkrecording: bad frame rate \"%s\"\n", value.c_str());
                return 2;
            }
            rec.fpsNum = n;
            rec.fpsDen = d;
        } else if (a == "--gop") {
            if (!need("--gop"))
                return 2;
            // atoi turns non-numeric text into 0, which the range check after the loop then
            // rejects for gop; --grain is not range-checked.
            rec.gop = std::atoi(value.c_str());
        } else if (a == "--bframes") {
            if (!need("--bframes"))
                return 2;
            rec.bFrames = std::atoi(value.c_str());
        } else if (a == "--slices") {
            if (!need("--slices"))
                return 2;
            rec.slices = std::atoi(value.c_str());
        } else if (a == "--open-gop") {
            rec.openGop = true;
        } else if (a == "--frames") {
            if (!need("--frames"))
                return 2;
            rec.frames = std::atoi(value.c_str());
        } else if (a == "--duration") {
            if (!need("--duration"))
                return 2;
            durationS = std::atof(value.c_str());
        } else if (a == "--audio") {
            if (!need("--audio"))
                return 2;
            // "g711u" and "g711a" are accepted as aliases; any other text is stored unchanged for
            // WriteRecording to judge.
            rec.audio = value == "g711u" ? "pcmu" : value == "g711a" ? "pcma" : value;
        } else if (a == "--start") {
            if (!need("--start"))
                return 2;
            char* end = nullptr;
            // The value counts as milliseconds only if strtoll consumes all of it, as with
            // "12345"; anything with spaces, dashes or colons goes to ParseIsoTime instead.
            const long long ms = std::strtoll(value.c_str(), &end, 10);
            if (end && *end == '\0' && !value.empty()) {
                rec.startTimeMs = ms;
            } else if (!mediakit::ParseIsoTime(value, &rec.startTimeMs)) {
                std::fprintf(stderr, "mkrecording: bad start time \"%s\"\n", value.c_str());
                return 2;
            }
            rec.hasStartTime = true;
        } else if (a == "--key") {
            if (!need("--key"))
                return 2;
            rec.key = value;
        } else if (a == "--watermark") {
            rec.watermark = true;
        } else if (a == "--private") {
            rec.privateData = true;
        } else if (a == "--no-mtime") {
            rec.setMtime = false;
        } else if (a == "--quiet" || a == "-q") {
            rec.quiet = true;
        } else if (a == "--fisheye") {
            if (!need("--fisheye"))
                return 2;
            rec.fisheye = true;
            // "auto" leaves fishCx, fishCy and fishR at -1, which the header defines as the
            // inscribed circle; otherwise all three numbers must parse and the radius must be
            // positive.
            if (value != "auto"
                && (std::sscanf(value.c_str(), "%lf,%lf,%lf", &rec.fishCx, &rec.fishCy, &rec.fishR) != 3
                    || rec.fishR <= 0)) {
                std::fprintf(stderr, "mkrecording: --fisheye takes CX,CY,R or auto\n");
                return 2;
            }
        } else if (a == "--grain") {
            if (!need("--grain"))
                return 2;
            rec.grain = std::atoi(value.c_str());
        } else if (a == "--demo") {
            if (!need("--demo"))
                return 2;
            // The output path comes from this option rather than from a positional argument, and
            // the container is not inferred from its extension.
            rec.demo = true;
            rec.path = value;
        } else if (a.rfind("--", 0) == 0) {
            std::fprintf(stderr, "mkrecording: unknown option %s (see --help)\n", a.c_str());
            return 2;
        } else {
            positional.push_back(a);
        }
    }
    // These settings are applied after the whole command line has been read, so they override
    // --size, --fps, --gop, --frames, --codec, --audio and --start wherever those appear. Options
    // not reset here, such as --key, --slices, --bframes, --fisheye and --quiet, still take
    // effect.
    if (rec.demo) {
        if (!positional.empty()) {
            std::fprintf(stderr, "mkrecording: --demo takes its own output path only\n");
            return 2;
        }
        rec.container = "mp4";
        rec.codec = "h264";
        rec.width = 640;
        rec.height = 360;
        rec.fpsNum = 25;
        rec.fpsDen = 1;
        rec.gop = 50;
        // 1500 frames at 25 fps make the 60 seconds promised in the help text.
        rec.frames = 1500;
        rec.audio = "aac";
        rec.hasStartTime = true;
        mediakit::ParseIsoTime("2024-05-01 08:30:00", &rec.startTimeMs);
    } else {
        if (positional.size() != 1) {
            std::fputs(kHelp, stderr);
            return 2;
        }
        rec.path = positional[0];
        // An explicit --container wins over the file extension, so the path may have any name in
        // that case.
        rec.container = container.empty() ? ContainerFromPath(rec.path) : container;
        if (rec.container.empty()) {
            std::fprintf(stderr, "mkrecording: cannot tell the container from \"%s\"; use --container\n",
                         rec.path.c_str());
            return 2;
        }
        // The conversion is done after the loop so that --fps takes effect wherever it appears,
        // and it replaces any --frames. For example, 2.5 s at 30000/1001 gives 74.93 + 0.5, which
        // truncates to 75 frames. A value of zero or less, including the -1 used when --duration
        // is absent, leaves the frame count unchanged.
        if (durationS > 0)
            rec.frames = int(durationS * rec.fpsNum / rec.fpsDen + 0.5);
    }
    // This check also covers demo mode, where slices and bFrames can still come from the command
    // line.
    if (rec.frames <= 0 || rec.gop <= 0 || rec.bFrames < 0 || rec.bFrames > 8 || rec.slices < 1 || rec.slices > 32) {
        std::fprintf(stderr, "mkrecording: frames and gop must be positive, bframes 0-8, slices 1-32\n");
        return 2;
    }
    std::string error;
    if (!WriteRecording(rec, &error)) {
        std::fprintf(stderr, "mkrecording: %s\n", error.c_str());
        return 1;
    }
    // The summary reports the container and codec as requested; it cannot show a fallback choice
    // made inside WriteRecording.
    if (!rec.quiet)
        std::printf("%s: %d frames %dx%d %s in %s\n", rec.path.c_str(), rec.frames, rec.width, rec.height,
                    rec.codec.c_str(), rec.container.c_str());
    return 0;
}
