#include <KRCommon/util/Url.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Error = KR_Parse_Error;

KR_Url url_of(std::string_view text)
{
    KR_Url url;
    const KR_Parse_Result result = kr_try_to_url(text, url);
    EXPECT_TRUE(result) << text << ": " << result.reason() << " at " << result.position;
    EXPECT_EQ(text.size(), result.position);
    return url;
}

// The normal form, or the error's number and position.
std::string read(std::string_view text)
{
    KR_Url url;
    const KR_Url before = url_of("http://before/");
    url = before;
    if (const KR_Parse_Result result = kr_try_to_url(text, url); !result) {
        EXPECT_EQ(before, url) << "changed by " << text;
        return std::to_string(static_cast<int>(result.error)) + " at " +
               std::to_string(result.position);
    }
    return url.text();
}

TEST(KrUrl, HasTheDocumentedParts)
{
    const KR_Url url = url_of("rtsp://admin:12pw@10.0.0.5:8554/live/main?channel=1&subtype=0#t=10");
    EXPECT_EQ("rtsp", url.scheme());
    EXPECT_EQ("admin", url.user());
    EXPECT_EQ("12pw", url.password());
    EXPECT_EQ("10.0.0.5", url.host());
    EXPECT_EQ(KR_Url::Host_Kind::ipv4, url.host_kind());
    EXPECT_EQ("", url.zone());
    EXPECT_EQ(8554, url.port());
    EXPECT_TRUE(url.has_port());
    EXPECT_EQ("/live/main", url.path());
    EXPECT_EQ("channel=1&subtype=0", url.query());
    EXPECT_EQ("t=10", url.fragment());
    EXPECT_EQ("rtsp://admin:12pw@10.0.0.5:8554/live/main?channel=1&subtype=0#t=10", url.text());
}

TEST(KrUrl, IsEmptyAtFirst)
{
    const KR_Url url;
    for (const std::string_view part :
         {std::string_view(url.text()), url.scheme(), url.encoded_user(), url.encoded_password(),
          url.host(), url.zone(), url.path(), url.query(), url.fragment()})
        EXPECT_EQ("", part);
    EXPECT_EQ("", url.user() + url.password() + url.log_text() + url.with_credentials("a", "b"));
    EXPECT_EQ(0, url.port());
    EXPECT_FALSE(url.has_port());
    EXPECT_TRUE(url.query_pairs().empty());
    EXPECT_FALSE(url.query_value(""));
}

TEST(KrUrl, CanBeCopiedAndMoved)
{
    KR_Url first = url_of("rtsp://u:p@cam/a-path-that-is-longer-than-short-strings-are");
    const KR_Url second = first;
    const KR_Url third = std::move(first);
    EXPECT_EQ(second, third);
    EXPECT_EQ("cam", third.host());
    EXPECT_EQ("/a-path-that-is-longer-than-short-strings-are", second.path());
    EXPECT_NE(second, url_of("rtsp://cam/"));
}

TEST(KrUrl, ThatWasMovedFromMayBeAskedAndUsedAgain)
{
    KR_Url url = url_of("rtsp://u:p@cam/a-path-that-is-longer-than-short-strings-are?x=1#y");
    const KR_Url taken = std::move(url);
    EXPECT_EQ("", url.text()); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ("", url.host());
    EXPECT_EQ("", url.password() + url.log_text() + url.with_credentials("a", "b"));
    EXPECT_TRUE(url.query_pairs().empty());
    EXPECT_TRUE(kr_try_to_url("rtsp://other/", url));
    EXPECT_EQ("other", url.host());
    EXPECT_EQ("cam", taken.host());
}

TEST(KrUrl, MayBeReadIntoItself)
{
    KR_Url url = url_of("rtsp://admin:pw@cam:554/live");
    EXPECT_TRUE(kr_try_to_url(url.text(), url));
    EXPECT_EQ("cam", url.host());
}

