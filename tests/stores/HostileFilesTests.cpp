// The stores against damaged, planted and swapped files: a damaged file is set aside, logged
// and what can be rebuilt is rebuilt; only regular files are read, up to a bound; nothing is
// reached through a link or through a directory swapped after the start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "filter/stores/AppRegistry.hpp"
#include "filter/stores/DNSBlocklists.hpp"
#include "filter/stores/EventStore.hpp"
#include "filter/stores/PolicyStore.hpp"
#include "filter/engine/UnicodeText.hpp"
#include "model/Json.hpp"
#include "platform/base/Files.hpp"
#include "platform/base/Logger.hpp"
#include "tests/stores/StoreFixture.hpp"
#include "tests/support/Unprivileged.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;

struct HostileFiles : ::testing::Test, testing::StoreFixture {
    ScopedLogCapture log;

    void put(const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(writeFileAtomically(file(name), bytes));
    }
    // The one error line that names `name`, or an empty text.
    std::string errorAbout(const std::string& name) {
        for (const auto& record : log.sink().records()) {
            if (record.level == LogLevel::error && record.message.find(name) != std::string::npos)
                return record.message;
        }
        return {};
    }
    static constexpr const char* kSeconds = "1800000000";  // the manual clock's start
};

std::uint32_t modeOf(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST_F(HostileFiles, DamagedFilesAreSetAsideLoggedAndRebuilt) {
    // apps.json cut short: kept aside, the registry starts empty and writes a new file.
    {
        AppRegistry registry(directory, dispatcher);
        for (const char* key : {"app.one", "app.two"}) {
            AppIdentity identity;
            identity.key = key;
            registry.observe(identity, Date{1.0});
        }
        registry.flush();
    }
    std::string apps = *readFile(file("apps.json"));
    put("apps.json", apps.substr(0, apps.size() / 2));
    {
        AppRegistry registry(directory, dispatcher);
        EXPECT_TRUE(registry.profiles.empty());
        EXPECT_EQ(readFile(file(std::string("apps.corrupt-") + kSeconds + ".json")),
                  apps.substr(0, apps.size() / 2));
        EXPECT_NE(errorAbout("apps.json"), "");
    }

    // index.json damaged: the lists present still count, and a later install keeps them.
    {
        DNSBlocklists lists(directory, dispatcher.clock());
        lists.install("ads_trackers", 7, "ads.example\n");
        lists.install("telemetry", 3, "metrics.example\n");
    }
    put("blocklists/index.json", "{\"not\":\"a list\"");
    {
        DNSBlocklists lists(directory, dispatcher.clock());
        EXPECT_EQ(lists.installedLists().size(), 2u);
        EXPECT_EQ(lists.lookup("ads.example", {"ads_trackers"}), "ads_trackers");
        EXPECT_EQ(readFile(file(std::string("blocklists/index.corrupt-") + kSeconds + ".json")),
                  "{\"not\":\"a list\"");
        EXPECT_NE(errorAbout("index.json"), "");
        lists.install("malware_phishing", 1, "bad.example\n");
    }
    auto index = json::tryDecode<std::vector<DNSListInfo>>(*readFile(file("blocklists/index.json")));
    ASSERT_TRUE(index);
    EXPECT_EQ(index->size(), 3u);

    // history.sqlite damaged: kept aside, logged, and history goes on in a new database.
    put("history.sqlite", std::string(8192, 'x'));
    {
        EventStore store(directory, dispatcher);
        EXPECT_TRUE(store.historyIsOn());
        EXPECT_EQ(readFile(file(std::string("history.corrupt-") + kSeconds + ".sqlite")),
                  std::string(8192, 'x'));
        EXPECT_NE(errorAbout("history.sqlite"), "");
        EXPECT_EQ(errorAbout("history is off"), "");
    }
}

TEST_F(HostileFiles, OnlyRegularFilesAreReadAndOnlyUpToABound) {
    // A FIFO would hold the start for ever, /dev/zero would fill the memory, a sparse file
    // past the bound would be read whole: each counts as damaged and is set aside.
    ASSERT_EQ(::mkfifo(file("policy.json").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", file("apps.json"));
    {
        int fd = ::open(file("policy.backup.json").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 65 * 1024 * 1024), 0);  // sparse: no disk used
        ::close(fd);
    }
    PolicyStore policies(directory, dispatcher);
    auto [policy, health] = policies.load();
    EXPECT_EQ(policy, Policy::defaults());
    EXPECT_EQ(health, ProviderHealth::recoveredToDefaults);  // both files were there, unusable
    EXPECT_TRUE(pathExists(file(std::string("policy.corrupt-") + kSeconds + ".json")));

    AppRegistry registry(directory, dispatcher);
    EXPECT_TRUE(registry.profiles.empty());
    EXPECT_TRUE(fs::is_symlink(file(std::string("apps.corrupt-") + kSeconds + ".json")));
    dispatcher.runUntilIdle();
    EXPECT_EQ(policies.decode(file("policy.json")), Policy::defaults());
}

TEST_F(HostileFiles, NothingIsReachedThroughALinkOrASwappedDirectory) {
    testing::TempDirectory elsewhere;
    DNSBlocklists lists(directory, dispatcher.clock());
    // The data directory is swapped after the start for one whose blocklists folder is a
    // link to another directory: the install still lands in the directory opened at start.
    fs::rename(directory.path, temp.file("moved"));
    fs::create_directory(directory.path);
    fs::permissions(directory.path, fs::perms::owner_all);
    fs::create_directory_symlink(elsewhere.path(), directory.path + "/blocklists");
    EXPECT_EQ(lists.install("telemetry", 1, "a.example\n"), 1);
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    EXPECT_EQ(readFile(temp.file("moved/blocklists/telemetry.txt")), "a.example\n");

    // A link planted in place of the folder is refused when the store opens it.
    DataDirectory again = prepareDataDirectory(directory.path);
    ASSERT_TRUE(again.usable()) << again.problem;
    DNSBlocklists refused(again, dispatcher.clock());
    EXPECT_EQ(refused.directory(), "");
    refused.install("telemetry", 1, "b.example\n");
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

TEST_F(HostileFiles, HistoryFilesAreTheOwnersAlone) {
    const mode_t previous = ::umask(022);
    {
        EventStore store(directory, dispatcher);
        ASSERT_TRUE(store.historyIsOn());
        DNSEvent event;
        event.name = "a.example";
        store.enqueue(event);
        store.flushAndWait();
        for (const char* name : {"history.sqlite", "history.sqlite-wal", "history.sqlite-shm"}) {
            EXPECT_EQ(modeOf(file(name)), 0600u) << name;
        }
    }
    ::umask(previous);
    // A link in the database's place is not followed: it is set aside and a database made.
    testing::TempDirectory elsewhere;
    fs::remove(file("history.sqlite"));
    fs::remove(file("history.sqlite-wal"));
    fs::remove(file("history.sqlite-shm"));
    fs::create_symlink(elsewhere.file("target.sqlite"), file("history.sqlite"));
    EventStore store(directory, dispatcher);
    EXPECT_TRUE(store.historyIsOn());
    EXPECT_FALSE(pathExists(elsewhere.file("target.sqlite")));
    EXPECT_FALSE(fs::is_symlink(file("history.sqlite")));
}

// Runs `work` in a child process as `user`; the child's exit code, or -1.
template <class Work>
int asUser(const testing::UnprivilegedUser& user, Work work) {
    pid_t child = ::fork();
    if (child == 0) {
        if (!testing::becomeUser(user)) _exit(2);
        _exit(work() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(DataDirectoryParents, AParentAnotherUserOwnsIsRefused) {
    const auto nobody = testing::nobodyUser();
    if (!nobody) GTEST_SKIP() << "needs root and the user nobody: the attack is another user's";
    testing::TempDirectory temp;
    ManualDispatcher dispatcher;
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    const std::string home = temp.file("home"), secret = temp.file("root-only");
    fs::create_directory(home);
    ASSERT_EQ(::chown(home.c_str(), nobody->uid, nobody->gid), 0);
    fs::create_directory(secret);

    // The service (root) opens its data directory inside a folder that "nobody" owns ...
    DataDirectory directory = prepareDataDirectory(home + "/VelmoraVPNFirewall");
    EXPECT_FALSE(directory.usable());
    EXPECT_NE(directory.problem.find("belongs to user"), std::string::npos) << directory.problem;
    DNSBlocklists lists(directory, dispatcher.clock());

    // ... whose owner swaps it for a folder of theirs with blocklists linked to root's folder.
    int swapped = asUser(*nobody, [&] {
        std::error_code failed;
        const std::string data = home + "/VelmoraVPNFirewall";
        if (fs::exists(data)) fs::rename(data, home + "/old", failed);
        if (!failed) fs::create_directory(data, failed);
        if (!failed) fs::create_directory_symlink(secret, data + "/blocklists", failed);
        return !failed;
    });
    ASSERT_EQ(swapped, 0);
    lists.install("telemetry", 1, "the user's content.example\n");
    EXPECT_TRUE(fs::is_empty(secret)) << "root wrote the user's content into its own folder";
}

TEST(BlocklistNames, ListAndQueryNamesAreLowerCasedAlike) {
    // A question's name is lower-cased by the wire parser with lowercasedUTF8.
    auto set = DNSBlocklists::parse("BÜCHER.example\n0.0.0.0 ΑΘΗΝΑ.example\n");
    EXPECT_TRUE(set.contains(domainHash(lowercasedUTF8("bücher.example"))));
    EXPECT_TRUE(set.contains(domainHash(lowercasedUTF8("BÜCHER.EXAMPLE"))));
    EXPECT_TRUE(set.contains(domainHash(lowercasedUTF8("αθηνα.example"))));
}

}  // namespace
}  // namespace velmora
