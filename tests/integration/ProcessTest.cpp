// The built VelmoraFilter over its control socket: each request with its reply and fallback,
// broadcasts to several apps, apps that die, and peers that fail the requirement.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ProcessTestSupport.hpp"
#include "model/Json.hpp"
#include "platform/channel/ControlProtocol.hpp"

namespace velmora::testing {
namespace {

// Compared with the reply as plain text, so the order of the keys and the lack of spaces count
// too: the same empty lists written in another order would fail the test.
constexpr const char* kEmptyHistory =
    R"({"events":[],"appTotals":[],"destinations":[],"dnsEvents":[]})";
// Checked word for word against the message of each refused command, so the text here has to
// change with the extension's.
constexpr const char* kRefusal =
    "The firewall didn't understand that request. Update the app and the extension together.";

// A file that cannot be opened gives an empty string and no error, so the caller has to check what
// it got.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The `false` turns parse exceptions off: bad JSON becomes a discarded value, which is no object,
// so malformed text counts as a missing key.
bool hasKey(const std::string& json, const char* key) {
    auto parsed = nlohmann::json::parse(json, nullptr, false);
    return parsed.is_object() && parsed.contains(key);
}

using FilterProcessTest = RunningFilter;

TEST_F(FilterProcessTest, RegisterRepliesTheVersionAndTheSnapshotDecodes) {
    EXPECT_EQ(app_->registerApp(), "1.0");

    auto body = app_->snapshot();
    ASSERT_TRUE(body);
    std::string error;
    auto snapshot = json::tryDecode<FilterSnapshot>(*body, &error);
    ASSERT_TRUE(snapshot) << error << "\n" << *body;
    EXPECT_EQ(snapshot->extensionVersion, "1.0 (1)");  // the short version and the build
    EXPECT_EQ(snapshot->pendingPrompts, 0);
    EXPECT_EQ(snapshot->policy.settings, FirewallSettings{});
    // The exact start time is unknown here, so two bounds frame it: not in the future, and no
    // further back than 120.0 before now.
    EXPECT_LE(snapshot->startedAt, Date::now());
    EXPECT_GT(snapshot->startedAt, Date::now() - 120.0);
}

TEST_F(FilterProcessTest, DataAndSocketPlacesHaveTheirModes) {
    // The word `struct` is needed, because the function stat() hides the type of the same name.
    struct stat data {
    }, socketFile{};
    ASSERT_EQ(stat(filter_->dataDirectory().c_str(), &data), 0);
    // The mask drops the file type bits and keeps the permissions. The data is for its owner
    // alone, while the socket below is 0666 because connecting to a Unix socket on Linux takes
    // write permission on its file.
    EXPECT_EQ(data.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(filter_->socketPath().c_str(), &socketFile), 0);
    EXPECT_TRUE(S_ISSOCK(socketFile.st_mode));
    EXPECT_EQ(socketFile.st_mode & 0777, 0666u);
}

TEST_F(FilterProcessTest, ACommandIsAppliedSavedAndKeptAcrossARestart) {
    FirewallSettings settings;
    settings.historyRetentionDays = 30;
    settings.newAppMode = NewAppMode::block;
    settings.askFallback = RuleAction::ask;  // corrected to allow by the extension
    auto reply = app_->perform(json::encode(FilterCommand{FilterCommand::SetSettings{settings}}));
    ASSERT_TRUE(reply);
    auto result = json::decode<CommandResult>(*reply);
    EXPECT_TRUE(result.ok);
    EXPECT_FALSE(result.message);
    ASSERT_TRUE(result.policy);
    EXPECT_EQ(result.policy->settings.historyRetentionDays, 30);
    EXPECT_EQ(result.policy->settings.newAppMode, NewAppMode::block);
    EXPECT_EQ(result.policy->settings.askFallback, RuleAction::allow);

    // The stop flushes the stores: the saved file holds the command's policy.
    stopFilter();
    const std::string saved = readFile(filter_->dataDirectory() + "/policy.json");
    auto policy = json::tryDecode<Policy>(saved);
    ASSERT_TRUE(policy) << saved;
    // Compared with the policy in the reply and not with `settings`, which still holds the `ask`
    // that the extension replaced.
    EXPECT_EQ(policy->settings, result.policy->settings);

    // Copied out before the move below, which leaves filter_ null.
    const std::string base = filter_->baseDirectory();
    auto first = std::move(filter_);  // keeps the directory until the second run is over
    // Starts a second process on the same directory, connects a new app_ and sets stopped_ back to
    // false.
    startFilter(base);
    auto snapshot = json::decode<FilterSnapshot>(app_->snapshot().value_or(""));
    EXPECT_EQ(snapshot.policy.settings, result.policy->settings);
    app_.reset();
    // The second process is stopped here and not in TearDown, because `first` goes away when the
    // test body ends, before TearDown runs. Setting stopped_ then keeps TearDown from stopping it
    // again.
    EXPECT_EQ(filter_->stop(), 0);
    stopped_ = true;
}

TEST_F(FilterProcessTest, AnUndecodableCommandIsRefusedAndChangesNothing) {
    const std::string before =
        json::encode(json::decode<FilterSnapshot>(app_->snapshot().value_or("")).policy);
    // Each text is wrong in its own way: empty, not JSON, an object without a command, names that
    // are not accepted, `true` where a command's content belongs, and two commands in one object.
    for (const char* command :
         {"", "not json", "{}", R"({"noSuchCommand":{}})", R"({"SetSettings":{"_0":{}}})",
          R"({"resetToDefaults":true})", R"({"setDNS":{},"setProfiles":{}})"}) {
        SCOPED_TRACE(command);
        auto reply = app_->perform(command);
        ASSERT_TRUE(reply);
        auto result = json::decode<CommandResult>(*reply);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, kRefusal);
        EXPECT_FALSE(result.policy);
        // Decoding could pass over keys it doesn't know, so the result is encoded again and must
        // give the very same text.
        EXPECT_EQ(*reply, json::encode(result));  // nothing beyond ok and message
    }
    const std::string after =
        json::encode(json::decode<FilterSnapshot>(app_->snapshot().value_or("")).policy);
    EXPECT_EQ(after, before);
}

TEST_F(FilterProcessTest, AnUndecodableQueryGetsTheEmptyLists) {
    // Unlike a bad command, a bad query gets no refusal: the reply has the shape of a history with
    // nothing in it, so the app can decode it as usual.
    for (const char* query : {"", "x", "[]", R"({"kind":"everything"})"}) {
        SCOPED_TRACE(query);
        EXPECT_EQ(app_->query(query), kEmptyHistory);
    }
    // A query that reads goes to the history store and its result decodes.
    auto reply = app_->query(json::encode(HistoryQuery{}));
    ASSERT_TRUE(reply);
    EXPECT_TRUE(json::tryDecode<HistoryResult>(*reply)) << *reply;
}

TEST_F(FilterProcessTest, ABlocklistInstallRepliesItsCountAndReachesEveryApp) {
    // The second app registers, while the test makes no such call on app_; both are expected to
    // get the delta.
    auto second = connectApp();
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->registerApp(), "1.0");

