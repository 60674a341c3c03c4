// Runs the real program against a loopback ListenBrainz stand-in with a backlog of due listens and
// kills it with SIGKILL at seeded random moments, restarting it each time, until every listen is
// out. What must hold: every listen is published and none is lost; a listen reaches the server
// twice only when a kill caught its send in flight (the server had it, the database did not yet
// know). Bounded in kills and time; the seed is printed and can be set with ORVELL_CRASH_SEED.
#include "core/channels/scrobbling/testing/ListenBrainzTestServer.h"
#include "core/database/ChannelOutbox.h"
#include "core/database/ListenEvent.h"
#include "core/database/ListenSource.h"
#include "core/database/Record.h"
#include "core/database/Track.h"
#include "core/database/TrackDatabase.h"
#include "platform/database/DatabaseQueue.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/http/testing/TestHttpServer.h"
#include "platform/keychain/SecretServiceKeychain.h"
#include "plintha/appdetails/AppDetails.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace orvell {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr int listenCount = 200;
constexpr int maximumKills = 10;
constexpr std::int64_t firstListenedAt = 1'700'000'000;
const std::string token = "crash-test-token";
const std::string username = "crash-tester";
// The whole test ends by then, whatever happens; sanitizer builds start slowly.
constexpr auto deadline = 170s;

