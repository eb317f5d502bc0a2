// What a store on a cluster is made of, without a server: addresses, rows, queries, the spool.

#include "host/Host.h"
#include "store/Cluster.h"
#include "store/Cluster_Address.h"
#include "store/Cluster_Query.h"
#include "store/Cluster_Tables.h"
#include "store/Row_Binary.h"
#include "store/Spool.h"

#include "Search_Testing.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <thread>

namespace video_search {

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

std::string failure_of(const std::string& address)
{
    try {
        (void)parse_cluster_address(address);
    } catch (const Failure& failure) {
        return failure.what();
    }
    return "";
}

TEST(Cluster_Address, HasServersDatabaseAndParameters)
{
    const Cluster_Address address =
        parse_cluster_address("clickhouse://one:8124,10.0.0.2,[::1]:9/kr?cluster=objects&spool=/"
                              "var/a b&spool_mb=7&wait=3&batch=20"
                              "&keep=90");
    ASSERT_EQ(address.servers.size(), 3U);
    EXPECT_EQ(address.servers[0].text(), "one:8124");
    EXPECT_EQ(address.servers[1].text(), "10.0.0.2:8123");
    EXPECT_EQ(address.servers[2].text(), "[::1]:9");
    EXPECT_EQ(address.database, "kr");
    EXPECT_EQ(address.cluster, "objects");
    EXPECT_EQ(address.spool, "/var/a b");
    EXPECT_EQ(address.spool_megabytes, 7U);
    EXPECT_EQ(address.wait, std::chrono::seconds(3));
    EXPECT_EQ(address.batch, std::chrono::seconds(20));
    EXPECT_EQ(address.keep_days, 90U);
    EXPECT_EQ(address.text(), "clickhouse://one:8124,10.0.0.2:8123,[::1]:9/kr");
}

TEST(Cluster_Address, OfOneServerNeedsNoCluster)
{
    EXPECT_EQ(parse_cluster_address("clickhouse://one/kr").cluster, "");
    EXPECT_EQ(parse_cluster_address("clickhouse://one/kr").keep_days, std::nullopt);
}

TEST(Cluster_Address, OfSeveralServersNeedsOneSinceEachWouldBeAStoreOfItsOwn)
{
    EXPECT_THAT(failure_of("clickhouse://one,two/kr"), HasSubstr("several servers need a cluster"));
    EXPECT_EQ(failure_of("clickhouse://one,two/kr?cluster=objects"), "");
}

TEST(Cluster_Address, RefusesWhatIsNone)
{
    for (const char* const address :
         {"clickhouse:/one/kr", "clickhouse://one", "clickhouse:///kr", "clickhouse://one:0/kr",
          "clickhouse://one:65536/kr", "clickhouse://one:8x/kr", "clickhouse://o ne/kr",
          "clickhouse://one/k'r", "clickhouse://one/1kr", "clickhouse://one,/",
          "clickhouse://one/kr?cluster=a;b", "clickhouse://one/kr?wait=0",
          "clickhouse://one/kr?keep=-1", "clickhouse://one/kr?other=1",
          "clickhouse://one/kr?cluster="})
        EXPECT_THAT(failure_of(address), HasSubstr("--store: ")) << address;
}

TEST(Cluster_Address, RefusesAPasswordAndDoesNotRepeatIt)
{
    const std::string failure = failure_of("clickhouse://me:secret@one/kr");
    EXPECT_THAT(failure, HasSubstr("a file or the environment"));
    EXPECT_THAT(failure, Not(HasSubstr("secret")));
}

TEST(Cluster_Address, ReadsCredentialsFromAFile)
{
    const std::string file = fresh_folder() + "/credentials";
    std::ofstream(file) << "me\r\nse cret\n";
    const Cluster_Address address =
        parse_cluster_address("clickhouse://one/kr?credentials=" + file);
    EXPECT_EQ(address.user, "me");
    EXPECT_EQ(address.password, "se cret");
    EXPECT_EQ(address.text(), "clickhouse://one:8123/kr");
    EXPECT_THAT(failure_of("clickhouse://one/kr?credentials=" + file + ".none"),
                HasSubstr("cannot be read as credentials"));
}

TEST(Row_Binary, WritesLittleEndFirstAndTextsBehindTheirLength)
{
    Row_Writer row;
    row.number(std::uint8_t{7});
    row.number(std::int32_t{-2});
    row.number(std::uint64_t{0x0102030405060708});
    row.number(0.5F);
    row.text("ab");
    using namespace std::string_literals;
    EXPECT_EQ(row.bytes(), "\x07\xFE\xFF\xFF\xFF\x08\x07\x06\x05\x04\x03\x02\x01\0\0\0\x3F\x02"s
                           "ab"s);
    Row_Reader reader(row.bytes());
    EXPECT_EQ(reader.number<std::uint8_t>(), 7);
    EXPECT_EQ(reader.number<std::int32_t>(), -2);
    EXPECT_EQ(reader.number<std::uint64_t>(), 0x0102030405060708U);
    EXPECT_EQ(reader.number<float>(), 0.5F);
    EXPECT_EQ(reader.text(), "ab");
    EXPECT_TRUE(reader.is_at_end());
}

TEST(Row_Binary, LengthsHaveSevenBitsAByte)
{
    Row_Writer row;
    row.text(std::string(300, 'x'));
    EXPECT_EQ(row.bytes().substr(0, 2), "\xAC\x02");
    EXPECT_EQ(Row_Reader(row.bytes()).text(), std::string(300, 'x'));
}

TEST(Row_Binary, ACutAnswerIsAFailure)
{
    EXPECT_THROW((void)Row_Reader("\x01\x02\x03").number<std::int32_t>(), Failure);
    EXPECT_THROW((void)Row_Reader("\x03"
                                  "ab")
                     .text(),
                 Failure);
    EXPECT_THROW((void)Row_Reader("").text(), Failure);
    EXPECT_THROW((void)Row_Reader(std::string(20, '\xFF')).text(), Failure);
}

TEST(Cluster, QuotesTextsForSql)
{
    using namespace std::string_literals;
    EXPECT_EQ(quoted_sql("it's a \\ \n"), "'it\\'s a \\\\ \n'");
    EXPECT_EQ(quoted_sql("\0'"s), "'\\0\\''");
}

TEST(Cluster, APlaceIsTheSameForNegativeSensorsAsForTheServers)
{
    ns__SensorId sensor;
    sensor.word1 = 3;
    sensor.word2 = 1;
    EXPECT_EQ(place_of(sensor), 3U * 7919 + 1);
    sensor.word1 = -1;
    EXPECT_EQ(place_of(sensor), std::uint64_t{0xFFFFFFFF} * 7919 + 1);
}

TEST(Cluster_Days, TheFirstHasAllBeforeItAndTheLastDoesNotEnd)
{
    EXPECT_EQ(day_of(-1), 0);
    EXPECT_EQ(day_of(day_length - 1), 0);
    EXPECT_EQ(day_of(day_length), 1);
    constexpr std::int64_t latest = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(times_of_days(0, 0).first, -latest);
    EXPECT_EQ(times_of_days(1, 2).first, day_length);
    EXPECT_EQ(times_of_days(1, 2).last, 3 * day_length - 1);
    EXPECT_EQ(times_of_days(day_of(latest), day_of(latest)).last, latest);
}

TEST(Cluster_Days, AClockThatIsAheadRemovesNoMore)
{
    EXPECT_EQ(first_day_kept(30, 100), 70);
    EXPECT_EQ(first_day_kept(30, 10), 0);
    EXPECT_EQ(first_day_kept(30, 1'000'000'000), first_day_kept(30));
    EXPECT_GT(first_day_kept(30), 18'000);
}

TEST(Cluster_Query, ScoresThatAreNoNumbersComeLast)
{
    Object_Place nan{1, 1, 1, 1, 0, std::numeric_limits<float>::quiet_NaN()};
    Object_Place low{2, 1, 1, 1, 0, -std::numeric_limits<float>::infinity()};
    EXPECT_TRUE(is_before(low, nan, Order::score));
    EXPECT_FALSE(is_before(nan, low, Order::score));
    EXPECT_TRUE(is_before(nan, low, Order::time));
    EXPECT_FALSE(is_before(nan, low, Order::latest));
    EXPECT_FALSE(is_before(nan, nan, Order::score));
}

TEST(Cluster_Query, LongestComeFirstAndWhatIsNotKnownLast)
{
    const Object_Place longer{9, 1, 1, 1, 5, 0};
    const Object_Place shorter{1, 1, 1, 1, 4, 0};
    const Object_Place unknown{0, 1, 1, 1, no_duration, 0};
    EXPECT_TRUE(is_before(longer, shorter, Order::duration));
    EXPECT_TRUE(is_before(shorter, unknown, Order::duration));
    EXPECT_FALSE(is_before(unknown, shorter, Order::duration));
}

TEST(Cluster_Query, AsksOtherPresetsForNoColour)
{
    Filter filter;
    filter.colors = {set_of(ns__ColorPreset__red)};
    filter.min_area = 19.5F;
    const std::string sql = query_of_places("kr", filter, {-5, 7}, nullptr, 10);
    EXPECT_THAT(sql, HasSubstr("first_seen_us BETWEEN -5 AND 7 AND (presets != "));
    EXPECT_THAT(sql, HasSubstr(" OR (red) >= 20)"));
    EXPECT_THAT(sql, HasSubstr(" LIMIT 10 "));
}

// Spool

std::string spool_file()
{
    return fresh_folder() + "/spool";
}

constexpr std::size_t plenty = std::size_t{1} << 20U;

TEST(Spool, KeepsABatchAndItsNumberOverARestart)
{
    const std::string file = spool_file();
    std::uint64_t number = 0;
    {
        Spool spool(file, "store", 3, plenty);
        spool.add(Row_Kind::object, 4, 16'000, "one");
        spool.add(Row_Kind::object, 1, 16'000, "two"); // 4 and 1 are the same of three shards
        const std::optional<Batch> batch = spool.take({true, true, true}, true);
        ASSERT_TRUE(batch);
        EXPECT_EQ(batch->shard, 1U);
        EXPECT_EQ(batch->day, 16'000);
        EXPECT_FALSE(batch->was_sent);
        EXPECT_THAT(batch->rows, ElementsAre("one", "two"));
        number = batch->number;
        spool.add(Row_Kind::object, 1, 16'000, "three"); // comes too late for it
    }
    Spool spool(file, "store", 3, plenty);
    EXPECT_EQ(spool.count(), 3U);
    const std::optional<Batch> again = spool.take({true, true, true}, true);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->number, number);
    EXPECT_TRUE(again->was_sent);
    EXPECT_THAT(again->rows, ElementsAre("one", "two"));
    spool.remove(*again);
    const std::optional<Batch> next = spool.take({true, true, true}, true);
    ASSERT_TRUE(next);
    EXPECT_NE(next->number, number);
    EXPECT_THAT(next->rows, ElementsAre("three"));
    spool.remove(*next);
    EXPECT_EQ(spool.count(), 0U);
    EXPECT_FALSE(spool.take({true, true, true}, true));
}

TEST(Spool, ABatchHasOneKindOneShardAndOneDay)
{
    Spool spool(spool_file(), "store", 2, plenty);
    spool.add(Row_Kind::object, 0, 1, "a");
    spool.add(Row_Kind::object, 0, 2, "b");
    spool.add(Row_Kind::object, 1, 1, "c");
    spool.add(Row_Kind::picture, 0, 1, "d");
    std::vector<std::string> rows;
    while (const std::optional<Batch> batch = spool.take({true, true}, true)) {
        ASSERT_EQ(batch->rows.size(), 1U);
        rows.push_back(batch->rows[0]);
        spool.remove(*batch);
    }
    EXPECT_THAT(rows, testing::UnorderedElementsAre("a", "b", "c", "d"));
}

TEST(Spool, LeavesTheRowsOfAShardThatIsAway)
{
    Spool spool(spool_file(), "store", 2, plenty);
    spool.add(Row_Kind::object, 0, 1, "away");
    spool.add(Row_Kind::object, 1, 1, "there");
    const std::optional<Batch> batch = spool.take({false, true}, true);
    ASSERT_TRUE(batch);
    EXPECT_THAT(batch->rows, ElementsAre("there"));
    spool.remove(*batch);
    EXPECT_FALSE(spool.take({false, true}, true));
    EXPECT_EQ(spool.count(), 1U);
}

TEST(Spool, WaitsASecondForMoreUnlessThereIsNoTime)
{
    Spool spool(spool_file(), "store", 1, plenty);
    spool.add(Row_Kind::object, 0, 1, "row");
    EXPECT_FALSE(spool.take({true}, false));
    EXPECT_TRUE(spool.take({true}, true));
}

TEST(Spool, ABatchHasTenThousandRowsAndSomeMegabytesAtMost)
{
    Spool spool(spool_file(), "store", 1, std::size_t{1} << 30U);
    const std::string half(Spool::most_bytes / 2, 'x');
    for (int k = 0; k < 3; ++k)
        spool.add(Row_Kind::object, 0, 1, half);
    const std::optional<Batch> batch =
        spool.take({true}, false); // full, so that nothing is waited for
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->rows.size(), 2U);
}

TEST(Spool_Slow, IsFullAtItsSizeAndSaysSo)
{
    const std::string file = spool_file();
    Spool spool(file, "store", 1, 10);
    spool.add(Row_Kind::object, 0, 1, "12345678901"); // one is taken, whatever its size
    try {
        spool.add(Row_Kind::object, 0, 1, "1");
        FAIL() << "it took more than it has room for";
    } catch (const Failure& failure) {
        EXPECT_THAT(failure.what(), HasSubstr(file + " is full: 1 rows wait for the store"));
    }
    EXPECT_EQ(spool.count(), 1U);
    const std::optional<Batch> batch = spool.take({true}, true);
    ASSERT_TRUE(batch);
    spool.remove(*batch);
    spool.add(Row_Kind::object, 0, 1, "1");
    EXPECT_EQ(spool.count(), 1U);
}

TEST(Spool, IsOfOneStoreAndOfOneUser)
{
    const std::string file = spool_file();
    {
        Spool spool(file, "store", 1, plenty);
        EXPECT_THROW(Spool(file, "store", 1, plenty), Failure);
        spool.add(Row_Kind::object, 0, 1, "row");
    }
    try {
        const Spool other(file, "another", 1, plenty);
        FAIL() << "rows of one store would go to another";
    } catch (const Failure& failure) {
        EXPECT_THAT(failure.what(), HasSubstr(file + " has rows for store"));
    }
    EXPECT_EQ(Spool(file, "store", 1, plenty).count(), 1U);
}

std::string failure_of_spool(const std::string& file)
{
    try {
        const Spool spool(file, "store", 1, plenty);
    } catch (const Failure& failure) {
        return failure.what();
    }
    return "";
}

TEST(Spool, LeavesAnotherDatabaseAsItIs)
{
    const std::string file = spool_file();
    SQLite::Database(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE)
        .exec("CREATE TABLE other (number INTEGER)");
    const std::string before = text_of(file);
    EXPECT_THAT(failure_of_spool(file),
                HasSubstr(file + " is no spool but another SQLite database"));
    EXPECT_EQ(text_of(file), before);
}

TEST(Spool, RefusesOneOfALaterVersionWhoseRowsItWouldMistake)
{
    const std::string file = spool_file();
    Spool(file, "store", 1, plenty).add(Row_Kind::object, 0, 1, "row");
    SQLite::Database(file, SQLite::OPEN_READWRITE).exec("PRAGMA user_version = 2");
    EXPECT_THAT(failure_of_spool(file), HasSubstr(" was written by a later version"));
    SQLite::Database(file, SQLite::OPEN_READWRITE).exec("PRAGMA user_version = 1");
    EXPECT_EQ(Spool(file, "store", 1, plenty).count(), 1U);
}

TEST(Spool, SaysThatAFileIsDamaged)
{
    const std::string file = spool_file();
    std::ofstream(file) << std::string(5000, 'x');
    EXPECT_THAT(failure_of_spool(file), HasSubstr(file + " is damaged"));
    std::filesystem::remove(file);
    Spool(file, "store", 1, plenty).add(Row_Kind::object, 0, 1, std::string(50'000, 'x'));
    std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
    EXPECT_THAT(failure_of_spool(file), HasSubstr(file + " is damaged"));
}

TEST(Spool, IsAFileWhateverItsName)
{
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(fresh_folder());
    Spool(":memory:", "store", 1, plenty).add(Row_Kind::object, 0, 1, "row");
    EXPECT_EQ(Spool(":memory:", "store", 1, plenty).count(), 1U);
    std::filesystem::current_path(before);
}

TEST(Spool, KeepsWhatItHasOverAFullDisk)
{
    const std::string folder = fresh_folder();
    if (std::system(("mount -t tmpfs -o size=4m tmpfs '" + folder + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "a small disk cannot be mounted: it needs root's rights";
    std::size_t added = 0;
    {
        Spool spool(folder + "/spool", "store", 1, std::size_t{1} << 30U);
        const std::string row(1000, 'x');
        std::string failure;
        try {
            for (; added < 10'000; ++added)
                spool.add(Row_Kind::object, 0, 1, row);
        } catch (const Failure& full) {
            failure = full.what();
        }
        EXPECT_THAT(failure, HasSubstr("/spool: the disk is full"));
        EXPECT_GT(added, 100U);
        EXPECT_EQ(spool.count(), added);
    }
    EXPECT_EQ(std::system(("mount -o remount,size=40m '" + folder + "'").c_str()), 0);
    {
        Spool spool(folder + "/spool", "store", 1, std::size_t{1} << 30U); // the writer's next life
        std::size_t taken = 0;
        while (const std::optional<Batch> batch = spool.take({true}, true)) {
            taken += batch->rows.size();
            spool.remove(*batch);
        }
        EXPECT_EQ(taken, added);
        spool.add(Row_Kind::object, 0, 1, "row");
    }
    EXPECT_EQ(std::system(("umount '" + folder + "'").c_str()), 0);
}

TEST(Spool, GivesWhatHasWaitedForLongestFirstOverARestartToo)
{
    const std::string file = spool_file();
    const std::chrono::milliseconds at_once(0);
    const auto add = [](Spool& spool, std::int64_t day, const std::string& row) {
        spool.add(Row_Kind::object, 0, day, row);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    {
        Spool spool(file, "store", 1, plenty);
        add(spool, 9, "a");
        add(spool, 1, "b");
        add(spool, 9, "c");
    }
    Spool spool(file, "store", 1, plenty, at_once);
    add(spool, 5, "d");
    std::vector<std::string> rows;
    while (const std::optional<Batch> batch = spool.take({true}, false)) {
        rows.insert(rows.end(), batch->rows.begin(), batch->rows.end());
        spool.remove(*batch);
        if (rows.size() == 2)
            add(spool, 1, "e"); // of a group that goes on
    }
    EXPECT_THAT(rows, ElementsAre("a", "c", "b", "e", "d"));
    EXPECT_EQ(spool.count(), 0U);
}

} // namespace

} // namespace video_search
