#include "media/SoundPlayer.h"

#include "media/AudioDecoder.h"
#include "platform/AudioOutput.h"

#include <QByteArray>
#include <QMetaObject>

#include <algorithm>
#include <chrono>

namespace pw {

namespace {

// How far decoding runs ahead of what is heard, in milliseconds.
constexpr std::size_t AheadMs = 500;
constexpr auto FeedPause = std::chrono::milliseconds(20);

} // namespace

TSoundPlayer::TSoundPlayer(QObject* parent)
    : QObject(parent), FDecoder(std::make_unique<TAudioDecoder>()), FOutput(std::make_unique<TAudioOutput>())
{
}

TSoundPlayer::~TSoundPlayer()
{
    Stop();
}

bool TSoundPlayer::InitOutput()
{
    if (FOutput->Init())
        return true;
    FLastError = FOutput->LastError();
    return false;
}

bool TSoundPlayer::Play(const QString& fileName)
{
    Stop();
    if (!FDecoder->Open(fileName)) {
        FLastError = FDecoder->LastError();
        return false;
    }
    if (!FOutput->Open(FDecoder->SampleRate(), FDecoder->Channels())) {
        FLastError = FOutput->LastError();
        FDecoder->Close();
        return false;
    }
    FStop = false;
    FWorker = std::thread([this, generation = ++FGeneration] { Feed(generation); });
    return true;
}

void TSoundPlayer::Stop()
{
    FStop = true;
    if (FWorker.joinable())
        FWorker.join();
    FOutput->Close();
    FDecoder->Close();
}

void TSoundPlayer::Feed(unsigned generation)
{
    const std::size_t ahead = FOutput->BytesPerSecond() * AheadMs / 1000;
    QByteArray samples;
    bool more = true;
    while (!FStop && more) {
        if (FOutput->QueuedBytes() > ahead) {
            std::this_thread::sleep_for(FeedPause);
            continue;
        }
        more = FDecoder->ReadChunk(samples) && FOutput->Queue(samples.constData(), std::size_t(samples.size()));
    }
    // What is queued still plays; a device that stops taking bytes is
    // given up on a little after the sound should have ended.
    const std::size_t rate = std::max<std::size_t>(FOutput->BytesPerSecond(), 1);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(FOutput->QueuedBytes() * 1000 / rate + 2000);
    while (!FStop && FOutput->QueuedBytes() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(FeedPause);
    if (!FStop)
        QMetaObject::invokeMethod(
            this, [this, generation] { Ended(generation); }, Qt::QueuedConnection);
}

void TSoundPlayer::Ended(unsigned generation)
{
    // A report from a sound that was stopped or replaced since is stale.
    if (generation != FGeneration || !FWorker.joinable())
        return;
    Stop();
    emit StateChanged(psEnded);
}

} // namespace pw
