// The whole container through the fake docker: what its Config holds beyond
// its image's and its HostConfig beyond the engine's defaults comes back,
// byte for byte, and what it shares with them stays out of the file; the
// image run that tells them apart is made once per export, only for an
// export, and its failure costs nothing but the comparison.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <span>

#include "compose_check.h"
#include "expectations.h"
#include "export_fixture.h"

namespace e2e {
namespace {

// A JSON object as docker prints it: members in docker's order, each a name
// and its JSON text.
using Members = std::vector<std::pair<std::string, std::string>>;

// base with changes applied: a changed member keeps its place, a new one
// goes last, and one changed to "" is left out, as docker leaves out an
// empty member it marks omitempty.
std::string object(const Members& base, const Members& changes = {}) {
    // Stays empty until the first member is added, which is how add knows whether to open the
    // object or to put a comma. With base A:1, B:2 and changes B:"", C:3 the first loop adds A and
    // drops B, the second adds C, and the result is {"A":1,"C":3}.
    std::string text;
    auto add = [&](const std::string& name, const std::string& value) {
        // An empty value returns before the separator is chosen, so a member left out leaves no
        // stray comma behind. JSON's own empty string is the two characters "" and therefore not
        // empty here: it is printed.
        if (!value.empty()) text += (text.empty() ? "{\"" : ",\"") + name + "\":" + value;
    };
    // Finds the first change for a name, or changes.end(). If a list named a member of base twice,
    // the earlier entry would count and the later one would be ignored.
    auto changeOf = [&](const std::string& name) {
        return std::find_if(changes.begin(), changes.end(), [&](const auto& change) { return change.first == name; });
    };
    for (const auto& [name, value] : base) {
        // A change to "" must still replace the value of base here, because add is what leaves the
        // member out. Testing for emptiness at this point would bring the old value back.
        auto change = changeOf(name);
        add(name, change != changes.end() ? change->second : value);
    }
    // Members that base lacks follow in the order of the changes. The Config members StopTimeout
    // and MacAddress and the HostConfig members Init and Sysctls come in this way, since neither
    // table below has them.
    for (const auto& change : changes) {
        auto named = [&](const auto& member) { return member.first == change.first; };
        bool inBase = std::any_of(base.begin(), base.end(), named);
        if (!inBase) add(change.first, change.second);
    }
    // When no member was added the opening brace is missing too, so the empty object is written
    // out whole.
    return text.empty() ? "{}" : text + "}";
}

// Nothing is escaped: a quote or a backslash in text would break the JSON around it. The callers
// pass IDs, image names and network modes, which hold neither.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// An image ID in docker's full form, the algorithm and 64 hexadecimal digits. Tests that need a
// different image repeat another digit, so the IDs differ from the first digit on.
const std::string imageId = "sha256:" + std::string(64, 'e');
// Docker counts in nanoseconds, so this interval is 30 s and appears as 30s wherever the
// healthcheck has to be written. It must be defined before imageMembers, which copies it while the
// file's constants are initialized in order.
const std::string imageHealthcheck = R"({"Test":["CMD-SHELL","wget -q -O- localhost/health"],"Interval":30000000000})";

// What the image app:1 sets for its containers.
const Members imageMembers = {
    {"Hostname", R"("")"},
    {"Domainname", R"("")"},
    {"User", R"("app")"},
    {"AttachStdin", "false"},
    {"AttachStdout", "false"},
    {"AttachStderr", "false"},
    {"ExposedPorts", R"({"80/tcp":{}})"},
    {"Tty", "false"},
    {"OpenStdin", "false"},
    {"StdinOnce", "false"},
    {"Cmd", R"(["serve"])"},
    {"Healthcheck", imageHealthcheck},
    {"Image", R"("")"},
    {"Volumes", "null"},
    {"WorkingDir", R"("/srv")"},
    {"Entrypoint", R"(["/entry"])"},
    {"OnBuild", "null"},
    {"Labels", R"({"maintainer":"team@example.com"})"},
    {"StopSignal", R"("SIGQUIT")"},
};

// The labels compose gives a container of service `service` in project app.
std::string composeLabels(const std::string& service) {
    // Returns bare members without braces, so that callers can put further labels behind them in
    // one object. The literals before the first plus sign join into one at compile time; the last
    // of them ends with the opening quote of the service name, and the next literal closes it.
    return R"("com.docker.compose.config-hash":"6d1e52c0c4d2f1f8","com.docker.compose.container-number":"1",)"
           R"("com.docker.compose.oneoff":"False","com.docker.compose.project":"app",)"
           R"("com.docker.compose.service":")" + service + R"(","com.docker.compose.version":"2.27.0")";
}

// A Labels member: compose's for the service web, then these.
std::string labelsOf(const std::string& more) { return "{" + composeLabels("web") + (more.empty() ? "" : ",") + more + "}"; }

// The Config of a container made of an image with imageMembers and nothing
// of its own: everything its image sets, the short ID as host name, and
// compose's labels when compose made it for a service.
Members containerMembers(const std::string& shortId, const std::string& service, const std::string& image) {
    // Starts from a copy of the image's members and changes values in place, which keeps docker's
    // member order. Whatever is not touched here equals the image's value, so an export that knows
    // the image has nothing to write for it.
    Members members = imageMembers;
    for (auto& [name, value] : members) {
        // The engine names a container after its short ID unless told otherwise. The value differs
        // from the image's empty one, yet it must not come out as a hostname key, so the export
        // has to recognize it by the ID.
        if (name == "Hostname") value = quoted(shortId);
        if (name == "Image") value = quoted(image);
        // The new value replaces the image's labels as a whole, so the maintainer label has to be
        // repeated here to count as inherited. Without a service the labels stay exactly the
        // image's, as for a container that compose did not make.
        if (name == "Labels" && !service.empty()) {
            value = "{" + composeLabels(service) + R"(,"maintainer":"team@example.com"})";
        }
    }
    return members;
}

// HostConfig as the engine fills it in for a container started with
// nothing of its own.
Members hostMembers(const std::string& networkMode) {
    // Spells out the members at their defaults so that a case needs to list just its differences.
    // Some defaults are not empty: the json-file log driver, the runc runtime, private namespaces,
    // 67108864 bytes (64 MiB) of shared memory and the masked paths. A container with no changes
    // must still export none of them.
    return {
        {"Binds", "null"},
        {"ContainerIDFile", R"("")"},
        {"LogConfig", R"({"Type":"json-file","Config":{}})"},
        {"NetworkMode", quoted(networkMode)},
        {"PortBindings", "{}"},
        {"RestartPolicy", R"({"Name":"","MaximumRetryCount":0})"},
        {"AutoRemove", "false"},
        {"VolumeDriver", R"("")"},
        {"VolumesFrom", "null"},
        {"ConsoleSize", "[0,0]"},
        {"CapAdd", "null"},
        {"CapDrop", "null"},
        {"CgroupnsMode", R"("private")"},
        {"Dns", "[]"},
        {"DnsOptions", "[]"},
        {"DnsSearch", "[]"},
        {"ExtraHosts", "null"},
        {"GroupAdd", "null"},
        {"IpcMode", R"("private")"},
        {"Cgroup", R"("")"},
        {"Links", "null"},
        {"OomScoreAdj", "0"},
        {"PidMode", R"("")"},
        {"Privileged", "false"},
        {"PublishAllPorts", "false"},
        {"ReadonlyRootfs", "false"},
        {"SecurityOpt", "null"},
        {"UTSMode", R"("")"},
        {"UsernsMode", R"("")"},
        {"ShmSize", "67108864"},
        {"Runtime", R"("runc")"},
        {"Isolation", R"("")"},
        {"CpuShares", "0"},
        {"Memory", "0"},
        {"NanoCpus", "0"},
        {"CgroupParent", R"("")"},
        {"BlkioWeight", "0"},
        {"BlkioWeightDevice", "[]"},
        {"CpuPeriod", "0"},
        {"CpuQuota", "0"},
        {"CpuRealtimePeriod", "0"},
        {"CpuRealtimeRuntime", "0"},
        {"CpusetCpus", R"("")"},
        {"CpusetMems", R"("")"},
        {"Devices", "[]"},
        {"DeviceCgroupRules", "null"},
        {"DeviceRequests", "null"},
        {"MemoryReservation", "0"},
        {"MemorySwap", "0"},
        {"MemorySwappiness", "null"},
        {"OomKillDisable", "null"},
        {"PidsLimit", "null"},
        {"Ulimits", "null"},
        {"CpuCount", "0"},
        {"CpuPercent", "0"},
        {"MaskedPaths", R"(["/proc/asound","/proc/acpi","/proc/kcore","/sys/firmware"])"},
        {"ReadonlyPaths", R"(["/proc/bus","/proc/fs","/proc/sys"])"},
    };
}

// What the whole-container template makes docker print for one container.
struct Whole {
    // Has to be the ID under which the text is handed to giveInspect, because it also becomes the
    // host name in the Config. The tests fill this struct by position, so moving or inserting a
    // field shifts their values.
    std::string shortId;
    std::string service;  // compose's service name; empty outside compose
    // Applied by object() on top of containerMembers, not on top of an empty Config: a member not
    // named here keeps the image's value, and one set to "" disappears from the output.
    Members config = {};  // changes to its Config
    Members host = {};    // changes to its HostConfig
    // JSON text that goes into the output unchanged, as does ports below. The default describes a
    // container with no network listed.
    std::string networks = "{}";
    std::string ports = "{}";
    // Printed twice by text(), once as a piece of its own and once inside HostConfig, so that the
    // two places agree.
    std::string networkMode = "default";
    std::string image = "app:1";
    // Decides which image the export asks docker about. Containers that keep the default share one
    // image, which is what the tests of a single image call per export rely on; the image name
    // above may differ independently.
    std::string runsImageId = imageId;