TEST(KrUrl, FillsInTheDefaultPortOfItsScheme)
{
    const struct {
        const char* scheme;
        int port;
    } rows[] = {{"rtsp", 554},  {"rtsps", 322},     {"rtspu", 554}, {"http", 80},
                {"https", 443}, {"ws", 80},         {"wss", 443},   {"ftp", 21},
                {"onvif", 80},  {"soap.udp", 3702}, {"x", 0},       {"rtmp", 0}};
    for (const auto& row : rows) {
        const KR_Url url = url_of(std::string(row.scheme) + "://cam/");
        EXPECT_EQ(row.scheme, url.scheme());
        EXPECT_EQ(row.port, url.port()) << row.scheme;
        EXPECT_EQ(row.port, KR_Url::default_port(row.scheme));
        EXPECT_FALSE(url.has_port());
        EXPECT_EQ(99, url_of(std::string(row.scheme) + "://cam:99/").port());
    }
    EXPECT_EQ(0, KR_Url::default_port(""));
}

TEST(KrUrl, KeepsADefaultPortWhereTheStandardDoes)
{
    EXPECT_EQ("rtsp://cam:554/", read("rtsp://cam:554/"));
    EXPECT_TRUE(url_of("rtsp://cam:554/").has_port());
    EXPECT_EQ("http://cam/", read("http://cam:80/"));
    EXPECT_FALSE(url_of("http://cam:80/").has_port());
    EXPECT_EQ(80, url_of("http://cam:80/").port());
    EXPECT_EQ("https://cam:80/", read("https://cam:80/"));
}

// From the standard's rules: the input and its serialization, or the error.
struct Row {
    std::string_view text;
    std::string_view read;
};

void expect(std::initializer_list<Row> rows)
{
    for (const Row& row : rows)
        EXPECT_EQ(row.read, read(row.text)) << row.text;
}

TEST(KrUrl, ReadsPortsAsTheStandard)
{
    expect({{"rtsp://cam:0/", "rtsp://cam:0/"},
            {"rtsp://cam:65535/", "rtsp://cam:65535/"},
            {"rtsp://cam:65536/", "3 at 11"},
            {"rtsp://cam:99999999999999999999/", "3 at 11"},
            {"rtsp://cam:/", "rtsp://cam/"},
            {"rtsp://cam:", "rtsp://cam"},
            {"http://cam:/", "http://cam/"},
            {"rtsp://cam:00554/", "rtsp://cam:554/"},
            {"rtsp://cam:0000000000000000000065535", "rtsp://cam:65535"},
            {"rtsp://cam:-1/", "7 at 11"},
            {"rtsp://cam:+80/", "7 at 11"},
            {"rtsp://cam:8x/", "7 at 12"},
            {"rtsp://cam:80 /", "7 at 13"},
            {"rtsp://cam:80:81/", "7 at 13"},
            {"rtsp://cam:80?x", "rtsp://cam:80?x"},
            {"rtsp://cam:80#x", "rtsp://cam:80#x"},
            {"rtsp://cam:%38/", "7 at 11"}});
    EXPECT_EQ(0, url_of("rtsp://cam:0/").port());
    EXPECT_TRUE(url_of("rtsp://cam:0/").has_port());
    EXPECT_EQ(554, url_of("rtsp://cam:/").port());
}

TEST(KrUrl, ReadsSchemesAsTheStandard)
{
    expect({{"RTSP://cam/", "rtsp://cam/"},
            {"HtTpS://cam", "https://cam/"},
            {"soap.udp://239.255.255.250:3702", "soap.udp://239.255.255.250:3702"},
            {"a+b-c.1://h", "a+b-c.1://h"},
            {"", "5 at 0"},
            {"   ", "5 at 3"},
            {":", "5 at 0"},
            {"://cam/", "5 at 0"},
            {"//cam/x", "5 at 0"},
            {"/x", "5 at 0"},
            {"cam", "5 at 3"},
            {"cam/x", "5 at 3"},
            {"10.0.0.5:554/live", "5 at 0"},
            {"1rtsp://cam/", "5 at 0"},
            {"rt sp://cam/", "5 at 2"},
            {"rt_sp://cam/", "5 at 2"},
            {"r\xC3\xA4://cam/", "5 at 1"},
            {"rtsp", "5 at 4"},
            {std::string_view("rt\0sp://cam/", 12), "5 at 2"}});
}

