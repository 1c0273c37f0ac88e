/*
 * Drives one SDL audio device. Init starts SDL's audio subsystem once and remembers that in
 * FInitialised; Open closes any earlier device, then opens the default one for signed 16-bit
 * samples at the given rate and channel count. Queue appends bytes that SDL plays in order, and
 * Close releases the device. Failures set FLastError and return false; nothing raises.
 */
#include "platform/AudioOutput.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

namespace pw {

namespace {

QString SDLErrorText(const char* what)
{
    return QString::fromUtf8(what) + QStringLiteral(": ") + QString::fromUtf8(SDL_GetError());
}

} // namespace

TAudioOutput::TAudioOutput() = default;

TAudioOutput::~TAudioOutput()
{
    // The device is closed before the subsystem quits, so it is never left open on a subsystem
    // that is gone.
    Close();
    if (FInitialised)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool TAudioOutput::Init()
{
    if (FInitialised)
        return true;
    SDL_SetMainReady();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        FLastError = SDLErrorText("No audio output is available");
        return false;
    }
    FInitialised = true;
    return true;
}

bool TAudioOutput::Open(int sampleRate, int channels)
{
    Close();
    if (!Init())
        return false;
    // Checked after Init, so a refused format still leaves the subsystem started.
    if (sampleRate <= 0 || sampleRate > 384000 || channels < 1 || channels > 2) {
        FLastError = QStringLiteral("Unsupported sound format: %1 Hz, %2 channels").arg(sampleRate).arg(channels);
        return false;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = sampleRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(channels);
    wanted.samples = 1024;
    // SDL converts to what the device takes, so what we push stays as opened.
    FDevice = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (FDevice == 0) {
        FLastError = SDLErrorText("Cannot open the audio device");
        return false;
    }
    // Two bytes per 16-bit sample: 44100 Hz stereo gives 44100 * 2 * 2 = 176400 bytes per second.
    FBytesPerSecond = static_cast<std::size_t>(sampleRate) * static_cast<std::size_t>(channels) * 2;
    // An SDL device opens paused; unpausing here lets queued bytes play as soon as they arrive.
    SDL_PauseAudioDevice(FDevice, 0);
    return true;
}

void TAudioOutput::Close()
{
    if (FDevice != 0) {
        SDL_CloseAudioDevice(FDevice);
        FDevice = 0;
    }
}

bool TAudioOutput::Queue(const void* data, std::size_t bytes)
{
    if (FDevice == 0)
        return false;
    if (bytes == 0)
        return true;
    // SDL_QueueAudio takes a 32-bit length, so a larger block is refused here rather than cut
    // short by the cast.
    if (bytes > 0x7FFFFFFF || SDL_QueueAudio(FDevice, data, static_cast<Uint32>(bytes)) != 0) {
        FLastError = SDLErrorText("Cannot play the sound");
        return false;
    }
    return true;
}

std::size_t TAudioOutput::QueuedBytes() const
{
    return FDevice != 0 ? SDL_GetQueuedAudioSize(FDevice) : 0;
}

} // namespace pw
