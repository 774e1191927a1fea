#include "LibavLog.h"

#include <QByteArray>

extern "C" {
#include <libavutil/log.h>
}

Q_LOGGING_CATEGORY(lcLibav, "ostrana.ffmpeg", QtCriticalMsg)

namespace {

const char* LevelName(int nLevel)
{
    if (nLevel <= AV_LOG_FATAL)
        return "fatal";
    if (nLevel <= AV_LOG_ERROR)
        return "error";
    return nLevel <= AV_LOG_WARNING ? "warning" : "info";
}

// FFmpeg may hand a line over in parts; each thread gathers its own until the line ends.
struct PendingLine {
    QByteArray text;
    int nPrefix = 1; // av_log_format_line2's state: the next part starts a line
};
thread_local PendingLine t_line;

void OnLibavLine(void* pAvcl, int nLevel, const char* pszFmt, va_list vl)
{
    if (nLevel > AV_LOG_INFO || !lcLibav().isDebugEnabled())
        return;
    char szPart[1024];
    va_list vlCopy;
    va_copy(vlCopy, vl);
    av_log_format_line2(pAvcl, nLevel, pszFmt, vlCopy, szPart, sizeof(szPart), &t_line.nPrefix);
    va_end(vlCopy);
    t_line.text += szPart;
    if (!t_line.text.endsWith('\n'))
        return;
    t_line.text.chop(1);
    qCDebug(lcLibav, "%s: %s", LevelName(nLevel), t_line.text.constData());
    t_line.text.clear();
}

} // namespace

void InstallLibavLog()
{
    av_log_set_callback(OnLibavLine);
    av_log_set_level(lcLibav().isDebugEnabled() ? AV_LOG_INFO : AV_LOG_QUIET);
}
