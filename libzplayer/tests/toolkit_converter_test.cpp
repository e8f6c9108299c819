// The recording-file converter (class-table row 14) on ".ovx" files the
// simulator writes (H.264 and HEVC with B-frames, MJPEG; AAC, G.711 and PCM
// audio): the output container and codecs by video codec, every picture
// copied with rising times, the audio re-encoded whole, the parameter sets
// in the header, the "-std" name, the path setters and the output buffer,
// the disk-space rule, and failures that leave no file behind and an
// existing output as it was. The recording-file player plays each input as
// the control.
#include "core/classtable.h"
#include "export/zoltavifilemuxer.h"
#include "players/zoltfilecontext.h"
#include "players/zoltfilemediastreamplayer.h"
#include "stdfile_test_support.h"
#include "toolkit/zoltmediafileconverter.h"

#include <zplayer/fileconverterinterfaces.h>
#include <zplayer/zplayer_ids.h>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using namespace zplayer;
using enginetest::WaitFor;
using filetest::FileSource;
using filetest::Owner;
namespace fs = std::filesystem;

namespace {

::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new enginetest::EngineEnvironment("conv_test_", ""));

// A recording file made once by the simulator's writer (`args` after the
// output path).
std::string OvxFile(const std::string& name, const std::string& args)
{
    const char* bin = std::getenv("ORV_BINARY_DIR");
    const char* src = std::getenv("ORV_SOURCE_DIR");
    if (!bin || !src)
        return {};
    const fs::path dir = fs::path(bin) / "test-media" / "ovx";
    fs::create_directories(dir);
    const fs::path file = dir / name;
    if (!fs::exists(file)) {
        const std::string command = "cd '" + std::string(src) + "/simulator' && python3 -m orvsim.ovxfile '" +
                                    file.string() + "' " + args + " --cache '" + (dir / "clips").string() + "'";
        if (std::system(command.c_str()) != 0)
            return {};
    }
    return file.string();
}

std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, pipe))
            out += line;
        ::pclose(pipe);
    }
    return out;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// "h264,video\npcm_mulaw,audio\n" of a file.
std::string ProbeCodecs(const std::string& path)
{
    return RunCommand("ffprobe -v error -show_entries stream=codec_type,codec_name -of csv=p=0 '" + path + "'");
}

// Presentation times (s) of the decoded pictures, in display order; NaN
// for a picture without one (AVI keeps no presentation times: ffmpeg's own
// copy of a B-frame stream into AVI leaves its last pictures without).
std::vector<double> PictureTimes(const std::string& path)
{
    std::vector<double> times;
    for (const std::string& line : Lines(RunCommand("ffprobe -v error -select_streams v -show_entries "
                                                    "frame=best_effort_timestamp_time -of csv=p=0 '" +
                                                    path + "'")))
        times.push_back(line.rfind("N/A", 0) == 0 ? std::nan("") : std::atof(line.c_str()));
    return times;
}

// The times that are there rise; `all` when every picture must have one.
void ExpectRising(const std::vector<double>& times, bool all)
{
    double last = -1e9;
    size_t missing = 0;
    for (size_t i = 0; i < times.size(); ++i) {
        if (std::isnan(times[i])) {
            ++missing;
            continue;
        }
        EXPECT_GT(times[i], last) << "picture " << i;
        last = times[i];
    }
    if (all)
        EXPECT_EQ(missing, 0u);
    else
        EXPECT_LE(missing, 2u);
}

// Decoded audio samples of the file's audio stream and the packets' times.
int64_t AudioSamples(const std::string& path)
{
    int64_t total = 0;
    for (const std::string& line :
         Lines(RunCommand("ffprobe -v error -select_streams a -show_entries frame=nb_samples -of csv=p=0 '" + path + "'")))
        total += std::atoll(line.c_str());
    return total;
}

std::vector<double> AudioPacketTimes(const std::string& path)
{
    std::vector<double> times;
    for (const std::string& line :
         Lines(RunCommand("ffprobe -v error -select_streams a -show_entries packet=pts_time -of csv=p=0 '" + path + "'")))
        times.push_back(std::atof(line.c_str()));
    return times;
}

