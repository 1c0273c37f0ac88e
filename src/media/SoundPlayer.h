#pragma once

// Plays one sound file in the background, for the sound dialog's preview:
// FFmpeg decodes, SDL2 plays, and the end of the sound is reported on the
// thread that owns the player.

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

namespace pw {

class TAudioDecoder;
class TAudioOutput;

class TSoundPlayer : public QObject {
    Q_OBJECT
public:
    // The state the player reports when a sound has played to its end.
    static constexpr int psEnded = 5;

    explicit TSoundPlayer(QObject* parent = nullptr);
    // Stops what is playing.
    ~TSoundPlayer() override;

    // Starts the audio system; false, with LastError, when there is none.
    bool InitOutput();
    // Stops what plays and starts this file; false, with LastError, when
    // it cannot be decoded or played.
    bool Play(const QString& fileName);
    void Stop();
    bool IsPlaying() const { return FWorker.joinable(); }

    const QString& LastError() const { return FLastError; }

signals:
    // psEnded once a sound has played to its end; not after Stop.
    void StateChanged(int state);

private:
    void Feed(unsigned generation);
    void Ended(unsigned generation);

    std::unique_ptr<TAudioDecoder> FDecoder;
    std::unique_ptr<TAudioOutput> FOutput;
    std::thread FWorker;
    std::atomic<bool> FStop{false};
    unsigned FGeneration = 0;
    QString FLastError;
};

} // namespace pw