bool waitUntil(const std::function<bool()>& condition, std::chrono::steady_clock::duration guard = 60s) {
    const auto end = std::chrono::steady_clock::now() + guard;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The point of a run at which the test kills the program.
struct KillPlan {
    enum class Moment { submission, lookup, timer };
    Moment moment = Moment::timer;
    // The how-manieth submission or lookup of the run; the delay in milliseconds for the timer.
    int count = 0;
};

// The ListenBrainz endpoints the channel uses: submissions (accepted and kept by listened_at, the
// listen's identity here) and the recent-listens lookup of the MSID. A plan makes the handler of
// the chosen request kill the program before it answers, as a crash while the request is out
// would.
class ListenBrainzStandIn {
public:
    ListenBrainzStandIn() {
        http_.server().Post("/1/submit-listens",
                            [this](const httplib::Request& request, httplib::Response& response) {
                                if (request.get_header_value("Authorization") != "Token " + token) {
                                    response.status = 401;
                                    return;
                                }
                                const auto body = json::parse(request.body, nullptr, false);
                                if (body.is_discarded() || listenFormatViolation(body)) {
                                    response.status = 400;
                                    return;
                                }
                                bool kill = false;
                                {
                                    std::lock_guard lock(mutex_);
                                    if (body["listen_type"] == "playing_now") return;
                                    for (const auto& listen : body["payload"])
                                        ++accepted_[listen["listened_at"].get<std::int64_t>()];
                                    kill = countTowardsKill(KillPlan::Moment::submission);
                                }
                                // Killed before the answer: the server has the listen, the program never
                                // learns it.
                                if (kill) killProgram();
                                response.set_content(R"({"status":"ok"})", "application/json");
                            });
        http_.server().Get(R"(/1/user/.+/listens)", [this](const httplib::Request& request,
                                                           httplib::Response& response) {
            const auto minimum = std::stoll(request.get_param_value("min_ts"));
            const auto maximum = std::stoll(request.get_param_value("max_ts"));
            auto listens = json::array();
            bool kill = false;
            {
                std::lock_guard lock(mutex_);
                for (const auto& [listenedAt, times] : accepted_) {
                    if (listenedAt < minimum || listenedAt > maximum) continue;
                    listens.push_back({{"listened_at", listenedAt},
                                       {"recording_msid", "msid-" + std::to_string(listenedAt)},
                                       {"track_metadata", {{"track_name", "t"}, {"artist_name", "a"}}}});
                }
                kill = countTowardsKill(KillPlan::Moment::lookup);
            }
            if (kill) killProgram();
            response.set_content(json{{"payload", {{"count", listens.size()}, {"listens", listens}}}}.dump(),
                                 "application/json");
        });
    }

    std::string baseUrl() const { return http_.baseUrl(); }

    // Where the next run is to be killed, if anywhere; before the run starts.
    void arm(std::optional<KillPlan> plan) {
        std::lock_guard lock(mutex_);
        program_ = 0;
        plan_ = plan;
        seen_ = 0;
        killed_ = false;
    }
    // The run's program, once started; a kill due before is carried out now.
    void setProgram(pid_t program) {
        std::lock_guard lock(mutex_);
        program_ = program;
        if (killed_) ::kill(program_, SIGKILL);
    }
    bool killed() const {
        std::lock_guard lock(mutex_);
        return killed_;
    }
    void killProgram() {
        std::lock_guard lock(mutex_);
        if (killed_) return;
        if (program_ > 0) ::kill(program_, SIGKILL);
        killed_ = true;
    }

    // How often each listen (by listened_at) was accepted.
    std::map<std::int64_t, int> accepted() const {
        std::lock_guard lock(mutex_);
        return accepted_;
    }

private:
    bool countTowardsKill(KillPlan::Moment moment) {
        if (!plan_ || plan_->moment != moment) return false;
        return ++seen_ == plan_->count;
    }

    mutable std::mutex mutex_;
    std::map<std::int64_t, int> accepted_;
    pid_t program_ = 0;
    std::optional<KillPlan> plan_;
    int seen_ = 0;
    bool killed_ = false;
    platform::TestHttpServer http_;
};

class OrvellCrashTest : public testing::Test {
protected:
    void SetUp() override {
        environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        // No sound server: listening finds no input and keeps trying.
        environment.insert("PULSE_SERVER", QString::fromStdString(
                                               "unix:" + folder("XDG_RUNTIME_DIR").string() + "/no-pulse"));
    }

    static std::filesystem::path folder(const char* variable) { return std::getenv(variable); }

    void start(QProcess& process) {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(ORVELL_EXECUTABLE, {});
        ASSERT_TRUE(process.waitForStarted());
    }

    void quit(QProcess& process) {
        process.terminate();
        ASSERT_TRUE(process.waitForFinished(60'000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
    }

    // The database as a second process sees it, read-only.
    template <class Read>
    auto read(Read body) {
        platform::DatabaseConfiguration configuration;
        configuration.readOnly = true;
        configuration.busyTimeout = 5s;
        platform::DatabaseQueue queue(database, configuration);
        return queue.read(body);
    }

    // The first launch makes the database and the default channel instances; the ListenBrainz
    // one is then enabled, signed in and pointed at the stand-in, and the backlog is added.
    void prepare() {
        QProcess first;
        start(first);
        ASSERT_TRUE(waitUntil([this] {
            try {
                return read([](platform::Database& db) {
                           return db.fetchScalar<std::int64_t>(
                               "SELECT COUNT(*) FROM channel_instances WHERE channel_type = 'listenbrainz'");
                       }) > 0;
            } catch (const std::exception&) {
                return false;
            }
        }));
        quit(first);

        auto database = TrackDatabase::open(this->database);
        database->dbQueue().write([&](platform::Database& db) {
            instanceID = db.fetchScalar<std::string>(
                "SELECT instance_id FROM channel_instances WHERE channel_type = 'listenbrainz' LIMIT 1");
            db.execute("UPDATE channel_instances SET is_enabled = 1 WHERE instance_id = ?",
                       platform::makeStatementArguments(instanceID));
            const auto uuid = platform::UUIDGenerator::random();
            for (int index = 0; index < listenCount; ++index) {
                const auto listenedAt = firstListenedAt + index * 10;
                const platform::Date heard{std::chrono::seconds(listenedAt)};
                const Track track{.id = uuid.generate(),
                                  .shazamID = "crash-" + std::to_string(index),
                                  .title = "Song " + std::to_string(index),
                                  .artist = "Band",
                                  .firstHeardAt = heard};
                insertRecord(db, track);
                const ListenEvent listen{.id = uuid.generate(),
                                         .trackID = track.id,
                                         .recognizedAt = heard,
                                         .source = ListenSource::localRecognition};
                insertRecord(db, listen);
                ChannelOutbox::insertPending(db, listen.id, {ChannelInstanceID{instanceID}}, uuid);
            }
        });

        platform::SecretServiceKeychain keychain;
        const auto service = plintha::AppDetails::idString() + ".channel." + instanceID;
        keychain.set(service, "userToken", token);
        keychain.set(service, "username", username);
        const auto settings = platform::UserDefaults::suite(plintha::AppDetails::idString());
        settings->set("listenBrainzAPIOrigin", server.baseUrl());
        settings->set("publishDelay", 0.0);
    }

    std::int64_t completedEntries() {
        return read([](platform::Database& db) {
            return db.fetchScalar<std::int64_t>(
                "SELECT COUNT(*) FROM channel_outbox WHERE status = 'completed'");
        });
    }

    // The listens (by listened_at) that have a publication.
    std::set<std::int64_t> publishedListens() {
        return read([](platform::Database& db) {
            std::set<std::int64_t> published;
            for (const auto& row : db.fetchAll("SELECT l.recognized_at FROM channel_publications p "
                                               "JOIN listens l ON l.id = p.listen_id")) {
                const auto heard = row.get<platform::Date>(0);
                published.insert(
                    std::chrono::duration_cast<std::chrono::seconds>(heard.time_since_epoch()).count());
            }
            return published;
        });
    }

    QProcessEnvironment environment;
    std::filesystem::path database =
        folder("XDG_DATA_HOME") / "orvell" / std::string(TrackDatabase::fileName);
    std::string instanceID;
    ListenBrainzStandIn server;
};

TEST_F(OrvellCrashTest, KilledWhilePublishingItLosesNoListenAndRepeatsOnlySendsInFlight) {
    const auto testEnd = std::chrono::steady_clock::now() + deadline;
    const char* seedText = std::getenv("ORVELL_CRASH_SEED");
    const auto seed = seedText != nullptr ? static_cast<std::uint32_t>(std::stoul(seedText)) : 20261217u;
    std::printf("ORVELL_CRASH_SEED=%u\n", seed);
    std::mt19937 random(seed);

    ASSERT_NO_FATAL_FAILURE(prepare());

    // Per listen, at how many kills its send was in flight.
    std::map<std::int64_t, int> inFlightAtKills;
    int kills = 0;
    while (completedEntries() < listenCount) {
        ASSERT_LT(std::chrono::steady_clock::now(), testEnd) << "kills: " << kills;
        const auto completedBefore = completedEntries();
        std::optional<KillPlan> plan;
        if (kills < maximumKills) {
            const auto moment = static_cast<KillPlan::Moment>(std::uniform_int_distribution(0, 2)(random));
            plan = KillPlan{moment, moment == KillPlan::Moment::timer
                                        ? std::uniform_int_distribution(0, 3000)(random)
                                        : std::uniform_int_distribution(1, 25)(random)};
        }
        server.arm(plan);
        QProcess program;
        start(program);
        server.setProgram(static_cast<pid_t>(program.processId()));
        const auto started = std::chrono::steady_clock::now();

        // A run publishes one batch at its start; it is over once the batch is out.
        const auto batch = std::min<std::int64_t>(25, listenCount - completedBefore);
        ASSERT_TRUE(waitUntil(
            [&] {
                if (plan && plan->moment == KillPlan::Moment::timer &&
                    std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(plan->count)) {
                    server.killProgram();
                }
                return server.killed() || completedEntries() >= completedBefore + batch;
            },
            120s));

        if (server.killed()) {
            ASSERT_TRUE(program.waitForFinished(60'000));
            ++kills;
            // What the server has but the database does not know of was in flight.
            const auto published = publishedListens();
            for (const auto& [listenedAt, times] : server.accepted()) {
                if (!published.contains(listenedAt)) ++inFlightAtKills[listenedAt];
            }
        } else {
            quit(program);
        }
    }

    // A planned kill may not have been reached before its run was over; most are.
    EXPECT_GE(kills, maximumKills / 2);
    const auto accepted = server.accepted();
    EXPECT_EQ(accepted.size(), static_cast<std::size_t>(listenCount)) << "every listen reached the server";
    EXPECT_EQ(publishedListens().size(), static_cast<std::size_t>(listenCount))
        << "every publication is stored";
    int duplicates = 0;
    for (int index = 0; index < listenCount; ++index) {
        const auto listenedAt = firstListenedAt + index * 10;
        const auto found = accepted.find(listenedAt);
        ASSERT_NE(found, accepted.end()) << "listen " << index << " lost";
        const int repeats = found->second - 1;
        duplicates += repeats;
        EXPECT_LE(repeats, inFlightAtKills[listenedAt])
            << "listen " << index << " was sent again without a kill";
    }
    EXPECT_LE(duplicates, kills);
    const auto unfinished = read([](platform::Database& db) {
        return db.fetchScalar<std::int64_t>(
            "SELECT COUNT(*) FROM channel_outbox WHERE status != 'completed'");
    });
    EXPECT_EQ(unfinished, 0);
    std::printf("%d kills, %d listens sent twice\n", kills, duplicates);
}

} // namespace
} // namespace orvell
