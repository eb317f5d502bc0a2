// A camera's stream, from a server in this process that sends as fast as a camera would, falls silent
// and goes away.

#include "Clip.h"
#include "analyse/Analyser.h"
#include "analyse/Camera.h"
#include "analyse/Command_Line.h"
#include "analyse/Decoder.h"
#include "host/Host.h"
#include "store/Store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ace/INET_Addr.h>
#include <ace/OS_NS_sys_time.h>
#include <ace/SOCK_Acceptor.h>
#include <ace/SOCK_Stream.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace video_search;
using namespace std::chrono_literals;

namespace {

// What the server does with one connection.
struct Plan {
    double seconds;    // of the video that are sent, in as much time
    bool stays_silent; // then; otherwise it closes the connection
    int speed = 1;     // times as fast
};

// One connection after the other; the last plan is that of all later ones too.
class Server {
public:
    Server(std::string video, double seconds, std::vector<Plan> plans)
        : video_(std::move(video)), bytes_per_second_(static_cast<double>(video_.size()) / seconds),
          plans_(std::move(plans))
    {
        ACE_INET_Addr address(static_cast<u_short>(0), "127.0.0.1");
        if (acceptor_.open(address) != 0 || acceptor_.get_local_addr(address) != 0)
            throw std::runtime_error("no socket");
        port_ = address.get_port_number();
        thread_ = std::thread([this] { serve(); });
    }
    ~Server()
    {
        is_over_ = true;
        thread_.join();
        acceptor_.close();
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    std::string address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/camera"; }
    int connections() const { return connections_; }

private:
    static constexpr ACE_Time_Value* no_limit = nullptr;

    void serve()
    {
        while (!is_over_) {
            ACE_Time_Value moment(0, 20'000);
            ACE_SOCK_Stream client;
            if (acceptor_.accept(client, nullptr, &moment) != 0)
                continue;
            const auto number = static_cast<std::size_t>(connections_++);
            answer(client, plans_[std::min(number, plans_.size() - 1)]);
            client.close();
        }
    }

    void answer(ACE_SOCK_Stream& client, const Plan& plan)
    {
        char ignored[1024];
        if (client.recv(ignored, sizeof ignored, no_limit) <= 0) // the request, which comes at once
            return;
        send(client, "HTTP/1.0 200 OK\r\nContent-Type: video/mp2t\r\n\r\n");
        const auto begin = std::chrono::steady_clock::now();
        std::size_t sent = 0;
        const auto all =
            std::min(video_.size(), static_cast<std::size_t>(plan.seconds * bytes_per_second_));
        while (!is_over_ && sent < all) {
            const std::chrono::duration<double> time = std::chrono::steady_clock::now() - begin;
            const auto due = std::min(
                all, static_cast<std::size_t>(time.count() * plan.speed * bytes_per_second_));
            if (!send(client, video_.substr(sent, due - sent)))
                return;
            sent = due;
            std::this_thread::sleep_for(20ms);
        }
        while (plan.stays_silent && !is_over_) {
            const ACE_Time_Value moment(0, 20'000);
            const ssize_t count = client.recv(ignored, sizeof ignored, &moment);
            if (count == 0 || (count < 0 && errno != ETIME))
                return;
        }
    }

    static bool send(ACE_SOCK_Stream& client, const std::string& bytes)
    {
        const ssize_t size = static_cast<ssize_t>(bytes.size());
        return bytes.empty() || client.send_n(bytes.data(), bytes.size(), MSG_NOSIGNAL) == size;
    }

    const std::string video_;
    const double bytes_per_second_;
    const std::vector<Plan> plans_;
    ACE_SOCK_Acceptor acceptor_;
    int port_ = 0;
    std::atomic<int> connections_{0};
    std::atomic<bool> is_over_{false};
    std::thread thread_;
};

class AnalyseCamera : public testing::Test {
protected:
    AnalyseCamera()
    {
        std::string name = (std::filesystem::path(testing::TempDir()) / "cameraXXXXXX").string();
        folder_ = ::mkdtemp(name.data());
    }
    ~AnalyseCamera() override { std::filesystem::remove_all(folder_); }

    std::string file(const std::string& name) const { return (folder_ / name).string(); }

    // The clip, so often, as a camera sends it.
    std::string stream(int times = 1) const
    {
        clip::Recorder_Settings settings;
        settings.size = {clip::width, clip::height};
        settings.codec = "mpeg4";
        clip::write(file("clip.ts"), settings, times);
        std::ifstream in(file("clip.ts"), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::filesystem::path folder_;
};

constexpr double seconds_of_clip = static_cast<double>(clip::frames) / clip::fps;

double seconds_of(const ACE_Time_Value& time)
{
    return static_cast<double>(time.sec()) + static_cast<double>(time.usec()) / 1e6;
}

// Stops a source after a while, or when it is destroyed.
class Stopper {
public:
    Stopper(Source& source, std::chrono::milliseconds after)
        : source_(source), thread_([this, after] {
              const auto end = std::chrono::steady_clock::now() + after;
              while (!is_over_ && std::chrono::steady_clock::now() < end)
                  std::this_thread::sleep_for(10ms);
              source_.stop();
          })
    {
    }
    ~Stopper()
    {
        is_over_ = true;
        thread_.join();
    }
    Stopper(const Stopper&) = delete;
    Stopper& operator=(const Stopper&) = delete;

private:
    Source& source_;
    std::atomic<bool> is_over_{false};
    std::thread thread_;
};

TEST_F(AnalyseCamera, GivesPicturesWithTheirTimes)
{
    Server server(stream(), seconds_of_clip, {{seconds_of_clip, true}});
    Camera camera(server.address(), 30s);
    EXPECT_TRUE(camera.is_away());
    EXPECT_TRUE(camera.is_live());
    ASSERT_TRUE(camera.open());
    EXPECT_FALSE(camera.is_away());
    EXPECT_EQ(cv::Size(320, 240), camera.size());
    EXPECT_EQ(std::nullopt, camera.count());
    ACE_Time_Value last = camera.start();
    EXPECT_LT(std::abs(seconds_of(ACE_OS::gettimeofday() - last)), 20.0);
    for (int i = 0; i < 30; ++i) {
        const Frame frame = camera.next();
        ASSERT_FALSE(frame.picture.empty());
        EXPECT_LT(last, frame.time);
        last = frame.time;
    }
}

TEST_F(AnalyseCamera, ConnectsAnewWhenTheStreamEnds)
{
    Server server(stream(), seconds_of_clip, {{4, false}, {seconds_of_clip, true}});
    Camera camera(server.address(), 30s);
    ASSERT_TRUE(camera.open());
    ACE_Time_Value last;
    while (server.connections() < 2 || camera.is_away()) {
        const Frame frame = camera.next();
        ASSERT_FALSE(frame.picture.empty());
        ASSERT_LT(last, frame.time);
        last = frame.time;
    }
    EXPECT_FALSE(camera.next().picture.empty());
    EXPECT_FALSE(camera.is_at_end());
}

TEST_F(AnalyseCamera, ConnectsAnewWhenTheStreamStalls)
{
    Server server(stream(), seconds_of_clip, {{4, true}, {seconds_of_clip, true}});
    Camera camera(server.address(), 2s);
    ASSERT_TRUE(camera.open());
    while (server.connections() < 2)
        ASSERT_FALSE(camera.next().picture.empty());
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(camera.next().picture.empty());
}

TEST_F(AnalyseCamera, StopsWhileItWaits)
{
    Server server(stream(), seconds_of_clip, {{4, true}});
    Camera camera(server.address(), 600s);
    ASSERT_TRUE(camera.open());
    const Stopper stopper(camera, 6s);
    while (!camera.next().picture.empty()) {
    }
    EXPECT_TRUE(camera.is_stopped());
    EXPECT_TRUE(camera.next().picture.empty());
    EXPECT_FALSE(camera.skip());
}

TEST_F(AnalyseCamera, StopsWhileNobodyAnswers)
{
    std::string address;
    {
        const Server gone("x", 1, {{1, false}});
        address = gone.address();
    }
    Camera camera(address, 600s);
    const Stopper stopper(camera, 1s);
    EXPECT_FALSE(camera.open());
    EXPECT_TRUE(camera.is_away());
}

TEST_F(AnalyseCamera, TriesOnWhereSomethingElseAnswers)
{
    Server server("This is no video.\n", 0.01, {{1, false}});
    Camera camera(server.address(), 600s);
    const Stopper stopper(camera, 3s);
    EXPECT_FALSE(camera.open());
    EXPECT_GE(server.connections(), 2);
}

TEST_F(AnalyseCamera, RefusesAddressesOfUnknownKinds)
{
    EXPECT_THROW(Camera("nonsense://camera/a", 10s), Failure);
    EXPECT_THROW(Camera("file:///a.avi", 10s), Failure);
    for (const char* address : {"rtsp://camera/a", "http://camera/a", "udp://127.0.0.1:9"})
        EXPECT_NO_THROW(Camera(address, 10s)) << address;
}

TEST_F(AnalyseCamera, ShowsNoPassword)
{
    const Camera camera("rtsp://admin:secret@127.0.0.1:9/live?pwd=secret", 10s);
    EXPECT_EQ("rtsp://admin:***@127.0.0.1:9/live?pwd=***", camera.name());
    try {
        Camera("nonsense://admin:secret@camera/a", 10s);
        ADD_FAILURE();
    } catch (const Failure& failure) {
        EXPECT_EQ(std::string(
                      "nonsense://admin:***@camera/a is no address that can be read: 'nonsense' is "
                      "not known"),
                  failure.what());
    }
    Decoder_Settings settings;
    settings.is_file = false;
    settings.patience = 1s;
    settings.shown = camera.name();
    try {
        Decoder("rtsp://admin:secret@127.0.0.1:9/live?pwd=secret", settings);
        ADD_FAILURE();
    } catch (const Failure& failure) {
        EXPECT_THAT(failure.what(), testing::StartsWith(camera.name() + " cannot be opened: "));
    }
}

// The whole way; the first connection stalls when the camera has just been learnt.
TEST_F(AnalyseCamera, FindsObjectsAfterAStall)
{
    Server server(stream(3), 3 * seconds_of_clip, {{6, true}, {3 * seconds_of_clip, true}});
    Host host("analyse_test", file("logs"));
    Store store(file("store.db"), Store::Access::write);
    Camera camera(server.address(), 3s, 3s);
    Analyser analyser(host, store, {{&camera, {}}});
    ACE_Reactor reactor;
    ASSERT_EQ(0, analyser.component_start(&reactor));
    const auto end = std::chrono::steady_clock::now() + 100s;
    while (analyser.status().objects < 2 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(50ms);
    ASSERT_EQ(0, analyser.component_stop());
    EXPECT_GE(server.connections(), 2);
    const Analysis analysis = analyser.result(0);
    EXPECT_GE(analysis.stored(), 2);
    EXPECT_EQ("stopped", analysis.recording.state);
    const Recording stored = store.recordings().at(0);
    EXPECT_EQ(server.address(), stored.video);
    EXPECT_EQ("stopped", stored.state);
    EXPECT_LT(stored.start, stored.end);
}

} // namespace
