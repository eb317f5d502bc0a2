// The library as a host sees it: the exported surface, through the shared library itself.

#include <KRCommon/KRCommon_Version.h>
#include <KRCommon/colors/Colors.h>
#include <KRCommon/eventlog/Event_Log.h>
#include <KRCommon/frame/Component_Base.h>
#include <KRCommon/frame/Configuration_Status.h>
#include <KRCommon/frame/Log.h>
#include <KRCommon/frame/Log_Manager.h>
#include <KRCommon/frame/Mutex.h>
#include <KRCommon/frame/ProfileHelper.h>
#include <KRCommon/frame/SEH.h>
#include <KRCommon/kernels/Instructions.h>
#include <KRCommon/objects/Objects.h>
#include <KRCommon/platform/Platform_testing.h>
#include <KRCommon/records/Agent_Data.h>
#include <KRCommon/records/Scheduled_Task.h>
#include <KRCommon/records/VMS_Proxy_Data.h>
#include <KRCommon/records/VapData.h>
#include <KRCommon/util/Utils.h>
#include <tests/support/Temp_Folder.h>

#include <ace/Reactor.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// A derived class of the host's own, across the library's border.
class Host_Manager : public KR_LOG_MANAGER {
public:
    Host_Manager() : KR_LOG_MANAGER(*KR_LOG_MANAGER::instance()) {}
    using KR_LOG_MANAGER::log_file_name;
};

std::string all_text(const Temp_Folder& folder)
{
    std::string text;
    for (const std::string& name : folder.names())
        text += read_text(folder.path(name));
    return text;
}

TEST(Surface, AHostLogsThroughTheLibrary)
{
    const Temp_Folder folder;
    KR_LOG_MANAGER* const logs = KR_LOG_MANAGER::instance();
    logs->set_debug_level(3);
    logs->open(ACE_Reactor::instance(), folder.path().c_str(), "host");
    kr_log(KR_LOG_SITE(LM_INFO), "%T T%04t INF from the main thread: %s\n", "a\nb");
    std::thread([] {
        kr_log(KR_LOG_SITE(LM_ERROR), "%T T%04t*ERR from another at %N:%l\n");
    }).join();
    kr_log(KR_LOG_SITE(LM_NOTICE), "%T T%04t INF masked\n");
    const std::string text = all_text(folder);
    EXPECT_THAT(text, testing::HasSubstr(" INF from the main thread: a\\nb\n"));
    EXPECT_THAT(text, testing::HasSubstr("*ERR from another at Surface_test.cpp:"));
    EXPECT_THAT(text, testing::Not(testing::HasSubstr("masked")));
    logs->open(nullptr, folder.path("missing/too").c_str(), "host"); // lets go of the file
    logs->close();
}

TEST(Surface, AHostAsksWhatBecameOfTheConfiguration)
{
    const KR_Configuration_Status& configuration = kr_configuration_status();
    EXPECT_TRUE(configuration.is_read);
    EXPECT_EQ("KRCommon.xml", std::filesystem::path(configuration.path).filename());
    EXPECT_TRUE(std::filesystem::exists(configuration.path)) << configuration.path;
    EXPECT_EQ("", configuration.error);
    EXPECT_EQ(&configuration, &kr_configuration_status());
}

TEST(Surface, AHostDerivesFromTheManager)
{
    const Temp_Folder folder;
    Host_Manager manager;
    manager.open(nullptr, folder.path("logs").c_str(), "derived");
    EXPECT_THAT(manager.log_file_name(), testing::HasSubstr("derived_2"));
    manager.open(nullptr, folder.path("missing/too").c_str(), "derived");
}

class Host_Component : public KR_Component_Base {
public:
    Host_Component() : KR_Component_Base("host component") {}
    ~Host_Component() override
    {
        if (get_state() != STATE_STOPPED)
            component_stop();
    }

private:
    State do_component_start(ACE_Reactor*) override { return STATE_STARTED; }
    State do_component_stop() override { return STATE_STOPPED; }
};

TEST(Surface, AHostGuardsStartsAndProfiles)
{
    const Temp_Folder folder;
    KR_Mutex_Ex<ACE_Process_Mutex> mutex;
    {
        KR_GUARD(mutex);
        EXPECT_EQ(1, mutex.depth());
    }
    Host_Component component;
    EXPECT_EQ(0, component.component_start(ACE_Reactor::instance()));
    EXPECT_EQ(-1, component.component_start(ACE_Reactor::instance()));
    ProfileHelper profile(0, folder.path("host"));
    {
        const ProfileHelperBlock block(&profile, "work");
    }
    profile.ReportStat();
    EXPECT_THAT(all_text(folder), testing::HasSubstr("work,"));
}

