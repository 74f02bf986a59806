// The tavolin-watch program itself on an RTSP URL of the simulated camera:
// a working mount gives its once-a-second lines with pictures, a path the
// camera does not serve gives the one-line reason, and either way it ends;
// --find lists what a simulated ONVIF camera answers.
#include "camsim/onvif_camera.h"
#include "camsim/rtsp_camera.h"
#include "camsim/simulated_camera.h"
#include "camsim/talk_receiver.h"
#include "media_probe.h"
#include "scratch_folder.h"
#include "watch_runner.h"
#include "wav_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using watchtest::ProgramRun;
using watchtest::runWatch;

struct WatchCase {
    const char* name;
    const char* path;
    int exitCode;
    // A line the output must have; ECMAScript, searched line by line.
    const char* line;
};

void PrintTo(const WatchCase& c, std::ostream* out) { *out << c.name; }

class WatchProgramTest : public ::testing::TestWithParam<WatchCase> {};

TEST_P(WatchProgramTest, RtspUrlIsWatchedOrRefusedInOneLineAndTheProgramEnds) {
    const WatchCase& c = GetParam();
    camsim::RtspOptions o;
    // Larger than the watcher's window, which shows it fitted.
    o.width = 640;
    o.height = 360;
    o.user = "viewer";
    o.password = "s3cret";
    camsim::RtspCamera camera(o);
    ASSERT_TRUE(camera.start()) << camera.error();
    const std::string url = "rtsp://viewer:s3cret@127.0.0.1:" + std::to_string(camera.port()) + c.path;

    const ProgramRun run = runWatch({"--url", url, "--seconds", "2"}, std::chrono::seconds(10));
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    const std::regex wanted(c.line);
    bool found = false;
    std::size_t start = 0;
    for (std::size_t end; !found && (end = run.output.find('\n', start)) != std::string::npos; start = end + 1)
        found = std::regex_search(run.output.substr(start, end - start), wanted);
    EXPECT_TRUE(found) << "no line like \"" << c.line << "\" in:\n" << run.output;
    EXPECT_EQ(run.output.find("s3cret"), std::string::npos) << "the password was printed";
}

