// The sound device: one Qt Multimedia output in pull mode, on a thread of its own with its own event
// loop, reading the mixer. Started when the first port becomes audible; where there is no device (or no
// Qt application to load the audio plugins) nothing starts and the mixer simply drops what it is given.
#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QIODevice>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <mutex>

#include "TimeUtil.h"
#include "VidrSound.h"

namespace vidr {
namespace sound {

namespace {

// Endless source of mixed samples; what is read now is heard after the output's buffer has played.
class MixerDevice : public QIODevice {
public:
    std::atomic<int64_t> nLatencyUs{100000};

protected:
    qint64 readData(char* pData, qint64 nMaxLen) override
    {
        const int nFrames = static_cast<int>(nMaxLen / (kChannels * 2));
        if (nFrames <= 0)
            return 0;
        mixer().mix(reinterpret_cast<int16_t*>(pData), nFrames, mediakit::MonotonicUs() + nLatencyUs.load());
        return static_cast<qint64>(nFrames) * kChannels * 2;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

public:
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return 65536 + QIODevice::bytesAvailable(); }
};

class OutputThread : public QThread {
public:
    std::atomic<bool> bWanted{false};
    std::atomic<bool> bNoDevice{false};

protected:
    void run() override
    {
        QAudioFormat fmt;
        fmt.setSampleRate(kRate);
        fmt.setChannelCount(kChannels);
        fmt.setSampleSize(16);
        fmt.setCodec(QStringLiteral("audio/pcm"));
        fmt.setByteOrder(QAudioFormat::LittleEndian);
        fmt.setSampleType(QAudioFormat::SignedInt);
        const QAudioDeviceInfo dev = QAudioDeviceInfo::defaultOutputDevice();
        if (dev.isNull() || !dev.isFormatSupported(fmt)) {
            bNoDevice = true;
            return;
        }
        MixerDevice io;
        io.open(QIODevice::ReadOnly);
        QAudioOutput out(dev, fmt);
        out.setBufferSize(kRate * kChannels * 2 / 10); // 100 ms: the sound stays close to the pictures
        out.start(&io);
        if (out.error() != QAudio::NoError) {
            bNoDevice = true;
            return;
        }
        io.nLatencyUs = static_cast<int64_t>(out.bufferSize()) * 1000000 / (kRate * kChannels * 2);
        // Suspended while no port is heard, so an idle player does not keep the device busy.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (isInterruptionRequested()) {
                quit();
                return;
            }
            const bool bOn = bWanted.load();
            if (bOn && out.state() == QAudio::SuspendedState)
                out.resume();
            else if (!bOn && out.state() != QAudio::SuspendedState && out.state() != QAudio::StoppedState)
                out.suspend();
        });
        poll.start(50);
        exec();
        poll.stop();
        out.stop();
    }
};

std::mutex g_outMutex;          // guards g_pOut
OutputThread* g_pOut = nullptr; // lives until the application ends

void shutdownOutput()
{
    std::lock_guard<std::mutex> lk(g_outMutex);
    if (!g_pOut)
        return;
    g_pOut->requestInterruption();
    g_pOut->quit();
    if (g_pOut->wait(2000)) {
        delete g_pOut;
        g_pOut = nullptr;
    }
}

} // namespace

void updateOutput()
{
    const bool bWanted = mixer().anyAudible();
    std::lock_guard<std::mutex> lk(g_outMutex);
    if (g_pOut) {
        g_pOut->bWanted = bWanted;
        return;
    }
    if (!bWanted || !QCoreApplication::instance())
        return;
    g_pOut = new OutputThread;
    g_pOut->bWanted = true;
    qAddPostRoutine(shutdownOutput);
    g_pOut->start();
}

} // namespace sound
} // namespace vidr
