// What comes from outside: query strings, cursors, XML, addresses, tokens.

#include "host/Host.h"
#include "serve/Access.h"
#include "serve/Api_Error.h"
#include "serve/Client_Stream.h"
#include "serve/Cursor.h"
#include "serve/Frame_Source.h"
#include "serve/Json_Answers.h"
#include "serve/Query_Text.h"
#include "serve/Routes.h"
#include "serve/Search_Request.h"
#include "serve/Soap_Service.h"
#include "serve/Xml_Element.h"

#include "Search_Testing.h"

#include <ace/INET_Addr.h>
#include <ace/SOCK_Acceptor.h>
#include <ace/SOCK_Connector.h>
#include <ace/SOCK_Stream.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <thread>

using namespace video_search;
using testing::ElementsAre;
using testing::Pair;

namespace {

// "status code parameter: message", or nothing.
std::string error_of(const std::function<void()>& action)
{
    try {
        action();
        return {};
    } catch (const Api_Error& error) {
        return std::to_string(error.status()) + ' ' + error.code() + ' ' + error.parameter() +
               ": " + error.what();
    }
}

const Limits limits;

Search_Request search_of(const std::string& query)
{
    return read_search(parse_query(query, limits.parameters), limits, 50, 500);
}

std::string search_error(const std::string& query)
{
    return error_of([&] { (void)search_of(query); });
}

} // namespace

TEST(JsonAnswers, APageNamesThePartsOfTheStoreThatDidNotAnswerIfThereAreAny)
{
    Hit_Page page;
    EXPECT_EQ(json_of(page, 10, std::chrono::milliseconds(3)),
              R"({"schema_version": 1, "objects": [], "next": null, "complete": true, )"
              R"("milliseconds": 3})");
    page.unanswered = {"shard 2"};
    EXPECT_EQ(json_of(page, 10, std::chrono::milliseconds(3)),
              R"({"schema_version": 1, "objects": [], "next": null, "complete": false, )"
              R"("milliseconds": 3, "unanswered": ["shard 2"]})");
}

TEST(JsonAnswers, CountsAndRecordingsNameThemToo)
{
    const Density_Request request = read_density(
        parse_query("from=2024-03-05T00:00:00Z&to=2024-03-06T00:00:00Z&buckets=2", 9), Limits());
    const std::string counts = R"({"schema_version": 1, "from": "2024-03-05T00:00:00.000000Z", )"
                               R"("to": "2024-03-06T00:00:00.000000Z", "buckets": [1, 2], )"
                               R"("total": 3)";
    EXPECT_EQ(json_of(request, {{1, 2}, {}}), counts + "}");
    EXPECT_EQ(json_of(request, {{1, 2}, {"shard 1", "shard 3"}}),
              counts + R"(, "unanswered": ["shard 1", "shard 3"]})");
    EXPECT_EQ(json_of(std::vector<Shown_Recording>(), {}),
              R"({"schema_version": 1, "recordings": []})");
    EXPECT_EQ(json_of(std::vector<Shown_Recording>(), {"shard 1"}),
              R"({"schema_version": 1, "recordings": [], "unanswered": ["shard 1"]})");
}

TEST(QueryText, IsTakenApartAndDecoded)
{
    EXPECT_THAT(parse_query("", 4), ElementsAre());
    EXPECT_THAT(
        parse_query("a=1&b=%C3%A4+x&&c&a==", 4),
        ElementsAre(Pair("a", "1"), Pair("b", "\xC3\xA4 x"), Pair("c", ""), Pair("a", "=")));
}

TEST(QueryText, WithBrokenEscapesIsRefused)
{
    for (const char* const text : {"a=%", "a=%4", "a=%zz", "a=%+1", "%=1", "a=%4"})
        EXPECT_EQ(error_of([&] { (void)parse_query(text, 9); }),
                  "400 bad_query : a % in the address has no two hexadecimal digits")
            << text;
}

TEST(QueryText, ThatIsNoUtf8OrHasControlCharactersIsRefused)
{
    for (const char* const text :
         {"a=%00", "a=%0A", "a=%7F", "a=%C2%80", "a=%80", "a=%C0%AF", "a=%C3", "a=%ED%A0%80",
          "a=%F4%90%80%80", "a=%FF", "a=%E0%80%AF", "a=%F0%80%80%AF"})
        EXPECT_EQ(error_of([&] { (void)parse_query(text, 9); }),
                  "400 bad_query : the address holds text that is not UTF-8 or has control "
                  "characters")
            << text;
    EXPECT_THAT(parse_query("a=%F0%9F%98%80", 9), ElementsAre(Pair("a", "\xF0\x9F\x98\x80")));
}

