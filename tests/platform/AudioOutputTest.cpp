/*
 * Tests TAudioOutput against SDL's dummy audio driver, which the fixture selects through the
 * environment before each test and clears after it. One test opens a stereo output, queues silence
 * and polls until it drains. The others check that bad rates or channel counts are refused with an
 * error, and that a missing driver fails in Init.
 */
#include "platform/AudioOutput.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace pw;

namespace {

class AudioOutputTest : public ::testing::Test {
protected:
    // The dummy device plays in real time without a sound card.
    void SetUp() override { qputenv("SDL_AUDIODRIVER", "dummy"); }
    void TearDown() override { qunsetenv("SDL_AUDIODRIVER"); }
};

TEST_F(AudioOutputTest, PlaysWhatIsQueued)
{
    TAudioOutput output;
    ASSERT_TRUE(output.Open(8000, 2)) << output.LastError().toStdString();
    EXPECT_TRUE(output.IsOpen());
    // 8000 samples a second times 2 channels times 2 bytes a sample gives 32000.
    EXPECT_EQ(output.BytesPerSecond(), 32000u);
    const QByteArray silence(3200, '\0');
    ASSERT_TRUE(output.Queue(silence.constData(), std::size_t(silence.size())));
    // Queueing nothing still succeeds.
    EXPECT_TRUE(output.Queue(nullptr, 0));
    // A tenth of a second of sound; the bound only keeps a broken device
    // from hanging the test.
    for (int i = 0; i < 500 && output.QueuedBytes() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(output.QueuedBytes(), 0u);
    output.Close();
    EXPECT_FALSE(output.IsOpen());
    // Once closed, queueing is refused.
    EXPECT_FALSE(output.Queue(silence.constData(), 2));
}

TEST_F(AudioOutputTest, RefusesFormatsItCannotPlay)
{
    TAudioOutput output;
    for (const auto& [rate, channels] :
         {std::pair{0, 1}, std::pair{-8000, 2}, std::pair{8000, 0}, std::pair{8000, 3}, std::pair{400000, 2}}) {
        EXPECT_FALSE(output.Open(rate, channels)) << rate << " " << channels;
        EXPECT_FALSE(output.IsOpen());
        EXPECT_FALSE(output.LastError().isEmpty());
    }
}

TEST_F(AudioOutputTest, NoDeviceIsAClearError)
{
    // Overrides the fixture's driver for this test only; TearDown unsets it.
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    TAudioOutput output;
    EXPECT_FALSE(output.Init());
    EXPECT_TRUE(output.LastError().startsWith("No audio output is available")) << output.LastError().toStdString();
    EXPECT_FALSE(output.Open(8000, 1));
}

} // namespace