using Run_On_Thread = void (*)(const std::function<void()>&);

void run_on_std_thread(const std::function<void()>& function)
{
    std::thread(function).join();
}

// What threads log that start after the level has changed, without calling anything themselves.
TEST(Surface, AThreadStartedAfterALevelChangeLogsWithTheNewMask)
{
    const Temp_Folder folder;
    KR_LOG_MANAGER* const logs = KR_LOG_MANAGER::instance();
    logs->open(nullptr, folder.path().c_str(), "threads");
    for (const Run_On_Thread run :
         {&run_on_std_thread, &kr_platform_testing::run_on_system_thread}) {
        logs->set_debug_level(3);
        run([] { kr_log(KR_LOG_SITE(LM_INFO), "%T T%04t INF heard\n"); });
        logs->set_debug_level(1);
        run([] {
            kr_log(KR_LOG_SITE(LM_INFO), "%T T%04t INF masked\n");
            kr_log(KR_LOG_SITE(LM_ERROR), "%T T%04t*ERR heard\n");
        });
    }
    EXPECT_THAT(all_text(folder),
                testing::MatchesRegex(".* INF heard\n.*ERR heard\n.* INF heard\n.*ERR heard\n"));
    logs->open(nullptr, folder.path("missing/too").c_str(), "threads");
    logs->close();
}

// Where the system reports a thread's start, even the lines of ACE's own macros reach the file.
TEST(Surface, AThreadIsAttachedBeforeItLogsWhereTheSystemReportsItsStart)
{
    const Temp_Folder folder;
    KR_LOG_MANAGER* const logs = KR_LOG_MANAGER::instance();
    logs->set_debug_level(3);
    logs->open(nullptr, folder.path().c_str(), "threads");
    for (const Run_On_Thread run :
         {&run_on_std_thread, &kr_platform_testing::run_on_system_thread}) {
        std::ostream* stream = nullptr;
        run([&] { stream = ACE_Log_Msg::instance()->msg_ostream(); });
        if (kr_platform_testing::are_thread_starts_reported())
            EXPECT_EQ(ACE_Log_Msg::instance()->msg_ostream(), stream);
        else
            EXPECT_EQ(nullptr, stream);
    }
    logs->open(nullptr, folder.path("missing/too").c_str(), "threads");
    logs->close();
}

// The library found the configuration beside itself when this program loaded it.
TEST(Surface, TheDefaultConfigurationClassifiesColours)
{
    KR_Colors* const colors = KR_Colors::instance();
    std::vector<ns__RgbColor> palette(3);
    colors->get_available_colors(palette);
    EXPECT_GE(palette.size(), 13U);

    ns__RgbColor rgb;
    rgb.red = 255;
    ns__HsvColor hsv;
    colors->rgb_to_hsv(rgb, hsv);
    std::vector<ns__ColorPreset> presets;
    colors->get_color_presets(hsv, presets, ns__QueryTolerancePreset__value_0);
    EXPECT_THAT(presets, testing::Contains(ns__ColorPreset__red));
    EXPECT_TRUE(colors->is_color(ns__ColorPreset__red, hsv, ns__QueryTolerancePreset__value_0));
    EXPECT_FALSE(colors->is_color(ns__ColorPreset__white, hsv, ns__QueryTolerancePreset__value_0));
    ns__HsvColor tolerance;
    tolerance.hue = 1;
    tolerance.saturation = tolerance.value = 0.1F;
    EXPECT_TRUE(colors->is_color_similiar(hsv, hsv, true, tolerance));
    EXPECT_EQ(20.0F, colors->angle_distance(350.0F, 10.0F));
    colors->hsv_to_rgb(hsv, rgb);
    EXPECT_EQ(255, rgb.red);

    KR_Color_Region region;
    const std::uint8_t pixels[] = {0, 0, 255, 255, 255, 255};
    region.pixels = pixels;
    region.width = 2;
    region.height = 1;
    KR_Preset_Histogram histogram;
    colors->count_color_presets(region, histogram);
    EXPECT_EQ(0.5, histogram.share(ns__ColorPreset__red));
    colors->rgb_to_hsv_batch(KR_Rgb_Source::of(&rgb), 1, KR_Hsv_Target::of(&hsv));
    std::uint32_t mask = 0;
    colors->get_color_preset_masks(KR_Hsv_Source::of(&hsv), 1, &mask);
    EXPECT_EQ(1U << ns__ColorPreset__red, mask);
    colors->hsv_to_rgb_batch(KR_Hsv_Source::of(&hsv), 1, KR_Rgb_Target::of(&rgb));
    EXPECT_EQ(255, rgb.red);
}

