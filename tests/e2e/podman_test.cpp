// A stack on podman where `docker` is podman itself, through the fake docker
// playing podman: the listing's second form, podman's shapes of the
// inspection (its stop signal a number, its entry point a text), the values
// podman chooses by itself, its environment order and ulimit names. The file
// holds what the user set, in the form compose and both engines take.

#include <gtest/gtest.h>

#include "compose_check.h"
#include "expectations.h"
#include "export_fixture.h"

namespace e2e {
namespace {

// Scripts three podman containers into the fake docker, exports the project, then compares the
// written file, the calls docker received and what compose reads back. Each PodmanContainer
// renders its inspection line through text(), which takes the HostConfig from podmanHostConfig().
// The fake is keyed by the first 12 characters of an ID, so these IDs, the listing, the
// inspections and the expected batch call have to agree. What podman adds by itself stands in the
// input and is absent from the expected text.
const std::string webId = "c1" + std::string(62, 'a');
const std::string hostId = "c2" + std::string(62, 'b');
const std::string dbId = "c3" + std::string(62, 'c');
// podman names images by their bare hex ID.
const std::string appImage(64, 'e');
const std::string dbImage(64, 'd');

// Adds the quotes and escapes nothing, so the text must hold no quote, backslash or control
// character.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The HostConfig podman prints for a container nothing was asked of, with
// these members first.
std::string podmanHostConfig(const std::string& networkMode, const std::string& restart) {
    // Only networkMode and restart vary, and both are spliced in unescaped. Of the fixed members,
    // just the two ulimits reach the expected file; values such as PidsLimit 2048 and ShmSize
    // 65536000 must leave no trace there.
    return R"({"Binds":[],"CgroupManager":"cgroupfs","CgroupMode":"private","ContainerIDFile":"",)"
           R"("LogConfig":{"Type":"k8s-file","Config":null,"Path":"/run/ctr.log","Tag":"","Size":"0B"},)"
           R"("NetworkMode":")" + networkMode + R"(","PortBindings":{},"RestartPolicy":{"Name":")" + restart +
           R"(","MaximumRetryCount":0},"AutoRemove":false,"VolumeDriver":"","VolumesFrom":null,"CapAdd":[],)"
           R"("CapDrop":[],"Dns":[],"DnsOptions":[],"DnsSearch":[],"ExtraHosts":[],"GroupAdd":[],)"
           R"("IpcMode":"shareable","Cgroup":"","Cgroups":"default","Links":null,"OomScoreAdj":0,)"
           R"("PidMode":"private","Privileged":false,"PublishAllPorts":false,"ReadonlyRootfs":false,)"
           R"("SecurityOpt":[],"Tmpfs":{},"UTSMode":"private","UsernsMode":"","ShmSize":65536000,)"
           R"("Runtime":"oci","ConsoleSize":[0,0],"Isolation":"","CpuShares":0,"Memory":0,"NanoCpus":0,)"
           R"("CgroupParent":"","BlkioWeight":0,"CpuPeriod":0,"CpuQuota":0,"CpusetCpus":"","CpusetMems":"",)"
           R"("Devices":[],"MemoryReservation":0,"MemorySwap":0,"MemorySwappiness":0,"OomKillDisable":false,)"
           R"("PidsLimit":2048,"Ulimits":[{"Name":"RLIMIT_NOFILE","Soft":20000,"Hard":20000},)"
           R"({"Name":"RLIMIT_NPROC","Soft":4096,"Hard":4096}],"CpuCount":0,"CpuPercent":0,"CgroupConf":null})";
}

// The containers below are filled by position and every member is a string, so reordering the
// members, or swapping two values, still compiles and gives a wrong inspection.
struct PodmanContainer {
    std::string id;
    std::string service;
    std::string env;       // JSON
    std::string networks;  // JSON
    std::string networkMode;
    std::string restart;
    std::string hostname;
    std::string image;
    std::string imageId;
    std::string configMembers;  // more Config members, each followed by a comma

