/*
 * Checks TAudioDecoder against WAV files written by the test and against inputs that hold no
 * sound, then checks the state reports of TSoundPlayer. DecodeAll reads a decoder chunk by chunk
 * into one sample vector. The decoder tests compare that vector's length and a spread of its
 * values with what WriteWav wrote. Each decoder reads only after Open has succeeded. The player
 * test runs under SDL's dummy driver and waits on a Qt event loop for StateChanged signals.
 */
#include "media/AudioDecoder.h"
#include "media/SoundPlayer.h"

#include "support/TestSupport.h"
#include "support/WavFile.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace pw;
using pw::test::TempFolder;

namespace {

// Every sample the decoder gives, in order.
std::vector<std::int16_t> DecodeAll(TAudioDecoder& decoder)
{
    std::vector<std::int16_t> all;
    QByteArray chunk;
    // The guard caps the loop at 100000 chunks, so a decoder that never reports its end cannot
    // hang the test; otherwise the loop stops when ReadChunk returns false.
    for (int guard = 0; guard < 100000 && decoder.ReadChunk(chunk); ++guard) {
        const std::size_t old = all.size();
        // Chunks carry 16-bit samples as bytes, so the sample count is the byte count halved; an
        // odd trailing byte is dropped, e.g. a 9-byte chunk adds 4 samples.
        all.resize(old + std::size_t(chunk.size()) / 2);
        std::memcpy(all.data() + old, chunk.constData(), std::size_t(chunk.size()) / 2 * 2);
    }
    return all;
}

TEST(AudioDecoderTest, DecodesEverySampleAtTheFilesRate)
{
    TempFolder dir;
    struct Case {
        int rate, channels, frames, outChannels;
    };
    // The third case writes six channels and expects the decoder to report two, so its values are
    // not compared with the tone.
    for (const Case& c : {Case{8000, 1, 400, 1}, Case{44100, 2, 5000, 2}, Case{22050, 6, 300, 2}}) {
        // The channel count differs in each case, so it serves both as the trace label and as the
        // file name, and cases never overwrite each other.
        SCOPED_TRACE(c.channels);
        const QString file = dir.file(QString("tone%1.wav").arg(c.channels));
        test::WriteWav(file, c.rate, c.channels, c.frames);
        TAudioDecoder decoder;
        ASSERT_TRUE(decoder.Open(file)) << decoder.LastError().toStdString();
        EXPECT_EQ(decoder.SampleRate(), c.rate);
        EXPECT_EQ(decoder.Channels(), c.outChannels);
        const std::vector<std::int16_t> samples = DecodeAll(decoder);
        EXPECT_TRUE(decoder.LastError().isEmpty());
        // Frames times output channels: the 44100 Hz case gives 5000 * 2 = 10000 samples.
        ASSERT_EQ(samples.size(), std::size_t(c.frames * c.outChannels));
        if (c.channels == c.outChannels) {
            // Stepping by 37 samples a spread of frames; samples are interleaved at frame *
            // channels + channel.
            for (int i = 0; i < c.frames; i += 37)
                for (int ch = 0; ch < c.channels; ++ch)
                    EXPECT_EQ(samples[std::size_t(i * c.channels + ch)], test::ToneSample(i, ch)) << i;
        }
    }
}

TEST(AudioDecoderTest, RefusesWhatHoldsNoSound)
{
    TempFolder dir;
    // Opening header bytes with nothing after them.
    QByteArray truncated = "RIFF\x24\x00\x00\x00WAVEfmt \x10\x00";
    for (const auto& [name, bytes] : std::vector<std::pair<QString, QByteArray>>{
             {"text.wav", "this is no sound at all"}, {"empty.mp3", ""}, {"cut.wav", truncated}}) {
        SCOPED_TRACE(name.toStdString());
        test::WriteFileBytes(dir.file(name), bytes);
        TAudioDecoder decoder;
        EXPECT_FALSE(decoder.Open(dir.file(name)));
        EXPECT_FALSE(decoder.LastError().isEmpty());
        QByteArray chunk;
        // After a failed Open, ReadChunk must also give nothing.
        EXPECT_FALSE(decoder.ReadChunk(chunk));
    }
    TAudioDecoder decoder;
    EXPECT_FALSE(decoder.Open(dir.file("missing.wav")));
    EXPECT_TRUE(decoder.LastError().contains("missing.wav"));
}

TEST(AudioDecoderTest, SoundWhoseDataIsCutShortPlaysWhatIsThere)
{
    TempFolder dir;
    const QString file = dir.file("long.wav");
    test::WriteWav(file, 8000, 1, 1000);
    QByteArray bytes = test::ReadFileBytes(file);
    // 1000 mono 16-bit samples take 2000 bytes, so chopping 1000 leaves 500 samples, and the
    // decoder must return exactly those.
    bytes.chop(1000); // the header still claims 1000 samples
    test::WriteFileBytes(file, bytes);
    TAudioDecoder decoder;
    ASSERT_TRUE(decoder.Open(file));
    EXPECT_EQ(DecodeAll(decoder).size(), 500u);
}

class SoundPlayerTest : public ::testing::Test {
protected:
    // The dummy device plays in real time without a sound card.
    void SetUp() override { qputenv("SDL_AUDIODRIVER", "dummy"); }
    // Clears the variable so later tests do not inherit the dummy driver.
    void TearDown() override { qunsetenv("SDL_AUDIODRIVER"); }
    TempFolder FDir;
};

TEST_F(SoundPlayerTest, ReportsTheEndOnlyOfASoundThatPlayedThrough)
{
    const QString file = FDir.file("tone.wav");
    test::WriteWav(file, 8000, 1, 800);
    TSoundPlayer player;
    ASSERT_TRUE(player.InitOutput()) << player.LastError().toStdString();
    std::vector<int> states;
    QEventLoop loop;
    // Each report is recorded and ends the wait, so the loop returns at the first state change.
    QObject::connect(&player, &TSoundPlayer::StateChanged, [&](int state) {
        states.push_back(state);
        loop.quit();
    });

    // Stopped at once, then replaced: neither reports an end.
    ASSERT_TRUE(player.Play(file));
    player.Stop();
    ASSERT_TRUE(player.Play(file));
    // The second Play replaces a sound that is still playing.
    ASSERT_TRUE(player.Play(file));
    EXPECT_TRUE(player.IsPlaying());
    QTimer::singleShot(10000, &loop, &QEventLoop::quit); // a bound, not a measure
    loop.exec();
    // Delivers events queued after the loop quit, so any late extra report would still land in
    // states.
    QCoreApplication::processEvents();
    // Only the last sound reports psEnded; the stopped one and the replaced one add nothing.
    EXPECT_EQ(states, std::vector<int>{TSoundPlayer::psEnded});
    EXPECT_FALSE(player.IsPlaying());

    test::WriteFileBytes(FDir.file("bad.wav"), "no sound");
    // A file that is not sound fails Play, sets an error and leaves the player idle.
    EXPECT_FALSE(player.Play(FDir.file("bad.wav")));
    EXPECT_FALSE(player.LastError().isEmpty());
    EXPECT_FALSE(player.IsPlaying());
}

} // namespace