    const std::string list =
        "# ads\n0.0.0.0 ads.example.com\ntracker.example.net\n127.0.0.1\nmetrics.example.org\n";
    EXPECT_EQ(app_->installBlocklist("ads_trackers", 7, list), 3);
    // An unknown list id is still answered, with a count of 0.
    EXPECT_EQ(app_->installBlocklist("no_such_list", 1, list), 0);

    // The install marks the DNS status changed: a later delta carries it with the list, to
    // both apps. (An earlier delta may carry the status from before the install.)
    auto listsTheInstall = [](const PushedMessage& m) {
        // Other pushes, and deltas without a DNS status, are passed over before the full decode.
        if (m.selector != "pushDelta:" || !hasKey(m.body, "dns")) return false;
        auto delta = json::tryDecode<LiveDelta>(m.body);
        if (!delta || !delta->dns) return false;
        for (const DNSListInfo& info : delta->dns->lists)
            if (info.id == "ads_trackers") return true;
        return false;
    };
    for (ControlClient* client : {app_.get(), second.get()}) {
        EXPECT_TRUE(client->waitForPush(listsTheInstall)) << "no delta with the installed list";
    }
}

TEST_F(FilterProcessTest, AnAppThatDiesMidCallDisturbsNoOther) {
    auto other = connectApp();
    ASSERT_NE(other, nullptr);

    // A process of its own, so that the kill takes the connection down with no chance to close it
    // in an orderly way.
    Subprocess dying;
    std::string why;
    ASSERT_TRUE(dying.start({VELMORA_PROBE_EXE, "call-and-hang", filter_->socketPath()}, &why))
        << why;
    // Without this wait the kill could come before the call was sent, and the test would show
    // nothing about a call in progress.
    ASSERT_TRUE(dying.waitForOutput("sent")) << dying.output();
    dying.stop(SIGKILL);

    // A call cut off in the middle of its frame, by an app that goes away.
    {
        auto raw = RawConnection::connect(filter_->socketPath());
        ASSERT_NE(raw, nullptr);
        // The 5000 bytes of body make the frame long enough that half of it is still over 2500
        // bytes. The connection closes at the end of this block, so the rest never comes.
        std::string frame = encodeFrame(
            ChannelMessage::call(std::string(kSelectorPerform), 1, {}, std::string(5000, '{')));
        ASSERT_TRUE(raw->send(frame.substr(0, frame.size() / 2)));
    }

    // `other` was connected before both deaths, so this covers existing connections;
    // expectStillServing() covers new ones.
    EXPECT_EQ(other->registerApp(), "1.0");
    EXPECT_TRUE(json::tryDecode<FilterSnapshot>(other->snapshot().value_or("")));
    EXPECT_EQ(other->installBlocklist("telemetry", 1, "a.example\nb.example\n"), 2);
    EXPECT_TRUE(
        other->waitForPush([](const PushedMessage& m) { return m.selector == "pushDelta:"; }));
    expectStillServing();
}