    std::string text() const {
        // configMembers goes in directly before "Entrypoint", which is why each of its members
        // brings its own comma. Hostname is set apart from the HOSTNAME entry in env, so a
        // container has to give the same name in both.
        const std::string config =
            R"({"Hostname":")" + hostname + R"(","Domainname":"","User":"","AttachStdin":false,)"
            R"("AttachStdout":false,"AttachStderr":false,"Tty":false,"OpenStdin":false,"StdinOnce":false,"Env":)" +
            env + R"(,"Cmd":["serve"],"Image":")" + image + R"(","Volumes":null,)" + configMembers +
            R"("Entrypoint":"","OnBuild":null,"Labels":{"com.docker.compose.project":"shop",)"
            R"("com.docker.compose.service":")" + service + R"("},"Annotations":{"io.container.manager":"libpod"},)"
            R"("StopSignal":15,"CreateCommand":["podman","run"],"Umask":"0022","Timeout":0})";
        // The values follow the order of the inspection template, separated by single spaces. The
        // restart name is bare, so an empty one, as for host, leaves two spaces before the 0. The
        // line feed keeps the containers of a batch on separate lines.
        return env + " " + networks + " [] {} " + restart + " 0 {} " + quoted(networkMode) + " " + quoted(image) + " " +
               quoted(imageId) + " " + config + " " + podmanHostConfig(networkMode, restart) + "\n";
    }
};

