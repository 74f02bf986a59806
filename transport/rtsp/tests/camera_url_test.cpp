#include "corvel/camera_url.h"

#include "platform/network_guard.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

struct UrlCase {
    const char* name;
    std::string address;
    int port;
    corvel::Credentials credentials;
    std::string url;      // empty: refused
    std::string redacted; // checked when url is not empty
    corvel::UserInfoEnd end = corvel::UserInfoEnd::LastAtSign;
};

// What must never show in a reason or a redacted URL.
constexpr const char* kSecret = "pa/ss";

class CameraUrlTest : public ::testing::TestWithParam<UrlCase> {
protected:
    void SetUp() override { platform::enableLoopbackOnly(); }
};

TEST_P(CameraUrlTest, BuildsTheUrlLibavformatGetsAndTheOnePeopleSee) {
    const UrlCase& c = GetParam();
    const corvel::CameraUrl url = corvel::buildCameraUrl(c.address, c.port, c.credentials, "/etc/hosts", c.end);
    EXPECT_EQ(url.reason.find(kSecret), std::string::npos) << url.reason;
    EXPECT_EQ(url.redacted.find(kSecret), std::string::npos) << url.redacted;
    if (c.url.empty()) {
        EXPECT_FALSE(url.ok);
        EXPECT_FALSE(url.reason.empty());
        return;
    }
    ASSERT_TRUE(url.ok) << url.reason;
    EXPECT_EQ(url.url, c.url);
    EXPECT_EQ(url.redacted, c.redacted);
    if (!c.credentials.password.empty()) {
        EXPECT_EQ(url.redacted.find(c.credentials.password), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, CameraUrlTest,
    ::testing::Values(
        UrlCase{
            "BareHostTakesTheStreamingPort", "127.0.0.1", 8554, {}, "rtsp://127.0.0.1:8554/", "rtsp://127.0.0.1:8554/"},
        UrlCase{"PortZeroMeans554", "127.0.0.1", 0, {}, "rtsp://127.0.0.1:554/", "rtsp://127.0.0.1:554/"},
        UrlCase{"WholeUrlKeepsItsPortAndPath",
                "rtsp://127.0.0.1:9000/live/main?channel=1",
                8554,
                {},
                "rtsp://127.0.0.1:9000/live/main?channel=1",
                "rtsp://127.0.0.1:9000/live/main?channel=1"},
        UrlCase{"WholeUrlWithoutPortUses554",
                "RTSP://127.0.0.1/h264",
                8554,
                {},
                "rtsp://127.0.0.1:554/h264",
                "rtsp://127.0.0.1:554/h264"},
        UrlCase{"CredentialsAreEscapedIntoTheUrlOnly",
                "127.0.0.1",
                554,
                {"ad min", "p@ss:w/rd%"},
                "rtsp://ad%20min:p%40ss%3Aw%2Frd%25@127.0.0.1:554/",
                "rtsp://127.0.0.1:554/"},
        UrlCase{"GivenCredentialsReplaceThoseInTheUrl",
                "rtsp://old:secret@127.0.0.1:554/x",
                0,
                {"new", "pw"},
                "rtsp://new:pw@127.0.0.1:554/x",
                "rtsp://127.0.0.1:554/x"},
        UrlCase{"CredentialsInTheUrlStayWhenNoneAreGiven",
                "rtsp://me:pw@127.0.0.1:554/x",
                0,
                {},
                "rtsp://me:pw@127.0.0.1:554/x",
                "rtsp://127.0.0.1:554/x"},
        UrlCase{"LocalhostIsResolvedToItsLoopbackAddress",
                "localhost",
                554,
                {},
                "rtsp://127.0.0.1:554/",
                "rtsp://localhost:554/"},
        UrlCase{"EmptyAddressIsRefused", "", 554, {}, "", ""},
        UrlCase{"PathWithoutSchemeIsRefused", "127.0.0.1/live", 554, {}, "", ""},
        UrlCase{"PortOutOfRangeIsRefused", "127.0.0.1", 70000, {}, "", ""},
        UrlCase{"NegativePortIsRefused", "127.0.0.1", -5, {}, "", ""},
        UrlCase{"UrlPortThatWrapsTo554IsRefused", "rtsp://127.0.0.1:4294967850/x", 0, {}, "", ""},
        UrlCase{"NegativeUrlPortIsRefused", "rtsp://127.0.0.1:-5/", 0, {}, "", ""},
        UrlCase{"UrlPortZeroIsRefused", "rtsp://127.0.0.1:0/", 0, {}, "", ""},
        UrlCase{"UrlPortAbove65535IsRefused", "rtsp://127.0.0.1:99999", 0, {}, "", ""},
        UrlCase{"UrlPortWithLettersIsRefused", "rtsp://127.0.0.1:12a/", 0, {}, "", ""},
        UrlCase{"UrlPort65535IsTaken",
                "rtsp://127.0.0.1:65535",
                0,
                {},
                "rtsp://127.0.0.1:65535/",
                "rtsp://127.0.0.1:65535/"},
        UrlCase{
            "EmptyUrlPortMeans554", "rtsp://127.0.0.1:/x", 0, {}, "rtsp://127.0.0.1:554/x", "rtsp://127.0.0.1:554/x"},
        UrlCase{"SlashInThePasswordStaysInThePassword",
                "rtsp://user:pa/ss@127.0.0.1:8554/live/main",
                0,
                {},
                "rtsp://user:pa%2Fss@127.0.0.1:8554/live/main",
                "rtsp://127.0.0.1:8554/live/main"},
        UrlCase{"AtSignsAndColonsInThePasswordSplitAtTheLastAtSign",
                "rtsp://user:p@a:s@127.0.0.1/x",
                0,
                {},
                "rtsp://user:p%40a%3As@127.0.0.1:554/x",
                "rtsp://127.0.0.1:554/x"},
        UrlCase{"PercentEscapesAreDecodedOnceAndBadOnesKept",
                "rtsp://ad%20min:p%2Fw%zz@127.0.0.1/x",
                0,
                {},
                "rtsp://ad%20min:p%2Fw%25zz@127.0.0.1:554/x",
                "rtsp://127.0.0.1:554/x"},
        UrlCase{"BadPortAfterASlashInThePasswordShowsNoPassword", "rtsp://user:pa/ss@127.0.0.1:0/x", 0, {}, "", ""},
        UrlCase{"AtSignInACameraGivenPathNeverPicksTheHost",
                "rtsp://127.0.0.1/x@10.0.0.1/y",
                0,
                {},
                "rtsp://127.0.0.1:554/x@10.0.0.1/y",
                "rtsp://127.0.0.1:554/x@10.0.0.1/y",
                corvel::UserInfoEnd::BeforePath},
        UrlCase{"AtSignInATypedPathEndsTheUserInformation", "rtsp://127.0.0.1/x@10.0.0.1/y", 0, {}, "", ""},
        UrlCase{"UrlWithoutHostIsRefused", "rtsp://user:pa/ss@/x", 0, {}, "", ""},
        UrlCase{"BlankInTheUrlIsRefused", "rtsp://127.0.0.1/a b", 0, {}, "", ""},
        UrlCase{"LineEndInTheUrlIsRefused", "rtsp://127.0.0.1/a\r\nX-Header: 1", 0, {}, "", ""},
        UrlCase{"HostWithStrayCharactersIsRefused", "rtsp://127.0.0.1;x/", 0, {}, "", ""},
        UrlCase{"BareHostWithAPortIsRefused", "127.0.0.1:8554", 554, {}, "", ""},
        UrlCase{"AddressLongerThan287BytesIsRefused", "rtsp://127.0.0.1/" + std::string(280, 'a'), 0, {}, "", ""},
        UrlCase{"LanAddressIsRefusedUnderTheGuard", "192.168.0.100", 554, {}, "", ""},
        UrlCase{"LanUrlIsRefusedUnderTheGuard", "rtsp://10.0.0.1:554/h264", 0, {}, "", ""},
        UrlCase{"IpVersion6IsRefusedUnderTheGuard", "rtsp://[::1]:554/h264", 0, {}, "", ""},
        UrlCase{"UnknownNameIsRefusedWithoutAskingANameServer", "camera.example", 554, {}, "", ""}),
    [](const ::testing::TestParamInfo<UrlCase>& info) { return std::string(info.param.name); });

TEST(CameraUrlGuardTest, NameIsCheckedByTheAddressTheHostsFileGivesIt) {
    platform::enableLoopbackOnly();
    const std::string hosts = ::testing::TempDir() + "corvel_hosts." + std::to_string(::getpid());
    {
        std::ofstream out(hosts);
        out << "# test hosts\n127.0.0.2 cam-loop Cam-Alias\n10.1.2.3 cam-lan\n";
    }
    const auto loop = corvel::buildCameraUrl("CAM-ALIAS", 554, {}, hosts);
    ASSERT_TRUE(loop.ok) << loop.reason;
    EXPECT_EQ(loop.url, "rtsp://127.0.0.2:554/");
    const auto lan = corvel::buildCameraUrl("rtsp://cam-lan/h264", 0, {}, hosts);
    EXPECT_FALSE(lan.ok);
    EXPECT_NE(lan.reason.find("10.1.2.3"), std::string::npos) << lan.reason;
    std::remove(hosts.c_str());
}

} // namespace