    // Twelve pieces on one line, separated by single spaces. The two spaces behind ports enclose
    // an empty piece, the restart policy, which shorter outputs fill with a word such as always;
    // dropping one space would move the later pieces up by one. The image ID is the tenth piece,
    // followed by Config and HostConfig.
    std::string text() const {
        return "[] " + networks + " [] " + ports + "  0 null " + quoted(networkMode) + " " + quoted(image) + " " +
               quoted(runsImageId) + " " + object(containerMembers(shortId, service, image), config) + " " +
               object(hostMembers(networkMode), host) + "\n";
    }
};

// Twelve hexadecimal digits, the length of the short IDs docker prints. The stack test below
// appends 52 zeros to get a full ID of 64.
constexpr const char* webId = "0123456789ab";

// One container app-web-1 (compose's service web) of project app, created
// from app:1.
struct Case {
    // The tables name the fields they set, and C++ demands that such initializers follow the order
    // of declaration. Reordering fields here breaks the tables at compile time; a field left out
    // takes its default, which means nothing beyond the image and the engine.
    const char* description;
    Members config = {};  // the container's Config, beyond what it inherited
    Members image = {};   // the image's Config, beyond imageMembers
    Members host = {};
    std::string networks = "{}";
    std::string ports = "{}";
    std::string networkMode = "default";
    std::string file;
    // For check_compose.py: the service's expectation beyond its image, and
    // its "own" keys beyond container_name.
    std::string read = "";
    // Bare JSON members without the surrounding braces, since expectationOf puts them behind
    // container_name inside the own object. An empty text adds no comma.
    std::string own = "";
};

// Builds one service's expectation from fragments. With own set to "uts": "host" and read empty it
// gives {"app-web-1": {"image": "app:1", "own": {"container_name": "app-web-1", "uts": "host"}}}.
// The three closing braces end own, the service and the outer object.
std::string expectationOf(const Case& c) {
    return R"({"app-web-1": {"image": "app:1")" + (c.read.empty() ? "" : ", " + c.read) +
           R"(, "own": {"container_name": "app-web-1")" + (c.own.empty() ? "" : ", " + c.own) + "}}}";
}

// Each case in a sandbox of its own; compose reads all of a table's files in
// one go at the end.
void expectFiles(std::span<const Case> cases) {
    // The checks hold paths into the sandboxes' directories, and a Sandbox removes its directory
    // when destroyed, so all of them have to live until the call after the loop. Pointers are
    // stored because a Sandbox can be neither copied nor moved, which a growing vector of the
    // objects themselves would need.
    std::vector<std::unique_ptr<Sandbox>> sandboxes;
    std::vector<ComposeCheck> checks;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        // The reference stays valid when the vector grows later, as only the pointers move and not
        // the sandboxes they own.
        Sandbox& sandbox = *sandboxes.emplace_back(std::make_unique<Sandbox>());
        sandbox.givePs(std::string(webId) + " app-web-1 app:1 app\n");
        // Filled by position up to the network mode; the image name and image ID keep their
        // defaults, which match the ps line above and the image given below.
        const Whole web{webId, "web", c.config, c.host, c.networks, c.ports, c.networkMode};
        sandbox.giveInspect(webId, web.text());
        // The case's image changes apply to the image alone, while the container is built from the
        // unchanged imageMembers. Taking a value away from the image thus makes the container's
        // copy count as its own: without ExposedPorts in the image, the container's 80/tcp has to
        // be written as expose.
        sandbox.giveImageConfig(imageId, object(imageMembers, c.image));
        // This runs the export, so it must come before the calls are read. The whole file is
        // compared as text, which fixes the order of keys and the quoting as well as the values.
        EXPECT_EQ(exportToFile(sandbox, "app"), c.file);
        // The list is compared whole and in order: one ps, one inspection of the single container,
        // one image inspection. A repeated or additional docker call fails the case even when the
        // file is right.
        EXPECT_EQ(sandbox.dockerCalls(), (DockerCalls{psCall(), singleInspectCall(webId), imageInspectCall({imageId})}));
        checks.push_back({sandbox.work() / "out.yml", expectationOf(c), c.description});
    }
    expectComposeReadsBack(checks);
}

TEST(WholeContainerTest, CommandAndEntryPointBeyondTheImage) {
    // Command and entry point are compared with the image's as whole lists, so one added argument
    // writes the full list and not the difference. The argument 8080 is quoted because YAML would
    // otherwise read a number. A dollar sign is doubled in the file, since compose substitutes
    // variables there, and comes back single in the expectation. A cleared entry point needs the
    // explicit empty list: leaving the key out would give the image's entry point back.
    const Case cases[] = {
        {.description = "the image's", .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n"},
        {.description = "a command of its own",
         .config = {{"Cmd", R"(["serve","--port","8080"])"}},
         .file = "services:\n  app-web-1:\n    command:\n    - serve\n    - --port\n    - \"8080\"\n"
                 "    container_name: app-web-1\n    image: app:1\n",
         .own = R"("command": ["serve", "--port", "8080"])"},
        // The engine runs the image's command only behind the image's entry
        // point: with another one the command must be written too.
        {.description = "an entry point of its own, with the image's command",
         .config = {{"Entrypoint", R"(["/worker","run"])"}},
         .file = "services:\n  app-web-1:\n    command:\n    - serve\n    container_name: app-web-1\n"
                 "    entrypoint:\n    - /worker\n    - run\n    image: app:1\n",
         .own = R"("command": ["serve"], "entrypoint": ["/worker", "run"])"},
        // --entrypoint "" clears the image's entry point and command both.
        {.description = "the entry point cleared",
         .config = {{"Cmd", "null"}, {"Entrypoint", "null"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    entrypoint: []\n    image: app:1\n",
         .own = R"("entrypoint": [])"},
        {.description = "dollars and blanks",
         .config = {{"Cmd", R"(["sh","-c","echo $HOME && exec serve"])"}},
         .file = "services:\n  app-web-1:\n    command:\n    - sh\n    - -c\n    - echo $$HOME && exec serve\n"
                 "    container_name: app-web-1\n    image: app:1\n",
         .own = R"("command": ["sh", "-c", "echo $HOME && exec serve"])"},
        {.description = "an image without a command",
         .config = {{"Cmd", R"(["run-job"])"}},
         .image = {{"Cmd", "null"}},
         .file = "services:\n  app-web-1:\n    command:\n    - run-job\n    container_name: app-web-1\n    image: app:1\n",
         .own = R"("command": ["run-job"])"},
    };
    // The span takes its length from the array, so a further case in a table needs no count to be
    // adjusted.
    expectFiles(cases);
}

TEST(WholeContainerTest, UserFolderAndStoppingBeyondTheImage) {
    // StopTimeout is in seconds: 90 becomes 1m30s. Zero is a real setting and is written as 0s,
    // while null means that nothing was set. The image that sets none of them shows both kinds of
    // absence: User and WorkingDir hold JSON's empty string, StopSignal is missing altogether. In
    // each instance the value still present in the container, such as SIGQUIT, is then written as
    // its own.
    const Case cases[] = {
        {.description = "the image's user, folder and stop signal",
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n"},
        {.description = "its own",
         .config = {{"User", R"("1000:1000")"}, {"WorkingDir", R"("/data")"}, {"StopSignal", R"("SIGINT")"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n    stop_signal: SIGINT\n"
                 "    user: 1000:1000\n    working_dir: /data\n",
         .own = R"("stop_signal": "SIGINT", "user": "1000:1000", "working_dir": "/data")"},
        {.description = "an image that sets none of them",
         .config = {{"User", R"("nobody")"}},
         .image = {{"User", R"("")"}, {"WorkingDir", R"("")"}, {"StopSignal", ""}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n    stop_signal: SIGQUIT\n"
                 "    user: nobody\n    working_dir: /srv\n",
         .own = R"("stop_signal": "SIGQUIT", "user": "nobody", "working_dir": "/srv")"},
        {.description = "a stop timeout", .config = {{"StopTimeout", "90"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n"
                 "    stop_grace_period: 1m30s\n",
         .own = R"("stop_grace_period": "1m30s")"},
        {.description = "a stop timeout of nothing", .config = {{"StopTimeout", "0"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n    stop_grace_period: 0s\n",
         .own = R"("stop_grace_period": "0s")"},
        // Waiting for ever has no compose form: the engine's default stays.
        {.description = "a stop timeout without end", .config = {{"StopTimeout", "-1"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n"},
        {.description = "the engine's stop timeout", .config = {{"StopTimeout", "null"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n"},
    };
    expectFiles(cases);
}

TEST(WholeContainerTest, HealthcheckBeyondTheImage) {
    // Durations arrive in nanoseconds and are written in units from hours down, leaving out those
    // that are zero: 90000000000 is 1m30s and 1500000000 is 1s500ms. The long one, 3723004005006,
    // is 3723 s, or 1h2m3s, then 4 ms, 5 us and 6 ns. Members that docker did not print produce no
    // key.
    const Case cases[] = {
        {.description = "the image's", .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n"},
        {.description = "its own, with every duration",
         .config = {{"Healthcheck", R"({"Test":["CMD","/check","--quick"],"Interval":90000000000,"Timeout":1500000000,)"
                                    R"("StartPeriod":20000000000,"StartInterval":2000000000,"Retries":3})"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    healthcheck:\n      interval: 1m30s\n"
                 "      retries: 3\n      start_interval: 2s\n      start_period: 20s\n      test:\n      - CMD\n"
                 "      - /check\n      - --quick\n      timeout: 1s500ms\n    image: app:1\n",
         .own = R"("healthcheck": {"test": ["CMD", "/check", "--quick"], "interval": "1m30s", "timeout": "1s500ms",
                                  "start_period": "20s", "start_interval": "2s", "retries": 3})"},
        // --health-interval alone: the engine keeps the image's test.
        {.description = "the image's test at another interval",
         .config = {{"Healthcheck", R"({"Test":["CMD-SHELL","wget -q -O- localhost/health"],"Interval":10000000000})"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    healthcheck:\n      interval: 10s\n"
                 "      test:\n      - CMD-SHELL\n      - wget -q -O- localhost/health\n    image: app:1\n",
         .own = R"("healthcheck": {"test": ["CMD-SHELL", "wget -q -O- localhost/health"], "interval": "10s"})"},
        {.description = "durations in every unit",
         .config = {{"Healthcheck", R"({"Test":["CMD","/check"],"Interval":3723004005006,"Timeout":1})"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    healthcheck:\n"
                 "      interval: 1h2m3s4ms5us6ns\n      test:\n      - CMD\n      - /check\n      timeout: 1ns\n"
                 "    image: app:1\n",
         .own = R"("healthcheck": {"test": ["CMD", "/check"], "interval": "1h2m3s4ms5us6ns", "timeout": "1ns"})"},
        {.description = "timings without a test", .config = {{"Healthcheck", R"({"Test":null,"Interval":10000000000})"}},
         .image = {{"Healthcheck", ""}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    healthcheck:\n      interval: 10s\n"
                 "    image: app:1\n",
         .own = R"("healthcheck": {"interval": "10s"})"},
        {.description = "switched off", .config = {{"Healthcheck", R"({"Test":["NONE"]})"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    healthcheck:\n      disable: true\n"
                 "    image: app:1\n",
         .own = R"("healthcheck": {"disable": true})"},
        {.description = "an image without one",
         .config = {{"Healthcheck", R"({"Test":["CMD-SHELL","pg_isready"]})"}},
         .image = {{"Healthcheck", ""}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    healthcheck:\n      test:\n"
                 "      - CMD-SHELL\n      - pg_isready\n    image: app:1\n",
         .own = R"("healthcheck": {"test": ["CMD-SHELL", "pg_isready"]})"},
    };
    // A healthcheck that differs in one member is written whole: the case with another interval
    // repeats the image's test. A test of NONE becomes disable: true, which replaces the block,
    // whereas a null test beside an interval leaves just the interval.
    expectFiles(cases);
}

TEST(WholeContainerTest, LabelsWithoutComposesAndTheImages) {
    // Labels are compared one at a time, unlike the command: a maintainer equal to the image's is
    // dropped while the version changed from 1.0 to 1.1 is written. Values such as 1.1 and true
    // are quoted so that YAML keeps them as text. An emptied label has to be written with its
    // empty value, because without the key the image's value would return. A config entry replaces
    // the whole Labels member, which is why labelsOf supplies compose's labels again.
    const Case cases[] = {
        {.description = "compose's and the image's",
         .config = {{"Labels", labelsOf(R"("maintainer":"team@example.com","org.opencontainers.image.version":"1.0")")}},
         .image = {{"Labels", R"({"maintainer":"team@example.com","org.opencontainers.image.version":"1.0"})"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n"},
        {.description = "its own beside them, one of the image's with another value",
         .config = {{"Labels", labelsOf(R"("backup.schedule":"nightly","maintainer":"team@example.com",)"
                                        R"("org.opencontainers.image.version":"1.1","traefik.enable":"true",)"
                                        R"("traefik.http.middlewares.auth.basicauth.users":"admin:$apr1$H6uskkkW$IgX")")}},
         .image = {{"Labels", R"({"maintainer":"team@example.com","org.opencontainers.image.version":"1.0"})"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n    labels:\n"
                 "      backup.schedule: nightly\n      org.opencontainers.image.version: \"1.1\"\n"
                 "      traefik.enable: \"true\"\n"
                 "      traefik.http.middlewares.auth.basicauth.users: admin:$$apr1$$H6uskkkW$$IgX\n",
         .own = R"("labels": {"backup.schedule": "nightly", "org.opencontainers.image.version": "1.1",
                             "traefik.enable": "true",
                             "traefik.http.middlewares.auth.basicauth.users": "admin:$apr1$H6uskkkW$IgX"})"},
        {.description = "an image's label emptied",
         .config = {{"Labels", labelsOf(R"("maintainer":"")")}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n    labels:\n"
                 "      maintainer: \"\"\n",
         .own = R"("labels": {"maintainer": ""})"},
        {.description = "an image without labels", .config = {{"Labels", labelsOf("")}}, .image = {{"Labels", "null"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n"},
    };
    expectFiles(cases);
}

TEST(WholeContainerTest, NamesTerminalAndAddressOfItsOwn) {
    // A full ID of 64 digits: e9 and 62 more. The ps output lists no such container, so there is
    // no name to put in its place and the mode is expected back with the ID unchanged.
    const std::string elsewhere = "container:e9" + std::string(62, 'e');
    // Whether a host name is written depends on the modes as well as on the name. A name other
    // than the short ID gives a hostname key in the default mode, but the same difference is
    // dropped beside the host's network, the host's UTS namespace or another container's network.
    // In the last of these the domain name and the additional port 8080 are dropped too.
    const Case cases[] = {
        {.description = "the short ID as host name",
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n"},
        {.description = "a host and a domain name", .config = {{"Hostname", R"("db01")"}, {"Domainname", R"("example.test")"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    domainname: example.test\n"
                 "    hostname: db01\n    image: app:1\n",
         .own = R"("domainname": "example.test", "hostname": "db01")"},
        // The engine gives such a container the host's name and refuses a
        // name of its own beside these modes.
        {.description = "the host's network", .config = {{"Hostname", R"("buildhost")"}},
         .networks = R"({"host":{"IPAMConfig":null,"Links":null,"Aliases":null}})", .networkMode = "host",
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n    network_mode: host\n",
         .read = R"("networks": ["host"])"},
        {.description = "the host's UTS namespace", .config = {{"Hostname", R"("buildhost")"}},
         .host = {{"UTSMode", R"("host")"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n    uts: host\n",
         .own = R"("uts": "host")"},
        // The engine copies the joined container's names in, and refuses
        // exposed ports beside the mode.
        {.description = "another container's network stack",
         .config = {{"Hostname", R"("vpn")"}, {"Domainname", R"("edge.internal")"},
                    {"ExposedPorts", R"({"80/tcp":{},"8080/tcp":{}})"}},
         .networkMode = elsewhere,
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n    network_mode: " +
                 elsewhere + "\n",
         .read = R"("network_mode": ")" + elsewhere + "\""},
        {.description = "a terminal and open input", .config = {{"Tty", "true"}, {"OpenStdin", "true"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n    stdin_open: true\n"
                 "    tty: true\n",
         .own = R"("stdin_open": true, "tty": true)"},
        {.description = "a MAC address", .config = {{"MacAddress", R"("02:42:ac:11:00:02")"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n"
                 "    mac_address: 02:42:ac:11:00:02\n",
         .own = R"("mac_address": "02:42:ac:11:00:02")"},
    };
    expectFiles(cases);
}

TEST(WholeContainerTest, PortsExposedBeyondTheImageAndThePublished) {
    // What remains for expose is the container's ports less the image's and less the published
    // ones. From 53/udp, 80/tcp and 8080/tcp the image's 80/tcp is taken away, leaving 53/udp and
    // 8080. The suffix is dropped for tcp and kept for udp, and a bare number is quoted to stay
    // text. The published 9000 appears under ports alone.
    const Case cases[] = {
        {.description = "the image's", .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n"},
        {.description = "its own", .config = {{"ExposedPorts", R"({"53/udp":{},"80/tcp":{},"8080/tcp":{}})"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    expose:\n    - 53/udp\n    - \"8080\"\n"
                 "    image: app:1\n",
         .own = R"("expose": ["53/udp", "8080"])"},
        {.description = "a published port is exposed by its binding",
         .config = {{"ExposedPorts", R"({"80/tcp":{},"9000/tcp":{}})"}},
         .host = {{"PortBindings", R"({"9000/tcp":[{"HostIp":"","HostPort":"9000"}]})"}},
         .ports = R"({"9000/tcp":[{"HostIp":"","HostPort":"9000"}]})",
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n    ports:\n    - 9000:9000\n",
         .read = R"("ports": [{"port": "9000/tcp", "host_port": "9000"}])"},
        {.description = "an image that exposes none", .image = {{"ExposedPorts", ""}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    expose:\n    - \"80\"\n    image: app:1\n",
         .own = R"("expose": ["80"])"},
    };
    expectFiles(cases);
}

// For most of these members null, an empty list and false mean the engine's default and give no
// key. The lists keep docker's order, as extra_hosts shows, while the keys around them are sorted.
// That is why a case may list its HostConfig changes in any order without affecting the expected
// file.
TEST(WholeContainerTest, HostListsAndSwitchesBeyondTheEngines) {
    // A device with the permissions rwm, which compose assumes, is written as two parts; with r
    // alone a third part is needed. A ulimit whose hard and soft values agree becomes one number,
    // and differing values become a map. Ulimits are sorted by name, so memlock precedes nofile
    // although docker printed them the other way round.
    const Case cases[] = {
        {.description = "the engine's", .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n"},
        {.description = "lists",
         .host = {{"CapAdd", R"(["NET_ADMIN","SYS_TIME"])"}, {"CapDrop", R"(["ALL"])"}, {"Dns", R"(["1.1.1.1","9.9.9.9"])"},
                  {"DnsOptions", R"(["ndots:2"])"}, {"DnsSearch", R"(["example.test"])"},
                  {"ExtraHosts", R"(["host.docker.internal:host-gateway","db.local:10.0.0.5"])"},
                  {"GroupAdd", R"(["audio","1001"])"}, {"SecurityOpt", R"(["no-new-privileges:true","seccomp=unconfined"])"},
                  {"DeviceCgroupRules", R"(["c 1:3 mr"])"}},
         .file = "services:\n  app-web-1:\n    cap_add:\n    - NET_ADMIN\n    - SYS_TIME\n    cap_drop:\n    - ALL\n"
                 "    container_name: app-web-1\n    device_cgroup_rules:\n    - c 1:3 mr\n"
                 "    dns:\n    - 1.1.1.1\n    - 9.9.9.9\n    dns_opt:\n    - ndots:2\n    dns_search:\n    - example.test\n"
                 "    extra_hosts:\n    - host.docker.internal:host-gateway\n    - db.local:10.0.0.5\n"
                 "    group_add:\n    - audio\n    - \"1001\"\n    image: app:1\n"
                 "    security_opt:\n    - no-new-privileges:true\n    - seccomp=unconfined\n",
         .own = R"("cap_add": ["NET_ADMIN", "SYS_TIME"], "cap_drop": ["ALL"], "device_cgroup_rules": ["c 1:3 mr"],
                   "dns": ["1.1.1.1", "9.9.9.9"], "dns_opt": ["ndots:2"], "dns_search": ["example.test"],
                   "extra_hosts": ["host.docker.internal:host-gateway", "db.local:10.0.0.5"],
                   "group_add": ["audio", "1001"], "security_opt": ["no-new-privileges:true", "seccomp=unconfined"])"},
        {.description = "switches on",
         .host = {{"Privileged", "true"}, {"ReadonlyRootfs", "true"}, {"OomKillDisable", "true"}, {"Init", "true"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n    init: true\n"
                 "    oom_kill_disable: true\n    privileged: true\n    read_only: true\n",
         .own = R"("init": true, "oom_kill_disable": true, "privileged": true, "read_only": true)"},
        {.description = "switches off", .host = {{"OomKillDisable", "false"}, {"Init", "false"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n"},
        {.description = "devices",
         .host = {{"Devices", R"([{"PathOnHost":"/dev/net/tun","PathInContainer":"/dev/net/tun","CgroupPermissions":"rwm"},)"
                              R"({"PathOnHost":"/dev/sda","PathInContainer":"/dev/xvda","CgroupPermissions":"r"}])"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    devices:\n    - /dev/net/tun:/dev/net/tun\n"
                 "    - /dev/sda:/dev/xvda:r\n    image: app:1\n",
         .own = R"("devices": ["/dev/net/tun:/dev/net/tun", "/dev/sda:/dev/xvda:r"])"},
        {.description = "sysctls", .host = {{"Sysctls", R"({"net.core.somaxconn":"1024","net.ipv4.ip_forward":"1"})"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n    sysctls:\n"
                 "      net.core.somaxconn: \"1024\"\n      net.ipv4.ip_forward: \"1\"\n",
         .own = R"("sysctls": {"net.core.somaxconn": "1024", "net.ipv4.ip_forward": "1"})"},
        {.description = "ulimits",
         .host = {{"Ulimits", R"([{"Name":"nofile","Hard":40000,"Soft":20000},{"Name":"memlock","Hard":-1,"Soft":-1}])"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n    ulimits:\n"
                 "      memlock: -1\n      nofile:\n        hard: 40000\n        soft: 20000\n",
         .own = R"("ulimits": {"memlock": -1, "nofile": {"hard": 40000, "soft": 20000}})"},
        {.description = "shared memory of its own", .host = {{"ShmSize", "268435456"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n    shm_size: 268435456\n",
         .own = R"("shm_size": 268435456)"},
        {.description = "log rotation",
         .host = {{"LogConfig", R"({"Type":"json-file","Config":{"max-file":"3","max-size":"10m"}})"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n    logging:\n"
                 "      driver: json-file\n      options:\n        max-file: \"3\"\n        max-size: 10m\n",
         .own = R"("logging": {"driver": "json-file", "options": {"max-file": "3", "max-size": "10m"}})"},
        {.description = "another log driver", .host = {{"LogConfig", R"({"Type":"local","Config":{}})"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n    logging:\n"
                 "      driver: local\n",
         .own = R"("logging": {"driver": "local"})"},
        {.description = "a log driver's template",
         .host = {{"LogConfig", R"({"Type":"syslog","Config":{"syslog-address":"udp://10.0.0.1:514","tag":"{{.Name}}"}})"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n    logging:\n"
                 "      driver: syslog\n      options:\n        syslog-address: udp://10.0.0.1:514\n"
                 "        tag: '{{.Name}}'\n",
         .own = R"("logging": {"driver": "syslog", "options": {"syslog-address": "udp://10.0.0.1:514", "tag": "{{.Name}}"}})"},
    };
    // The json-file log driver without options is the engine's default and stays out, but once it
    // has options the driver is named with them. Shared memory is written because 268435456 bytes,
    // 256 MiB, differ from the default 64 MiB. The template tag needs quotes in the file, since a
    // leading brace would start a YAML mapping.
    expectFiles(cases);
}

TEST(WholeContainerTest, NamespacesAndRuntimeBeyondTheEngines) {
    // The defaults to leave out are private for IPC, an empty mode for PID, UTS and user
    // namespaces, an empty cgroup parent and the runc runtime. The case of the host's UTS
    // namespace needs no change of host name here, because the container still carries its short
    // ID, which is not written in the first place.
    const Case cases[] = {
        {.description = "the engine's", .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n"},
        {.description = "the host's",
         .host = {{"IpcMode", R"("host")"}, {"PidMode", R"("host")"}, {"UTSMode", R"("host")"}, {"UsernsMode", R"("host")"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n    ipc: host\n    pid: host\n"
                 "    userns_mode: host\n    uts: host\n",
         .own = R"("ipc": "host", "pid": "host", "userns_mode": "host", "uts": "host")"},
        // Another container may join it: written although the engine's own.
        {.description = "a shareable IPC namespace", .host = {{"IpcMode", R"("shareable")"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n    ipc: shareable\n",
         .own = R"("ipc": "shareable")"},
        {.description = "no IPC namespace", .host = {{"IpcMode", R"("none")"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n    ipc: none\n",
         .own = R"("ipc": "none")"},
        {.description = "a cgroup parent and a runtime", .host = {{"CgroupParent", R"("/apps.slice")"}, {"Runtime", R"("runsc")"}},
         .file = "services:\n  app-web-1:\n    cgroup_parent: /apps.slice\n    container_name: app-web-1\n    image: app:1\n"
                 "    runtime: runsc\n",
         .own = R"("cgroup_parent": "/apps.slice", "runtime": "runsc")"},
    };
    expectFiles(cases);
}

TEST(WholeContainerTest, LimitsBeyondTheEngines) {
    // 536870912 bytes are 512 MiB, written in the file as the plain number. It is text and not an
    // integer because it goes into the HostConfig JSON as it stands.
    const std::string halfAGigabyte = "536870912";
    // MemorySwap counts memory and swap together: 1073741824 is twice the limit and therefore the
    // default, while 805306368, 768 MiB, leaves 256 MiB of swap and is written. NanoCpus is
    // divided by 1000000000, so 500000000 gives 0.5. A value of -1 has no single meaning: for swap
    // it is a setting of its own, unlimited, and is kept, but for swappiness and the pids limit it
    // stands for the default and gives no key.
    const Case cases[] = {
        {.description = "none", .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n"},
        // Given a memory limit alone, the engine allows as much swap again.
        {.description = "memory, with the engine's swap", .host = {{"Memory", halfAGigabyte}, {"MemorySwap", "1073741824"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n    mem_limit: 536870912\n",
         .own = R"("mem_limit": 536870912)"},
        {.description = "memory, with unlimited swap", .host = {{"Memory", halfAGigabyte}, {"MemorySwap", "-1"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n    mem_limit: 536870912\n"
                 "    memswap_limit: -1\n",
         .own = R"("mem_limit": 536870912, "memswap_limit": -1)"},
        {.description = "memory, with swap of its own", .host = {{"Memory", halfAGigabyte}, {"MemorySwap", "805306368"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n    mem_limit: 536870912\n"
                 "    memswap_limit: 805306368\n",
         .own = R"("mem_limit": 536870912, "memswap_limit": 805306368)"},
        {.description = "a reservation and swappiness",
         .host = {{"MemoryReservation", "268435456"}, {"MemorySwappiness", "10"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n    mem_reservation: 268435456\n"
                 "    mem_swappiness: 10\n",
         .own = R"("mem_reservation": 268435456, "mem_swappiness": 10)"},
        {.description = "the engine's swappiness", .host = {{"MemorySwappiness", "-1"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n"},
        {.description = "half a CPU", .host = {{"NanoCpus", "500000000"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    cpus: 0.5\n    image: app:1\n",
         .own = R"("cpus": 0.5)"},
        {.description = "the engine's CPU shares", .host = {{"CpuShares", "1024"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n"},
        {.description = "CPU shares of its own, period, quota and set",
         .host = {{"CpuShares", "512"}, {"CpuPeriod", "100000"}, {"CpuQuota", "50000"}, {"CpusetCpus", R"("0,1")"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    cpu_period: 100000\n    cpu_quota: 50000\n"
                 "    cpu_shares: 512\n    cpuset: 0,1\n    image: app:1\n",
         .own = R"("cpu_period": 100000, "cpu_quota": 50000, "cpu_shares": 512, "cpuset": "0,1")"},
        {.description = "a pids limit and an OOM score", .host = {{"PidsLimit", "200"}, {"OomScoreAdj", "-500"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n    oom_score_adj: -500\n"
                 "    pids_limit: 200\n",
         .own = R"("oom_score_adj": -500, "pids_limit": 200)"},
        // Newer engines report no limit as 0 or -1.
        {.description = "no pids limit", .host = {{"PidsLimit", "-1"}},
         .file = "services:\n  app-web-1:\n    container_name: app-web-1\n    image: app:1\n"},
    };
    // CPU shares of 1024 are the default and drop out, 512 shares are kept. Period and quota are
    // written as two numbers and not turned into cpus, although 50000 of 100000 also amounts to
    // half a CPU.
    expectFiles(cases);
}

TEST(WholeContainerTest, StaticAddressesOnTheirNetworks) {
    // The IPAddress member is the same in each case, so it shows that the file depends on
    // IPAMConfig instead: that member holds the addresses that were asked for, IPAddress the one
    // in use. With a null IPAMConfig no address may be written, or one the engine picked would
    // become fixed.
    auto onAppDefault = [](const std::string& ipam, const std::string& aliases) {
        return R"({"app_default":{"IPAMConfig":)" + ipam + R"(,"Links":null,"Aliases":)" + aliases +
               R"(,"NetworkID":"7d2f","IPAddress":"172.28.0.10"}})";
    };
    // The container's own name among the aliases is not written, which leaves web. The cases that
    // list the container's name alone therefore end up without an aliases key.
    const std::string ownAliases = R"(["app-web-1","web"])";
    // A network with an alias or an address is written as a map entry; with neither, the service
    // falls back to the plain list of network names. Empty address strings count as none, so the
    // last case takes the list form. The network mode names the attached network here and must not
    // produce a network_mode key beside networks.
    const Case cases[] = {
        {.description = "addresses the engine chose", .networks = onAppDefault("null", ownAliases),
         .networkMode = "app_default",
         .file = "networks:\n  app_default:\n    external: true\nservices:\n  app-web-1:\n    container_name: app-web-1\n"
                 "    image: app:1\n    networks:\n      app_default:\n        aliases:\n        - web\n",
         .read = R"("networks": ["app_default"], "aliases": {"app_default": ["web"]})"},
        {.description = "an IPv4 address", .networks = onAppDefault(R"({"IPv4Address":"172.28.0.10"})", ownAliases),
         .networkMode = "app_default",
         .file = "networks:\n  app_default:\n    external: true\nservices:\n  app-web-1:\n    container_name: app-web-1\n"
                 "    image: app:1\n    networks:\n      app_default:\n        aliases:\n        - web\n"
                 "        ipv4_address: 172.28.0.10\n",
         .read = R"("networks": ["app_default"], "aliases": {"app_default": ["web"]},
                    "addresses": {"app_default": {"ipv4_address": "172.28.0.10"}})"},
        {.description = "both addresses and no alias to keep",
         .networks = onAppDefault(R"({"IPv4Address":"172.28.0.10","IPv6Address":"fd00::10"})", R"(["app-web-1"])"),
         .networkMode = "app_default",
         .file = "networks:\n  app_default:\n    external: true\nservices:\n  app-web-1:\n    container_name: app-web-1\n"
                 "    image: app:1\n    networks:\n      app_default:\n        ipv4_address: 172.28.0.10\n"
                 "        ipv6_address: fd00::10\n",
         .read = R"("networks": ["app_default"],
                    "addresses": {"app_default": {"ipv4_address": "172.28.0.10", "ipv6_address": "fd00::10"}})"},
        {.description = "empty addresses", .networks = onAppDefault(R"({"IPv4Address":"","IPv6Address":""})", R"(["app-web-1"])"),
         .networkMode = "app_default",
         .file = "networks:\n  app_default:\n    external: true\nservices:\n  app-web-1:\n    container_name: app-web-1\n"
                 "    image: app:1\n    networks:\n    - app_default\n",
         .read = R"("networks": ["app_default"])"},
    };
    expectFiles(cases);
}

// A stack around app-web-1: app-db-1 and app-db-2 of compose's service db,
// app-cache-1 of service cache, all on app:1; vpn-box and legacy-redis run
// outside any stack.
constexpr const char* db1Id = "b1b1b1b1b1b1";
// A second container of the service db, so that one dependency on the service has to turn into two
// entries in the file.
constexpr const char* db2Id = "b2b2b2b2b2b2";
// The service with a single container, used for a dependency that does not restart and for one
// given without a condition.
constexpr const char* cacheId = "c4c4c4c4c4c4";
// Its ps line has no project column, which puts it outside the stack. It is still inspected,
// because a mode that joins its namespace carries an ID and the file is to name vpn-box instead.
constexpr const char* vpnId = "a1a1a1a1a1a1";
// Also without a project, and the target of a link: a link to a container that the file does not
// define goes under external_links, one to app-db-1 under links.
constexpr const char* redisId = "d1d1d1d1d1d1";

// Like Case, but with the expected file cut into the parts that vary. The sections of the
// neighbours are the same in every case, and app-web-1 sorts behind them, so its section can
// simply be appended. The ports are not a field because no case here sets them.
struct StackCase {
    const char* description;
    Members config = {};
    Members host = {};
    std::string networks = "{}";
    std::string networkMode = "default";
    std::string webService;  // the service app-web-1 in the file
    std::string topLevel = "";  // the file's networks, before its services
    std::string read = "";
    std::string own = "";
};

// Covers values in which docker refers to other containers by service, by ID or by name. The
// export must translate them to the file's own service names where the container is part of the
// file, to a container name where it runs elsewhere, and leave an ID that matches nothing as it
// is.
TEST(WholeContainerTest, KeysThatNameTheRestOfTheStack) {
    // Twelve digits and 52 zeros make the 64 of a full ID. The namespace modes carry full IDs
    // while ps prints short ones, so both giveFullId and the modes below must build theirs with
    // this function for the two to match.
    auto fullIdOf = [](const std::string& shortId) { return shortId + std::string(52, '0'); };
    // Also 64 digits, but its beginning e9 matches none of the IDs in the ps output.
    const std::string notRunning = "e9" + std::string(62, 'e');
    // Each link is a container name and the alias it has inside app-web-1. The same text is used
    // for both networks of the last case, so each link occurs twice in docker's output and must
    // still be written once.
    const std::string links =
        R"({"Links":["app-db-1:database","legacy-redis:cache"],"Aliases":["app-web-1","web"],"IPAMConfig":null})";
    // An entry of the depends_on label reads service:condition:restart, with commas between
    // entries. db:service_healthy:true thus gives app-db-1 and app-db-2 the condition
    // service_healthy and restart: true, while a final false adds no restart key. The service gone
    // has no container here, so its entry is dropped, and with no entry left the depends_on key is
    // missing as well.
    const StackCase cases[] = {
        // Each compose service by its containers in the file.
        {.description = "dependencies from compose's label",
         .config = {{"Labels", labelsOf(R"("com.docker.compose.depends_on":"db:service_healthy:true,cache:service_started:false")")}},
         .webService = "  app-web-1:\n    container_name: app-web-1\n    depends_on:\n      app-cache-1:\n"
                       "        condition: service_started\n      app-db-1:\n        condition: service_healthy\n"
                       "        restart: true\n      app-db-2:\n        condition: service_healthy\n        restart: true\n"
                       "    image: app:1\n",
         .own = R"("depends_on": {"app-cache-1": {"condition": "service_started"},
                                 "app-db-1": {"condition": "service_healthy", "restart": true},
                                 "app-db-2": {"condition": "service_healthy", "restart": true}})"},
        // Without a condition an entry is compose's short form.
        {.description = "a dependency without a condition",
         .config = {{"Labels", labelsOf(R"("com.docker.compose.depends_on":"cache")")}},
         .webService = "  app-web-1:\n    container_name: app-web-1\n    depends_on:\n      app-cache-1:\n"
                       "        condition: service_started\n    image: app:1\n",
         .own = R"("depends_on": {"app-cache-1": {"condition": "service_started"}})"},
        {.description = "a dependency on a service that is not running",
         .config = {{"Labels", labelsOf(R"("com.docker.compose.depends_on":"gone:service_started:false")")}},
         .webService = "  app-web-1:\n    container_name: app-web-1\n    image: app:1\n"},
        {.description = "namespaces of a container of the file",
         .host = {{"IpcMode", quoted("container:" + fullIdOf(db1Id))}, {"PidMode", quoted("container:" + fullIdOf(db1Id))}},
         .webService = "  app-web-1:\n    container_name: app-web-1\n    image: app:1\n    ipc: service:app-db-1\n"
                       "    pid: service:app-db-1\n",
         .own = R"("ipc": "service:app-db-1", "pid": "service:app-db-1")"},
        {.description = "namespaces of a container outside the stack",
         .host = {{"IpcMode", quoted("container:" + fullIdOf(vpnId))}, {"PidMode", quoted("container:" + fullIdOf(vpnId))}},
         .webService = "  app-web-1:\n    container_name: app-web-1\n    image: app:1\n    ipc: container:vpn-box\n"
                       "    pid: container:vpn-box\n",
         .own = R"("ipc": "container:vpn-box", "pid": "container:vpn-box")"},
        {.description = "namespaces of a container that is not running",
         .host = {{"IpcMode", quoted("container:" + notRunning)}, {"PidMode", quoted("container:" + notRunning)}},
         .webService = "  app-web-1:\n    container_name: app-web-1\n    image: app:1\n    ipc: container:" + notRunning +
                       "\n    pid: container:" + notRunning + "\n",
         .own = R"("ipc": "container:)" + notRunning + R"(", "pid": "container:)" + notRunning + "\""},
        // compose keeps a service's links on each of its networks.
        {.description = "links to a service of the file and to another container",
         .networks = R"({"app_back":)" + links + R"(,"app_default":)" + links + "}", .networkMode = "app_default",
         .webService = "  app-web-1:\n    container_name: app-web-1\n    external_links:\n    - legacy-redis:cache\n"
                       "    image: app:1\n    links:\n    - app-db-1:database\n    networks:\n      app_back:\n"
                       "        aliases:\n        - web\n      app_default:\n        aliases:\n        - web\n",
         .topLevel = "networks:\n  app_back:\n    external: true\n  app_default:\n    external: true\n",
         .read = R"("networks": ["app_back", "app_default"], "aliases": {"app_back": ["web"], "app_default": ["web"]})",
         .own = R"("external_links": ["legacy-redis:cache"], "links": ["app-db-1:database"])"},
    };

    // Kept until the end for the same reason as in expectFiles: the final check reads files that
    // lie inside the sandboxes.
    std::vector<std::unique_ptr<Sandbox>> sandboxes;
    std::vector<ComposeCheck> checks;
    for (const StackCase& c : cases) {
        SCOPED_TRACE(c.description);
        Sandbox& sandbox = *sandboxes.emplace_back(std::make_unique<Sandbox>());
        // The containers are listed with app-web-1 first, whereas the expected file has the
        // services sorted by name. The last two lines end after the image, without a project.
        sandbox.givePs(std::string(webId) + " app-web-1 app:1 app\n" + db1Id + " app-db-1 app:1 app\n" + db2Id +
                       " app-db-2 app:1 app\n" + cacheId + " app-cache-1 app:1 app\n" + vpnId + " vpn-box vpn:1\n" +
                       redisId + " legacy-redis redis:7\n");
        const Whole web{webId, "web", c.config, c.host, c.networks, "{}", c.networkMode};
        sandbox.giveInspect(webId, web.text());
        // Fields are given by position, so those outside the stack must spell out the defaults up
        // to the image name to replace it. Their empty service also means that their Config
        // carries no compose labels.
        const Whole neighbours[] = {{db1Id, "db"}, {db2Id, "db"}, {cacheId, "cache"},
                                    {vpnId, "", {}, {}, "{}", "{}", "default", "vpn:1"},
                                    {redisId, "", {}, {}, "{}", "{}", "default", "redis:7"}};
        for (const Whole& other : neighbours) {
            sandbox.giveInspect(other.shortId, other.text());
            // With several containers inspected in one call the output has to say which line
            // belongs to which, and it does so with the full ID. The short ID selects the reply,
            // and the full one is what the namespace modes are compared with.
            sandbox.giveFullId(other.shortId, fullIdOf(other.shortId));
        }
        sandbox.giveFullId(webId, fullIdOf(webId));
        // The image is unchanged in this test, so the neighbours differ from it in nothing and
        // come out with their container name and image alone.
        sandbox.giveImageConfig(imageId, object(imageMembers));
        EXPECT_EQ(exportToFile(sandbox, "app"),
                  c.topLevel +
                      "services:\n"
                      "  app-cache-1:\n    container_name: app-cache-1\n    image: app:1\n"
                      "  app-db-1:\n    container_name: app-db-1\n    image: app:1\n"
                      "  app-db-2:\n    container_name: app-db-2\n    image: app:1\n" +
                      c.webService);
        // Four containers of one image: it is asked for once.
        EXPECT_EQ(sandbox.dockerCalls(), (DockerCalls{psCall(),
                                                      batchInspectCall({webId, db1Id, db2Id, cacheId, vpnId, redisId}),
                                                      imageInspectCall({imageId})}));
        // Repeated in each case so that a change to app-web-1 which spilled over into a
        // neighbour's section would fail the reading back as well.
        const std::string others = R"("app-cache-1": {"image": "app:1", "own": {"container_name": "app-cache-1"}},
            "app-db-1": {"image": "app:1", "own": {"container_name": "app-db-1"}},
            "app-db-2": {"image": "app:1", "own": {"container_name": "app-db-2"}})";
        // The same nesting as in expectationOf, with the three neighbours in front of app-web-1 in
        // the outer object. The empty fragments again add neither text nor comma.
        checks.push_back({sandbox.work() / "out.yml",
                          "{" + others + R"(, "app-web-1": {"image": "app:1")" + (c.read.empty() ? "" : ", " + c.read) +
                              R"(, "own": {"container_name": "app-web-1")" + (c.own.empty() ? "" : ", " + c.own) + "}}}",
                          c.description});
    }
    expectComposeReadsBack(checks);
}

// What the container sets beside its image's defaults, and the file when
// they are unknown: every one of those values is then the container's.
const Members ownBesideTheImage = {{"Cmd", R"(["serve","--verbose"])"}};
// With the image known a single difference is left: serve --verbose against the image's serve. The
// container's name and image are written in either case.
const std::string fileKnowingTheImage =
    "services:\n  app-web-1:\n    command:\n    - serve\n    - --verbose\n    container_name: app-web-1\n"
    "    image: app:1\n";
// Holds each value of imageMembers that counts as set, such as the healthcheck at 30s and port 80.
// Compose's own labels and the short ID as host name stay out even so, since recognizing them
// takes no knowledge of the image.
const std::string fileWithoutTheImage =
    "services:\n  app-web-1:\n    command:\n    - serve\n    - --verbose\n    container_name: app-web-1\n"
    "    entrypoint:\n    - /entry\n    expose:\n    - \"80\"\n    healthcheck:\n      interval: 30s\n      test:\n"
    "      - CMD-SHELL\n      - wget -q -O- localhost/health\n    image: app:1\n    labels:\n"
    "      maintainer: team@example.com\n    stop_signal: SIGQUIT\n    user: app\n    working_dir: /srv\n";

TEST(WholeContainerTest, AnImageRunThatFailsWritesEveryValueAndSaysNothing) {
    // The shape of a usable reply: the image's ID, a space and its Config on one line. The cases
    // below each spoil one part of it.
    const std::string imageLine = imageId + " " + object(imageMembers) + "\n";
    struct FailureCase {
        const char* description;
        std::string output;
        int status;
    };
    // The first case has faultless output, so the exit status alone must make it unusable. The
    // others exit with 0 and fail by content: a Config without its closing brace, an ID that is
    // not the one asked for, a missing ID, and no output at all. They share one expected file
    // because a reply that cannot be used counts as an unknown image.
    const FailureCase cases[] = {
        {"exits with 1 after printing the image", imageLine, 1},
        {"prints a Config that is not JSON", imageId + " {\"Cmd\":[\"serve\"]\n", 0},
        {"prints another image", "sha256:" + std::string(64, 'f') + " " + object(imageMembers) + "\n", 0},
        {"prints a line without an ID", object(imageMembers) + "\n", 0},
        {"prints nothing", "", 0},
    };
    std::vector<std::unique_ptr<Sandbox>> sandboxes;
    std::vector<ComposeCheck> checks;
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.description);
        Sandbox& sandbox = *sandboxes.emplace_back(std::make_unique<Sandbox>());
        sandbox.givePs(std::string(webId) + " app-web-1 app:1 app\n");
        sandbox.giveInspect(webId, Whole{webId, "web", ownBesideTheImage}.text());
        // The fixture knows the image; the reply below wins over it.
        sandbox.giveImageConfig(imageId, object(imageMembers));
        // The reply is matched on the exact arguments, so it is built with the same helper as the
        // expected call below. If the two differed, the fixture's good reply would answer and the
        // case would test nothing.
        sandbox.giveExactReply("image", imageInspectCall({imageId}), c.output, c.status);
        EXPECT_EQ(exportToFile(sandbox, "app"), fileWithoutTheImage);
        // The failed image call appears once, in its usual place: it is not repeated, and no other
        // docker call is made to make up for it.
        EXPECT_EQ(sandbox.dockerCalls(), (DockerCalls{psCall(), singleInspectCall(webId), imageInspectCall({imageId})}));
        // Read back by compose, the values taken over from the image now belong to the service's
        // own keys, together with the command that is really the container's.
        checks.push_back({sandbox.work() / "out.yml", R"({"app-web-1": {"image": "app:1", "own": {
            "command": ["serve", "--verbose"], "container_name": "app-web-1", "entrypoint": ["/entry"], "expose": ["80"],
            "healthcheck": {"interval": "30s", "test": ["CMD-SHELL", "wget -q -O- localhost/health"]},
            "labels": {"maintainer": "team@example.com"}, "stop_signal": "SIGQUIT", "user": "app",
            "working_dir": "/srv"}}})",
                          c.description});
    }
    expectComposeReadsBack(checks);

    // The same container with the image known, for contrast.
    Sandbox sandbox;
    // The same ps line and inspection as in the cases above. Since nothing but the image's reply
    // differs, the difference between the two expected files comes from that reply alone.
    sandbox.givePs(std::string(webId) + " app-web-1 app:1 app\n");
    sandbox.giveInspect(webId, Whole{webId, "web", ownBesideTheImage}.text());
    sandbox.giveImageConfig(imageId, object(imageMembers));
    EXPECT_EQ(exportToFile(sandbox, "app"), fileKnowingTheImage);
}

// docker's shorter outputs, from before the whole container was read, hold
// no image ID: the file is the one they always gave, and no image is asked
// for. An image ID docker leaves empty asks for nothing either.
TEST(WholeContainerTest, OutputsWithoutAnImageIdMakeNoImageRun) {
    // Filled by position, and output is the complete inspection text, since Whole::text() prints
    // the image ID and the pieces behind it each time and cannot produce the shorter forms.
    struct ShortCase {
        const char* description;
        std::string output;
        std::string file;
        // Unlike own in Case, this fragment begins with its comma and includes the own key itself.
        // The first two cases have no such key at all, as their files contain no container_name.
        std::string own = "";
    };
    // The same Config as in the failing image runs: the container's inherited values with a
    // command of its own. Only the case with the empty image ID contains it.
    const std::string config = object(containerMembers(webId, "web", "app:1"), ownBesideTheImage);
    // The outputs hold five, nine and all twelve pieces. Without a Config the file has neither
    // container_name nor command. In the third case Config is read but the image is unknown, so
    // the inherited values are written too. Its restart key comes from the fifth piece, always,
    // although the RestartPolicy in HostConfig is empty. The line break is a separate literal
    // because a raw string would keep the backslash and the n as two characters.
    const ShortCase cases[] = {
        {"the first four pieces and the restart policy", R"(["TZ=UTC"] {} [] {} always)" "\n",
         "services:\n  app-web-1:\n    environment:\n    - TZ=UTC\n    image: app:1\n    restart: always\n"},
        {"up to the image reference", R"(["TZ=UTC"] {} [] {} always 0 null "default" "app:1")" "\n",
         "services:\n  app-web-1:\n    environment:\n    - TZ=UTC\n    image: app:1\n    restart: always\n"},
        {"an empty image ID", R"(["TZ=UTC"] {} [] {} always 0 null "default" "app:1" "" )" + config + " " +
                                  object(hostMembers("default")) + "\n",
         "services:\n  app-web-1:\n    command:\n    - serve\n    - --verbose\n    container_name: app-web-1\n"
         "    entrypoint:\n    - /entry\n    environment:\n    - TZ=UTC\n    expose:\n    - \"80\"\n    healthcheck:\n"
         "      interval: 30s\n      test:\n      - CMD-SHELL\n      - wget -q -O- localhost/health\n    image: app:1\n"
         "    labels:\n      maintainer: team@example.com\n    restart: always\n    stop_signal: SIGQUIT\n    user: app\n"
         "    working_dir: /srv\n",
         R"(, "own": {"command": ["serve", "--verbose"], "container_name": "app-web-1", "entrypoint": ["/entry"],
             "expose": ["80"], "healthcheck": {"interval": "30s", "test": ["CMD-SHELL", "wget -q -O- localhost/health"]},
             "labels": {"maintainer": "team@example.com"}, "stop_signal": "SIGQUIT", "user": "app",
             "working_dir": "/srv"})"},
    };
    std::vector<std::unique_ptr<Sandbox>> sandboxes;
    std::vector<ComposeCheck> checks;
    for (const ShortCase& c : cases) {
        SCOPED_TRACE(c.description);
        Sandbox& sandbox = *sandboxes.emplace_back(std::make_unique<Sandbox>());
        sandbox.givePs(std::string(webId) + " app-web-1 app:1 app\n");
        sandbox.giveInspect(webId, c.output);
        // Available although it must not be asked for: a needless call would succeed and show up
        // in the list of calls, and in the third case it would also shorten the file.
        sandbox.giveImageConfig(imageId, object(imageMembers));
        EXPECT_EQ(exportToFile(sandbox, "app"), c.file);
        // Two calls and no image inspection, not even one with an empty argument.
        EXPECT_EQ(sandbox.dockerCalls(), (DockerCalls{psCall(), singleInspectCall(webId)}));
        // The environment and the restart policy are common to the three cases and stand outside
        // own, so just the rest varies.
        checks.push_back({sandbox.work() / "out.yml",
                          R"({"app-web-1": {"image": "app:1", "environment": ["TZ=UTC"], "restart": "always")" + c.own +
                              "}}",
                          c.description});
    }
    expectComposeReadsBack(checks);
}

// Each distinct image once, in the order the stack's containers name them,
// and only for an export.
TEST(WholeContainerTest, EachImageIsAskedForOnceAndOnlyByAnExport) {
    // Differs from imageId in its digits, so that the two images remain distinct in the argument
    // list checked at the end.
    const std::string otherImage = "sha256:" + std::string(64, 'd');
    Sandbox sandbox;
    // The two containers of app:1 stand on either side of the worker. Removing repeats must
    // therefore work across the whole list and not just between neighbours, and the order of first
    // mention is app:1, then worker:1.
    sandbox.givePs(std::string(webId) + " app-web-1 app:1 app\n" + db1Id + " app-worker-1 worker:1 app\n" + db2Id +
                   " app-web-2 app:1 app\n");
    sandbox.giveInspect(webId, Whole{webId, "web"}.text());
    // The image name and the image ID are both replaced, since text() prints them as separate
    // pieces and the ID is what selects the image's Config. The ID constants of the stack test
    // serve here for other containers.
    sandbox.giveInspect(db1Id, Whole{db1Id, "worker", {}, {}, "{}", "{}", "default", "worker:1", otherImage}.text());
    sandbox.giveInspect(db2Id, Whole{db2Id, "web"}.text());
    sandbox.giveImageConfig(imageId, object(imageMembers));
    // The worker's container is built from imageMembers and so has the command serve, whereas its
    // image now says work. The difference is needed to show that each container is compared with
    // its own image: against app:1 no command would be written.
    sandbox.giveImageConfig(otherImage, object(imageMembers, {{"Cmd", R"(["work"])"}}));

    // Without arguments stackshot lists the stacks. It needs ps and the inspection for that, but
    // no image's defaults, so an image call here would be wasted.
    ProcessResult listing = sandbox.run({});
    EXPECT_EQ(listing.exitStatus, 0);
    EXPECT_EQ(listing.err, "");
    EXPECT_EQ(listing.out, "Available stacks or Docker Compose projects to export:\n- app\n");
    // Three containers are inspected in one call, in the order of the ps lines. The list is kept
    // in a variable because the export has to begin with the same two calls.
    const DockerCalls inspections = {psCall(), batchInspectCall({webId, db1Id, db2Id})};
    EXPECT_EQ(sandbox.dockerCalls(), inspections);

    // Without this the calls of the listing would stand in front of those of the export, and the
    // comparison below would find two calls too many.
    sandbox.forgetCalls();
    // The worker runs its image's serve, not work: its own command.
    EXPECT_EQ(exportToFile(sandbox, "app"),
              "services:\n"
              "  app-web-1:\n    container_name: app-web-1\n    image: app:1\n"
              "  app-web-2:\n    container_name: app-web-2\n    image: app:1\n"
              "  app-worker-1:\n    command:\n    - serve\n    container_name: app-worker-1\n    image: worker:1\n");
    // One further call asks for both images together. Three containers yield two IDs, with imageId
    // first and not repeated for app-web-2.
    DockerCalls exportCalls = inspections;
    exportCalls.push_back(imageInspectCall({imageId, otherImage}));
    EXPECT_EQ(sandbox.dockerCalls(), exportCalls);
    // Just the worker has a command among its own keys; the two web containers come back with
    // nothing beyond their names, as each of them matches app:1.
    expectComposeReadsBack(sandbox.work() / "out.yml", R"({
        "app-web-1": {"image": "app:1", "own": {"container_name": "app-web-1"}},
        "app-web-2": {"image": "app:1", "own": {"container_name": "app-web-2"}},
        "app-worker-1": {"image": "worker:1", "own": {"container_name": "app-worker-1", "command": ["serve"]}}})");
}

}  // namespace
}  // namespace e2e