TEST(QueryText, WithTooManyParametersIsRefused)
{
    EXPECT_EQ(parse_query("a&b&c", 3).size(), 3);
    EXPECT_EQ(error_of([] { (void)parse_query("a&b&c&d", 3); }),
              "400 bad_query : there are more than 3 parameters");
}

TEST(SearchRequest, TakesTheOptionsOfTheCommandLine)
{
    const Criteria criteria =
        search_of("from=2014-03-05T13:00:00%2B01:00&to=2014/03/05+12:00:09&hours=8-17&sensor=3,4.2"
                  "&sensor=5&class=person&min_score=0.25&color=red,blue&colors=all&min_area=30"
                  "&min_duration=1.5&max_duration=9&stood_in=0,1+2,3&sort=latest&limit=7&window=-1")
            .criteria;
    EXPECT_EQ(kr_to_string(*criteria.from), "2014/03/05 12:00:00.000000");
    EXPECT_EQ(kr_to_string(*criteria.to), "2014/03/05 12:00:09.000000");
    EXPECT_EQ(criteria.hours->to, 17);
    ASSERT_EQ(criteria.sensors.size(), 3);
    EXPECT_EQ(criteria.sensors[1].word2, 2);
    EXPECT_EQ(criteria.object_class, ns__ObjectClass__person);
    EXPECT_EQ(criteria.min_score, 0.25F);
    EXPECT_EQ(criteria.colors.size(), 2);
    EXPECT_TRUE(criteria.wants_all_colors);
    EXPECT_EQ(criteria.min_area, 30);
    EXPECT_EQ(criteria.min_duration, 1.5F);
    EXPECT_EQ(criteria.max_duration, 9);
    ASSERT_TRUE(criteria.area);
    EXPECT_EQ(criteria.area->corners.size(), 4);
    EXPECT_EQ(criteria.order, Order::latest);
    EXPECT_EQ(criteria.limit, 7);
    EXPECT_EQ(criteria.window, -1);
    EXPECT_EQ(search_of("").criteria.limit, 50);
}

TEST(SearchRequest, NamesTheParameterThatIsWrong)
{
    EXPECT_EQ(search_error("min_area=3"), "400 bad_parameter min_area: needs a color");
    EXPECT_EQ(search_error("colour=red"),
              "400 unknown_parameter colour: there is no parameter 'colour'");
    EXPECT_EQ(search_error("class=person&class=vehicle"),
              "400 bad_parameter class: class is there more than once");
    EXPECT_EQ(search_error("limit=0"),
              "400 bad_parameter limit: '0' is no whole number from 1 to 500");
    EXPECT_EQ(search_error("limit=501"),
              "400 bad_parameter limit: '501' is no whole number from 1 to 500");
    EXPECT_EQ(search_error("limit=99999999999999999999"),
              "400 bad_parameter limit: '99999999999999999999' is no whole number from 1 to 500");
    EXPECT_EQ(search_error("min_score=1e999"), "400 bad_parameter min_score: '1e999' is no number");
    EXPECT_EQ(search_error("min_score=nan"),
              "400 bad_parameter min_score: the score must be from 0 to 1");
    EXPECT_EQ(search_error("min_duration=-1"),
              "400 bad_parameter min_duration: the duration must be 0 seconds or more");
    EXPECT_EQ(search_error("window=-2"),
              "400 bad_parameter window: '-2' is no whole number from -1 to 1000");
    EXPECT_EQ(search_error("window=51&limit=51"),
              "400 bad_parameter window: a window of more than 50 goes with a limit of so many at "
              "most");
    EXPECT_EQ(search_error("window=-1&limit=50"), "");
    EXPECT_EQ(search_error("stood_in=1,2"),
              "400 bad_parameter stood_in: '1,2' is no area; write two opposite corners of a "
              "rectangle, like \"0,300 767,575\", or three corners and more of a polygon");
    EXPECT_EQ(search_error("from=2014-03-05T12:00:00"),
              "400 bad_parameter from: '2014-03-05T12:00:00' is no time; write "
              "2024-03-05T07:08:09Z, or 2024/03/05 07:08:09 for UTC");
    EXPECT_THAT(search_error("sort=size"), testing::StartsWith("400 bad_parameter sort: "));
    EXPECT_THAT(search_error("sensor=x"), testing::StartsWith("400 bad_parameter sensor: "));
    EXPECT_THAT(search_error("from=9999-01-01T00:00:00Z"),
                testing::StartsWith("400 bad_parameter from: "));
}