std::string StreamTag(const std::string& path, const std::string& key)
{
    std::string s = RunCommand("ffprobe -v error -show_entries format_tags=" + key + " -of default=nw=1:nk=1 '" + path + "'");
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

zcom::ComPtr<IQZoltMediaFileConverter> NewConverter()
{
    zcom::ComPtr<IQZoltMediaFileConverter> converter;
    EXPECT_EQ(CreateClassInstance(&CLSID_ZoltMediaFileConverter, &IID_IQZoltMediaFileConverter, converter.PutVoid()),
              ZCOM_S_OK);
    return converter;
}

// An empty folder of its own for one case.
fs::path Folder(const std::string& name)
{
    const char* bin = std::getenv("ORV_BINARY_DIR");
    const fs::path dir = fs::path(bin ? bin : "/tmp") / "test-media" / "converted" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string OutputPath(IQZoltMediaFileConverter& converter)
{
    char buffer[4096] = {};
    if (converter.GetOutputFilePath(buffer, sizeof buffer) != ZCOM_S_OK)
        return {};
    return buffer;
}

std::vector<std::string> FolderEntries(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Pictures the recording-file player shows of a recording, played untimed.
size_t PlayedPictures(const std::string& path)
{
    Owner owner;
    auto player = std::static_pointer_cast<CZoltFileMediaStreamPlayer>(CreateZoltFileMediaStreamPlayer(3, 0));
    owner.Attach(*player);
    const FileMediaSourceInfo record = FileSource(path, MEDIA_SOURCE_ZOLT_FILE);
    EXPECT_EQ(player->SetMediaSource(&record, sizeof record), ZCOM_S_OK) << path;
    player->EnableTimeControl(false, 0);
    EXPECT_EQ(player->Play(0), ZCOM_S_OK);
    EXPECT_TRUE(WaitFor([&] { return owner.Events(MEDIA_EVENT_REACH_END_OF_FILE) > 0; }, 30000));
    EXPECT_EQ(player->Stop(), ZCOM_S_OK);
    owner.closed = true;
    player->SetSampleCallbacks(nullptr, nullptr);
    player->SetEvent(nullptr);
    return owner.Video().size();
}

struct ConvertCase {
    const char* name;
    const char* args;
    const char* extension;
    const char* codecs;
    int sampleRate; // 0: no audio expected
    bool playerControl;
};

// Converts one recording and checks the output: codecs, every picture with
// rising times, the audio's whole length.
void ExpectConverted(const ConvertCase& row);

} // namespace

// Each codec into its container: every picture of the recording copied (the
// count the player shows of the input), times rising in display order also
// with B-frames, the audio re-encoded for its whole length.
TEST(ZoltMediaFileConverter, ConvertsEachRecordingIntoItsContainer)
{
    const ConvertCase rows[] = {
        {"h264_b2_0aac", "--video h264 --bframes 2 --audio 0aac", ".avi", "h264,video\npcm_mulaw,audio\n", 16000,
         false},
        {"h264_g711u", "--video h264 --audio g711u", ".avi", "h264,video\npcm_mulaw,audio\n", 8000, true},
        {"h265_b2_0aac", "--video h265 --bframes 2 --audio 0aac", ".mkv", "hevc,video\naac,audio\n", 16000, false},
        {"h265_g711a", "--video h265 --audio g711a", ".mkv", "hevc,video\naac,audio\n", 8000, true},
        {"mjpeg_pcm", "--video mjpeg --audio pcm", ".avi", "mjpeg,video\npcm_mulaw,audio\n", 16000, true},
        {"h264_none", "--video h264 --audio none", ".avi", "h264,video\n", 0, false},
        // Sound alone goes into MP4 as AAC.
        {"none_0aac", "--video none --audio 0aac", ".mp4", "aac,audio\n", 16000, false},
        // FAAC chunks that hold no audio box do not tell their codec: the
        // file keeps its video alone.
        {"h264_faac", "--video h264 --audio faac", ".avi", "h264,video\n", 0, false},
    };
    for (const auto& row : rows)
        ExpectConverted(row);
}

namespace {

void ExpectConverted(const ConvertCase& row)
{
    {
        SCOPED_TRACE(row.name);
        const std::string input = OvxFile(std::string(row.name) + ".ovx", row.args);
        ASSERT_FALSE(input.empty());
        if (row.playerControl) {
            EXPECT_EQ(PlayedPictures(input), 50u);
        }
        const fs::path dir = Folder(row.name);
        auto converter = NewConverter();
        ASSERT_TRUE(converter.Get());
        ASSERT_EQ(converter->SetInputFilePath(input.c_str()), ZCOM_S_OK);
        ASSERT_EQ(converter->SetOutputFilePath(dir.c_str(), "clip"), ZCOM_S_OK);
        ASSERT_EQ(converter->Convert(), ZCOM_S_OK);
        const std::string output = OutputPath(*converter.Get());
        EXPECT_EQ(output, (dir / (std::string("clip") + row.extension)).string());
        // Nothing but the output is left in the folder.
        EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{std::string("clip") + row.extension});
        EXPECT_EQ(ProbeCodecs(output), row.codecs);
        EXPECT_EQ(StreamTag(output, "Copyright"), "ORV Client");
        const std::vector<double> times = PictureTimes(output);
        const bool video = std::string(row.codecs).find(",video") != std::string::npos;
        ASSERT_EQ(times.size(), video ? 50u : 0u);
        const bool avi = std::string(row.extension) == ".avi";
        ExpectRising(times, !avi);
        if (video && !avi) {
            EXPECT_NEAR(times.back() - times.front(), 49 * 0.040, 0.002);
        }
        if (row.sampleRate != 0) {
            // 2 s of audio; AAC input adds its last frame's fill.
            const int64_t samples = AudioSamples(output);
            EXPECT_GE(samples, row.sampleRate * 2 * 98 / 100);
            EXPECT_LE(samples, row.sampleRate * 2 + 3 * 1024);
            const std::vector<double> audio = AudioPacketTimes(output);
            ASSERT_GT(audio.size(), 1u);
            // The sound starts with the pictures (within the AAC encoder's
            // one-frame delay) and its times rise.
            EXPECT_LT(audio.front(), 0.2);
            for (size_t i = 1; i < audio.size(); ++i)
                EXPECT_GT(audio[i], audio[i - 1]) << i;
        }
    }
}

} // namespace

// Recordings as the engine's own recording-file writer makes them: the
// simulator's B-frame pictures, in decoding order with their frame headers
// (presentation times), written whole at those times (1/60-s ticks, fillers
// between, times that go back moved on a tick), with 2 s of sound as the
// writer's mu-law track. Converted, every picture is there at rising times
// and the sound keeps its length.
TEST(ZoltMediaFileConverter, ConvertsWhatTheRecordingWriterWrote)
{
    const struct {
        const char* source;
        const char* args;
        const char* extension;
        const char* codecs;
    } rows[] = {
        {"h264_b2_none.ovx", "--video h264 --bframes 2 --audio none", ".avi", "h264,video\npcm_mulaw,audio\n"},
        {"h265_b2_none.ovx", "--video h265 --bframes 2 --audio none", ".mkv", "hevc,video\naac,audio\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source);
        const std::string source = OvxFile(row.source, row.args);
        ASSERT_FALSE(source.empty());
        const fs::path dir = Folder(std::string("written_") + (row.extension + 1));
        const std::string recording = (dir / "written.ovx").string();
        {
            ZoltFileContext file;
            const CLogger2 log("conv.test", 0, 0);
            ASSERT_EQ(file.Open(source, log, "test"), 0);
            ZoltAVIMuxerSettings settings;
            settings.fourcc = file.videoTag;
            settings.width = 320;
            settings.height = 240;
            settings.audio = 2;
            settings.path = recording;
            AudioSampleInfo sound{};
            sound.sampleRate = 8000;
            sound.bitsPerSample = 16;
            sound.channels = 1;
            std::shared_ptr<CZoltAVIFileMuxer> writer;
            ASSERT_EQ(CZoltAVIFileMuxer::Create(log4cplus::Logger::getInstance("conv_test"), 1, settings, sound,
                                                writer),
                      0);
            std::shared_ptr<AVFrame> block(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
            block->format = AV_SAMPLE_FMT_S16;
            av_channel_layout_default(&block->ch_layout, 1);
            block->sample_rate = 8000;
            block->nb_samples = 320; // 40 ms
            ASSERT_EQ(av_frame_get_buffer(block.get(), 0), 0);
            int64_t first = -1;
            int written = 0;
            std::atomic<bool> abort{false};
            WalkZoltFile(
                file.format, abort,
                [&](const AVStream*, const AVPacket* packet, const wendix::FrameHeader& header,
                    const MediaFrameInfo& info, const AVPacket*) {
                    if (first < 0)
                        first = header.timestamp;
                    MediaFrameInfo whole = info;
                    whole.payloadSize = int32_t(kFrameHeaderOnly + header.payloadSize);
                    whole.extensionSize = 0;
                    EXPECT_GE(writer->WriteVideoPacket(whole, packet->data, header.timestamp - first), 0);
                    auto* samples = reinterpret_cast<int16_t*>(block->data[0]);
                    for (int i = 0; i < 320; ++i)
                        samples[i] = int16_t(6000 * ((written * 320 + i) % 20 < 10 ? 1 : -1));
                    EXPECT_GE(writer->WriteAudioFrame(block.get(), int64_t(written) * 40), 0);
                    ++written;
                },
                nullptr);
            EXPECT_EQ(written, 50);
        }
        auto converter = NewConverter();
        ASSERT_EQ(converter->SetInputFilePath(recording.c_str()), ZCOM_S_OK);
        ASSERT_EQ(converter->SetOutputFilePath(dir.c_str(), "clip"), ZCOM_S_OK);
        ASSERT_EQ(converter->Convert(), ZCOM_S_OK);
        const std::string output = OutputPath(*converter.Get());
        EXPECT_EQ(output, (dir / (std::string("clip") + row.extension)).string());
        EXPECT_EQ(ProbeCodecs(output), row.codecs);
        const std::vector<double> times = PictureTimes(output);
        ASSERT_EQ(times.size(), 50u);
        const bool avi = std::string(row.extension) == ".avi";
        ExpectRising(times, !avi);
        if (!avi) {
            // On 1/60-s ticks, with key frames the writer moved on a tick
            // or two where times went back before them.
            EXPECT_NEAR(times.back() - times.front(), 1.96, 2.0 / 60 + 0.001);
        }
        const int64_t samples = AudioSamples(output);
        EXPECT_GE(samples, 8000 * 2 * 95 / 100);
        EXPECT_LE(samples, 8000 * 2 + 2048);
    }
}

// An AAC chunk of two ADTS frames decodes into two blocks: both are encoded,
// so the output keeps the whole length of the sound.
TEST(ZoltMediaFileConverter, EncodesEveryBlockAPacketDecodesInto)
{
    for (const char* video : {"h264", "h265"}) {
        SCOPED_TRACE(video);
        const std::string name = std::string(video) + "_0aac_x2";
        const std::string input =
            OvxFile(name + ".ovx", std::string("--video ") + video + " --audio 0aac --aac-per-chunk 2");
        ASSERT_FALSE(input.empty());
        const fs::path dir = Folder(name);
        auto converter = NewConverter();
        ASSERT_EQ(converter->SetInputFilePath(input.c_str()), ZCOM_S_OK);
        ASSERT_EQ(converter->SetOutputFilePath(dir.c_str(), "clip"), ZCOM_S_OK);
        ASSERT_EQ(converter->Convert(), ZCOM_S_OK);
        const int64_t samples = AudioSamples(OutputPath(*converter.Get()));
        EXPECT_GE(samples, 16000 * 2 * 98 / 100);
        EXPECT_LE(samples, 16000 * 2 + 3 * 1024);
    }
}

// Frame headers whose times order nothing (all 0) leave the file times as
// the pictures' times: every picture keeps a time of its own, one frame
// after the other.
TEST(ZoltMediaFileConverter, KeepsFileTimesWhenFrameHeadersHaveNone)
{
    const std::string input =
        OvxFile("h265_b2_zero_times.ovx", "--video h265 --bframes 2 --audio none --zero-times");
    ASSERT_FALSE(input.empty());
    const fs::path dir = Folder("zero_times");
    auto converter = NewConverter();
    ASSERT_EQ(converter->SetInputFilePath(input.c_str()), ZCOM_S_OK);
    ASSERT_EQ(converter->SetOutputFilePath(dir.c_str(), "clip"), ZCOM_S_OK);
    ASSERT_EQ(converter->Convert(), ZCOM_S_OK);
    const std::string output = OutputPath(*converter.Get());
    EXPECT_EQ(PictureTimes(output).size(), 50u);
    std::vector<double> times;
    for (const std::string& line : Lines(RunCommand(
             "ffprobe -v error -select_streams v -show_entries packet=pts_time -of csv=p=0 '" + output + "'")))
        times.push_back(std::atof(line.c_str()));
    ASSERT_EQ(times.size(), 50u);
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_NEAR(times[i] - times[i - 1], 0.040, 0.002) << i;
}

// H.264 and HEVC outputs carry the first key frame's parameter sets as the
// stream's configuration.
TEST(ZoltMediaFileConverter, TakesTheParameterSetsOfTheFirstKeyFrame)
{
    const std::string h264 = OvxFile("h264_b2_0aac.ovx", "--video h264 --bframes 2 --audio 0aac");
    const std::string h265 = OvxFile("h265_b2_0aac.ovx", "--video h265 --bframes 2 --audio 0aac");
    ASSERT_FALSE(h264.empty());
    ASSERT_FALSE(h265.empty());
    for (const std::string& input : {h264, h265}) {
        SCOPED_TRACE(input);
        const fs::path dir = Folder("extradata");
        auto converter = NewConverter();
        ASSERT_EQ(converter->SetInputFilePath(input.c_str()), ZCOM_S_OK);
        ASSERT_EQ(converter->SetOutputFilePath(dir.c_str(), "clip"), ZCOM_S_OK);
        ASSERT_EQ(converter->Convert(), ZCOM_S_OK);
        const std::string size = RunCommand("ffprobe -v error -select_streams v -show_entries stream=extradata_size "
                                     "-of csv=p=0 '" +
                                     OutputPath(*converter.Get()) + "'");
        EXPECT_GT(std::atoi(size.c_str()), 10) << size;
    }
}

// An output name that makes the output path the input's (ignoring case)
// gets "-std" before the extension; the input is left as it was.
TEST(ZoltMediaFileConverter, OutputOntoItsInputGetsTheStdName)
{
    const std::string source = OvxFile("h264_g711u.ovx", "--video h264 --audio g711u");
    ASSERT_FALSE(source.empty());
    for (const char* inputName : {"rec.avi", "REC.AVI"}) {
        SCOPED_TRACE(inputName);
        const fs::path dir = Folder("std");
        const fs::path input = dir / inputName;
        fs::copy_file(source, input);
        const std::string before = ReadAll(input);
        auto converter = NewConverter();
        ASSERT_EQ(converter->SetInputFilePath(input.c_str()), ZCOM_S_OK);
        ASSERT_EQ(converter->SetOutputFilePath(dir.c_str(), "rec"), ZCOM_S_OK);
        ASSERT_EQ(converter->Convert(), ZCOM_S_OK);
        EXPECT_EQ(OutputPath(*converter.Get()), (dir / "rec-std.avi").string());
        EXPECT_EQ(ProbeCodecs((dir / "rec-std.avi").string()), "h264,video\npcm_mulaw,audio\n");
        EXPECT_TRUE(ReadAll(input) == before);
    }
}

// The setters' checks, the output buffer's rules and the interfaces.
TEST(ZoltMediaFileConverter, ChecksPathsBuffersAndInterfaces)
{
    auto converter = NewConverter();
    ASSERT_TRUE(converter.Get());
    void* other = reinterpret_cast<void*>(1);
    const ZIID unknownIid = zcom::MakeGuid("11111111-2222-3333-4444-555555555555");
    EXPECT_EQ(converter->QueryInterface(&unknownIid, &other), ZCOM_E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(converter->QueryInterface(&IID_IQZoltMediaFileConverter, nullptr), ZCOM_E_POINTER);

    const struct {
        const char* path;
        ZRESULT result;
    } inputs[] = {
        {"/x/a.avi", ZCOM_S_OK}, {"/x/a.AVI", ZCOM_S_OK}, {"/x/a.Ovx", ZCOM_S_OK}, {"/x/a.avi2", ZCOM_E_FAIL},
        {"/x/a.av", ZCOM_E_FAIL}, {"/x/a", ZCOM_E_FAIL},  {"/x/a.mp4", ZCOM_E_FAIL}, {"", ZCOM_E_INVALIDARG},
    };
    for (const auto& row : inputs)
        EXPECT_EQ(converter->SetInputFilePath(row.path), row.result) << row.path;
    EXPECT_EQ(converter->SetInputFilePath(nullptr), ZCOM_E_POINTER);
    EXPECT_EQ(converter->SetOutputFilePath(nullptr, "a"), ZCOM_E_POINTER);
    EXPECT_EQ(converter->SetOutputFilePath("/tmp", nullptr), ZCOM_E_POINTER);
    EXPECT_EQ(converter->SetOutputFilePath("", "a"), ZCOM_E_INVALIDARG);
    EXPECT_EQ(converter->SetOutputFilePath("/tmp", ""), ZCOM_E_INVALIDARG);

    char buffer[64] = {};
    EXPECT_EQ(converter->GetOutputFilePath(nullptr, 10), ZCOM_E_POINTER);
    EXPECT_EQ(converter->GetOutputFilePath(buffer, 0), ZCOM_E_INVALIDARG);
    EXPECT_EQ(converter->GetOutputFilePath(buffer, -1), ZCOM_E_INVALIDARG);
    EXPECT_EQ(converter->GetOutputFilePath(buffer, sizeof buffer), ZCOM_E_FAIL); // before any conversion

    // The last good input path stays after refused ones: the missing
    // "/x/a.Ovx" is what Convert reports.
    EXPECT_EQ(converter->SetOutputFilePath("/tmp", "a"), ZCOM_S_OK);
    EXPECT_EQ(converter->Convert(), ZCOM_E_FAIL);

    const std::string input = OvxFile("h264_g711u.ovx", "--video h264 --audio g711u");
    ASSERT_FALSE(input.empty());
    EXPECT_EQ(converter->SetInputFilePath(input.c_str()), ZCOM_S_OK);
    EXPECT_EQ(converter->SetOutputFilePath("/nonexistent-folder-of-the-test", "a"), ZCOM_S_OK);
    EXPECT_EQ(converter->Convert(), ZCOM_E_FAIL);

    const fs::path dir = Folder("buffer");
    ASSERT_EQ(converter->SetOutputFilePath(dir.c_str(), "b"), ZCOM_S_OK);
    ASSERT_EQ(converter->Convert(), ZCOM_S_OK);
    const std::string path = (dir / "b.avi").string();
    std::vector<char> exact(path.size(), 'x');
    EXPECT_EQ(converter->GetOutputFilePath(exact.data(), static_cast<int32_t>(exact.size())),
              ZCOM_E_BUFFER_TOO_SMALL);
    std::vector<char> fits(path.size() + 1, 'x');
    ASSERT_EQ(converter->GetOutputFilePath(fits.data(), static_cast<int32_t>(fits.size())), ZCOM_S_OK);
    EXPECT_EQ(std::string(fits.data()), path);
}

// Failures after the output path was chosen: nothing new stays in the
// folder, the output path is cleared, and a file that was already at the
// output path keeps its bytes. A recording whose pictures were all lost
// writes no video and fails; so does a codec the container cannot hold.
TEST(ZoltMediaFileConverter, FailureKeepsAnExistingOutput)
{
    const struct {
        const char* name;
        const char* args;
        const char* extension;
        ZRESULT result;
    } rows[] = {
        {"headers_only", "--video h264 --audio g711u --headers-only", ".avi", ZCOM_E_FAILED},
        {"headers_only_mkv", "--video h265 --audio none --headers-only", ".mkv", ZCOM_E_FAILED},
        {"mxpeg", "--video mjpeg --fourcc QXPG --audio none", ".mp4", ZCOM_E_NOTSUPPORTED},
        // A code that is none of the system's is refused before any path.
        {"foreign_code", "--video h264 --fourcc H264 --audio none", ".avi", ZCOM_E_FAIL},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string input = OvxFile(std::string(row.name) + ".ovx", row.args);
        ASSERT_FALSE(input.empty());
        for (bool existing : {false, true}) {
            SCOPED_TRACE(existing ? "over an existing file" : "into an empty folder");
            const fs::path dir = Folder(row.name);
            const fs::path output = dir / (std::string("clip") + row.extension);
            if (existing)
                std::ofstream(output, std::ios::binary) << "an earlier export the user keeps";
            auto converter = NewConverter();
            ASSERT_EQ(converter->SetInputFilePath(input.c_str()), ZCOM_S_OK);
            ASSERT_EQ(converter->SetOutputFilePath(dir.c_str(), "clip"), ZCOM_S_OK);
            EXPECT_EQ(converter->Convert(), row.result);
            char buffer[256];
            EXPECT_EQ(converter->GetOutputFilePath(buffer, sizeof buffer), ZCOM_E_FAIL);
            if (existing) {
                EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{output.filename().string()});
                EXPECT_EQ(ReadAll(output), "an earlier export the user keeps");
            } else {
                EXPECT_TRUE(FolderEntries(dir).empty());
            }
        }
    }
}

// A successful conversion replaces a file of the output's name.
TEST(ZoltMediaFileConverter, SuccessReplacesAnExistingOutput)
{
    const std::string input = OvxFile("h264_g711u.ovx", "--video h264 --audio g711u");
    ASSERT_FALSE(input.empty());
    const fs::path dir = Folder("replace");
    std::ofstream(dir / "clip.avi", std::ios::binary) << "old";
    auto converter = NewConverter();
    ASSERT_EQ(converter->SetInputFilePath(input.c_str()), ZCOM_S_OK);
    ASSERT_EQ(converter->SetOutputFilePath(dir.c_str(), "clip"), ZCOM_S_OK);
    ASSERT_EQ(converter->Convert(), ZCOM_S_OK);
    EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"clip.avi"});
    EXPECT_EQ(ProbeCodecs((dir / "clip.avi").string()), "h264,video\npcm_mulaw,audio\n");
}

// Damaged inputs end in a result code, never a crash, and leave nothing
// behind: bytes that are no AVI file, a file cut inside its header, and a
// file cut in its middle (converted as far as it goes: the pictures before
// the cut, a file ffprobe reads).
TEST(ZoltMediaFileConverter, DamagedInputFailsCleanly)
{
    const std::string source = OvxFile("h264_b2_0aac.ovx", "--video h264 --bframes 2 --audio 0aac");
    ASSERT_FALSE(source.empty());
    const std::string bytes = ReadAll(source);
    // Every 251st byte after the file's header inverted: frame headers with
    // sizes past their chunk, pictures and audio frames with damage inside.
    std::string flipped = bytes;
    for (size_t i = 1024; i < flipped.size(); i += 251)
        flipped[i] = static_cast<char>(~flipped[i]);
    const struct {
        const char* name;
        std::string data;
        int outcome; // -1 fails, 1 converts, 0 either
    } rows[] = {
        {"garbage", std::string(4096, '\x5a'), -1},
        {"cut_header", bytes.substr(0, 300), -1},
        {"cut_first_picture", bytes.substr(0, 2048), 0},
        {"cut_half", bytes.substr(0, bytes.size() / 2), 1},
        {"cut_last_bytes", bytes.substr(0, bytes.size() - 7), 1},
        {"flipped", flipped, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path dir = Folder(std::string("damaged_") + row.name);
        const fs::path input = dir / "in.ovx";
        std::ofstream(input, std::ios::binary) << row.data;
        const fs::path out = dir / "out";
        fs::create_directories(out);
        auto converter = NewConverter();
        ASSERT_EQ(converter->SetInputFilePath(input.c_str()), ZCOM_S_OK);
        ASSERT_EQ(converter->SetOutputFilePath(out.c_str(), "clip"), ZCOM_S_OK);
        const ZRESULT rc = converter->Convert();
        if (row.outcome != 0) {
            EXPECT_EQ(rc == ZCOM_S_OK, row.outcome > 0) << std::hex << rc;
        }
        if (rc == ZCOM_S_OK) {
            // What was readable is a file ffprobe reads, the pictures before
            // the damage with it.
            EXPECT_EQ(FolderEntries(out), std::vector<std::string>{"clip.avi"});
            const std::vector<double> times = PictureTimes((out / "clip.avi").string());
            EXPECT_GT(times.size(), 0u);
            EXPECT_LE(times.size(), 50u);
            if (std::string(row.name) == "cut_half") {
                EXPECT_GT(times.size(), 5u);
            }
        } else {
            EXPECT_EQ(rc, ZCOM_E_FAILED);
            EXPECT_TRUE(FolderEntries(out).empty());
        }
    }
}

// The output folder must have twice the input's size free: exactly twice
// passes, one byte of input more (one byte too little room) is refused
// before any file is made. The folder is a tmpfs of a known size, mounted in
// a user and mount namespace of its own in which the program runs this case
// again.
TEST(ZoltMediaFileConverter, NeedsTwiceTheInputSizeFree)
{
    constexpr uintmax_t kRoom = 4u << 20; // the tmpfs's size, all of it free
    if (const char* inner = std::getenv("ORV_CONVERTER_SPACE_DIR")) {
        const fs::path room(inner);
        const fs::space_info space = fs::space(room);
        ASSERT_EQ(space.available, kRoom);
        const std::string source = OvxFile("h264_g711u.ovx", "--video h264 --audio g711u");
        ASSERT_FALSE(source.empty());
        const fs::path input = Folder("space_input") / "in.ovx";
        for (const uintmax_t size : {kRoom / 2, kRoom / 2 + 1}) {
            SCOPED_TRACE(size);
            fs::copy_file(source, input, fs::copy_options::overwrite_existing);
            ASSERT_LE(fs::file_size(input), size);
            fs::resize_file(input, size); // zeros after the file's end are read past
            auto converter = NewConverter();
            ASSERT_EQ(converter->SetInputFilePath(input.c_str()), ZCOM_S_OK);
            ASSERT_EQ(converter->SetOutputFilePath(room.c_str(), "clip"), ZCOM_S_OK);
            if (size == kRoom / 2) {
                EXPECT_EQ(converter->Convert(), ZCOM_S_OK);
                EXPECT_EQ(FolderEntries(room), std::vector<std::string>{"clip.avi"});
                fs::remove(room / "clip.avi");
            } else {
                EXPECT_EQ(converter->Convert(), ZPLAYER_E_DISK_SPACE);
                EXPECT_TRUE(FolderEntries(room).empty());
            }
        }
        return;
    }
    if (RunCommand("command -v unshare").empty())
        GTEST_SKIP() << "needs unshare(1) to mount a tmpfs of a known size";
    const fs::path room = Folder("space_room");
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string command = "unshare -r -m sh -c \"mount -t tmpfs -o size=" + std::to_string(kRoom) +
                                " tmpfs '" + room.string() + "' && ORV_CONVERTER_SPACE_DIR='" + room.string() +
                                "' exec '" + self +
                                "' --gtest_filter=ZoltMediaFileConverter.NeedsTwiceTheInputSizeFree\" 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char line[512];
    while (std::fgets(line, sizeof line, pipe))
        out += line;
    const int status = ::pclose(pipe);
    if (out.find("mount:") != std::string::npos || out.find("unshare:") != std::string::npos)
        GTEST_SKIP() << "no user and mount namespace here: " << out.substr(0, 300);
    EXPECT_EQ(status, 0) << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
    EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos);
}