INSTANTIATE_TEST_SUITE_P(
    Urls, WatchProgramTest,
    ::testing::Values(WatchCase{"WorkingMount", "/h264", 0,
                                R"(^\[ +[12] s\] connected  picture 640x360 \(shown 320x180\)  [1-9]\d* pictures/s)"},
                      WatchCase{"NoSuchPath", "/nosuch", 1, R"(^not connected: .*no stream at that path$)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The capture time a camera draws into its pictures comes back as their age
// at decode, each second and for the whole run.
TEST(WatchLatency, PrintsTheAgeOfPicturesFromTheirTimeStrip) {
    camsim::RtspOptions o;
    o.width = 320;
    o.height = 240;
    o.user.clear();
    o.audio = false;
    o.timeStrip = true;
    camsim::RtspCamera camera(o);
    ASSERT_TRUE(camera.start()) << camera.error();
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(camera.port()) + "/h264";
    const ProgramRun run = runWatch({"--url", url, "--seconds", "2", "--latency"}, std::chrono::seconds(10));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::smatch m;
    const std::regex whole(
        R"(whole run: age at decode: median (-?\d+) ms, 95th percentile (-?\d+) ms, (\d+) pictures\n)");
    ASSERT_TRUE(std::regex_search(run.output, m, whole)) << run.output;
    // Taken after capture, and no picture is older than the run itself.
    EXPECT_GE(std::stol(m[1]), 0);
    EXPECT_LT(std::stol(m[2]), 10000);
    EXPECT_GT(std::stol(m[3]), 0);
    EXPECT_NE(run.output.find("s] age at decode: median"), std::string::npos) << run.output;
}

// A camera whose discovery answer carries percent-encoded escape sequences
// and line breaks, found on the port TAVOLIN_DISCOVERY_PORT names: it is
// listed as one row of plain text.
TEST(WatchFindTest, AHostileAnswerIsOneHarmlessRowFromTheDiscoveryPortAsked) {
    camsim::OnvifOptions o;
    o.name = "\x1B]0;owned\x07Gate\r\n127.0.0.9        Forged";
    o.hardwareId = "\x1B[2J\233Model";
    camsim::OnvifCamera camera(o);
    ASSERT_TRUE(camera.start());
    ASSERT_TRUE(camera.startDiscovery());
    setenv("TAVOLIN_DISCOVERY_PORT", std::to_string(camera.discoveryPort()).c_str(), 1);
    const ProgramRun run = runWatch({"--find"}, std::chrono::seconds(10));
    unsetenv("TAVOLIN_DISCOVERY_PORT");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    ASSERT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    EXPECT_NE(run.output.find("]0;ownedGate  127.0.0.9        Forged"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("[2J\xEF\xBF\xBDModel"), std::string::npos) << run.output;
}

// The snapshot is the stream's picture at its own size, however small the
// window it is watched in (320 x 240 here).
TEST(WatchSnapshot, IsThePictureAtTheStreamsSize) {
    camsim::RtspOptions o;
    o.width = 640;
    o.height = 360;
    camsim::RtspCamera camera(o);
    ASSERT_TRUE(camera.start()) << camera.error();
    recorder::test::ScratchFolder folder;
    const std::string url = "rtsp://admin:admin@127.0.0.1:" + std::to_string(camera.port()) + "/h264";
    const ProgramRun run = runWatch({"--url", url, "--snapshot", folder.file("a.jpg")}, std::chrono::seconds(15));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const recorder::test::Probe p = recorder::test::probe(folder.file("a.jpg"));
    ASSERT_TRUE(p.read) << run.output << p.errors;
    EXPECT_EQ(p.streams[0].codec, "mjpeg");
    EXPECT_EQ(p.streams[0].width, 640);
    EXPECT_EQ(p.streams[0].height, 360);
}

struct ClipCase {
    const char* name;
    int streamingType; // 1 and 2: the program's own simulated camera
    camsim::RtspCodec codec;
    const char* expectedCodec; // as ffprobe names it
    int width;
    int height;
    bool audio;
};

void PrintTo(const ClipCase& c, std::ostream* out) { *out << c.name; }

class WatchClipTest : public ::testing::TestWithParam<ClipCase> {};

// The clip is the camera's own stream, copied: same codec and size, times
// from 0 that only grow, its audio, and it decodes without a complaint.
TEST_P(WatchClipTest, CopiesTheCamerasStream) {
    const ClipCase& c = GetParam();
    std::vector<std::string> args = {"--type", std::to_string(c.streamingType)};
    camsim::RtspOptions o;
    o.width = c.width;
    o.height = c.height;
    o.audio = c.audio;
    camsim::RtspCamera camera(o);
    if (c.streamingType == 4) {
        ASSERT_TRUE(camera.start()) << camera.error();
        args = {"--url",
                "rtsp://admin:admin@127.0.0.1:" + std::to_string(camera.port()) + "/" + camsim::rtspMountName(c.codec)};
    }
    recorder::test::ScratchFolder folder;
    const std::string clip = folder.file("clip.mkv");
    // A second of pre-roll holds a key picture, so the clip does not wait for
    // the next one: a late key picture on a busy machine left it a few frames.
    args.insert(args.end(), {"--record", clip, "--seconds", "1", "--pre-roll", "1"});
    const ProgramRun run = runWatch(args, std::chrono::seconds(20));
    EXPECT_EQ(run.exitCode, 0) << run.output;

    const recorder::test::Probe p = recorder::test::probe(clip);
    ASSERT_TRUE(p.read) << run.output << p.errors;
    const recorder::test::ProbedStream* video = p.firstOf("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codec, c.expectedCodec);
    EXPECT_EQ(video->width, c.width);
    EXPECT_EQ(video->height, c.height);
    EXPECT_EQ(p.firstOf("audio") != nullptr, c.audio);
    const std::vector<double> times = p.times(0);
    ASSERT_GE(times.size(), 15u);
    EXPECT_EQ(times.front(), 0.0);
    EXPECT_TRUE(p.firstIsKey);
    EXPECT_TRUE(std::adjacent_find(times.begin(), times.end(), std::greater_equal<double>()) == times.end());
    EXPECT_EQ(recorder::test::decodeErrors(clip), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, WatchClipTest,
    ::testing::Values(ClipCase{"Protocol1", 1, camsim::RtspCodec::H264, "mpeg4", 352, 240, false},
                      ClipCase{"Protocol2WithAudio", 2, camsim::RtspCodec::H264, "mpeg4", 352, 240, true},
                      ClipCase{"RtspH264WithAudio", 4, camsim::RtspCodec::H264, "h264", 320, 240, true},
                      ClipCase{"RtspH265", 4, camsim::RtspCodec::H265, "hevc", 320, 240, false},
                      ClipCase{"RtspJpeg", 4, camsim::RtspCodec::Mjpeg, "mjpeg", 320, 240, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A recording killed with SIGKILL leaves a clip that plays.
TEST(WatchRecording, KilledLeavesAPlayableClip) {
    recorder::test::ScratchFolder folder;
    const std::string clip = folder.file("clip.mkv");
    const ProgramRun run =
        runWatch({"--record", clip, "--seconds", "60", "--pre-roll", "0"}, std::chrono::milliseconds(3500));
    EXPECT_EQ(run.exitCode, -1) << run.output;
    const recorder::test::Probe p = recorder::test::probe(clip);
    ASSERT_TRUE(p.read) << run.output << p.errors;
    EXPECT_GE(p.times(0).size(), 30u);
    EXPECT_EQ(recorder::test::decodeErrors(clip), "");
}

// --talk on a simulated ONVIF camera: the file is sent in real time and the
// camera's speaker hears its tone.
TEST(WatchTalkProgramTest, WavFileReachesTheOnvifCamerasSpeaker) {
    camsim::SimulatedCameraSettings s;
    s.streamingType = camsim::kOnvifStreamingType;
    s.options = camsim::quietCameraOptions();
    s.rtsp.audio = false;
    camsim::SimulatedCamera camera(s);
    ASSERT_TRUE(camera.start()) << camera.error();
    const ostrel::test::WavFile wav(16000, 1, 0.5);

    const ProgramRun run = runWatch({"--onvif", "127.0.0.1:" + std::to_string(camera.mediaConfig().httpPort), "--user",
                                     "admin", "--password", "admin", "--talk", wav.path(), "--seconds", "1"},
                                    std::chrono::seconds(10));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("talked: 0.5 s of " + wav.path() + " sent"), std::string::npos) << run.output;
    ASSERT_TRUE(camera.talk()->waitForSamples(3800, 1000)) << camera.talk()->sampleCount();
    const std::vector<int16_t> heard = camera.talk()->samples();
    EXPECT_NEAR(camsim::measureTone(heard.data(), heard.size()).frequencyHz, 1000, 15);
}

} // namespace
