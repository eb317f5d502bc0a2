#include <KRCommon/util/Url.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

namespace {

struct Parts {
    std::string protocol;
    std::string host;
    int port;
    std::string path;
    std::string query;
};

bool operator==(const Parts& left, const Parts& right)
{
    return std::tie(left.protocol, left.host, left.port, left.path, left.query) ==
           std::tie(right.protocol, right.host, right.port, right.path, right.query);
}

std::ostream& operator<<(std::ostream& out, const Parts& parts)
{
    return out << '[' << parts.protocol << "] [" << parts.host << "] " << parts.port << " ["
               << parts.path << "] [" << parts.query << ']';
}

// The parts of a URL, into outputs that held something else.
Parts parse(const std::string& url, bool expected = true)
{
    Parts parts = {"old", "old", 4711, "old", "old"};
    EXPECT_EQ(expected,
              kr_parse_url(url, parts.protocol, parts.host, parts.port, parts.path, parts.query))
        << url;
    return parts;
}

TEST(KrParseUrl, FindsTheFiveParts)
{
    EXPECT_EQ((Parts{"rtsp", "10.0.0.5", 8080, "onvif/device", "x=1"}),
              parse("rtsp://10.0.0.5:8080/onvif/device?x=1"));
}

TEST(KrParseUrl, WithoutColonAndTwoSlashesIsFalseAndClearsTheOutputs)
{
    for (const char* url : {"", "cam:554/x", "cam", "/", "//", "rtsp:/cam", "rtsp//cam",
                            "rtsp:cam//x", "rtsp: //cam", ":", ":/", "a:/b:/c"})
        EXPECT_EQ((Parts{"", "", 0, "", ""}), parse(url, false)) << url;
}

TEST(KrParseUrl, OfTheTable)
{
    const struct {
        const char* url;
        Parts parts;
    } rows[] = {
        // only some of the parts
        {"rtsp://", {"rtsp", "", 0, "", ""}},
        {"://", {"", "", 0, "", ""}},
        {"rtsp://cam", {"rtsp", "cam", 0, "", ""}},
        {"://cam", {"", "cam", 0, "", ""}},
        {"rtsp:///", {"rtsp", "", 0, "", ""}},
        {"rtsp:///x", {"rtsp", "", 0, "x", ""}},
        {"rtsp:///x?y", {"rtsp", "", 0, "x", "y"}},
        {"rtsp://cam/", {"rtsp", "cam", 0, "", ""}},
        {"rtsp://cam/x", {"rtsp", "cam", 0, "x", ""}},
        {"rtsp://cam/x/", {"rtsp", "cam", 0, "x/", ""}},
        {"rtsp://cam//x", {"rtsp", "cam", 0, "/x", ""}},
        {"rtsp://cam/x//y", {"rtsp", "cam", 0, "x//y", ""}},
        {"rtsp://cam:554", {"rtsp", "cam", 554, "", ""}},
        {"rtsp://cam:554/", {"rtsp", "cam", 554, "", ""}},
        {"rtsp://cam:554/x", {"rtsp", "cam", 554, "x", ""}},
        {"rtsp://:554", {"rtsp", "", 554, "", ""}},
        {"rtsp://:554/x?y", {"rtsp", "", 554, "x", "y"}},
        {"rtsp://:", {"rtsp", "", 0, "", ""}},
        {"rtsp://:/", {"rtsp", "", 0, "", ""}},
        {"rtsp://cam:", {"rtsp", "cam", 0, "", ""}},
        {"rtsp://cam:/x", {"rtsp", "cam", 0, "x", ""}},
        // query
        {"rtsp://cam/x?", {"rtsp", "cam", 0, "x", ""}},
        {"rtsp://cam/?", {"rtsp", "cam", 0, "", ""}},
        {"rtsp://cam/?y", {"rtsp", "cam", 0, "", "y"}},
        {"rtsp://cam/x?y=1&z=2", {"rtsp", "cam", 0, "x", "y=1&z=2"}},
        {"rtsp://cam/x?y?z", {"rtsp", "cam", 0, "x", "y?z"}},
        {"rtsp://cam/x??", {"rtsp", "cam", 0, "x", "?"}},
        {"rtsp://cam/x?y/z", {"rtsp", "cam", 0, "x", "y/z"}},
        {"rtsp://cam/x?u=http://h:1/p", {"rtsp", "cam", 0, "x", "u=http://h:1/p"}},
        {"rtsp://cam/x#f", {"rtsp", "cam", 0, "x#f", ""}},
        {"rtsp://cam/x?y#f", {"rtsp", "cam", 0, "x", "y#f"}},
        // a "?" in the authority
        {"rtsp://cam?y", {"rtsp", "cam?y", 0, "", ""}},
        {"rtsp://cam?y=/z", {"rtsp", "cam?y=", 0, "z", ""}},
        {"rtsp://cam?y=/z?w", {"rtsp", "cam?y=", 0, "z", "w"}},
        {"rtsp://cam:80?y=1", {"rtsp", "cam", 80, "", ""}},
        {"rtsp://?", {"rtsp", "?", 0, "", ""}},
        // the protocol is all before the first mark
        {"RTSP://Cam/X", {"RTSP", "Cam", 0, "X", ""}},
        {" rtsp ://cam", {" rtsp ", "cam", 0, "", ""}},
        {"a:b://cam", {"a:b", "cam", 0, "", ""}},
        {"a/b?u=http://cam", {"a/b?u=http", "cam", 0, "", ""}},
        {"a:/b://cam", {"a:/b", "cam", 0, "", ""}},
        {"a:///://b", {"a", "", 0, "://b", ""}},
        {"a://b://c", {"a", "b", 0, "/c", ""}},
        {"::///x", {":", "", 0, "x", ""}},
        // authority
        {"rtsp://user@cam:554/x", {"rtsp", "user@cam", 554, "x", ""}},
        {"rtsp://user:12word@cam:554/x", {"rtsp", "user", 12, "x", ""}},
        {"rtsp://[::1]:554/x", {"rtsp", "[", 0, "x", ""}},
        {"rtsp://[fe80::1]/x", {"rtsp", "[fe80", 0, "x", ""}},
        {"rtsp://cam:1:2", {"rtsp", "cam", 1, "", ""}},
        {"rtsp://cam/a:80/b", {"rtsp", "cam", 0, "a:80/b", ""}},
        {"rtsp:// cam /x", {"rtsp", " cam ", 0, "x", ""}},
        {"rtsp://\xD0\xBA/\xD1\x8F?\xD0\xB6", {"rtsp", "\xD0\xBA", 0, "\xD1\x8F", "\xD0\xB6"}},
        {"rtsp://cam/%20?%3F", {"rtsp", "cam", 0, "%20", "%3F"}},
        {"rtsp://cam\\x", {"rtsp", "cam\\x", 0, "", ""}},
        // the port
        {"rtsp://cam:0", {"rtsp", "cam", 0, "", ""}},
        {"rtsp://cam:0080", {"rtsp", "cam", 80, "", ""}},
        {"rtsp://cam:80x", {"rtsp", "cam", 80, "", ""}},
        {"rtsp://cam:8 0", {"rtsp", "cam", 8, "", ""}},
        {"rtsp://cam:x80", {"rtsp", "cam", 0, "", ""}},
        {"rtsp://cam: 80", {"rtsp", "cam", 80, "", ""}},
        {"rtsp://cam: \t\n\v\f\r80", {"rtsp", "cam", 80, "", ""}},
        {"rtsp://cam:+80", {"rtsp", "cam", 80, "", ""}},
        {"rtsp://cam:-80", {"rtsp", "cam", -80, "", ""}},
        {"rtsp://cam: -80/x", {"rtsp", "cam", -80, "x", ""}},
        {"rtsp://cam:+-80", {"rtsp", "cam", 0, "", ""}},
        {"rtsp://cam:- 80", {"rtsp", "cam", 0, "", ""}},
        {"rtsp://cam:-", {"rtsp", "cam", 0, "", ""}},
        {"rtsp://cam: ", {"rtsp", "cam", 0, "", ""}},
        {"rtsp://cam:0x50", {"rtsp", "cam", 0, "", ""}},
        {"rtsp://cam:1e3", {"rtsp", "cam", 1, "", ""}},
        {"rtsp://cam:80.9", {"rtsp", "cam", 80, "", ""}},
        {"rtsp://cam:65535", {"rtsp", "cam", 65'535, "", ""}},
        {"rtsp://cam:65536", {"rtsp", "cam", 65'536, "", ""}},
        {"rtsp://cam:\xA0"
         "80",
         {"rtsp", "cam", 0, "", ""}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.parts, parse(row.url)) << row.url;
}

TEST(KrParseUrl, FindsNoPortInAHostOfDigits)
{
    EXPECT_EQ((Parts{"rtsp", "554", 0, "", ""}), parse("rtsp://554"));
    EXPECT_EQ((Parts{"rtsp", "10.0.0.1", 0, "x", ""}), parse("rtsp://10.0.0.1/x"));
}

TEST(KrParseUrl, TakesTheNearestIntForAPortBeyondIt)
{
    const struct {
        const char* url;
        int port;
    } rows[] = {
        {"x://h:2147483647", 2'147'483'647},
        {"x://h:2147483648", 2'147'483'647},
        {"x://h:4294967297", 2'147'483'647},
        {"x://h:18446744073709551617", 2'147'483'647},
        {"x://h:99999999999999999999999999999999999999/p", 2'147'483'647},
        {"x://h:-2147483648", -2'147'483'647 - 1},
        {"x://h:-2147483649", -2'147'483'647 - 1},
        {"x://h:-99999999999999999999999999999999999999", -2'147'483'647 - 1},
        {"x://h:0000000000000000000000000000000000000080", 80},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.port, parse(row.url).port) << row.url;
}

TEST(KrParseUrl, KeepsZeroBytes)
{
    const std::string zero(1, '\0');
    EXPECT_EQ((Parts{"a" + zero, "b" + zero, 8, "c" + zero, "d" + zero}),
              parse("a" + zero + "://b" + zero + ":8" + zero + "0/c" + zero + "?d" + zero));
}

TEST(KrParseUrl, TakesAMegabyte)
{
    const std::string long_text(1 << 20, 'x');
    const std::string digits(1 << 20, '9');
    EXPECT_EQ(
        (Parts{long_text, long_text, 2'147'483'647, long_text, long_text}),
        parse(long_text + "://" + long_text + ":" + digits + "/" + long_text + "?" + long_text));
}

} // namespace