TEST(DensityRequest, NeedsATimeThatIsNotEmpty)
{
    const auto error = [](const std::string& query) {
        return error_of([&] { (void)read_density(parse_query(query, 9), limits); });
    };
    const std::string from = "from=2014-03-05T12:00:00Z";
    EXPECT_EQ(error(""), "400 bad_parameter from: from and to are needed");
    EXPECT_EQ(error(from), "400 bad_parameter to: from and to are needed");
    EXPECT_EQ(error(from + "&to=2014-03-05T12:00:00Z"),
              "400 bad_parameter to: to must be later than from");
    EXPECT_EQ(error(from + "&to=2014-03-05T12:00:01Z"), "");
    EXPECT_EQ(error(from + "&to=2014-03-05T12:00:01Z&buckets=1001"),
              "400 bad_parameter buckets: '1001' is no whole number from 1 to 1000");
}

TEST(Cursor, GoesIntoTextAndBack)
{
    const Criteria criteria = search_of("color=red").criteria;
    Cursor cursor{-5, {}, 9'223'372'036'854'775'807U, 4'294'967'295U, 0.35F};
    cursor.sensor.word1 = -7;
    const Cursor again = parse_cursor(to_text(cursor, criteria), criteria);
    EXPECT_EQ(again.first_seen, -5);
    EXPECT_EQ(again.sensor.word1, -7);
    EXPECT_EQ(again.sensor.word2, 1);
    EXPECT_EQ(again.object_id, 9'223'372'036'854'775'807U);
    EXPECT_EQ(again.duration, 4'294'967'295U);
    EXPECT_EQ(again.score, 0.35F);
}

TEST(Cursor, HoldsAScoreThatIsInfinite)
{
    const Criteria criteria = search_of("sort=score").criteria;
    Cursor cursor;
    cursor.score = std::numeric_limits<float>::infinity();
    EXPECT_EQ(parse_cursor(to_text(cursor, criteria), criteria).score, cursor.score);
}

TEST(Cursor, OfAnotherSearchIsRefused)
{
    const std::string text = to_text({}, search_of("color=red&limit=5").criteria);
    EXPECT_EQ(search_error("color=red&limit=9&cursor=" + text), "");
    EXPECT_EQ(search_error("color=blue&cursor=" + text),
              "400 bad_parameter cursor: the cursor belongs to another search");
    EXPECT_EQ(search_error("color=red&sort=latest&cursor=" + text),
              "400 bad_parameter cursor: the cursor belongs to another search");
    EXPECT_EQ(search_error("color=red&from=1970-01-01T00:00:00.000001Z&cursor=" + text),
              "400 bad_parameter cursor: the cursor belongs to another search");
}

TEST(Cursor, ThatIsNoneIsRefused)
{
    const Criteria criteria = search_of("").criteria;
    const std::string good = to_text({}, criteria);
    ASSERT_EQ(error_of([&] { (void)parse_cursor(good, criteria); }), "");
    std::vector<std::string> texts{"", ".", "x", good + ".", good + ".1", " " + good, good + "x"};
    for (std::size_t size = 1; size < good.size(); ++size)
        if (good[size - 1] == '.' || good.find('.', size) != std::string::npos)
            texts.push_back(good.substr(0, size));
    texts.push_back(good.substr(0, good.rfind('.')) + ".2143289344"); // a score that is no number
    for (const std::string& text : texts)
        EXPECT_EQ(error_of([&] { (void)parse_cursor(text, criteria); }),
                  "400 bad_parameter cursor: the cursor is none that this service gave")
            << text;
}

TEST(Xml, BecomesATree)
{
    const Xml_Element root = parse_xml(
        "<?xml version='1.0'?><a xmlns='x' xmlns:p='y'>1<b/>2<p:c p:mustUnderstand='1'>&lt;&#65;"
        "<![CDATA[<]]></p:c></a>",
        4, 4);
    EXPECT_EQ(root.space + root.name + root.text, "xa12");
    ASSERT_EQ(root.children.size(), 2);
    EXPECT_EQ(root.children[0].name, "b");
    EXPECT_FALSE(root.children[0].must_be_understood);
    EXPECT_EQ(root.children[1].space, "y");
    EXPECT_EQ(root.children[1].text, "<A<");
    EXPECT_TRUE(root.children[1].must_be_understood);
}

TEST(Xml, ComesInOtherEncodings)
{
    EXPECT_EQ(parse_xml("<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE4</a>", 4, 4).text,
              "\xC3\xA4");
    EXPECT_EQ(parse_xml(std::string_view("\xFF\xFE<\0a\0>\0\xE4\0<\0/\0a\0>\0", 18), 4, 4).text,
              "\xC3\xA4");
}

TEST(Xml, WithAnythingDangerousOrBrokenIsRefused)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"<!DOCTYPE a [<!ENTITY b 'c'>]><a>&b;</a>", "the XML must have no DOCTYPE"},
        {"<!DOCTYPE a SYSTEM 'file:///etc/passwd'><a/>", "the XML must have no DOCTYPE"},
        {"<a><b><c><d><e/></d></c></b></a>", "the XML has too many elements"},
        {"<a><b/><b/><b/><b/><b/><b/></a>", "the XML has too many elements"},
        {"", "line 1 of the XML: no element found"},
        {"\n<a", "line 2 of the XML: unclosed token"},
        {"<a></b>", "line 1 of the XML: mismatched tag"},
        {"<a/><a/>", "line 1 of the XML: junk after document element"},
        {"<a>\xFF</a>", "line 1 of the XML: not well-formed (invalid token)"},
        {"<a>&b;</a>", "line 1 of the XML: undefined entity"},
        {"<p:a/>", "line 1 of the XML: unbound prefix"},
        {"<?xml version='1.0' encoding='EBCDIC-X'?><a/>", "line 1 of the XML: unknown encoding"},
        {std::string("<a>\0</a>", 8), "line 1 of the XML: not well-formed (invalid token)"},
    };
    for (const auto& [text, message] : cases)
        EXPECT_EQ(error_of([&text = text] { (void)parse_xml(text, 4, 6); }),
                  "400 bad_xml : " + message)
            << text;
}

