// The service's configuration file: the helper that writes it, run on a temporary folder, and
// the built VelmoraFilter following it (content filter and DNS proxy switched on and off).

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "FilterProcess.hpp"
#include "Subprocess.hpp"
#include "platform/base/Files.hpp"
#include "platform/base/ServiceConfiguration.hpp"

namespace velmora::testing {
namespace {

// Checks both ends of the service's configuration file: the helper that writes it and the running
// service that follows it. The helper is judged by its exit status, its output and the file it
// leaves behind. The service is judged by its log alone, by counting how often a line has appeared
// since it started. ServiceConfiguration values are written in the order filter installed, filter
// enabled, proxy installed, proxy enabled. A temporary folder lasts as long as its object, and its
// path stays empty if it could not be made.
class TemporaryFolder {
  public:
    TemporaryFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "velmora-configure-XXXXXX").string();
        // mkdtemp replaces the X characters inside the string it is given, so pattern holds the
        // real name only after the call succeeds.
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~TemporaryFolder() {
        // With an error code remove_all reports failures instead of throwing, and an exception
        // leaving a destructor would end the test program.
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

struct HelperRun {
    // Empty if the helper could not be started; output then holds the reason, and any comparison
    // with an expected status fails.
    std::optional<int> status;
    std::string output;
};

// Runs the helper with `input` on standard input and `arguments` after its name.
HelperRun runHelper(const std::string& input, std::vector<std::string> arguments,
                    const std::vector<std::string>& environment = {}) {
    TemporaryFolder scratch;
    const std::string inputPath = scratch.path + "/input";
    // The unnamed stream is closed at the end of this statement, so the whole input is on disk
    // before the shell opens it.
    std::ofstream(inputPath, std::ios::binary) << input;
    // The shell is there only to redirect standard input. The helper's path becomes $0 and its
    // arguments $@, so none of them is parsed as shell text, and exec makes the helper take the
    // shell's place, so the status is its own.
    std::vector<std::string> args = {"/bin/sh", "-c", "exec \"$0\" \"$@\" < \"$INPUT\"",
                                     VELMORA_CONFIGURE_EXE};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env = environment;
    env.push_back("INPUT=" + inputPath);
    Subprocess helper;
    std::string why;
    if (!helper.start(args, &why, {}, env)) return {std::nullopt, why};
    HelperRun run;
    run.status = helper.wait(10s);
    run.output = helper.output();
    return run;
}

TEST(ConfigureHelper, MergesKnownBooleansIntoTheFileAtomicallyForEveryReader) {
    TemporaryFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string file = folder.path + "/configurations.json";

    auto run = runHelper(R"({"contentFilterInstalled": true, "contentFilterEnabled": true})",
                         {"--directory", folder.path});
    ASSERT_EQ(run.status, 0) << run.output;
    run = runHelper(R"({"dnsProxyInstalled": true, "contentFilterEnabled": false})",
                    {"--directory", folder.path});
    ASSERT_EQ(run.status, 0) << run.output;

    auto read = readServiceConfiguration(file);
    ASSERT_EQ(read.outcome, ServiceConfigurationRead::Outcome::valid) << read.error;
    // The first run set both filter values to true. The second changed only filter enabled to
    // false and added proxy installed, so filter installed survives the merge; proxy enabled was
    // never given and reads as false.
    EXPECT_EQ(read.configuration, (ServiceConfiguration{true, false, true, false}));
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask keeps the special bits as well as the permissions: all users may read the file,
    // only its owner may write it.
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    // The file must be alone in the folder, so no temporary file from the atomic write is left
    // over.
    EXPECT_EQ(listDirectory(folder.path), std::vector<std::string>{"configurations.json"});
}

TEST(ConfigureHelper, RefusesAnythingButKnownBooleansAndLeavesTheFileAlone) {
    TemporaryFolder folder;
    const std::string file = folder.path + "/configurations.json";
    // Writes a good file first, so that there are known bytes for the refusals to leave unchanged.
    ASSERT_EQ(runHelper(R"({"dnsProxyEnabled": true})", {"--directory", folder.path}).status, 0);
    const std::string before = readFile(file).value_or("");

    struct Case {
        const char* input;
        const char* reason;
    };
    // 1 and "true" show that nothing is converted to a boolean. The fourth case pairs a good key
    // with an unknown one: the whole object is refused, not just the odd key.
    const Case cases[] = {
        {R"({"dnsProxyEnabled": 1})", "is not true or false"},
        {R"({"dnsProxyEnabled": "true"})", "is not true or false"},
        {R"({"policy": true})", "unknown key"},
        {R"({"dnsProxyEnabled": true, "../../etc/passwd": true})", "unknown key"},
        {R"([true])", "not a JSON object"},
        {"{\"dnsProxyEnabled\": tru", "not JSON"},
        {"", "not JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        auto run = runHelper(c.input, {"--directory", folder.path});
        EXPECT_EQ(run.status, 65);
        EXPECT_NE(run.output.find(c.reason), std::string::npos) << run.output;
    }
    // 5000 spaces and "{}" are valid JSON of 5002 bytes, so only the size can be the reason for
    // the refusal.
    auto large = runHelper(std::string(5000, ' ') + "{}", {"--directory", folder.path});
    EXPECT_EQ(large.status, 65);
    // Wrong arguments end with 64, unlike the 65 for refused input: here the option lacks its
    // value, on the next line the option is unknown.
    EXPECT_EQ(runHelper("{}", {"--directory"}).status, 64);
    EXPECT_EQ(runHelper("{}", {"--file", "/tmp/x"}).status, 64);
    EXPECT_EQ(readFile(file).value_or(""), before);
}

TEST(ConfigureHelper, AnAuthorisedRunCannotBeSentElsewhere) {
    TemporaryFolder folder;
    // pkexec sets PKEXEC_UID to the id of the user who called it. The same arguments without it
    // succeed in the tests above, so the variable alone makes the difference.
    auto run = runHelper(R"({"dnsProxyEnabled": true})", {"--directory", folder.path},
                         {"PKEXEC_UID=1000"});
    EXPECT_EQ(run.status, 77) << run.output;
    EXPECT_FALSE(pathExists(folder.path + "/configurations.json"));
}

// Waits until `text` appears at least `count` times in the service's log.
bool waitForLogCount(FilterProcess& filter, const std::string& text, int count) {
    for (auto deadline = std::chrono::steady_clock::now() + 15s;
         std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(20ms)) {
        // The log is read from its start each round, so count is a total since the service
        // started, not since the last change.
        const std::string log = filter.log();
        int seen = 0;
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++seen;
        if (seen >= count) return true;
    }
    return false;
}

TEST(ServiceConfiguration, TheServiceStartsAndStopsItsProvidersAsTheFileSays) {
    FilterProcess filter;
    std::string why;
    ASSERT_TRUE(filter.start(&why)) << why;
    // No file: both run, as before anything was installed.
    ASSERT_TRUE(waitForLogCount(filter, "content filter on, DNS proxy on", 1)) << filter.log();
    EXPECT_TRUE(waitForLogCount(filter, "filter started", 1));
    EXPECT_TRUE(waitForLogCount(filter, "DNS proxy started", 1));

    const std::string file = serviceConfigurationPath(filter.runtimeDirectory());
    auto write = [&](ServiceConfiguration configuration) {
        // An empty string means that the write succeeded; otherwise the text is the error and is
        // shown by the failed check.
        ASSERT_EQ(writeServiceConfiguration(file, configuration), "");
    };
    // The filter switched off (installed, not enabled); the DNS proxy stays.
    write({true, false, true, true});
    ASSERT_TRUE(waitForLogCount(filter, "content filter off, DNS proxy on", 1)) << filter.log();
    EXPECT_TRUE(waitForLogCount(filter, "filter stopping", 1));
    // Waiting cannot prove that something did not happen, so this looks once, after the service
    // has logged its new state.
    EXPECT_EQ(filter.log().find("DNS proxy stopping"), std::string::npos);

    // DNS filtering off too, then the filter back on.
    write({true, false, true, false});
    ASSERT_TRUE(waitForLogCount(filter, "content filter off, DNS proxy off", 1)) << filter.log();
    EXPECT_TRUE(waitForLogCount(filter, "DNS proxy stopping", 1));
    write({true, true, false, true});  // a proxy that is not installed does not run
    ASSERT_TRUE(waitForLogCount(filter, "content filter on, DNS proxy off", 1)) << filter.log();
    // The first start was at launch, so the second one belongs to this change.
    EXPECT_TRUE(waitForLogCount(filter, "filter started", 2));

    // A file that cannot be read changes nothing; removing the file brings both back.
    ASSERT_TRUE(writeFileAtomically(file, "{\"contentFilterEnabled\": \"no\"}", 0644));
    // The value is a string, not a boolean, so the file is refused as a whole and the service
    // keeps its last good state.
    ASSERT_TRUE(waitForLogCount(filter, "configuration ignored", 1)) << filter.log();
    ASSERT_TRUE(removeFile(file));
    ASSERT_TRUE(waitForLogCount(filter, "content filter on, DNS proxy on", 2)) << filter.log();
    // The proxy stopped once and stayed off through the later files, so its second start can come
    // only from the file's removal.
    EXPECT_TRUE(waitForLogCount(filter, "DNS proxy started", 2));

    const std::string log = filter.log();
    EXPECT_EQ(log.find("not started"), std::string::npos) << log;
    EXPECT_EQ(filter.stop(), 0);
}

}  // namespace
}  // namespace velmora::testing