TEST(KrUrl, RefusesWhatHasNoHost)
{
    expect({{"rtsp:", "5 at 5"},
            {"rtsp:/", "5 at 6"},
            {"rtsp:/cam/x", "5 at 6"},
            {"rtsp:cam", "5 at 5"},
            {"cam:554/x", "5 at 4"},
            {"mailto:x", "5 at 7"},
            {"rtsp:\\\\cam", "5 at 5"},
            {"file:///etc/x", "5 at 0"},
            {"file://server/x", "5 at 0"},
            {"rtsp://", "6 at 7"},
            {"rtsp:///", "6 at 7"},
            {"rtsp:///x", "6 at 7"},
            {"rtsp://?x", "6 at 7"},
            {"rtsp://#x", "6 at 7"},
            {"rtsp://:554/", "6 at 7"},
            {"rtsp://@/", "6 at 8"},
            {"rtsp://:@/", "6 at 9"},
            {"rtsp://user@/x", "6 at 12"},
            {"rtsp://user:pw@:554/x", "6 at 15"},
            {"http://", "6 at 7"},
            {"http:", "6 at 5"},
            {"http://///", "6 at 10"},
            {"http://:80/", "6 at 7"},
            {"http://user@/x", "6 at 12"},
            {"http://?x", "6 at 7"}});
}

TEST(KrUrl, ReadsCredentialsAsTheStandard)
{
    expect({{"rtsp://u@cam/", "rtsp://u@cam/"},
            {"rtsp://u:@cam/", "rtsp://u@cam/"},
            {"rtsp://:p@cam/", "rtsp://:p@cam/"},
            {"rtsp://@cam/", "rtsp://cam/"},
            {"rtsp://:@cam/", "rtsp://cam/"},
            {"rtsp://u:p@ss@cam/", "rtsp://u:p%40ss@cam/"},
            {"rtsp://u:p:s:s@cam/", "rtsp://u:p%3As%3As@cam/"},
            {"rtsp://u@x:p@cam/", "rtsp://u%40x:p@cam/"},
            {"rtsp://u::@cam/", "rtsp://u:%3A@cam/"},
            {"rtsp://@@@cam/", "rtsp://%40%40@cam/"},
            {"rtsp://u:p@cam@/", "6 at 15"},
            {"rtsp://u:p w@cam/", "rtsp://u:p%20w@cam/"},
            {"rtsp://u:100%@cam/", "rtsp://u:100%@cam/"},
            {"rtsp://u:%41%4@cam/", "rtsp://u:%41%4@cam/"},
            {"rtsp://u;=[]^|`{}:<>\"@cam/", "rtsp://u%3B%3D%5B%5D%5E%7C%60%7B%7D:%3C%3E%22@cam/"},
            {"rtsp://u:a\\b@cam/", "rtsp://u:a%5Cb@cam/"},
            {"rtsp://u:!$&'()*+,-._~@cam/", "rtsp://u:!$&'()*+,-._~@cam/"},
            {"rtsp://u:\xC3\xA4@cam/", "rtsp://u:%C3%A4@cam/"},
            {std::string_view("rtsp://u:a\0b@cam/", 17), "rtsp://u:a%00b@cam/"},
            // these end the authority
            {"rtsp://admin:pa/ss@cam/", "7 at 13"},
            {"rtsp://admin:1/2@cam/", "rtsp://admin:1/2@cam/"},
            {"rtsp://admin:pa?ss@cam/", "7 at 13"},
            {"rtsp://admin:pa#ss@cam/", "7 at 13"},
            {"http://u:a\\b@cam/", "7 at 9"}});
}