TEST(Xml, TextIsEscaped)
{
    EXPECT_EQ(xml_text("<a b=\"&\">\r\n\t\x01"),
              "&lt;a b=&quot;&amp;&quot;&gt;&#13;\n\t\xEF\xBF\xBD");
}

namespace {

std::string envelope(const std::string& content)
{
    return "<e:Envelope xmlns:e='http://schemas.xmlsoap.org/soap/envelope/'>" + content +
           "</e:Envelope>";
}

std::string envelope_error(const std::string& text)
{
    return error_of([&] { (void)read_envelope(text, limits); });
}

} // namespace

TEST(SoapEnvelope, GivesItsOneOperation)
{
    EXPECT_EQ(
        read_envelope(envelope("<e:Header><x/></e:Header><e:Body><a/></e:Body>"), limits).name,
        "a");
    EXPECT_EQ(envelope_error("<a/>"), "400 bad_request : there is no SOAP envelope");
    EXPECT_EQ(envelope_error("<Envelope xmlns='http://www.w3.org/2003/05/soap-envelope'/>"),
              "400 version_mismatch : the envelope is not of SOAP 1.1");
    EXPECT_EQ(envelope_error(envelope("<e:Header><x e:mustUnderstand='1'/></e:Header>"
                                      "<e:Body><a/></e:Body>")),
              "400 must_understand : no header of SOAP is understood here");
    EXPECT_EQ(envelope_error(envelope("")), "400 bad_request : the envelope has not one body");
    EXPECT_EQ(envelope_error(envelope("<e:Body/>")),
              "400 bad_request : the body has not one operation");
    EXPECT_EQ(envelope_error(envelope("<e:Body><a/><b/></e:Body>")),
              "400 bad_request : the body has not one operation");
}

