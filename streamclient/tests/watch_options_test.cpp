// tavolin-watch: what it makes of its command line and of a settings file.
#include "status_line.h"
#include "watch_options.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>
#include <vector>

namespace {

bool parse(std::vector<std::string> args, watch::Options& options, std::string& error) {
    args.insert(args.begin(), "tavolin-watch");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return watch::parseArguments(static_cast<int>(argv.size()), argv.data(), options, error);
}

class WatchOptionsTest : public ::testing::Test {
protected:
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        std::filesystem::remove(path + ".bak", ec);
    }
    std::string writeSettings(const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static std::string read(const std::string& p) {
        std::ostringstream s;
        s << std::ifstream(p, std::ios::binary).rdbuf();
        return s.str();
    }
    std::string path = ::testing::TempDir() + "watch_settings_test." + std::to_string(::getpid()) + ".txt";
    watch::Options options;
    std::string error;
};

TEST_F(WatchOptionsTest, NoCameraMeansTheSimulatedOneWithTheViewersDefaults) {
    ASSERT_TRUE(parse({}, options, error)) << error;
    EXPECT_FALSE(options.cameraGiven);
    EXPECT_EQ(options.streamingType, 2);
    EXPECT_EQ(options.config.connectionType, 2);
    EXPECT_EQ(options.config.connectTimeoutSeconds, 3);
    EXPECT_EQ(options.seconds, 0);
}

TEST_F(WatchOptionsTest, CommandLineFillsTheConnectionRecord) {
    ASSERT_TRUE(parse({"--type",           "1",         "--address",       "127.0.0.1", "--user",         "root",
                       "--password",       "pw",        "--register-port", "7000",      "--control-port", "7001",
                       "--streaming-port", "7002",      "--http-port",     "8080",      "--seconds",      "5",
                       "--image",          "/tmp/x.ppm"},
                      options, error))
        << error;
    EXPECT_TRUE(options.cameraGiven);
    EXPECT_EQ(options.streamingType, 1);
    EXPECT_STREQ(options.config.cameraAddress, "127.0.0.1");
    EXPECT_STREQ(options.config.userName, "root");
    EXPECT_STREQ(options.config.password, "pw");
    EXPECT_EQ(options.config.registerPort, 7000);
    EXPECT_EQ(options.config.controlPort, 7001);
    EXPECT_EQ(options.config.streamingPort, 7002);
    EXPECT_EQ(options.config.httpPort, 8080);
    EXPECT_EQ(options.seconds, 5);
    EXPECT_EQ(options.imagePath, "/tmp/x.ppm");
}

TEST_F(WatchOptionsTest, VerboseIsOffUnlessAskedForInEitherSpelling) {
    ASSERT_TRUE(parse({}, options, error)) << error;
    EXPECT_FALSE(options.verbose);
    for (const char* flag : {"--verbose", "-v"}) {
        watch::Options asked;
        ASSERT_TRUE(parse({flag, "--seconds", "1"}, asked, error)) << error;
        EXPECT_TRUE(asked.verbose) << flag;
        EXPECT_EQ(asked.seconds, 1) << flag;
    }
}

TEST_F(WatchOptionsTest, AddressLongerThanItsFieldIsCut) {
    ASSERT_TRUE(parse({"--address", "127.000.000.001.999"}, options, error));
    EXPECT_EQ(std::string(options.config.cameraAddress), "127.000.000.001"); // 15 characters and NUL
}

TEST_F(WatchOptionsTest, OnvifCameraIsGivenByHostAndDeviceServicePort) {
    ASSERT_TRUE(parse({"--onvif", "127.0.0.1:8080", "--user", "u", "--password", "p"}, options, error)) << error;
    EXPECT_EQ(options.streamingType, 5);
    EXPECT_TRUE(options.cameraGiven);
    EXPECT_EQ(std::string(options.config.cameraAddress), "127.0.0.1");
    EXPECT_EQ(options.config.httpPort, 8080);
    watch::Options plain;
    ASSERT_TRUE(parse({"--onvif", "127.0.0.2"}, plain, error)) << error;
    EXPECT_EQ(plain.config.httpPort, 80);
    for (const char* bad : {"127.0.0.1:", "127.0.0.1:0", "127.0.0.1:70000", ":80", "127.0.0.1:8o"}) {
        watch::Options refused;
        EXPECT_FALSE(parse({"--onvif", bad}, refused, error)) << bad;
    }
}

TEST_F(WatchOptionsTest, BadArgumentsAreRefused) {
    EXPECT_FALSE(parse({"--seconds"}, options, error));
    EXPECT_FALSE(parse({"--seconds", "ten"}, options, error));
    EXPECT_FALSE(parse({"--seconds", "-1"}, options, error));
    EXPECT_FALSE(parse({"--frobnicate"}, options, error));
    EXPECT_FALSE(parse({"--record", "", "--pre-roll", "3"}, options, error));
    EXPECT_EQ(error, "--record needs a file or folder name, not an empty one");
    EXPECT_FALSE(parse({"--camera", "3"}, options, error)); // needs --settings
    EXPECT_FALSE(parse({"--settings", "/nonexistent/Tavolin.txt", "--camera", "3"}, options, error));
    EXPECT_FALSE(parse({"--settings", writeSettings("[0]\n"), "--camera", "16"}, options, error));
}

TEST_F(WatchOptionsTest, RecordingsAndReplayTakeIsoTimesAndGoWithWhatTheyNeed) {
    const std::vector<std::string> onvif{"--onvif", "127.0.0.1:8080"};
    struct Case {
        std::vector<std::string> args;
        bool ok;
    };
    const Case cases[] = {
        {{"--recordings"}, true},
        {{"--recordings", "--from", "2026-12-09T03:00:00Z", "--to", "2026-12-09T04:00:00.5Z"}, true},
        {{"--recordings", "--from", "2026-12-09T05:00:00+02:00", "--to", "2026-12-09T04:00:00Z"}, true},
        {{"--recordings", "--from", "2026-12-09T05:00:00Z", "--to", "2026-12-09T04:00:00Z"}, false}, // backwards
        {{"--recordings", "--from", "2026-12-09 03:00:00"}, false},                                  // not ISO 8601
        {{"--recordings", "--from", "yesterday"}, false},
        {{"--from", "2026-12-09T03:00:00Z"}, false}, // without --recordings
        {{"--replay", "2026-12-09T03:00:00Z", "--seconds", "60", "--record", "clip.mkv"}, true},
        {{"--replay", "2026-12-09T03:00:00Z", "--record", "clip.mkv"}, false}, // how long?
        {{"--replay", "2026-12-09T03:00:00Z", "--snapshot", "f.jpg"}, true},
        {{"--replay", "2026-12-09T03:00:00Z"}, false}, // to what?
        {{"--replay", "2026-12-09T03:00:00Z", "--recordings"}, false},
        {{"--recordings", "--record", "clip.mkv"}, false},
        {{"--replay", "2026-12-09T03:00:00Z", "--seconds", "5", "--record", "c.mkv", "--pre-roll", "3"}, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = onvif;
        args.insert(args.end(), c.args.begin(), c.args.end());
        watch::Options parsed;
        EXPECT_EQ(parse(args, parsed, error), c.ok) << c.args.front() << " " << c.args.size() << ": " << error;
    }
    ASSERT_TRUE(parse({"--onvif", "127.0.0.1", "--recordings", "--from", "2026-12-09T05:00:00+02:00"}, options, error));
    EXPECT_EQ(options.fromMs, 1'796'785'200'000); // 03:00 UTC
    watch::Options rtsp;
    EXPECT_FALSE(parse({"--url", "rtsp://127.0.0.1/x", "--recordings"}, rtsp, error)); // ONVIF cameras only
}

TEST_F(WatchOptionsTest, CameraSectionGivesAddressPortsLoginAndType) {
    const std::string file = "[0]\nCameraIP=10.0.0.1\n[3]\nCameraName=Gate\nCameraIP=127.0.0.1\nRegisterPort=7100\n"
                             "ControlPort=7101\nStreamingPort=7102\nHTTPPort=8081\nCameraUserName=guard\n"
                             "CameraPassword=1234\nStreamingType=1\nPlayAudio=1\n";
    ASSERT_TRUE(parse({"--settings", writeSettings(file), "--camera", "3"}, options, error)) << error;
    EXPECT_TRUE(options.cameraGiven);
    EXPECT_STREQ(options.config.cameraAddress, "127.0.0.1");
    EXPECT_EQ(options.config.registerPort, 7100);
    EXPECT_EQ(options.config.controlPort, 7101);
    EXPECT_EQ(options.config.streamingPort, 7102);
    EXPECT_EQ(options.config.httpPort, 8081);
    EXPECT_STREQ(options.config.userName, "guard");
    EXPECT_STREQ(options.config.password, "1234");
    EXPECT_EQ(options.streamingType, 1);
    EXPECT_TRUE(options.playAudio);
}

TEST_F(WatchOptionsTest, RtspUrlIsTypeFourWithItsCredentialsTakenOutOfTheAddress) {
    ASSERT_TRUE(parse({"--url", "rtsp://ad%20min:p%40ss@127.0.0.1:8554/h264"}, options, error)) << error;
    EXPECT_TRUE(options.cameraGiven);
    EXPECT_EQ(options.streamingType, 4);
    EXPECT_STREQ(options.config.cameraAddress, "rtsp://127.0.0.1:8554/h264");
    EXPECT_STREQ(options.config.userName, "ad min");
    EXPECT_STREQ(options.config.password, "p@ss");
    ASSERT_TRUE(parse({"--url", "rtsp://viewer:pa/ss@127.0.0.1/h264"}, options, error)) << error;
    EXPECT_STREQ(options.config.cameraAddress, "rtsp://127.0.0.1/h264");
    EXPECT_STREQ(options.config.password, "pa/ss");
    EXPECT_FALSE(parse({"--url", "http://127.0.0.1/"}, options, error));
    EXPECT_FALSE(parse({"--url", "rtsp://127.0.0.1/" + std::string(300, 'a')}, options, error));
}

TEST_F(WatchOptionsTest, TypeFourSectionKeepsTheWholeUrlAlsoWhenItGoesOnInASecondKey) {
    const std::string url = "rtsp://127.0.0.1:8554/a/rather/long/path/to/the/main/stream";
    ASSERT_TRUE(parse({"--settings", writeSettings("[2]\nStreamingType=4\nCameraIP=" + url + "\n"), "--camera", "2"},
                      options, error))
        << error;
    EXPECT_EQ(options.streamingType, 4);
    EXPECT_EQ(std::string(options.config.cameraAddress), url);

    ASSERT_TRUE(parse({"--settings",
                       writeSettings("[2]\nStreamingType=4\nCameraIP=" + url.substr(0, 30) +
                                     "\nCameraIPMore=" + url.substr(30) + "\n"),
                       "--camera", "2"},
                      options, error))
        << error;
    EXPECT_EQ(std::string(options.config.cameraAddress), url);
}

TEST_F(WatchOptionsTest, MissingKeysTakeTheViewersDefaults) {
    ASSERT_TRUE(parse({"--settings", writeSettings("[5]\nStreamingType=0\n"), "--camera", "5"}, options, error));
    EXPECT_STREQ(options.config.cameraAddress, "192.168.0.100");
    EXPECT_EQ(options.config.registerPort, 6000);
    EXPECT_EQ(options.config.controlPort, 6001);
    EXPECT_EQ(options.config.streamingPort, 6002);
    EXPECT_EQ(options.config.httpPort, 80);
    EXPECT_STREQ(options.config.userName, "Admin");
    EXPECT_STREQ(options.config.password, "604217");
    EXPECT_EQ(options.streamingType, 2);
    EXPECT_FALSE(options.playAudio);
}

// A password typed on the command line stays in the process list only until
// the arguments are parsed.
TEST_F(WatchOptionsTest, PasswordsOnTheCommandLineAreWipedFromTheArguments) {
    std::vector<std::string> args = {"tavolin-watch", "--url", "rtsp://bob:s3cret@127.0.0.1/x", "--password",
                                     "hunter2"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    ASSERT_TRUE(watch::parseArguments(static_cast<int>(argv.size()), argv.data(), options, error)) << error;
    EXPECT_STREQ(options.config.password, "hunter2");
    EXPECT_STREQ(argv[2], "rtsp://127.0.0.1/x");
    EXPECT_EQ(args[4], std::string(7, '\0'));
}

TEST_F(WatchOptionsTest, APasswordIsAskedForOnlyWhereAUserWasGivenWithoutOne) {
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{"--url", "rtsp://bob@127.0.0.1/x"}, true},
        {{"--url", "rtsp://bob:pw@127.0.0.1/x"}, false},
        {{"--onvif", "127.0.0.1", "--user", "u", "--password-file", "/f"}, false},
        {{"--type", "1", "--user", "u"}, false}}; // protocols 1 and 2 have the viewer's default
    for (const auto& [args, wanted] : cases) {
        watch::Options o;
        ASSERT_TRUE(parse(args, o, error)) << error;
        EXPECT_EQ(o.passwordWanted, wanted) << args[1];
    }
}

// The first line of a file only its owner may read; anything else is refused.
TEST_F(WatchOptionsTest, PasswordFileGivesItsFirstLineOnlyWhenPrivate) {
    const std::tuple<std::string, mode_t, const char*> cases[] = {
        {"p w\r\nnext\n", 0400, "p w"}, {"pw\n", 0640, nullptr}, {std::string(64, 'x'), 0600, nullptr}};
    for (const auto& [content, mode, password] : cases) {
        std::filesystem::remove(path);
        std::ofstream(path, std::ios::binary) << content;
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        watch::Options o;
        ASSERT_TRUE(parse({"--onvif", "127.0.0.1", "--password-file", path}, o, error)) << error;
        EXPECT_EQ(watch::takePassword(o, error), password != nullptr) << content;
        EXPECT_STREQ(o.config.password, password != nullptr ? password : "604217");
    }
}

TEST(StatusLineTest, TheCamerasSizeComesFirstAndTheShownOneOnlyWhenItDiffers) {
    EXPECT_EQ(watch::pictureSizeText(640, 360, 320, 180), "640x360 (shown 320x180)");
    EXPECT_EQ(watch::pictureSizeText(320, 240, 320, 240), "320x240");
    EXPECT_EQ(watch::pictureSizeText(0, 0, 320, 240), "320x240"); // the camera's not known yet
}

} // namespace
