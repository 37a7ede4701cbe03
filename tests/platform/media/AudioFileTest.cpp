/*
 * Reads sound files through AudioFile and compares the 16-bit samples with what was written or
 * encoded. Each test makes its clips in a fresh temporary directory, opens them, sets a client
 * format and then reads or seeks, in that order, because reading is refused until the format is
 * set. WAV must come back sample for sample, while the lossy codecs are held to a tolerance in
 * packets and to agreement between file and memory. The last test covers the negative codes
 * returned on failure.
 */
#include "platform/media/AudioFile.h"
#include "platform/media/MediaSource.h"
#include "tests/support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

using namespace ostrel;
using platform::AudioFile;
using platform::AudioStreamFormat;

namespace {

class AudioFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/ostrel-audiofile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string path(const std::string& name) const { return m_dir + "/" + name; }

    // Reads to the end in uneven steps, so reads that straddle decoded frames are exercised.
    static std::vector<std::int16_t> readAll(AudioFile& file, std::uint32_t channels)
    {
        std::vector<std::int16_t> all;
        std::vector<std::int16_t> chunk(3000 * channels);
        while (true) {
            // `frames` goes in as the room available and comes back as the number delivered, so it
            // is set again on each pass. Zero with kNoError marks the end.
            std::uint32_t frames = 3000;
            EXPECT_EQ(file.read(frames, chunk.data()), AudioFile::kNoError);
            if (frames == 0)
                return all;
            // Only the delivered part is kept: a frame holds one sample per channel, so 500 stereo
            // frames add 1000 values.
            all.insert(all.end(), chunk.begin(), chunk.begin() + frames * channels);
        }
    }

    std::string m_dir;
};

// Opens a file and asks for its own format back as the client format, so that samples arrive with
// the file's rate and channel count. Returns null when opening fails, which callers must check
// before using `format`.
std::unique_ptr<AudioFile> openForReading(const std::string& path, AudioStreamFormat& format)
{
    std::unique_ptr<AudioFile> file;
    EXPECT_EQ(AudioFile::open(path, file), AudioFile::kNoError) << path;
    if (!file)
        return nullptr;
    EXPECT_EQ(file->fileDataFormat(format), AudioFile::kNoError);
    EXPECT_EQ(file->setClientFormat(format), AudioFile::kNoError);
    return file;
}

TEST_F(AudioFileTest, WavReadsExactSamplesAndSeeksToTheFrame)
{
    const int rate = 22050;
    const std::int64_t frames = 30000;
    std::vector<std::int16_t> pcm = test::sinePcm(rate, 2, frames);
    ASSERT_TRUE(test::writeWav(path("tone.wav"), rate, 2, pcm));

    AudioStreamFormat format;
    std::unique_ptr<AudioFile> file = openForReading(path("tone.wav"), format);
    ASSERT_TRUE(file);
    EXPECT_EQ(format.channels, 2u);
    EXPECT_EQ(format.sampleRate, rate);
    std::int64_t length = 0;
    EXPECT_EQ(file->lengthInFrames(length), AudioFile::kNoError);
    EXPECT_EQ(length, frames);
    EXPECT_EQ(readAll(*file, 2), pcm);

    // Past the end, into the middle of a packet, and back to the start.
    for (std::int64_t at : {frames + 10, std::int64_t {12345}, std::int64_t {0}}) {
        ASSERT_EQ(file->seek(at), AudioFile::kNoError);
        std::vector<std::int16_t> rest = readAll(*file, 2);
        // `at` counts frames and the vector holds two samples per frame, so frame 12345 starts at
        // index 24690. For the seek past the end, min() brings 30010 back to 30000 and the
        // expected rest is empty.
        std::vector<std::int16_t> expected(pcm.begin() + std::min(at, frames) * 2, pcm.end());
        EXPECT_EQ(rest, expected) << "seek to " << at;
    }
}

TEST_F(AudioFileTest, MonoWavReadsAsOneChannel)
{
    ASSERT_TRUE(test::writeSineWav(path("mono.wav"), 8000, 1, 800));
    AudioStreamFormat format;
    std::unique_ptr<AudioFile> file = openForReading(path("mono.wav"), format);
    ASSERT_TRUE(file);
    EXPECT_EQ(format.channels, 1u);
    EXPECT_EQ(readAll(*file, 1), test::sinePcm(8000, 1, 800));
}

struct CodecCase {
    const char* name;
    test::EncodedKind kind;
    // Packets the decoded length may differ by: raw ADTS carries no record of the encoder's
    // priming, so its decoder hands that out too.
    int packets;
};

void PrintTo(const CodecCase& c, std::ostream* out)
{
    *out << c.name;
}

// Joins the temporary directory and readAll of the plain fixture with a codec parameter, so each
// TEST_P below runs once per CodecCase.
class AudioFileCodecTest : public AudioFileTest, public ::testing::WithParamInterface<CodecCase> { };