TEST(SoapParameters, AreThoseOfAQueryString)
{
    const auto read = [](const std::string& content) {
        return parameters_of(
            parse_xml("<Search xmlns='urn:krsearch'>" + content + "</Search>", 9, 9));
    };
    EXPECT_THAT(read("<minArea> 3 </minArea><color>red</color><color/>"),
                ElementsAre(Pair("min_area", "3"), Pair("color", "red"), Pair("color", "")));
    EXPECT_EQ(error_of([&] { (void)read("<color><b/></color>"); }),
              "400 bad_request : 'color' is no parameter");
    EXPECT_EQ(error_of([&] { (void)read("<color xmlns='other'>red</color>"); }),
              "400 bad_request : 'color' is no parameter");
    EXPECT_EQ(error_of([&] { (void)read("<color>" + std::string(8193, 'r') + "</color>"); }),
              "400 bad_parameter color: the value is too long");
}

TEST(Routes, AreFoundByTheirForm)
{
    Routes routes;
    routes.add("GET", "/", nullptr);
    routes.add("GET", "/api/objects/{sensor}/{id}", nullptr);
    routes.add("POST", "/soap", nullptr);
    EXPECT_EQ(routes.find("GET", "/").route->path, "/");
    EXPECT_THAT(routes.find("HEAD", "/api/objects/3.1/42").parts, ElementsAre("3.1", "42"));
    for (const char* const path :
         {"", "api", "//", "/api/objects/3.1/", "/api/objects/3.1/42/", "/api/objects//3.1/42",
          "/api/objects/3.1", "/soap/", "/SOAP", "/%73oap", "http://localhost/", "/.."})
        EXPECT_EQ(error_of([&] { (void)routes.find("GET", path); }),
                  "404 not_found : there is no such address")
            << path;
    EXPECT_EQ(error_of([&] { (void)routes.find("GET", "/soap"); }),
              "405 wrong_method : the address does not take this method");
}

TEST(Routes, TellWhichMethodsAPathTakes)
{
    Routes routes;
    routes.add("POST", "/soap", nullptr);
    routes.add("GET", "/soap", nullptr);
    routes.add("GET", "/api/objects/{sensor}/{id}", nullptr);
    EXPECT_EQ(routes.methods_of("/soap"), "POST, GET, HEAD");
    EXPECT_EQ(routes.methods_of("/api/objects/3.1/42"), "GET, HEAD");
    EXPECT_EQ(routes.methods_of("/nope"), "");
}

TEST(RecordingName, OfACameraHoldsNoPassword)
{
    const auto name = [](const char* video) {
        Recording recording;
        recording.video = video;
        return name_of(recording);
    };
    EXPECT_EQ(name("/data/a b.avi"), "a b.avi");
    EXPECT_EQ(name("rtsp://10.0.0.5:554/live@1"), "rtsp://10.0.0.5:554/live@1");
    for (const char* const video :
         {"rtsp://admin:secret@10.0.0.5/live", "rtsp://admin:s@secret@10.0.0.5/live",
          "rtsp://admin:s/secret@10.0.0.5/live", "rtsp://a b:secret@10.0.0.5/live",
          "rtsp://10.0.0.5/live?password=secret"}) {
        EXPECT_THAT(name(video), testing::Not(testing::HasSubstr("secret"))) << video;
        EXPECT_THAT(name(video), testing::HasSubstr("10.0.0.5/live")) << video;
    }
}

namespace {

httplib::Request request_of(const httplib::Headers& headers)
{
    httplib::Request request;
    request.headers = headers;
    return request;
}

std::string access_error(const Access& access, const httplib::Headers& headers)
{
    return error_of([&] { access.check(request_of(headers)); }).substr(0, 3);
}

} // namespace

TEST(Access, OnLoopbackIsForItsNamesAlone)
{
    const Access access("127.0.0.1", "");
    for (const char* const host :
         {"localhost:8080", "127.0.0.1", "[::1]:80", "localhost", "LocalHost:8080"})
        EXPECT_EQ(access_error(access, {{"Host", host}}), "") << host;
    for (const char* const host :
         {"", "evil.example:8080", "localhost.evil.example", "127.0.0.1.x"})
        EXPECT_EQ(access_error(access, {{"Host", host}}), "421") << host;
    EXPECT_EQ(access_error(access, {{"Host", "localhost"}, {"Host", "localhost"}}), "400");
}

