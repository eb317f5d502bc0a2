// What leaves the library when memory is short: nothing where a reactor, the loader or a destructor
// calls, std::bad_alloc elsewhere. Every allocation of an operation fails once.

#include <KRCommon/frame/KRCommonMain.h>
#include <KRCommon/frame/Log_Manager_testing.h>
#include <KRCommon/frame/Mutex.h>
#include <KRCommon/frame/ProfileHelper.h>
#include <KRCommon/platform/Platform.h>
#include <KRCommon/util/Utils.h>
#include <tests/no_memory/Failing_New.h>
#include <tests/support/Log_Capture.h>

#include <ace/OS_NS_sys_time.h>
#include <ace/Reactor.h>
#include <ace/Timer_Queue.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

namespace {

class No_Memory : public Log_Manager_Fixture {
protected:
    void TearDown() override { release_files(); }

    Temp_Folder folder_{};
    Test_Log_Manager manager_;
};

TEST_F(No_Memory, ATickThatCannotRotateLeavesTheFileInUseAndTheNextOneRotates)
{
    // A text beyond what a std::string holds without memory.
    manager_.open_in(folder_.path(), "a server with a rather long name");
    manager_.set_file_max_sizes(1, 1'000'000'000);
    const std::string first_file = manager_.log_file_name();
    int part = 0;
    const auto name_of = [&](int number) {
        std::string digits = std::to_string(number);
        digits.insert(0, digits.size() < 2 ? 1 : 0, '0');
        return first_file.substr(0, first_file.rfind("_part_")) + "_part_" + digits + ".log";
    };
    int result = -1;
    const auto prepare = [&] {
        for (const std::string& name : folder_.names()) // else pruning would need ever more
            if (folder_.path(name) != manager_.log_file_name())
                kr_platform::remove_file(folder_.path(name));
        say("before");
    };
    fail_each_allocation(
        prepare, [&] { result = manager_.handle_timeout(ACE_OS::gettimeofday(), nullptr); },
        [&](bool) {
            EXPECT_EQ(0, result);
            const std::string file = manager_.log_file_name();
            const bool has_rotated = file == name_of(part + 1);
            ASSERT_EQ(name_of(has_rotated ? part + 1 : part), file);
            say("after");
            const std::string text = messages(file);
            if (has_rotated)
                EXPECT_EQ("after\n", text);
            else
                EXPECT_THAT(text, testing::EndsWith("before\nafter\n"));
            if (!has_rotated)
                manager_.tick(ACE_OS::gettimeofday());
            ++part;
            ASSERT_EQ(name_of(part), manager_.log_file_name());
        });
    EXPECT_GT(part, 5) << "some allocations have failed";
}

TEST_F(No_Memory, ATickOnAThreadThatNeverLoggedReturns)
{
    manager_.open_in(folder_.path());
    manager_.set_file_max_sizes(1, 1'000'000'000);
    say("full");
    for (int first = 0; first < 20; ++first)
        std::thread([&] {
            const Failing_New failing(first, Failing_New::rest);
            EXPECT_EQ(0, manager_.handle_timeout(ACE_OS::gettimeofday(), nullptr));
        }).join();
}

TEST_F(No_Memory, AnOpenThatFailsLeavesTheManagerClosedAndMayBeRepeated)
{
    ACE_Reactor reactor;
    const std::string logs = folder_.path("a folder of logs with a name of some length");
    bool has_thrown = false;
    fail_each_allocation([&] { manager_.open(&reactor, folder_.path().c_str(), "server"); },
                         [&] {
                             has_thrown = throws_bad_alloc([&] {
                                 manager_.open(&reactor, logs.c_str(), "a prefix of some length");
                             });
                         },
                         [&](bool) {
                             if (has_thrown) {
                                 EXPECT_TRUE(reactor.timer_queue()->is_empty());
                                 EXPECT_EQ(nullptr, manager_.reactor());
                             }
                             say("goes on");
                         });
    EXPECT_FALSE(has_thrown);
    manager_.close();
    EXPECT_TRUE(reactor.timer_queue()->is_empty());
}

TEST_F(No_Memory, TheEndOfAnOpenManagerOnAThreadThatNeverLoggedThrowsNothing)
{
    for (int first = 0; first < 10; ++first)
        std::thread([&] {
            auto manager = std::make_unique<Test_Log_Manager>();
            manager->open_in(folder_.path());
            std::thread([&] {
                const Failing_New failing(first, Failing_New::rest);
                manager.reset();
            }).join();
        }).join();
}

// Reads the whole configuration once for each allocation in it: some seconds, under sanitizers a minute.
class No_Memory_Slow : public No_Memory {};

TEST_F(No_Memory_Slow, TheLoadersCallsThrowNothing)
{
    for (int first = 0; first < 10; ++first)
        std::thread([&] {
            const Failing_New failing(first, Failing_New::rest);
            kr_internal::Start_Up::attach_thread();
        }).join();
    const Log_Capture quiet;
    fail_each_allocation([] {}, [] { kr_internal::Start_Up::attach_process(); }, [](bool) {});
}

TEST_F(No_Memory, ALineIsLoggedOrLostAndNothingIsThrown)
{
    manager_.open_in(folder_.path());
    const std::string text(3'000, '\n'); // needs memory to be made harmless
    fail_each_allocation([] {}, [&] { say(text); }, [](bool) {});
    fail_each_allocation([] {}, [&] { say("a"); }, [](bool) {});
}

TEST_F(No_Memory, AThreadsFirstLineIsLoggedOrLost)
{
    manager_.open_in(folder_.path());
    for (int first = 0; first < 10; ++first)
        std::thread([&] {
            const Failing_New failing(first, Failing_New::rest);
            kr_log(KR_LOG_SITE(LM_INFO), "%T T%04t INF %d\n", first);
        }).join();
}

TEST_F(No_Memory, GuardsAndProfilesThatGoThrowNothing)
{
    KR_Mutex_Ex<ACE_Process_Mutex> mutex;
    auto guard = std::make_unique<KR_Mutex_Guard>(mutex, "mutex", "x.cpp", 1);
    ProfileHelper helper(60, folder_.path("a profile with a name of some length"));
    auto block = std::make_unique<ProfileHelperBlock>(&helper, "a tag that needs memory to keep");
    const Failing_New failing(0, Failing_New::rest);
    guard.reset();
    block.reset();
}

TEST_F(No_Memory, CheckedReadersLeaveTheirOutputsAlone)
{
    const std::string text = "rtsp://admin:12pw@10.0.0.5:554/a/path/that/needs/memory?a=1 2#\n";
    const std::string base64(4'000, 'A');
    KR_Url before;
    ASSERT_TRUE(kr_try_to_url("http://before/a/path/that/needs/memory/as/well", before));
    KR_Url url;
    std::string bytes;
    fail_each_allocation(
        [&] {
            url = before;
            bytes = "bytes from before that need memory as well";
        },
        [&] {
            throws_bad_alloc([&] {
                EXPECT_TRUE(kr_try_to_url(text, url));
                EXPECT_TRUE(kr_try_decode_base64(base64, bytes));
            });
        },
        [&](bool) {
            EXPECT_TRUE(url == before || url.host() == "10.0.0.5");
            EXPECT_TRUE(bytes == "bytes from before that need memory as well" ||
                        bytes == std::string(3'000, '\0'));
            EXPECT_EQ(std::string::npos, url.text().find('\n'));
        });
    fail_each_allocation([] {},
                         [&] {
                             throws_bad_alloc([&] {
                                 static_cast<void>(before.log_text());
                                 static_cast<void>(before.with_credentials("user", "password"));
                                 static_cast<void>(kr_url_log_text(text));
                                 static_cast<void>(kr_library_version());
                             });
                         },
                         [](bool) {});
}

TEST_F(No_Memory, PlainFunctionsThrowBadAllocAlone)
{
    const std::string name = folder_.path("a profile with a name of some length");
    std::unique_ptr<ProfileHelper> helper;
    fail_each_allocation(
        [] {},
        [&] { throws_bad_alloc([&] { helper = std::make_unique<ProfileHelper>(0, name); }); },
        [](bool) {});
    helper->AddSample("a tag that needs memory to keep", 1);
    manager_.open_in(folder_.path());
    fail_each_allocation([] {}, [&] { throws_bad_alloc([&] { helper->ReportStat(); }); },
                         [](bool) {});
    fail_each_allocation([] {},
                         [&] {
                             throws_bad_alloc([&] {
                                 manager_.set_debug_level(3);
                                 manager_.set_file_max_sizes(1, 2);
                                 manager_.non_ace_thread_init_log();
                                 manager_.close();
                             });
                         },
                         [](bool) {});
}

} // namespace