TEST(KrUrl, DecodesCredentials)
{
    const KR_Url url = url_of("rtsp://do%6Dain%5Cu@x:p@s:s%2F100%@cam/");
    EXPECT_EQ("domain\\u@x", url.user());
    EXPECT_EQ("p@s:s/100%", url.password());
    EXPECT_EQ("do%6Dain%5Cu%40x", url.encoded_user());
    EXPECT_EQ("p%40s%3As%2F100%", url.encoded_password());
    EXPECT_EQ("", url_of("rtsp://u@cam/").password());
    EXPECT_EQ("", url_of("rtsp://:p@cam/").user());
    EXPECT_EQ(std::string("a\0b", 3), url_of("rtsp://a%00b@cam/").user());
}

TEST(KrUrl, KeepsHostsOfCamerasSchemesAsTheStandard)
{
    expect({{"rtsp://CAM7.Example.ORG/", "rtsp://CAM7.Example.ORG/"},
            {"rtsp://cam_7/", "rtsp://cam_7/"},
            {"rtsp://cam.", "rtsp://cam."},
            {"rtsp://010.0.0.5/", "rtsp://010.0.0.5/"},
            {"rtsp://256.0.0.1/", "rtsp://256.0.0.1/"},
            {"rtsp://%41/", "rtsp://%41/"},
            {"rtsp://a%zz/", "rtsp://a%zz/"},
            {"rtsp://kamera-s\xC3\xBC"
             "d/",
             "rtsp://kamera-s%C3%BCd/"},
            {"rtsp://a\x01z/", "rtsp://a%01z/"},
            {"rtsp://a\x7Fz/", "rtsp://a%7Fz/"},
            {"rtsp://a b/", "6 at 8"},
            {"rtsp://a<b/", "6 at 8"},
            {"rtsp://a>b/", "6 at 8"},
            {"rtsp://a[b/", "6 at 8"},
            {"rtsp://a]b/", "6 at 8"},
            {"rtsp://a^b/", "6 at 8"},
            {"rtsp://a|b/", "6 at 8"},
            {"rtsp://a\\b/", "6 at 8"},
            {"rtsp://x@a b/", "6 at 10"},
            {std::string_view("rtsp://a\0b/", 11), "6 at 8"}});
    EXPECT_EQ(KR_Url::Host_Kind::name, url_of("rtsp://CAM7/").host_kind());
    EXPECT_EQ(KR_Url::Host_Kind::name, url_of("rtsp://010.0.0.5/").host_kind());
    EXPECT_EQ(KR_Url::Host_Kind::name, url_of("rtsp://256.0.0.1/").host_kind());
    EXPECT_EQ(KR_Url::Host_Kind::ipv4, url_of("rtsp://10.0.0.5/").host_kind());
}

TEST(KrUrl, ReadsHostsOfTheWebAsTheStandard)
{
    expect({{"http://CAM7.Example.ORG/", "http://cam7.example.org/"},
            {"http://cam_7/", "http://cam_7/"},
            {"http://cam./", "http://cam./"},
            {"http://./", "http://./"},
            {"http://../", "http://../"},
            {"http://%43am/", "http://cam/"},
            {"http://xn--kamera-sd-v9a/", "http://xn--kamera-sd-v9a/"},
            {"http://10.0.0.5/", "http://10.0.0.5/"},
            {"http://10.0.0.5./", "http://10.0.0.5/"},
            {"http://010.0.0.5/", "http://8.0.0.5/"},
            {"http://0x0A.0x0.0X0.5/", "http://10.0.0.5/"},
            {"http://10.5/", "http://10.0.0.5/"},
            {"http://10.1.5/", "http://10.1.0.5/"},
            {"http://167772165/", "http://10.0.0.5/"},
            {"http://4294967295/", "http://255.255.255.255/"},
            {"http://0x/", "http://0.0.0.0/"},
            {"http://%31%30.0.0.5/", "http://10.0.0.5/"},
            {"http://1e2/", "http://1e2/"},
            {"http://1.2.3.4x/", "http://1.2.3.4x/"},
            {"http://4294967296/", "3 at 7"},
            {"http://10.0.0.256/", "3 at 7"},
            {"http://256.0.0.1/", "3 at 7"},
            {"http://10.16777216/", "3 at 7"},
            {"http://99999999999999999999999/", "3 at 7"},
            {"http://1.2.3.4.5/", "6 at 7"},
            {"http://1.2.3.08/", "6 at 7"},
            {"http://cam.5/", "6 at 7"},
            {"http://cam.0x4/", "6 at 7"},
            {"http://1..2/", "6 at 7"},
            {"http://1.2../", "http://1.2../"},
            {"http://a b/", "6 at 8"},
            {"http://a%20b/", "6 at 8"},
            {"http://a%zz/", "6 at 8"},
            {"http://a\x7F/", "6 at 8"},
            {"http://a\x01/x", "6 at 8"},
            {"http://a%00b/", "6 at 8"},
            {"http://kamera-s\xC3\xBC"
             "d/",
             "6 at 15"}});
    EXPECT_EQ(KR_Url::Host_Kind::ipv4, url_of("http://0xA.5/").host_kind());
    EXPECT_EQ("10.0.0.5", url_of("http://0xA.5/").host());
}