TEST(Access, IsNotForPagesOfOtherSites)
{
    const Access access("127.0.0.1", "");
    const auto error = [&](const char* name, const char* value, const char* mode = "cors") {
        return access_error(access,
                            {{"Host", "localhost:8080"}, {name, value}, {"Sec-Fetch-Mode", mode}});
    };
    EXPECT_EQ(error("Origin", "http://localhost:8080"), "");
    EXPECT_EQ(error("Origin", "http://localhost:8081"), "403");
    EXPECT_EQ(error("Origin", "https://localhost:8080"), "403");
    EXPECT_EQ(error("Origin", "null"), "403");
    EXPECT_EQ(error("Sec-Fetch-Site", "cross-site"), "403");
    EXPECT_EQ(error("Sec-Fetch-Site", "cross-site", "navigate"), ""); // a link that leads here
    EXPECT_EQ(error("Sec-Fetch-Site", "same-origin"), "");
}

TEST(Access, BeyondLoopbackNeedsTheToken)
{
    const std::string token = "0123456789abcdef";
    const Access access("0.0.0.0", token);
    EXPECT_EQ(access_error(access, {{"Host", "any.example"}}), "401");
    EXPECT_EQ(access_error(access, {{"Authorization", "Bearer " + token}}), "");
    EXPECT_EQ(access_error(access, {{"Authorization", "Bearer " + token + "0"}}), "401");
    EXPECT_EQ(access_error(access, {{"Authorization", "Bearer 0123456789abcdeF"}}), "401");
    EXPECT_EQ(access_error(access, {{"Authorization", token}}), "401");
    EXPECT_EQ(access_error(access, {{"Cookie", "a=b; kr_token=" + token + "; c=d"}}), "");
    EXPECT_EQ(access_error(access, {{"Cookie", "xkr_token=" + token}}), "401");
    httplib::Request request;
    EXPECT_FALSE(access.brings_token(request));
    request.params.emplace("token", token);
    EXPECT_TRUE(access.brings_token(request));
    EXPECT_EQ(access.cookie(),
              "kr_token=0123456789abcdef; Path=/; HttpOnly; SameSite=Strict; Max-Age=2592000");
}

TEST(Access, TakesATokenFromAFile)
{
    const std::string file = fresh_folder() + "/token";
    const auto read = [&](const std::string& content) {
        std::ofstream(file, std::ios::binary) << content;
        return read_token(file);
    };
    EXPECT_EQ(read("0123456789abcdef\r\nmore"), "0123456789abcdef");
    EXPECT_EQ(read(std::string(256, 'x')), std::string(256, 'x'));
    EXPECT_THROW(read(""), Failure);
    EXPECT_THROW(read("0123456789abcde"), Failure);
    EXPECT_THROW(read(std::string(257, 'x')), Failure);
    EXPECT_THROW(read("0123456789 abcdef"), Failure);
    EXPECT_THROW((void)read_token(file + "?"), Failure);
}