TEST(PodmanTest, DockerBeingPodmanExportsWhatTheUserSet) {
    Sandbox sandbox;
    sandbox.setSwitch("plays-podman");
    // The space before each line feed leaves the last field empty. The order web, host, db is not
    // the alphabetical one, so the expected file also shows that services are sorted by name.
    sandbox.givePs("c1aaaaaaaaaa shop-web-1 localhost/app:1 shop \n"
                   "c2bbbbbbbbbb shop-host-1 localhost/app:1 shop \n"
                   "c3cccccccccc shop-db-1 localhost/db:16 shop \n");
    // The host name and the second alias both equal the short ID and are expected to vanish, while
    // the alias web stays. From the environment, container, HOSTNAME and TERM go and the other
    // three entries come out sorted.
    const PodmanContainer web{
        webId, "web",
        R"(["PATH=/usr/bin","container=podman","TZ=UTC","HOSTNAME=c1aaaaaaaaaa","DB_HOST=db","TERM=xterm"])",
        R"({"shop_default":{"EndpointID":"","Gateway":"10.89.0.1","IPAddress":"10.89.0.2","IPPrefixLen":24,)"
        R"("MacAddress":"9a:5e:14:3b:6c:01","NetworkID":"shop_default","DriverOpts":null,"IPAMConfig":null,)"
        R"("Links":null,"Aliases":["web","c1aaaaaaaaaa"]}})",
        "bridge", "always", "c1aaaaaaaaaa", "localhost/app:1", appImage,
        R"("WorkingDir":"/","StopTimeout":10,)"};
    // On the host network the name is buildhost, not the short ID, and it must still not be
    // exported. The empty restart name has to give no restart key, and a StopTimeout of 0 no stop
    // setting.
    const PodmanContainer host{
        hostId, "host", R"(["TERM=xterm","container=podman","HOSTNAME=buildhost","PATH=/usr/bin"])", "{}",
        "host", "", "buildhost", "localhost/app:1", appImage, R"("WorkingDir":"/","StopTimeout":0,)"};
    // Its network mode is bridge, as for web, but its only network is podman, so the file must say
    // network_mode: bridge instead of listing a network. PGDATA is kept although the image sets it
    // too; the working directory equals the image's and is left out.
    const PodmanContainer db{
        dbId, "db", R"(["container=podman","PATH=/usr/bin","PGDATA=/var/lib/db","HOSTNAME=c3cccccccccc","TERM=xterm"])",
        R"({"podman":{"IPAMConfig":null,"Links":null,"Aliases":["c3cccccccccc"]}})",
        "bridge", "unless-stopped", "c3cccccccccc", "localhost/db:16", dbImage,
        R"("WorkingDir":"/var/lib/db","StopTimeout":10,)"};
    // The batched inspection is asked by short ID and answers with the full one in front of each
    // line, so both are scripted for each container.
    for (const PodmanContainer* container : {&web, &host, &db}) {
        sandbox.giveInspect(container->id.substr(0, 12), container->text());
        sandbox.giveFullId(container->id.substr(0, 12), container->id);
    }
    // The command serve is the same in image and container, which is why no service in the
    // expected file has a command.
    sandbox.giveImageConfig(appImage, R"({"Env":["PATH=/usr/bin"],"Cmd":["serve"]})");
    sandbox.giveImageConfig(dbImage, R"({"Env":["PATH=/usr/bin","PGDATA=/var/lib/db"],"Cmd":["serve"],)"
                                     R"("WorkingDir":"/var/lib/db"})");

    // Both engines' usual names replace RLIMIT_NOFILE and RLIMIT_NPROC, and as soft and hard
    // limits are equal, one number stands for both: 20000/20000 becomes nofile: 20000. The numbers
    // come from podmanHostConfig() and change together with it.
    const std::string ulimits = "    ulimits:\n      nofile: 20000\n      nproc: 4096\n";
    EXPECT_EQ(exportToFile(sandbox, "shop"),
              "networks:\n"
              "  shop_default:\n"
              "    external: true\n"
              "services:\n"
              "  shop-db-1:\n"
              "    container_name: shop-db-1\n"
              "    environment:\n"
              "    - PATH=/usr/bin\n"
              "    - PGDATA=/var/lib/db\n"
              "    image: localhost/db:16\n"
              "    network_mode: bridge\n"
              "    restart: unless-stopped\n" +
                  ulimits +
                  "  shop-host-1:\n"
                  "    container_name: shop-host-1\n"
                  "    environment:\n"
                  "    - PATH=/usr/bin\n"
                  "    image: localhost/app:1\n"
                  "    network_mode: host\n" +
                  ulimits +
                  "  shop-web-1:\n"
                  "    container_name: shop-web-1\n"
                  "    environment:\n"
                  "    - DB_HOST=db\n"
                  "    - PATH=/usr/bin\n"
                  "    - TZ=UTC\n"
                  "    image: localhost/app:1\n"
                  "    networks:\n"
                  "      shop_default:\n"
                  "        aliases:\n"
                  "        - web\n"
                  "    restart: always\n" +
                  ulimits);
    // The whole list is compared, so an extra call fails the test. appImage is asked for once
    // though web and host both use it, and the images come in the order the containers first name
    // them.
    EXPECT_EQ(sandbox.dockerCalls(),
              (DockerCalls{psCall(), labelIndexPsCall(),
                           batchInspectCall({"c1aaaaaaaaaa", "c2bbbbbbbbbb", "c3cccccccccc"}),
                           imageInspectCall({appImage, dbImage})}));

    const std::string own = R"("ulimits": {"nofile": 20000, "nproc": 4096})";
    // Reads the file the export above left, so it has to come after it. A network_mode appears
    // here under networks, as "host" or "bridge".
    expectComposeReadsBack(sandbox.work() / "out.yml",
                           R"({"shop-web-1": {"image": "localhost/app:1",)"
                           R"( "environment": ["DB_HOST=db", "PATH=/usr/bin", "TZ=UTC"], "networks": ["shop_default"], "aliases": {"shop_default": ["web"]},)"
                           R"( "restart": "always", "own": {"container_name": "shop-web-1", )" + own + R"(}},)"
                           R"( "shop-host-1": {"image": "localhost/app:1", "environment": ["PATH=/usr/bin"],)"
                           R"( "networks": ["host"], "own": {"container_name": "shop-host-1", )" + own + R"(}},)"
                           R"( "shop-db-1": {"image": "localhost/db:16", "environment": ["PATH=/usr/bin",)"
                           R"( "PGDATA=/var/lib/db"], "networks": ["bridge"], "restart": "unless-stopped",)"
                           R"( "own": {"container_name": "shop-db-1", )" + own + "}}}");
}

}  // namespace
}  // namespace e2e