TEST_F(FilterProcessTest, APeerFailingTheRequirementNeverGetsAReply) {
    // The build signed the probe; a copy with one byte more is a program nobody signed.
    const std::string unsigned_ = filter_->baseDirectory() + "/unsigned-probe";
    std::filesystem::copy_file(VELMORA_PROBE_EXE, unsigned_);
    // The temporary stream closes at the end of this statement, so the byte is written and the
    // file no longer open for writing when it is run. Bytes after the end of an ELF program don't
    // keep it from running.
    std::ofstream(unsigned_, std::ios::app | std::ios::binary) << '\0';
    std::filesystem::permissions(unsigned_, std::filesystem::perms::owner_all);

    std::string why;
    Subprocess signedRun;
    // The signed probe runs first with the same arguments, so the failure of the copy can only
    // come from the added byte.
    ASSERT_TRUE(signedRun.start({VELMORA_PROBE_EXE, "register", filter_->socketPath()}, &why));
    EXPECT_EQ(signedRun.wait(), 0) << signedRun.output();
    EXPECT_EQ(signedRun.output(), "1.0\n");

    Subprocess unsignedRun;
    ASSERT_TRUE(unsignedRun.start({unsigned_, "register", filter_->socketPath()}, &why));
    // 3 is the probe's own exit code. A copy that could not be executed would give 127 from
    // Subprocess, so this also shows that it ran.
    EXPECT_EQ(unsignedRun.wait(), 3) << "the unsigned copy got an answer: " << unsignedRun.output();
    EXPECT_EQ(unsignedRun.output(), "");
    expectStillServing();
}

TEST_F(FilterProcessTest, FwctlTalksToTheRunningExtension) {
    // Runs the tool on the given socket, or on the running filter's when none is given. The result
    // is a pointer because a Subprocess can be neither copied nor moved.
    auto fwctl = [&](std::vector<std::string> args, std::string socket = {}) {
        if (socket.empty()) socket = filter_->socketPath();
        args.insert(args.begin(), {VELMORA_FWCTL_EXE, "--socket", socket});
        auto run = std::make_unique<Subprocess>();
        std::string why;
        EXPECT_TRUE(run->start(args, &why)) << why;
        return run;
    };
    auto registered = fwctl({"register"});
    // wait() also joins the output reader, so output() is complete only after it.
    EXPECT_EQ(registered->wait(), 0) << registered->output();
    EXPECT_EQ(registered->output(), "1.0\n");

    auto snapshot = fwctl({"snapshot"});
    EXPECT_EQ(snapshot->wait(), 0);
    // The output holds standard error as well, so it decodes only if the tool prints nothing
    // besides the snapshot.
    EXPECT_TRUE(json::tryDecode<FilterSnapshot>(snapshot->output())) << snapshot->output();

    // Nobody listens on a socket of another name.
    auto unreachable = fwctl({"register"}, filter_->runtimeDirectory() + "/none");
    EXPECT_EQ(unreachable->wait(), 2);
}

TEST_F(FilterProcessTest, SIGINTStopsAsCleanlyAsSIGTERM) {
    app_.reset();
    // The fixture's own stop would send SIGTERM; this one uses SIGINT.
    stopped_ = true;
    ASSERT_TRUE(filter_->running());
    kill(filter_->pid(), SIGINT);
    ASSERT_TRUE(filter_->waitForLog("stopping on signal 2")) << filter_->log();
    // A process killed by the signal itself would give nullopt here; 0 means it handled SIGINT and
    // exited by itself.
    EXPECT_EQ(filter_->wait(), 0);
    // The file of a Unix socket stays behind when its process ends, so its absence shows that the
    // shutdown removed it.
    EXPECT_FALSE(std::filesystem::exists(filter_->socketPath()));
}

}  // namespace
}  // namespace velmora::testing