TEST(KrUrl, ReadsIpv6)
{
    expect({{"rtsp://[::1]/", "rtsp://[::1]/"},
            {"rtsp://[2001:DB8:0:0::1]:554/x", "rtsp://[2001:db8::1]:554/x"},
            {"http://[::127.0.0.1]", "http://[::7f00:1]/"},
            {"rtsp://u:p@[fe80::1]", "rtsp://u:p@[fe80::1]"},
            {"rtsp://[]/", "6 at 8"},
            {"rtsp://[::1/", "6 at 11"},
            {"rtsp://[::1", "6 at 11"},
            {"rtsp://::1/", "6 at 7"},
            {"rtsp://fe80::1/", "7 at 12"},
            {"rtsp://[::1]x/", "6 at 13"},
            {"rtsp://[::1]554/", "6 at 15"},
            {"rtsp://[::g]/", "6 at 10"},
            {"rtsp://[1.2.3.4]/", "6 at 15"},
            {"rtsp://[::1]]/", "6 at 11"},
            {"rtsp://[[::1]]/", "6 at 8"},
            {"rtsp://x[::1]/", "6 at 8"}});
    const KR_Url url = url_of("rtsp://[2001:DB8:0:0::1]:8554/x");
    EXPECT_EQ("2001:db8::1", url.host());
    EXPECT_EQ(KR_Url::Host_Kind::ipv6, url.host_kind());
    EXPECT_EQ(8554, url.port());
}

TEST(KrUrl, ReadsZonesOfIpv6WhichTheStandardRefuses)
{
    expect({{"rtsp://[fe80::1%25eth0]/", "rtsp://[fe80::1%25eth0]/"},
            {"rtsp://[fe80::1%eth0.100]:554/", "rtsp://[fe80::1%25eth0.100]:554/"},
            {"rtsp://[fe80::1%251]/", "rtsp://[fe80::1%251]/"},
            {"rtsp://[fe80::1%25]/", "rtsp://[fe80::1%2525]/"},
            {"rtsp://[fe80::1%12]/", "rtsp://[fe80::1%2512]/"},
            {"rtsp://[fe80::1%]/", "6 at 16"},
            {"rtsp://[fe80::1%25a b]/", "6 at 19"},
            {"rtsp://[fe80::1%25a%20b]/", "6 at 19"},
            {"rtsp://[fe80::1%eth0", "6 at 20"}});
    EXPECT_EQ("eth0", url_of("rtsp://[fe80::1%25eth0]/").zone());
    EXPECT_EQ("fe80::1", url_of("rtsp://[fe80::1%25eth0]/").host());
    EXPECT_EQ("25", url_of("rtsp://[fe80::1%25]/").zone());
    EXPECT_EQ("1", url_of("rtsp://[fe80::1%251]/").zone());
}

