// Each family does what the library does, through the C interface.

#include <KRCommon/capi/Capi_testing.h>
#include <KRCommon/capi/krcommon_c.h>
#include <KRCommon/colors/Colors.h>
#include <KRCommon/platform/Platform_testing.h>
#include <tests/support/Temp_Folder.h>

#include <ace/Log_Msg.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using kr_c_testing::bytes_of;
using kr_c_testing::sized;
using kr_c_testing::text_of;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

TEST(CLibrary, TellsItsVersionAndWhatItCan)
{
    EXPECT_EQ(1U, kr_c_abi());
    EXPECT_EQ(10'000U, kr_c_version());
    EXPECT_STREQ("1.0.0", kr_c_version_text());
    EXPECT_EQ(511U, kr_c_capabilities());
    EXPECT_STRNE("", kr_c_instructions());
}

constexpr std::string_view red_and_blue =
    "<configuration><colors><presets>"
    "<preset color='red' rgb='FF0000' hue_from='340' hue_to='20' sat_from='0.5' sat_to='1' "
    "val_from='0.5' val_to='1'/>"
    "<preset color='dark_blue' rgb='0000AA' hue_from='200' hue_to='260' sat_from='0.5' sat_to='1' "
    "val_from='0.3' val_to='1'/>"
    "</presets></colors></configuration>";

// A classifier of a document.
class CColors : public testing::Test {
protected:
    CColors()
    {
        kr_c_owned_configuration configuration = nullptr;
        EXPECT_EQ(KR_C_OK, kr_c_configuration_check(red_and_blue.data(), red_and_blue.size(),
                                                    &configuration));
        EXPECT_EQ(KR_C_OK, kr_c_configuration_colors(configuration, &colors_));
        EXPECT_EQ(KR_C_OK,
                  kr_c_configuration_destroy(&configuration)); // the classifier outlives it
    }
    ~CColors() override { EXPECT_EQ(KR_C_OK, kr_c_colors_destroy(&colors_)); }

    kr_c_owned_colors colors_ = nullptr;
};

TEST_F(CColors, NamesPresets)
{
    EXPECT_STREQ("white", kr_c_preset_name(KR_C_WHITE));
    EXPECT_STREQ("purple", kr_c_preset_name(KR_C_PURPLE));
    for (const kr_c_int32 none : {0, 14, -1, INT32_MAX, INT32_MIN})
        EXPECT_STREQ("", kr_c_preset_name(none));
    for (kr_c_int32 preset = 1; preset < KR_C_PRESETS; ++preset) {
        const char* const name = kr_c_preset_name(preset);
        kr_c_int32 number = -1;
        EXPECT_EQ(KR_C_OK, kr_c_preset_number(name, std::strlen(name), &number));
        EXPECT_EQ(preset, number);
    }
    kr_c_int32 number = -1;
    EXPECT_EQ(KR_C_NOT_FOUND, kr_c_preset_number("Red", 3, &number));
    EXPECT_EQ(KR_C_NOT_FOUND, kr_c_preset_number("", 0, &number));
    EXPECT_EQ(KR_C_BAD_UTF8, kr_c_preset_number("\xFF", 1, &number));
    EXPECT_EQ(-1, number);
}

TEST_F(CColors, ConvertsAndCompares)
{
    const kr_c_rgb orange{255, 128, 0};
    kr_c_hsv hsv{};
    ASSERT_EQ(KR_C_OK, kr_c_rgb_to_hsv(&orange, &hsv));
    EXPECT_EQ(30, hsv.hue);
    EXPECT_EQ(1.0F, hsv.saturation);
    EXPECT_EQ(1.0F, hsv.value);
    kr_c_rgb back{};
    ASSERT_EQ(KR_C_OK, kr_c_hsv_to_rgb(&hsv, &back));
    EXPECT_EQ(255, back.red);
    EXPECT_EQ(127, back.green);
    EXPECT_EQ(0, back.blue);
    EXPECT_EQ(20.0F, kr_c_angle_distance(350, 10));
    EXPECT_EQ(-340.0F, kr_c_angle_distance(10, 350));
    const kr_c_hsv first{350, 0.9F, 0.9F};
    const kr_c_hsv other{10, 0.9F, 0.9F};
    const kr_c_hsv tolerance{30, 0.2F, 0.2F};
    kr_c_int32 is_similar = -1;
    ASSERT_EQ(KR_C_OK, kr_c_is_color_similar(&first, &other, 1, &tolerance, &is_similar));
    EXPECT_EQ(1, is_similar);
    ASSERT_EQ(KR_C_OK, kr_c_is_color_similar(&other, &first, 1, &tolerance, &is_similar));
    EXPECT_EQ(0, is_similar);
}

TEST_F(CColors, FallIntoThePresetsOfTheClassifier)
{
    const kr_c_hsv red{0, 0.9F, 0.9F};
    kr_c_uint32 mask = 99;
    ASSERT_EQ(KR_C_OK, kr_c_color_presets(colors_, &red, &mask));
    EXPECT_EQ(1U << KR_C_RED, mask);
    ASSERT_EQ(KR_C_OK, kr_c_color_presets(nullptr, &red, &mask)); // unit tests load no file
    EXPECT_EQ(0U, mask);
    kr_c_rgb palette[2] = {};
    std::size_t count = 0;
    EXPECT_EQ(KR_C_BUFFER_TOO_SMALL, kr_c_color_palette(colors_, palette, 1, &count));
    EXPECT_EQ(2U, count);
    EXPECT_EQ(0, palette[0].red);
    EXPECT_EQ(KR_C_OK, kr_c_color_palette(colors_, palette, 2, &count));
    EXPECT_EQ(255, palette[0].red);
    EXPECT_EQ(0xAA, palette[1].blue);
}

TEST_F(CColors, ByTheBatchAreThoseOneByOne)
{
    std::vector<kr_c_uint8> pixels(3 * 500);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<kr_c_uint8>(i * 7 + i / 13);
    std::vector<kr_c_int32> hue(500);
    std::vector<float> saturation(500);
    std::vector<float> value(500);
    std::vector<kr_c_uint32> masks(500);
    std::vector<kr_c_uint8> back(3 * 500);
    // The last pixel first.
    const kr_c_uint8* const last = pixels.data() + 3 * 499;
    ASSERT_EQ(KR_C_OK, kr_c_rgb_to_hsv_batch(last, last + 1, last + 2, -3, 500, hue.data(),
                                             saturation.data(), value.data(), 4));
    ASSERT_EQ(KR_C_OK, kr_c_color_presets_batch(colors_, hue.data(), saturation.data(),
                                                value.data(), 4, 500, masks.data()));
    ASSERT_EQ(KR_C_OK,
              kr_c_hsv_to_rgb_batch(hue.data(), saturation.data(), value.data(), 4, 500,
                                    back.data(), back.data() + 500, back.data() + 1000, 1));
    for (std::size_t i = 0; i < 500; ++i) {
        kr_c_rgb rgb{};
        std::memcpy(&rgb, pixels.data() + 3 * (499 - i), 3);
        kr_c_hsv hsv{};
        kr_c_rgb_to_hsv(&rgb, &hsv);
        ASSERT_EQ(hsv.hue, hue[i]);
        ASSERT_EQ(hsv.saturation, saturation[i]);
        ASSERT_EQ(hsv.value, value[i]);
        kr_c_uint32 mask = 0;
        kr_c_color_presets(colors_, &hsv, &mask);
        ASSERT_EQ(mask, masks[i]);
        kr_c_hsv_to_rgb(&hsv, &rgb);
        ASSERT_EQ(rgb.red, back[i]);
        ASSERT_EQ(rgb.blue, back[1000 + i]);
    }
}

TEST_F(CColors, RefuseStepsThatLeadNowhere)
{
    kr_c_uint8 byte[8] = {};
    alignas(8) kr_c_int32 hue[8] = {};
    float number[8] = {};
    const auto convert = [&](kr_c_step rgb_step, std::size_t count, kr_c_step hsv_step) {
        return kr_c_rgb_to_hsv_batch(byte, byte, byte, rgb_step, count, hue, number, number,
                                     hsv_step);
    };
    EXPECT_EQ(KR_C_OK, convert(1, 2, 4));
    EXPECT_EQ(KR_C_OK, convert(0, 2, 4));
    EXPECT_EQ(KR_C_OUT_OF_RANGE, convert(1, 2, 3));
    EXPECT_EQ(KR_C_OUT_OF_RANGE, convert(1, 2, -2));
    EXPECT_EQ(KR_C_OUT_OF_RANGE, convert(std::numeric_limits<kr_c_step>::min(), 2, 4));
    EXPECT_EQ(KR_C_OUT_OF_RANGE, convert(std::numeric_limits<kr_c_step>::max(), 2, 4));
    EXPECT_EQ(KR_C_OUT_OF_RANGE, convert(0, PTRDIFF_MAX, 4));
    EXPECT_EQ(KR_C_OK,
              kr_c_rgb_to_hsv_batch(nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, 1));
}

TEST_F(CColors, OfARegionAreAddedToAHistogram)
{
    const kr_c_uint8 pixels[] = {0, 0, 255, 0, 0, 255, 255, 0, 0, 9, 9, 9}; // blue, green, red
    const kr_c_uint8 mask[] = {1, 0, 1, 1};
    auto region = sized<kr_c_color_region>();
    region.format = KR_C_BGR24;
    region.width = 2;
    region.height = 2;
    region.pixels = pixels;
    region.stride = 6;
    auto histogram = sized<kr_c_preset_histogram>();
    ASSERT_EQ(KR_C_OK, kr_c_count_color_presets(colors_, &region, &histogram));
    EXPECT_EQ(4U, histogram.pixels);
    EXPECT_EQ(2U, histogram.presets[KR_C_RED]);
    EXPECT_EQ(1U, histogram.presets[KR_C_DARK_BLUE]);
    region.mask = mask;
    region.mask_stride = 2;
    ASSERT_EQ(KR_C_OK, kr_c_count_color_presets(colors_, &region, &histogram));
    EXPECT_EQ(7U, histogram.pixels);
    EXPECT_EQ(3U, histogram.presets[KR_C_RED]);
    region.format = 4;
    EXPECT_EQ(KR_C_OUT_OF_RANGE, kr_c_count_color_presets(colors_, &region, &histogram));
    region.format = KR_C_RGB24;
    region.pixels = nullptr;
    EXPECT_EQ(KR_C_NULL_ARGUMENT, kr_c_count_color_presets(colors_, &region, &histogram));
    region.height = 0;
    EXPECT_EQ(KR_C_OK, kr_c_count_color_presets(colors_, &region, &histogram));
    EXPECT_EQ(7U, histogram.pixels);
}

TEST(CConfiguration, OfADocumentTellsMistakesAndRanges)
{
    std::string document(red_and_blue);
    document.replace(document.find("dark_blue"), 9, "dark_red");
    kr_c_owned_configuration configuration = nullptr;
    ASSERT_EQ(KR_C_OK, kr_c_configuration_check(document.data(), document.size(), &configuration));
    auto summary = sized<kr_c_configuration_summary>();
    ASSERT_EQ(KR_C_OK, kr_c_configuration_get_summary(configuration, &summary));
    EXPECT_EQ(1U, summary.errors);
    EXPECT_EQ(1, summary.is_complete);
    auto error = sized<kr_c_configuration_error>();
    ASSERT_EQ(KR_C_OK, kr_c_configuration_get_error(configuration, 0, &error));
    EXPECT_EQ(1U, error.line);
    const auto text = text_of([&](char* out, std::size_t capacity, std::size_t* length) {
        return kr_c_configuration_error_text(configuration, 0, out, capacity, length);
    });
    EXPECT_EQ("line:1-'color'-Value does not match enumerations", text);
    EXPECT_EQ(document, text_of([&](char* out, std::size_t capacity, std::size_t* length) {
                  return kr_c_configuration_text(configuration, out, capacity, length);
              }));
    EXPECT_THAT(document.substr(static_cast<std::size_t>(error.begin),
                                static_cast<std::size_t>(error.end - error.begin)),
                HasSubstr("dark_red"));
    EXPECT_EQ(KR_C_NOT_FOUND, kr_c_configuration_get_error(configuration, 1, &error));
    auto range = sized<kr_c_configured_range>();
    ASSERT_EQ(KR_C_OK, kr_c_configuration_get_range(configuration, 0, &range));
    EXPECT_EQ(KR_C_RED, range.preset);
    EXPECT_EQ(340, range.hue_from);
    EXPECT_EQ(20, range.hue_to);
    EXPECT_EQ(0.5F, range.saturation_from);
    EXPECT_EQ(255, range.rgb.red);
    EXPECT_EQ(KR_C_NOT_FOUND, kr_c_configuration_get_range(configuration, summary.ranges, &range));
    EXPECT_EQ(KR_C_OK, kr_c_configuration_destroy(&configuration));
}

TEST(CConfiguration, OfTheProcessIsToldAsItIs)
{
    kr_c_int32 is_read = -1;
    EXPECT_EQ(KR_C_OK, kr_c_configuration_is_read(&is_read));
    EXPECT_EQ(0, is_read); // unit tests load no file
    text_of([](char* out, std::size_t capacity, std::size_t* length) {
        return kr_c_configuration_path(out, capacity, length);
    });
    text_of([](char* out, std::size_t capacity, std::size_t* length) {
        return kr_c_configuration_problem(out, capacity, length);
    });
}

// Ends as ACE is at process start.
class CLog : public testing::Test {
protected:
    CLog() { kr_c_log_set_options(&quiet_); }
    ~CLog() override
    {
        EXPECT_EQ(KR_C_OK, kr_c_log_close(&log_));
        auto none = sized<kr_c_log_options>();
        EXPECT_EQ(KR_C_OK, kr_c_log_set_options(&none));
        EXPECT_EQ(KR_C_OK, kr_c_log_set_sizes(6'291'456, 104'857'600));
        ACE_Log_Msg* const log = ACE_Log_Msg::instance();
        log->msg_ostream(&std::cerr);
        log->clr_flags(ACE_Log_Msg::OSTREAM);
        log->set_flags(ACE_Log_Msg::STDERR);
        log->priority_mask(0x7FFFFFFF, ACE_Log_Msg::PROCESS);
    }

    kr_c_error open(const std::string& folder, const std::string& prefix)
    {
        return kr_c_log_open(folder.data(), folder.size(), prefix.data(), prefix.size(), &log_);
    }

    std::string text() const
    {
        std::string all;
        for (const std::string& name : folder_.names())
            all += read_text(folder_.path(name));
        return all;
    }

    static void line(kr_c_int32 priority, const std::string& text)
    {
        EXPECT_EQ(KR_C_OK, kr_c_log_line(priority, text.data(), text.size()));
    }

    Temp_Folder folder_;
    kr_c_owned_log log_ = nullptr;
    kr_c_log_options quiet_{sizeof quiet_, KR_C_LOG_SILENCES_STDERR, 0, 0};
};

class CLog_Slow : public CLog {};

TEST_F(CLog, WritesLinesByLevel)
{
    ASSERT_EQ(KR_C_OK, kr_c_log_set_level(2));
    ASSERT_EQ(KR_C_OK, open(folder_.path(), "host"));
    line(KR_C_LOG_DEBUG, "one");
    line(KR_C_LOG_INFO, "not wanted");
    line(KR_C_LOG_ERROR, "tw\no");
    line(KR_C_LOG_EMERGENCY, "3 %s \xC3\xA9");
    EXPECT_EQ(KR_C_OUT_OF_RANGE, kr_c_log_line(4, "x", 1));
    EXPECT_EQ(KR_C_OUT_OF_RANGE, kr_c_log_line(-1, "x", 1));
    EXPECT_EQ(KR_C_OUT_OF_RANGE, kr_c_log_set_level(5));
    const std::string all = text();
    EXPECT_THAT(all, HasSubstr(" DBG one\n"));
    EXPECT_THAT(all, testing::Not(HasSubstr("not wanted")));
    EXPECT_THAT(all, HasSubstr("*ERR tw\\no\n"));
    EXPECT_THAT(all, HasSubstr("*EMR 3 %s \xC3\xA9\n"));
    auto status = sized<kr_c_log_status>();
    ASSERT_EQ(KR_C_OK, kr_c_log_get_status(&status));
    EXPECT_EQ(1, status.is_good);
    EXPECT_EQ(2, status.level);
    EXPECT_EQ(std::filesystem::file_size(folder_.path(*folder_.names().begin())),
              status.file_bytes);
    EXPECT_LE(3U, status.lines);
    const std::string file = text_of([](char* out, std::size_t capacity, std::size_t* length) {
        return kr_c_log_file(out, capacity, length);
    });
    EXPECT_THAT(file, HasSubstr("host_"));
    EXPECT_THAT(file, EndsWith("_part_00.log"));
    kr_c_int32 is_good = 0;
    EXPECT_EQ(KR_C_OK, kr_c_log_reopen(&is_good));
    EXPECT_EQ(1, is_good);
}

TEST_F(CLog, IsThereOnce)
{
    ASSERT_EQ(KR_C_OK, open(folder_.path(), "host"));
    kr_c_owned_log second = nullptr;
    EXPECT_EQ(KR_C_IN_USE, kr_c_log_open("a", 1, "b", 1, &second));
    EXPECT_EQ(nullptr, second);
    ASSERT_EQ(KR_C_OK, kr_c_log_close(&log_));
    EXPECT_EQ(nullptr, log_);
    ASSERT_EQ(KR_C_OK, open(folder_.path(), "again"));
}

TEST_F(CLog, RefusesNamesThatItCannotHave)
{
    EXPECT_EQ(KR_C_OUT_OF_RANGE, open(folder_.path(), "a_part_b"));
    EXPECT_EQ(KR_C_OUT_OF_RANGE, open(std::string("a\0b", 3), "host"));
    EXPECT_EQ(KR_C_BAD_UTF8, open("\xC3", "host"));
    EXPECT_EQ(KR_C_OK, open(folder_.path(), "host")); // its place is free still
}

TEST_F(CLog, IsTurnedForATimeOrUntilItIsStopped)
{
    ASSERT_EQ(KR_C_OK, open(folder_.path(), "host"));
    EXPECT_EQ(KR_C_OK, kr_c_log_run(log_, 0));
    EXPECT_EQ(KR_C_OK, kr_c_log_run(log_, 20'000));
    EXPECT_EQ(KR_C_OK, kr_c_log_stop(log_)); // the next one
    EXPECT_EQ(KR_C_OK, kr_c_log_run(log_, -1));
    std::atomic<kr_c_error> result{-1};
    std::thread turner([&] {
        do
            result = kr_c_log_run(log_, -1);
        while (result == KR_C_IN_USE); // by the loop below
    });
    kr_c_error second = KR_C_OK;
    while (second == KR_C_OK) // until the other is in it
        second = kr_c_log_run(log_, 0);
    EXPECT_EQ(KR_C_IN_USE, second);
    EXPECT_EQ(KR_C_OK, kr_c_log_stop(log_));
    turner.join();
    EXPECT_EQ(KR_C_OK, result);
    for (int i = 0; i < 100'000; ++i) // nobody takes these
        ASSERT_EQ(KR_C_OK, kr_c_log_stop(log_));
}

TEST_F(CLog, IsClosedWhileAThreadTurnsIt)
{
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(KR_C_OK, open(folder_.path(), "host"));
        kr_c_log* const used = log_;
        std::atomic<kr_c_error> result{-1};
        std::thread turner([&] { result = kr_c_log_run(used, -1); });
        EXPECT_EQ(KR_C_OK, kr_c_log_close(&log_));
        turner.join();
        EXPECT_TRUE(result == KR_C_OK || result == KR_C_BAD_HANDLE) << result;
        EXPECT_EQ(KR_C_BAD_HANDLE, kr_c_log_run(used, 0));
    }
}

TEST_F(CLog_Slow, RotatesOnTheThreadThatTurnsIt)
{
    ASSERT_EQ(KR_C_OK, kr_c_log_set_sizes(1, 1'000'000));
    std::uint32_t file_size = 0;
    std::uint32_t total_size = 0;
    ASSERT_EQ(KR_C_OK, kr_c_log_get_sizes(&file_size, &total_size));
    EXPECT_EQ(1U, file_size);
    EXPECT_EQ(1'000'000U, total_size);
    ASSERT_EQ(KR_C_OK, open(folder_.path(), "host"));
    line(KR_C_LOG_ERROR, "in the first part");
    EXPECT_EQ(KR_C_OK, kr_c_log_run(log_, 5'500'000));
    line(KR_C_LOG_ERROR, "in the second");
    EXPECT_EQ(2U, folder_.names().size());
}

TEST_F(CLog, TakesEachOptionAndNoOther)
{
    for (std::uint32_t flag = 1; flag != 0; flag <<= 1) {
        const kr_c_log_options options{sizeof options, flag, 7, 8};
        ASSERT_EQ(flag <= 128 ? KR_C_OK : KR_C_OUT_OF_RANGE, kr_c_log_set_options(&options));
        auto set = sized<kr_c_log_options>();
        ASSERT_EQ(KR_C_OK, kr_c_log_get_options(&set));
        EXPECT_EQ(flag <= 128 ? flag : 128U, set.flags); // the last one that was taken
        EXPECT_EQ(7U, set.early_bytes);
        EXPECT_EQ(8U, set.ring_lines);
    }
}

TEST(CTime, HasDatesAndTexts)
{
    const kr_c_int64 time = 1'709'622'489'000'123; // 2024/03/05 07:08:09.000123
    kr_c_date date{};
    ASSERT_EQ(KR_C_OK, kr_c_time_to_date(time, &date));
    EXPECT_EQ(2024, date.year);
    EXPECT_EQ(3, date.month);
    EXPECT_EQ(5, date.day);
    EXPECT_EQ(7, date.hour);
    EXPECT_EQ(8, date.minute);
    EXPECT_EQ(9, date.second);
    EXPECT_EQ(123, date.microsecond);
    EXPECT_EQ(2, date.weekday);
    kr_c_int64 back = 0;
    ASSERT_EQ(KR_C_OK, kr_c_time_from_date(&date, &back));
    EXPECT_EQ(time, back);
    date.microsecond = 1'000'000;
    EXPECT_EQ(KR_C_OUT_OF_RANGE, kr_c_time_from_date(&date, &back));
    date.microsecond = 0;
    date.year = 1969;
    EXPECT_EQ(KR_C_OUT_OF_RANGE, kr_c_time_from_date(&date, &back));
    for (const kr_c_int64 extreme :
         {std::numeric_limits<kr_c_int64>::min(), std::numeric_limits<kr_c_int64>::max()})
        EXPECT_EQ(KR_C_OK, kr_c_time_to_date(extreme, &date));

    const auto text = [&](kr_c_int32 fraction) {
        return text_of([&](char* out, std::size_t capacity, std::size_t* length) {
            return kr_c_time_to_text(time, fraction, out, capacity, length);
        });
    };
    EXPECT_EQ("2024/03/05 07:08:09.000123", text(KR_C_FRACTION_MICROSECONDS));
    EXPECT_EQ("2024/03/05 07:08:09.000", text(KR_C_FRACTION_MILLISECONDS));
    EXPECT_EQ("2024/03/05 07:08:09", text(KR_C_FRACTION_NONE));
    char out[64];
    std::size_t length = 0;
    for (const kr_c_int32 none : {KR_C_FRACTION_ANY + 0, 1, 7, INT32_MAX, 256})
        EXPECT_EQ(KR_C_OUT_OF_RANGE, kr_c_time_to_text(time, none, out, 64, &length));
    EXPECT_EQ(KR_C_OUT_OF_RANGE,
              kr_c_time_to_text(std::numeric_limits<kr_c_int64>::max(), 0, out, 64, &length));
    EXPECT_EQ(KR_C_OK,
              kr_c_time_from_text("2024/03/05 7:08", 15, KR_C_FRACTION_ANY, &back, nullptr));
    EXPECT_EQ(1'709'622'480'000'000, back);
    std::size_t position = 0;
    EXPECT_EQ(KR_C_TEXT_RANGE,
              kr_c_time_from_text("2024/13/05 07:08:09", 19, KR_C_FRACTION_NONE, &back, &position));
    EXPECT_EQ(5U, position);
    EXPECT_EQ(1'709'622'480'000'000, back);
}

TEST(CTime, HasIso8601AndDurations)
{
    EXPECT_EQ("2024-03-05T08:08:09.000+01:00",
              text_of([&](char* out, std::size_t capacity, std::size_t* length) {
                  return kr_c_time_to_iso8601(1'709'622'489'000'123, KR_C_FRACTION_MILLISECONDS, 60,
                                              out, capacity, length);
              }));
    kr_c_int64 time = 0;
    kr_c_int32 offset = 0;
    EXPECT_EQ(KR_C_OK,
              kr_c_time_from_iso8601("2024-03-05T08:08:09+01:00", 25, &time, &offset, nullptr));
    EXPECT_EQ(1'709'622'489'000'000, time);
    EXPECT_EQ(60, offset);
    EXPECT_EQ("1 h 02 min", text_of([&](char* out, std::size_t capacity, std::size_t* length) {
                  return kr_c_duration_to_text(3'725'000'000, out, capacity, length);
              }));
    EXPECT_EQ(KR_C_OK, kr_c_duration_from_text("-1d", 3, &time, nullptr));
    EXPECT_EQ(-86'400'000'000, time);
    EXPECT_EQ(KR_C_OK, kr_c_duration_from_text("999999999999 d", 14, &time, nullptr));
    EXPECT_EQ(std::numeric_limits<kr_c_int64>::max(), time);
}

TEST(CGuid, IsMadeAndRead)
{
    kr_c_guid guids[3] = {};
    ASSERT_EQ(KR_C_OK, kr_c_guid_create(7, guids, 3));
    const auto text = [](const kr_c_guid& guid) {
        return text_of([&](char* out, std::size_t capacity, std::size_t* length) {
            return kr_c_guid_to_text(&guid, out, capacity, length);
        });
    };
    EXPECT_LT(text(guids[0]), text(guids[1]));
    EXPECT_LT(text(guids[1]), text(guids[2]));
    EXPECT_EQ('7', text(guids[0])[14]);
    EXPECT_EQ(KR_C_OUT_OF_RANGE, kr_c_guid_create(5, guids, 3));
    kr_c_guid read{};
    const std::string id = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
    ASSERT_EQ(KR_C_OK, kr_c_guid_from_text(id.data(), id.size(), &read, nullptr));
    EXPECT_EQ(0x6F9619FFU, read.data1);
    EXPECT_EQ(0x8B86, read.data2);
    EXPECT_EQ(0xD011, read.data3);
    EXPECT_THAT(read.data4, ElementsAre(0xB4, 0x2D, 0, 0xC0, 0x4F, 0xC9, 0x64, 0xFF));
    EXPECT_EQ("6f9619ff-8b86-d011-b42d-00c04fc964ff", text(read));
    std::size_t position = 99;
    EXPECT_EQ(KR_C_TEXT_CUT, kr_c_guid_from_text(id.data(), 10, &read, &position));
    EXPECT_EQ(10U, position);
}

TEST(CTexts, AreCodedAndDecoded)
{
    EXPECT_EQ("TWE=", text_of([](char* out, std::size_t capacity, std::size_t* length) {
                  return kr_c_base64_encode("Ma", 2, 0, out, capacity, length);
              }));
    const auto decode = [](const char* text, kr_c_int32 is_lenient) {
        return bytes_of([&](std::uint8_t* out, std::size_t capacity, std::size_t* size) {
            return kr_c_base64_decode(text, std::strlen(text), is_lenient, out, capacity, size,
                                      nullptr);
        });
    };
    EXPECT_THAT(decode("TWE=", 0), ElementsAre('M', 'a'));
    EXPECT_THAT(decode("TWE", 1), ElementsAre('M', 'a'));
    std::size_t size = 0;
    std::size_t position = 9;
    EXPECT_EQ(KR_C_TEXT_CUT, kr_c_base64_decode("TWE", 3, 0, nullptr, 0, &size, &position));
    EXPECT_EQ(3U, position);
    const std::string hex = text_of([](char* out, std::size_t capacity, std::size_t* length) {
        return kr_c_encrypt_string("Pass-1", 6, out, capacity, length);
    });
    EXPECT_EQ(32U, hex.size());
    EXPECT_EQ("Pass-1", text_of([&](char* out, std::size_t capacity, std::size_t* length) {
                  return kr_c_decrypt_string(hex.data(), hex.size(), out, capacity, length);
              }));
}

TEST(CTexts, ChangeTheirCodePage)
{
    const std::string euro = "25 \xE2\x82\xAC \xF0\x9F\x98\x80";
    std::uint16_t units[16] = {};
    std::size_t length = 0;
    ASSERT_EQ(KR_C_OK, kr_c_utf8_to_utf16(euro.data(), euro.size(), units, 16, &length));
    EXPECT_EQ(7U, length);
    EXPECT_EQ(0x20AC, units[3]);
    EXPECT_EQ(0xD83D, units[5]);
    EXPECT_EQ(0xDE00, units[6]);
    EXPECT_EQ(0, units[7]);
    EXPECT_EQ(KR_C_BUFFER_TOO_SMALL,
              kr_c_utf8_to_utf16(euro.data(), euro.size(), units, 6, &length));
    EXPECT_EQ(euro, text_of([&](char* out, std::size_t capacity, std::size_t* size) {
                  return kr_c_utf16_to_utf8(units, 7, out, capacity, size);
              }));
    EXPECT_EQ("\xEF\xBF\xBD", text_of([&](char* out, std::size_t capacity, std::size_t* size) {
                  return kr_c_utf16_to_utf8(units + 6, 1, out, capacity, size);
              }));
    EXPECT_EQ("abc", text_of([&](char* out, std::size_t capacity, std::size_t* size) {
                  return kr_c_utf8_to_ansi("abc", 3, out, capacity, size);
              }));
    EXPECT_EQ("abc", text_of([&](char* out, std::size_t capacity, std::size_t* size) {
                  return kr_c_ansi_to_utf8("abc", 3, out, capacity, size);
              }));
}

TEST(CTexts, OfBadUtf8AreRefused)
{
    kr_c_int32 preset = 0;
    for (const char* bad : {"\x80", "\xC3", "\xC0\xAF", "\xE0\x80\x80", "\xED\xA0\x80",
                            "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80", "a\xE2\x82", "\xFF"})
        EXPECT_EQ(KR_C_BAD_UTF8, kr_c_preset_number(bad, std::strlen(bad), &preset)) << bad;
    for (const char* good : {"\xC2\x80", "\xED\x9F\xBF", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF"})
        EXPECT_EQ(KR_C_NOT_FOUND, kr_c_preset_number(good, std::strlen(good), &preset)) << good;
}

TEST(CSha1, IsThatOfTheStandardAndThatOfTheServices)
{
    kr_c_owned_sha1 sha1 = nullptr;
    ASSERT_EQ(KR_C_OK, kr_c_sha1_create(&sha1));
    ASSERT_EQ(KR_C_OK, kr_c_sha1_feed(sha1, "ab", 2));
    ASSERT_EQ(KR_C_OK, kr_c_sha1_feed(sha1, nullptr, 0));
    ASSERT_EQ(KR_C_OK, kr_c_sha1_feed(sha1, "c", 1));
    std::uint8_t digest[KR_C_SHA1_SIZE] = {};
    ASSERT_EQ(KR_C_OK, kr_c_sha1_digest(sha1, digest));
    EXPECT_THAT(digest, ElementsAre(0xA9, 0x99, 0x3E, 0x36, 0x47, 0x06, 0x81, 0x6A, 0xBA, 0x3E,
                                    0x25, 0x71, 0x78, 0x50, 0xC2, 0x6C, 0x9C, 0xD0, 0xD8, 0x9D));
    const auto text = [&](kr_c_int32 is_word_reversed) {
        return text_of([&](char* out, std::size_t capacity, std::size_t* length) {
            return kr_c_sha1_text(sha1, is_word_reversed, out, capacity, length);
        });
    };
    EXPECT_EQ("A9993E364706816ABA3E25717850C26C9CD0D89D", text(0));
    EXPECT_EQ("363E99A96A81064771253EBA6CC250789DD8D09C", text(1));
    EXPECT_EQ(KR_C_WRONG_STATE, kr_c_sha1_feed(sha1, "x", 1));
    EXPECT_EQ("A9993E364706816ABA3E25717850C26C9CD0D89D", text(0));
    ASSERT_EQ(KR_C_OK, kr_c_sha1_reset(sha1));
    const Temp_Folder folder;
    const std::string path = folder.write("abc", "abc");
    ASSERT_EQ(KR_C_OK, kr_c_sha1_feed_file(sha1, path.data(), path.size()));
    EXPECT_EQ("A9993E364706816ABA3E25717850C26C9CD0D89D", text(0));
    ASSERT_EQ(KR_C_OK, kr_c_sha1_reset(sha1));
    EXPECT_EQ(KR_C_SYSTEM, kr_c_sha1_feed_file(sha1, "no such file", 12));
    EXPECT_EQ(KR_C_OK, kr_c_sha1_destroy(&sha1));
}

TEST(CUrl, TellsItsParts)
{
    const std::string text = "rtsp://admin:p%40ss@10.0.0.5/live?channel=1+2&x#f";
    kr_c_owned_url url = nullptr;
    ASSERT_EQ(KR_C_OK, kr_c_url_parse(text.data(), text.size(), &url, nullptr));
    const auto part = [&](kr_c_int32 number) {
        return text_of([&](char* out, std::size_t capacity, std::size_t* length) {
            return kr_c_url_part(url, number, out, capacity, length);
        });
    };
    EXPECT_EQ(text, part(KR_C_URL_TEXT));
    EXPECT_EQ("rtsp", part(KR_C_URL_SCHEME));
    EXPECT_EQ("admin", part(KR_C_URL_USER));
    EXPECT_EQ("p@ss", part(KR_C_URL_PASSWORD));
    EXPECT_EQ("10.0.0.5", part(KR_C_URL_HOST));
    EXPECT_EQ("", part(KR_C_URL_ZONE));
    EXPECT_EQ("/live", part(KR_C_URL_PATH));
    EXPECT_EQ("channel=1+2&x", part(KR_C_URL_QUERY));
    EXPECT_EQ("f", part(KR_C_URL_FRAGMENT));
    EXPECT_THAT(part(KR_C_URL_LOG_TEXT), StartsWith("rtsp://admin:***@10.0.0.5/live"));
    std::size_t length = 0;
    EXPECT_EQ(KR_C_OUT_OF_RANGE, kr_c_url_part(url, 10, nullptr, 0, &length));
    EXPECT_EQ(KR_C_OUT_OF_RANGE, kr_c_url_part(url, -1, nullptr, 0, &length));
    kr_c_int32 number = 0;
    EXPECT_EQ(KR_C_OK, kr_c_url_port(url, &number));
    EXPECT_EQ(554, number);
    EXPECT_EQ(KR_C_OK, kr_c_url_host_kind(url, &number));
    EXPECT_EQ(KR_C_HOST_IPV4, number);
    EXPECT_EQ("1 2", text_of([&](char* out, std::size_t capacity, std::size_t* size) {
                  return kr_c_url_query_value(url, "channel", 7, out, capacity, size);
              }));
    EXPECT_EQ(KR_C_NOT_FOUND, kr_c_url_query_value(url, "y", 1, nullptr, 0, &length));
    EXPECT_THAT(text_of([&](char* out, std::size_t capacity, std::size_t* size) {
                    return kr_c_url_with_credentials(url, "u", 1, "p/w", 3, out, capacity, size);
                }),
                StartsWith("rtsp://u:p%2Fw@10.0.0.5/live"));
    EXPECT_EQ(KR_C_OK, kr_c_url_destroy(&url));
    std::size_t position = 0;
    EXPECT_EQ(KR_C_TEXT_PORT, kr_c_url_parse("rtsp://a:b/", 11, &url, &position));
    EXPECT_EQ(9U, position);
    EXPECT_EQ(nullptr, url);
    EXPECT_EQ("rtsp://***@cam", text_of([&](char* out, std::size_t capacity, std::size_t* size) {
                                    return kr_c_url_log_text("rtsp://a:b@cam:x", 14, out, capacity,
                                                             size);
                                }).replace(7, 5, "***"));
    EXPECT_EQ("a%20b", text_of([&](char* out, std::size_t capacity, std::size_t* size) {
                  return kr_c_percent_encode("a b", 3, out, capacity, size);
              }));
    EXPECT_EQ("a b", text_of([&](char* out, std::size_t capacity, std::size_t* size) {
                  return kr_c_percent_decode("a%20b", 5, out, capacity, size, nullptr);
              }));
    EXPECT_EQ(KR_C_TEXT_CUT, kr_c_percent_decode("a%2", 3, nullptr, 0, &length, &position));
}

TEST(CFileVersion, IsThatOfTheResources)
{
    const std::string path = std::string(KR_VERSION_SAMPLES) + "/x64_6.3.2.15.dll";
    const auto part = [&](kr_c_int32 number) {
        return text_of([&](char* out, std::size_t capacity, std::size_t* length) {
            return kr_c_file_version(path.data(), path.size(), number, out, capacity, length);
        });
    };
    EXPECT_EQ("6.3.2.15", part(KR_C_FILE_VERSION));
    EXPECT_THAT(part(KR_C_FILE_SUMMARY), EndsWith("x64_6.3.2.15.dll 6.3.2.15"));
    std::size_t length = 0;
    EXPECT_EQ(KR_C_NOT_FOUND,
              kr_c_file_version(path.data(), path.size(), KR_C_FILE_SONAME, nullptr, 0, &length));
    EXPECT_EQ(KR_C_NOT_FOUND, kr_c_file_version("none", 4, KR_C_FILE_VERSION, nullptr, 0, &length));
    EXPECT_EQ(KR_C_OUT_OF_RANGE, kr_c_file_version("none", 4, 4, nullptr, 0, &length));
    EXPECT_EQ(KR_C_OUT_OF_RANGE, kr_c_file_version("a\0b", 3, 0, nullptr, 0, &length));
    std::uint16_t numbers[4] = {9, 9, 9, 9};
    EXPECT_EQ(KR_C_OK, kr_c_version_from_text("6.3", 3, numbers, nullptr));
    EXPECT_THAT(numbers, ElementsAre(6, 3, 0, 0));
    EXPECT_EQ(KR_C_TEXT_RANGE, kr_c_version_from_text("65536", 5, numbers, nullptr));
    EXPECT_THAT(numbers, ElementsAre(6, 3, 0, 0));
}

TEST(CEventLog, MakesTheTextOfAnEvent)
{
    kr_c_owned_event_log events = nullptr;
    ASSERT_EQ(KR_C_OK, kr_c_event_log_create("Video Server", 12, 0, &events));
    const kr_c_parameter parameters[] = {{"VmsName", 7, "caf\xC3\xA9", 5}, {"Secret", 6, "x", 1}};
    const kr_c_parameter entity[] = {{"Camera", 6, "7", 1}};
    const auto text = [&](kr_c_int32 code) {
        return text_of([&](char* out, std::size_t capacity, std::size_t* length) {
            return kr_c_event_log_text(events, code, "lost", 4, parameters, 2, entity, 1, out,
                                       capacity, length);
        });
    };
    EXPECT_EQ("Message = lost\nVmsName = caf\xE9\nCamera = 7\n", text(1));
    EXPECT_EQ("Message = lost", text(15));
    const kr_c_parameter wrong{nullptr, 1, "x", 1};
    std::size_t length = 0;
    EXPECT_EQ(KR_C_NULL_ARGUMENT,
              kr_c_event_log_text(events, 1, "m", 1, &wrong, 1, nullptr, 0, nullptr, 0, &length));
    EXPECT_EQ(KR_C_OUT_OF_RANGE, kr_c_event_log_write(events, 1, 1, "a\0b", 3));
    EXPECT_EQ(KR_C_OK, kr_c_event_log_write(events, 1, 1, "unregistered", 12));
    EXPECT_EQ(KR_C_OK, kr_c_event_log_notify(events, KR_C_EVENT_ERROR, 1, "lost", 4, parameters, 2,
                                             entity, 1));
    EXPECT_EQ(KR_C_OK, kr_c_event_log_destroy(&events));
}

} // namespace