TEST(Access, KnowsLoopback)
{
    EXPECT_TRUE(is_loopback("127.0.0.1") && is_loopback("::1") && is_loopback("localhost"));
    EXPECT_FALSE(is_loopback("0.0.0.0") || is_loopback("::") || is_loopback("192.168.0.1"));
    EXPECT_FALSE(is_loopback("127.0.0.1.example.com") || is_loopback("127.example"));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// The fuzz target on its corpus, and on each beginning of what is there.
// A client and what the service has of it.
class ClientStream : public testing::Test {
protected:
    ClientStream()
    {
        const ACE_INET_Addr any(static_cast<unsigned short>(0), "127.0.0.1");
        ACE_SOCK_Acceptor acceptor;
        ACE_INET_Addr address;
        if (acceptor.open(any, 1) != 0 || acceptor.get_local_addr(address) != 0 ||
            ACE_SOCK_Connector().connect(client, address) != 0 || acceptor.accept(service) != 0)
            throw std::runtime_error("no connection to this machine");
        acceptor.close();
        place.emplace(connections, service.get_handle());
        stream.emplace(reinterpret_cast<socket_t>(service.get_handle()), limits, *place);
    }

    ~ClientStream() override
    {
        client.close();
        stream.reset();
        place.reset();
        service.close();
    }

    // What the client does is seen here in a moment.
    void await(bool is_gone)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (stream->is_gone() != is_gone && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    ACE_SOCK_Stream client;
    ACE_SOCK_Stream service;
    Connections connections;
    std::optional<Connections::Place> place;
    std::optional<Client_Stream> stream;
};

TEST_F(ClientStream, SeesAClientThatGoes)
{
    EXPECT_FALSE(stream->is_gone());
    client.close();
    await(true);
    EXPECT_TRUE(stream->is_gone());
}

TEST_F(ClientStream, SeesAClientThatSendsNoMore)
{
    client.close_writer();
    await(true);
    EXPECT_TRUE(stream->is_gone());
}

TEST_F(ClientStream, LeavesWhatAClientSendsWhereItIs)
{
    ASSERT_EQ(client.send_n("ab", 2), 2);
    EXPECT_TRUE(stream->await_request());
    EXPECT_FALSE(stream->is_gone());
    ASSERT_EQ(client.send_n("c", 1), 1);
    EXPECT_FALSE(stream->is_gone());
    std::string read(3, '-');
    for (std::size_t count = 0; count < read.size();) {
        const ssize_t more = stream->read(&read[count], read.size() - count);
        ASSERT_GT(more, 0);
        count += static_cast<std::size_t>(more);
    }
    EXPECT_EQ(read, "abc");
}

TEST_F(ClientStream, SendsAllToAClientThatTakesItInPieces)
{
    std::string text(std::size_t{8} * 1024 * 1024, '-');
    for (std::size_t k = 0; k < text.size(); ++k)
        text[k] = static_cast<char>('a' + k % 23);
    ssize_t written = 0;
    std::thread writer([&] {
        stream->begin_response();
        written = stream->write(text.data(), text.size());
    });
    std::string read(text.size(), '\0');
    std::size_t count = 0;
    const ACE_Time_Value most(10);
    for (ssize_t more = 1; more > 0 && count < read.size();) {
        if (count < 1'000'000) // longer than the service waits without looking up
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        more =
            client.recv_n(&read[count], std::min<std::size_t>(500'001, read.size() - count), &most);
        count += static_cast<std::size_t>(std::max<ssize_t>(more, 0));
    }
    writer.join();
    EXPECT_EQ(written, static_cast<ssize_t>(text.size()));
    EXPECT_TRUE(read == text);
}

TEST_F(ClientStream, GivesAResponseItsTimeHoweverLongItTookToMake)
{
    Limits brief;
    brief.response = std::chrono::milliseconds(1000);
    Client_Stream slow(reinterpret_cast<socket_t>(service.get_handle()), brief, *place);
    slow.begin_response();
    std::this_thread::sleep_for(brief.response + std::chrono::milliseconds(50));
    EXPECT_EQ(slow.write("x", 1), 1);
}

TEST_F(ClientStream, TellsWhetherALineEndedWithoutACarriageReturn)
{
    const auto has_bare = [&](const std::string& text) {
        EXPECT_EQ(client.send_n(text.data(), text.size()), static_cast<ssize_t>(text.size()));
        EXPECT_TRUE(stream->await_request());
        std::string read(text.size(), '-');
        for (char& each : read)
            EXPECT_EQ(stream->read(&each, 1), 1);
        EXPECT_EQ(read, text);
        return stream->has_bare_line_feed();
    };
    EXPECT_FALSE(has_bare("a\r\nb\r\n"));
    EXPECT_TRUE(has_bare("a\nb\r\n"));
    EXPECT_TRUE(has_bare("\n\r\n"));
    EXPECT_FALSE(has_bare("a\r\n\r\n")); // of each request
}

TEST_F(ClientStream, SeesAConnectionThatTheServiceEnds)
{
    connections.end_all();
    EXPECT_TRUE(stream->is_gone());
    EXPECT_FALSE(stream->await_request());
    stream->begin_response();
    EXPECT_EQ(stream->write("x", 1), -1);
}

TEST(ServeFuzz, ReadsItsCorpus)
{
    int files = 0;
    for (const auto& file : std::filesystem::directory_iterator(VIDEO_SEARCH_TEST_CORPUS)) {
        const std::string text = text_of(file.path().string());
        for (std::size_t size = 0; size <= text.size(); ++size)
            EXPECT_EQ(
                LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(text.data()), size),
                0);
        ++files;
    }
    EXPECT_GE(files, 8);
}