TEST(KrUrl, ReadsPathsQueriesAndFragmentsAsTheStandard)
{
    expect({{"rtsp://cam", "rtsp://cam"},
            {"rtsp://cam/", "rtsp://cam/"},
            {"http://cam", "http://cam/"},
            {"rtsp://cam?x", "rtsp://cam?x"},
            {"http://cam?x", "http://cam/?x"},
            {"rtsp://cam#x", "rtsp://cam#x"},
            {"rtsp://cam/?", "rtsp://cam/?"},
            {"rtsp://cam/#", "rtsp://cam/#"},
            {"rtsp://cam/?#", "rtsp://cam/?#"},
            {"rtsp://cam/a?b?c#d?e#f", "rtsp://cam/a?b?c#d?e#f"},
            {"rtsp://cam//a//b", "rtsp://cam//a//b"},
            {"rtsp://cam/./a/../b/.", "rtsp://cam/b/"},
            {"rtsp://cam/a/b/..", "rtsp://cam/a/"},
            {"rtsp://cam/../../a", "rtsp://cam/a"},
            {"rtsp://cam/..", "rtsp://cam/"},
            {"rtsp://cam/a//../b", "rtsp://cam/a/b"},
            {"rtsp://cam/a/%2e%2E/b/%2E/c", "rtsp://cam/b/c"},
            {"rtsp://cam/.%2e/.../a", "rtsp://cam/.../a"},
            {"rtsp://cam/a b\"<>`{}^|\\'", "rtsp://cam/a%20b%22%3C%3E%60%7B%7D%5E|\\'"},
            {"rtsp://cam/\xC3\xA4\xFF", "rtsp://cam/%C3%A4%FF"},
            {std::string_view("rtsp://cam/a\0b", 14), "rtsp://cam/a%00b"},
            {"rtsp://cam/%7e%", "rtsp://cam/%7e%"},
            {"rtsp://cam/a@b:c", "rtsp://cam/a@b:c"},
            {"rtsp://cam?a b\"<>'`{}", "rtsp://cam?a%20b%22%3C%3E'`{}"},
            {"http://cam?a'b", "http://cam/?a%27b"},
            {"rtsp://cam#a b\"<>`'{}", "rtsp://cam#a%20b%22%3C%3E%60'{}"},
            {"http://cam\\a\\..\\b", "http://cam/b"},
            {"http:\\\\cam\\x", "http://cam/x"},
            {"http:cam/x", "http://cam/x"},
            {"http:/cam/x", "http://cam/x"},
            {"http:////cam/x", "http://cam/x"},
            {"rtsp://cam/user=admin&password=&channel=1&stream=0.sdp?",
             "rtsp://cam/user=admin&password=&channel=1&stream=0.sdp?"}});
}

TEST(KrUrl, LeavesOutBlanksAtTheEndsAndLineEndsEverywhere)
{
    expect({{"  rtsp://cam/x  ", "rtsp://cam/x"},
            {"\r\nrtsp://cam/x\r\n", "rtsp://cam/x"},
            {"rt\nsp:/\t/ca\rm:5\n54/x\ty", "rtsp://cam:554/xy"},
            {std::string_view("\0\x1F rtsp://cam/x\0 ", 18), "rtsp://cam/x"},
            {"rtsp://cam/x y ", "rtsp://cam/x%20y"}});
}

TEST(KrUrl, PositionsOfErrorsAreThoseOfTheTextAsItWasGiven)
{
    expect({{"  rtsp://a b/", "6 at 10"},
            {"\n\nrt\nsp://c\tam:8x/", "7 at 16"},
            {" cam\n/x", "5 at 5"},
            {"\trtsp://\n", "6 at 8"},
            {"rtsp://\n:5", "6 at 8"},
            {"rt\nsp", "5 at 5"}});
}