TEST_P(AudioFileCodecTest, DecodesToItsFrameCountWithinAPacketAndSeeks)
{
    const CodecCase& c = GetParam();
    const int rate = 44100;
    const std::int64_t frames = 100000;
    std::string file = path(std::string("clip.") + c.name);
    test::EncodedAudio encoded = test::encodeSine(file, c.kind, rate, 2, frames);
    ASSERT_EQ(encoded.error, "");
    // Scaled by the encoder's own packet size: with 1024 frames per packet, a case allowing 2
    // packets may differ by 2048 frames.
    const std::int64_t tolerance = static_cast<std::int64_t>(encoded.frameSize) * c.packets;

    AudioStreamFormat format;
    std::unique_ptr<AudioFile> reader = openForReading(file, format);
    ASSERT_TRUE(reader);
    EXPECT_EQ(format.channels, 2u);
    EXPECT_EQ(format.sampleRate, rate);
    std::int64_t length = 0;
    reader->lengthInFrames(length);
    EXPECT_NEAR(static_cast<double>(length), static_cast<double>(frames), static_cast<double>(tolerance));
    std::vector<std::int16_t> all = readAll(*reader, 2);
    auto decoded = static_cast<std::int64_t>(all.size() / 2);
    EXPECT_NEAR(static_cast<double>(decoded), static_cast<double>(frames), static_cast<double>(tolerance));
    // A lossy tone is still a tone, not silence.
    EXPECT_GT(*std::max_element(all.begin(), all.end()), 8000);

    ASSERT_EQ(reader->seek(frames / 2), AudioFile::kNoError);
    auto rest = static_cast<std::int64_t>(readAll(*reader, 2).size() / 2);
    // The rest is measured against what was really decoded, not against the nominal 100000. If
    // decoding gave 101000 frames, 51000 should follow the seek to 50000, so extra frames do not
    // count twice.
    EXPECT_NEAR(static_cast<double>(rest), static_cast<double>(decoded - frames / 2), static_cast<double>(tolerance));
}

// A file the disk could not keep is read from its bytes in memory: the same samples, before
// and after a seek, as from the file.
TEST_P(AudioFileCodecTest, ReadsTheSameFromMemoryAsFromItsFile)
{
    const CodecCase& c = GetParam();
    const std::int64_t frames = 50000;
    std::string file = path(std::string("clip.") + c.name);
    ASSERT_EQ(test::encodeSine(file, c.kind, 44100, 2, frames).error, "");
    std::ifstream in(file, std::ios::binary);
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                                   std::istreambuf_iterator<char>());
    std::unique_ptr<AudioFile> fromMemory;
    ASSERT_EQ(AudioFile::open(*platform::MediaSource::memory(bytes, file), fromMemory), AudioFile::kNoError);
    AudioStreamFormat format;
    std::unique_ptr<AudioFile> fromFile = openForReading(file, format);
    ASSERT_TRUE(fromFile);
    // The format read from the file is applied to the memory reader too, so both deliver samples
    // in the same layout.
    ASSERT_EQ(fromMemory->setClientFormat(format), AudioFile::kNoError);
    std::int64_t fileLength = 0, memoryLength = 0;
    fromFile->lengthInFrames(fileLength);
    fromMemory->lengthInFrames(memoryLength);
    EXPECT_EQ(memoryLength, fileLength);
    std::vector<std::int16_t> expected = readAll(*fromFile, 2);
    ASSERT_FALSE(expected.empty());
    // Exact equality is right even for lossy codecs, because both readers decode the same bytes.
    EXPECT_EQ(readAll(*fromMemory, 2), expected);
    // 50000 / 3 is frame 16666, a spot with no special relation to packet bounds, so both readers
    // must resolve the seek alike.
    ASSERT_EQ(fromFile->seek(frames / 3), AudioFile::kNoError);
    ASSERT_EQ(fromMemory->seek(frames / 3), AudioFile::kNoError);
    EXPECT_EQ(readAll(*fromMemory, 2), readAll(*fromFile, 2));
}

// The name serves both as the clip's extension and as the test's suffix, so it must be unique and
// hold only characters GoogleTest accepts in test names.
INSTANTIATE_TEST_SUITE_P(Codecs, AudioFileCodecTest,
                         ::testing::Values(CodecCase {"mp3", test::EncodedKind::Mp3, 1},
                                           CodecCase {"m4a", test::EncodedKind::M4a, 1},
                                           CodecCase {"aac", test::EncodedKind::Adts, 2},
                                           CodecCase {"ogg", test::EncodedKind::OggVorbis, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioFileTest, FailuresAreNumericErrors)
{
    std::unique_ptr<AudioFile> file;
    EXPECT_LT(AudioFile::open(path("missing.wav"), file), 0);
    EXPECT_FALSE(file);

    // The temporary stream closes at the end of this statement, so the text is on disk before
    // open() looks at it.
    std::ofstream(path("text.mp3")) << "this is not a sound file at all, only some words\n";
    EXPECT_LT(AudioFile::open(path("text.mp3"), file), 0);
    EXPECT_FALSE(file);

    ASSERT_TRUE(test::writeSineWav(path("ok.wav"), 8000, 2, 100));
    ASSERT_EQ(AudioFile::open(path("ok.wav"), file), AudioFile::kNoError);
    std::int16_t samples[16];
    std::uint32_t frames = 4;
    // Nothing is handed out before the client format is set.
    EXPECT_LT(file->read(frames, samples), 0);
    // The count is cleared on failure as well, so a caller cannot take the 4 it asked for as
    // delivered.
    EXPECT_EQ(frames, 0u);
    // The file is 8000 Hz stereo: three channels are refused, and so is a rate other than the
    // file's own.
    EXPECT_LT(file->setClientFormat({8000, 3}), 0);
    EXPECT_LT(file->setClientFormat({16000, 2}), 0);
    EXPECT_LT(file->seek(-1), 0);
}

} // namespace