TEST(Surface, AnObjectIsStoredFoundAndReported)
{
    KR_ObjectBase object;
    object.ObjectId = 12;
    object.FirstSeenTime = ACE_Time_Value(1'700'000'000, 250'000);
    object.Instances.emplace_back().Box = Geom_Box2D<float>(10, 20, 30, 60);
    std::vector<unsigned char> bytes(object.serialize_size(65'536));
    ASSERT_EQ(208U, object.serialize(bytes.data(), 65'536));

    KR_ObjectBase stored;
    ASSERT_EQ(208U, KR_ObjectBase::deserialize(bytes.data(), 208, &stored));
    EXPECT_TRUE(stored == object);
    EXPECT_TRUE(stored.test(object.FirstSeenTime, object.FirstSeenTime, ns__DetectorType__value_7,
                            ns__ObjectClass__unknown, 0, 0));
    ns__QueryResultObject result;
    stored.Fill(result, ACE_Time_Value(), 0, -1, true);
    EXPECT_EQ(12U, result.objectId);
    EXPECT_EQ(1, result.instanceCount);
    EXPECT_EQ(60.0F, result.instanceBox.maxY);
}

TEST(Surface, ServiceRecordsConvertAndSort)
{
    ns__Agent agent;
    agent.values = {1, 4, 4};
    EXPECT_EQ(5U, KR_Agent_Data(agent).CombinedMask);

    KR_Scheduled_Task task(L"nightly", 1, 2, ns__ScheduledTaskRecurrence__value_1, 3);
    task.Actions.emplace_back(12U, ns__ObjectType__value_1, ns__ObjectAction__value_1, "on");
    const ns__ScheduledTask record = task;
    EXPECT_EQ(1, record.flag);
    EXPECT_EQ(1U, KR_Scheduled_Task(record).Actions.size());

    VapData first;
    VapData second;
    second.FirstText = "another text";
    EXPECT_EQ(1U, (std::set<VapData>{first, second}.size()));

    KR_VMS_Proxy_Data proxy;
    proxy.Address.set(554, "127.0.0.1");
    EXPECT_EQ(554, KR_VMS_Proxy_Data(proxy).Address.get_port_number());
}

TEST(Surface, AnEventsTextIsMadeAndAnUnregisteredWriterWritesNothing)
{
    KR_Event_Log events("KRCommon surface test", false);
    ns__LogParam port;
    port.name = L"Port";
    port.value = L"554";
    std::string message = "lost";
    std::string text;
    events.prepareEventMsg(ns__NotificationCode__value_24, message, {port}, ns__LogEntity(), text);
    EXPECT_EQ("Message = lost\nPort = 554\n", text);
    events.write(24, 1, text);
}

TEST(Surface, TheUtilitiesAreThere)
{
    EXPECT_EQ("2023/11/14 22:13:20.000005", kr_to_string(ACE_Time_Value(1'700'000'000, 5)));
    EXPECT_EQ(ACE_Time_Value(0, 5), kr_to_ace_time_value(std::string("1970/01/01 00:00:00.5")));
    EXPECT_EQ(0x6f9619ffU, kr_to_guid("{6F9619FF-8B86-D011-B42D-00C04FC964FF}").Data1);
    unsigned char bytes[] = {0x0A, 0xFF};
    EXPECT_EQ("0AFF", kr_to_string(bytes, 2));
    EXPECT_EQ("a", kr_to_utf8(L"a"));
    std::vector<std::string> pieces;
    kr_split(pieces, "a,,b", ",");
    EXPECT_EQ(3U, pieces.size());
    std::string protocol;
    std::string host;
    int port = 0;
    std::string path;
    std::string query;
    EXPECT_TRUE(kr_parse_url("rtsp://10.0.0.5:8080/a?b", protocol, host, port, path, query));
    EXPECT_EQ(8080, port);
    EXPECT_TRUE(kr_is_prefix_match("ab;cd", "cde", ";"));
    EXPECT_FALSE(kr_is_valid_ip("169.254.1.1"));
    std::string text;
    KR_Base64::encode(std::string("Ma"), text, false);
    EXPECT_EQ("TWE=", text);
    cSHA1 hash;
    hash << "abc";
    EXPECT_TRUE(hash.computeHash(text));
    EXPECT_EQ("363E99A96A81064771253EBA6CC250789DD8D09C", text);
    EXPECT_TRUE(kr_digest_text(hash, text));
    EXPECT_EQ("A9993E364706816ABA3E25717850C26C9CD0D89D", text);
    cSHA256 no_file;
    EXPECT_EQ(KR_Hash_File_Result::cannot_open, kr_hash_file("no such file", no_file));
    KR_Base64_Encoder encoder({KR_Base64_Alphabet::url_safe, false});
    char characters[5];
    EXPECT_EQ(4U, encoder.encode("\xFB\xEF\xBE", 3, characters, 5).written);
    EXPECT_EQ("----", std::string(characters, 4));
    EXPECT_TRUE(encoder.finish(characters, 0).is_whole);
    EXPECT_EQ("secret", decrypt_string(encrypt_string("secret")));
    EXPECT_STREQ("Version not supported", KR_Version_Retriever("no such file").GetVersionInfo());
}

TEST(Surface, TheCheckedReadersAreThere)
{
    KR_Url url;
    ASSERT_TRUE(kr_try_to_url("rtsp://admin:p@ss@10.0.0.5/live?a=1", url));
    EXPECT_EQ("p@ss", url.password());
    EXPECT_EQ("1", url.query_value("a"));
    EXPECT_EQ("rtsp://admin:***@10.0.0.5/live?a=1", url.log_text());
    EXPECT_EQ("rtsp://***@", kr_url_log_text("rtsp://u:p@"));
    EXPECT_EQ("a b", kr_percent_decode(kr_percent_encode("a b")));
    ACE_Time_Value time;
    EXPECT_TRUE(kr_try_to_ace_time_value("2023/11/14 22:13:20.000005", time));
    EXPECT_EQ("2023-11-14T22:13:20Z", kr_to_iso8601(time, KR_Time_Fraction::none));
    EXPECT_EQ("2023/11/14 22:13:20.000", kr_to_string(time, KR_Time_Fraction::milliseconds));
    EXPECT_TRUE(kr_try_from_iso8601("2023-11-14T22:13:20+01:00", time));
    EXPECT_TRUE(kr_try_from_duration_text("1 h 02 min", time));
    EXPECT_EQ("1 h 02 min", kr_to_duration_text(time));
    KR_GUID guid;
    EXPECT_EQ(KR_Parse_Error::cut, kr_try_to_guid("{6F9619FF", guid).error);
    EXPECT_NE(kr_create_guid_v4(), kr_create_guid_v4());
    guid = kr_create_guid_v7();
    EXPECT_TRUE(guid < kr_create_guid_v7());
    EXPECT_EQ(kr_to_string(guid), kr_to_guid_text(guid).view());
    std::string bytes;
    EXPECT_TRUE(kr_try_decode_base64("TWE=", bytes));
    EXPECT_TRUE(kr_try_from_hex("0AFF", bytes));
    KR_Ip_Address address;
    EXPECT_TRUE(kr_try_to_address("[fe80::1%eth0]:554", address));
    EXPECT_EQ("[fe80::1%eth0]:554", kr_to_string(address));
    KR_Version version{};
    EXPECT_TRUE(kr_try_to_version("1.0.0", version));
    EXPECT_EQ("1.0.0.0", kr_to_string(version));
}

TEST(Surface, TheLibraryTellsItsVersion)
{
    const KR_Program_Version library = kr_library_version();
    KR_Version version{};
    EXPECT_TRUE(kr_try_to_version(library.version, version)) << library.version;
    EXPECT_EQ(
        (KR_Version{KRCOMMON_VERSION_MAJOR, KRCOMMON_VERSION_MINOR, KRCOMMON_VERSION_PATCH, 0}),
        version);
    EXPECT_TRUE(library.source == KR_Program_Version::Source::note ||
                library.source == KR_Program_Version::Source::resource);
    EXPECT_NE(std::string::npos, kr_to_string(library).find("KRCommon"));
    EXPECT_NE("", kr_running_program_version().path);
}

TEST(Surface, TheDumpTypeIsTheHostsChoice)
{
    EXPECT_EQ(MiniDumpNormal, KR_SEH::instance()->get_dump_type());
    KR_SEH::instance()->init();
    KR_SEH::instance()->set_dump_type(MiniDumpWithFullMemory);
    EXPECT_EQ(MiniDumpWithFullMemory, KR_SEH::instance()->get_dump_type());
    KR_SEH::instance()->set_dump_type(MiniDumpNormal);
}

TEST(SurfaceDeathTest, AHostsAssertionEndsTheProcess)
{
    EXPECT_EXIT(KR_ASSERT(KR_LOG_MANAGER::instance() == nullptr), testing::ExitedWithCode(1),
                testing::HasSubstr("*EMR Assertion failed for 'KR_LOG_MANAGER::instance() == "
                                   "nullptr' in Surface_test.cpp:"));
}

TEST(Surface, TheLibrarySaysWhichInstructionsItUses)
{
    const std::string instructions = kr_instructions();
    EXPECT_THAT(instructions.substr(0, instructions.find(' ')),
                testing::AnyOf("portable", "sse2", "ssse3", "avx2", "avx512"));
}

} // namespace