TEST(KrUrl, MayBeVeryLong)
{
    const std::string path(1'000'000, 'x');
    EXPECT_EQ(path.size() + 1, url_of("rtsp://cam/" + path).path().size());
    EXPECT_EQ("rtsp://cam/", read("rtsp://cam" + [] {
                  std::string dots;
                  for (int count = 0; count < 100'000; ++count)
                      dots += "/a/..";
                  return dots;
              }()));
    EXPECT_EQ("6 at 1000007", read("rtsp://" + std::string(1'000'000, '@')));
}

TEST(KrUrl, GivesTheQueryAsPairs)
{
    using Pairs = std::vector<KR_Url::Pair>;
    const auto pairs = [](std::string_view query) {
        return url_of("rtsp://cam/?" + std::string(query)).query_pairs();
    };
    EXPECT_EQ(Pairs(), pairs(""));
    EXPECT_EQ(Pairs(), pairs("&&"));
    EXPECT_EQ((Pairs{{"a", "1"}, {"b", "2"}}), pairs("a=1&b=2"));
    EXPECT_EQ((Pairs{{"a", ""}, {"b", ""}, {"", "c"}, {"", ""}}), pairs("a&b=&=c&="));
    EXPECT_EQ((Pairs{{"a", "b=c"}}), pairs("a=b=c"));
    EXPECT_EQ((Pairs{{"a b", "c d+e%zz"}}), pairs("a+b=c%20d%2Be%zz"));
    EXPECT_EQ((Pairs{{"a", "1"}, {"a", "2"}}), pairs("a=1&&a=2&"));
    EXPECT_EQ((Pairs{{"x", std::string("\0\xC3\xA4", 3)}}), pairs("x=%00\xC3\xA4"));
    EXPECT_EQ(Pairs(), url_of("rtsp://cam/").query_pairs());
}

TEST(KrUrl, FindsTheFirstValueOfAName)
{
    const KR_Url url = url_of("rtsp://cam/?channel=1&sub%74ype=0+1&channel=2&flag");
    EXPECT_EQ("1", url.query_value("channel"));
    EXPECT_EQ("0 1", url.query_value("subtype"));
    EXPECT_EQ("", url.query_value("flag"));
    EXPECT_EQ(std::nullopt, url.query_value("Channel"));
    EXPECT_EQ(std::nullopt, url.query_value(""));
}

TEST(KrUrlLogText, HidesPasswords)
{
    const Row rows[] = {
        {"rtsp://admin:12pw@10.0.0.5:554/live", "rtsp://admin:***@10.0.0.5:554/live"},
        {"rtsp://:12pw@cam", "rtsp://:***@cam"},
        {"rtsp://admin:p@ss:w@cam/x@y", "rtsp://admin:***@cam/x@y"},
        {"rtsp://admin@cam/", "rtsp://admin@cam/"},
        {"rtsp://cam/live?x=1", "rtsp://cam/live?x=1"},
        {"http://cam/cgi?user=a&pwd=12pw&n=1", "http://cam/cgi?user=a&pwd=***&n=1"},
        {"http://cam/?PassWord=12pw", "http://cam/?PassWord=***"},
        {"http://cam/?a=b=pwd=c=d&e=f", "http://cam/?a=b=pwd=***&e=f"},
        {"http://cam/?access_token=x;y=1#pass=z", "http://cam/?access_token=***;y=1#pass=***"},
        {"rtsp://cam/user=admin&password=12pw&channel=1.sdp",
         "rtsp://cam/user=admin&password=***&channel=1.sdp"},
        {"rtsp://cam/user=admin_password=12pw_channel=1", "rtsp://cam/user=admin_password=***"},
        {"http://cam/?passage=1&compass", "http://cam/?passage=1&compass"},
        {"rtsp://u:p@[fe80::1%25eth0]/", "rtsp://u:***@[fe80::1%25eth0]/"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.read, url_of(row.text).log_text()) << row.text;
        EXPECT_EQ(row.read, kr_url_log_text(row.text)) << row.text;
    }
}

TEST(KrUrlLogText, HidesThemInWhatIsNoUrlToo)
{
    const Row rows[] = {
        {"", ""},
        {"cam", "cam"},
        {"rtsp://admin:pa/ss@cam/x", "rtsp://***@cam/x"},
        {"admin:12pw@cam:554/live", "***@cam:554/live"},
        {"rtsp://admin:12pw@", "rtsp://***@"},
        {"rtsp://admin:1@2@cam:99999/", "rtsp://***@cam:99999/"},
        {"rtsp://cam:99999/?pwd=x", "rtsp://cam:99999/?pwd=***"},
        {"u:p://x@cam", "u:p://***@cam"},
        {"u@cam://x", "***@cam://x"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.read, kr_url_log_text(row.text)) << row.text;
}

TEST(KrUrl, TakesOtherCredentials)
{
    const KR_Url url = url_of("rtsp://old:pw@cam:8554/live?x#y");
    EXPECT_EQ("rtsp://admin:a%40b%3A%2F%25@cam:8554/live?x#y",
              url.with_credentials("admin", "a@b:/%"));
    EXPECT_EQ("rtsp://admin@cam:8554/live?x#y", url.with_credentials("admin", ""));
    EXPECT_EQ("rtsp://:p@cam:8554/live?x#y", url.with_credentials("", "p"));
    EXPECT_EQ("rtsp://cam:8554/live?x#y", url.with_credentials("", ""));
    EXPECT_EQ("rtsp://u:p@[fe80::1%25eth0]:1/",
              url_of("rtsp://[fe80::1%eth0]:1/").with_credentials("u", "p"));
    const KR_Url read = url_of(url.with_credentials("a:b", std::string("\0%41", 4)));
    EXPECT_EQ("a:b", read.user());
    EXPECT_EQ(std::string("\0%41", 4), read.password());
}

TEST(PercentCoding, EncodesAllButWhatMayStandEverywhere)
{
    EXPECT_EQ("", kr_percent_encode(""));
    EXPECT_EQ("AZaz09!'()*-._~", kr_percent_encode("AZaz09!'()*-._~"));
    EXPECT_EQ("%20%22%23%24%25%26%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D%7F",
              kr_percent_encode(" \"#$%&+,/:;<=>?@[\\]^`{|}\x7F"));
    EXPECT_EQ("%00%01%1F%80%FF", kr_percent_encode(std::string_view("\0\x01\x1F\x80\xFF", 5)));
}

TEST(PercentCoding, DecodesWhatItCan)
{
    EXPECT_EQ("", kr_percent_decode(""));
    EXPECT_EQ("a b/\xC3\xA4+", kr_percent_decode("a%20b%2F%c3%A4+"));
    EXPECT_EQ("%", kr_percent_decode("%"));
    EXPECT_EQ("%4", kr_percent_decode("%4"));
    EXPECT_EQ("%%41g%zA", kr_percent_decode("%%%341g%zA"));
    std::string all;
    for (int c = 0; c < 256; ++c)
        all += static_cast<char>(c);
    EXPECT_EQ(all, kr_percent_decode(kr_percent_encode(all)));
}

TEST(PercentCoding, CheckedSaysWhereTheEscapeIsWrong)
{
    std::string out = "before";
    EXPECT_EQ((KR_Parse_Result{Error::cut, 1}), kr_try_percent_decode("%", out));
    EXPECT_EQ((KR_Parse_Result{Error::cut, 4}), kr_try_percent_decode("ab%4", out));
    EXPECT_EQ((KR_Parse_Result{Error::character, 4}), kr_try_percent_decode("%41%g1", out));
    EXPECT_EQ((KR_Parse_Result{Error::character, 2}), kr_try_percent_decode("%4g", out));
    EXPECT_EQ((KR_Parse_Result{Error::character, 1}), kr_try_percent_decode("%%41", out));
    EXPECT_EQ("before", out);
    EXPECT_EQ((KR_Parse_Result{Error::none, 7}), kr_try_percent_decode("a%20%41", out));
    EXPECT_EQ("a A", out);
    out = "x%41";
    EXPECT_TRUE(kr_try_percent_decode(out, out));
    EXPECT_EQ("xA", out);
}

TEST(KrParseResult, SaysItsErrorInWords)
{
    EXPECT_STREQ("none", KR_Parse_Result().reason());
    EXPECT_TRUE(KR_Parse_Result());
    EXPECT_STREQ("unexpected character", (KR_Parse_Result{Error::character, 3}).reason());
    EXPECT_FALSE((KR_Parse_Result{Error::character, 3}));
    for (int number = 0; number < 8; ++number)
        EXPECT_STRNE("unknown", (KR_Parse_Result{static_cast<Error>(number), 0}).reason());
}

} // namespace
