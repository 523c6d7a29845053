/*
 * Checks how seccomp profiles written inline in a container's security options become files beside
 * the compose file. inlineSeccompProfile picks out the profile's text, and
 * SecurityProfileFiles::add gives it a file name and returns the option that points to that file.
 * The early tests take these parts singly; the later ones build whole projects and compare the
 * options in the document with the profiles handed back. File names depend on the order of the
 * calls to add, because a name already taken is replaced by a numbered one.
 */
#include "compose/security_profiles.h"

#include <gtest/gtest.h>

#include "compose/document.h"
#include "compose/yaml/writer.h"

namespace compose {
namespace {

// A profile is inline when an opening brace follows directly on "seccomp=" or "seccomp:". A space
// before the brace is enough to rule it out, and the key is matched by case. The text is not
// parsed, so whatever follows the brace belongs to the profile, as in {}x.
TEST(SecurityProfiles, OnlyAnInlineSeccompProfileIsOne) {
    struct Case {
        std::string option;
        std::optional<std::string> profile;
    };
    const Case cases[] = {
        {R"(seccomp={"defaultAction":"SCMP_ACT_ERRNO"})", R"({"defaultAction":"SCMP_ACT_ERRNO"})"},
        {R"(seccomp:{"defaultAction":"SCMP_ACT_LOG"})", R"({"defaultAction":"SCMP_ACT_LOG"})"},
        // Not JSON, but inline all the same: written as it stands.
        {"seccomp={not json", "{not json"},
        {"seccomp={", "{"},
        {"seccomp=unconfined", std::nullopt},
        {"seccomp=builtin", std::nullopt},
        {"seccomp=./profile.json", std::nullopt},
        {"seccomp= {}", std::nullopt},
        {"seccomp", std::nullopt},
        {"seccomp={}x", "{}x"},
        {"Seccomp={}", std::nullopt},
        {"seccompx={}", std::nullopt},
        {"apparmor={}", std::nullopt},
        {"apparmor=unconfined", std::nullopt},
        {"label=disable", std::nullopt},
        {"no-new-privileges:true", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        // The result is a view and not a copy, so the text behind it has to stay alive. It is
        // turned into a string only for the comparison.
        std::optional<std::string_view> found = inlineSeccompProfile(c.option);
        EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt, c.profile) << c.option;
    }
}

TEST(SecurityProfiles, ContainerNamesAsDockerAllowsThem) {
    // Two characters are the least: a letter or digit first, then letters, digits, underscores,
    // dots or hyphens. A dot or hyphen may also end the name.
    for (const char* name : {"web", "Web", "a0", "00", "shop-web-1", "a_b.c-d", "9lives", "x..", "a-"}) {
        EXPECT_TRUE(isContainerName(name)) << name;
    }
    // A single letter or digit fails by length alone. The list also covers path separators, a
    // drive colon, a trailing line feed and bytes outside ASCII, among them an invisible
    // zero-width space before web.
    for (const char* name : {"", "a", "0", "..", ".", ".hidden", "-web", "_web", "x/evil", "../x", "a\\b", "web ", "a:b",
                             "caf\xc3\xa9", "\xe2\x80\x8bweb", "C:", "web\n", "we$b"}) {
        EXPECT_FALSE(isContainerName(name)) << name;
    }
}

TEST(SecurityProfiles, NamesNeverLeaveTheFolderNorMeetAgain) {
    SecurityProfileFiles files;
    // A valid container name that is still free gives its own file name; the others share one
    // counter. That counter moves only when it is used, so db between _4 and _5 takes no number. A
    // container name cannot begin with an underscore, so a numbered file never meets one named
    // after a service.
    const std::pair<std::string, std::string> added[] = {
        {"Web", "seccomp=./seccomp-Web.json"},
        {"web", "seccomp=./seccomp-_1.json"},  // one file with Web on a case-insensitive system
        {"x/evil", "seccomp=./seccomp-_2.json"},
        {"..", "seccomp=./seccomp-_3.json"},
        {"caf\xc3\xa9", "seccomp=./seccomp-_4.json"},
        {"db", "seccomp=./seccomp-db.json"},
        {"WEB", "seccomp=./seccomp-_5.json"},
        {"db", "seccomp=./seccomp-_6.json"},  // a second profile of one service
    };
    // The calls build on each other: reordering the rows changes which of Web, web and WEB gets
    // the plain name.
    for (const auto& [service, option] : added) EXPECT_EQ(files.add(service, "{}"), option) << service;

    ASSERT_EQ(files.profiles().size(), std::size(added));
    // The service keeps its real name here, slash included; only the file name is replaced.
    EXPECT_EQ(files.profiles()[2].service, "x/evil");
    EXPECT_EQ(files.profiles()[2].fileName, "seccomp-_2.json");
    EXPECT_EQ(files.profiles()[2].content, "{}\n");
}

// The compose file goes beside its profiles, and is moved into place last:
// a profile of its name would be lost under it.
TEST(SecurityProfiles, NoProfileTakesTheComposeFilesName) {
    // The reserved name is compared without regard to case, so it blocks seccomp-web.json. Other
    // names, such as db, are not affected.
    SecurityProfileFiles files("Seccomp-Web.JSON");
    const std::pair<std::string, std::string> added[] = {
        {"web", "seccomp=./seccomp-_1.json"},
        {"db", "seccomp=./seccomp-db.json"},
    };
    for (const auto& [service, option] : added) EXPECT_EQ(files.add(service, "{}"), option) << service;

    // The reserved name may itself be a numbered one: _1 is passed over and the profile gets _2.
    SecurityProfileFiles numbered("seccomp-_1.json");
    EXPECT_EQ(numbered.add("x/evil", "{}"), "seccomp=./seccomp-_2.json");
}

TEST(SecurityProfiles, ContentIsTheProfileAsPrintedWithALineFeed) {
    SecurityProfileFiles files;
    // The line break, the dollar sign and the escaped character must all come through unchanged.
    // The dollar is not doubled as it is in the compose file, because compose does not expand
    // variables in a profile.
    const std::string profile = "{\"defaultAction\":\"SCMP_ACT_ERRNO\",\n \"x\":\"$HOME \\u003c\"}";
    files.add("web", profile);
    EXPECT_EQ(files.profiles().front().content, profile + "\n");
}

docker::Container withSecurityOptions(const std::string& name, std::vector<std::string> options) {
    docker::Container container;
    container.ID = name + "-id";
    container.Name = name;
    container.Image = "app";
    container.Inspected.ImageId = "sha256:1a2b";
    container.Inspected.Host = docker::HostConfig{};
    container.Inspected.Host->SecurityOpt = std::move(options);
    container.Inspected.Host->IpcMode = "private";
    container.Inspected.Host->Runtime = "runc";
    container.Inspected.Host->ShmSize = 64 * 1024 * 1024;
    return container;
}

// The options as the file holds them, service by service.
std::string securityOptionsInFile(const ComposeProject& project) {
    // Services without the key add nothing to the text, so it shows only those that have options.
    std::string text;
    for (const auto& [name, service] : project.document.find("services")->pairs()) {
        const yaml::Node* options = service.find("security_opt");
        if (!options) continue;
        // Puts the list under its service's name, so the expected text shows whose options they
        // are.
        yaml::Node only = yaml::Node::mapping();
        only.set(name, *options);
        text += yaml::writeDocument(only);
    }
    return text;
}

TEST(SecurityProfiles, TheDocumentNamesTheFilesTheProfilesGoTo) {
    const std::string profile = R"({"defaultAction":"SCMP_ACT_ERRNO","syscalls":[]})";
    ComposeProject project = buildComposeDocument(
        {
            withSecurityOptions("worker", {"seccomp=" + profile, "no-new-privileges:true", "label=user:$USER"}),
            withSecurityOptions("plain", {"seccomp=unconfined", "apparmor=unconfined", "seccomp=builtin"}),
            withSecurityOptions("legacy", {"seccomp:{not json"}),
        },
        {});
    // The file sorts the services, so worker goes in first and comes out last. A replaced option
    // keeps its place in the list, and $USER becomes $$USER, which compose reads as a plain dollar
    // sign.
    EXPECT_EQ(securityOptionsInFile(project),
              "legacy:\n- seccomp=./seccomp-legacy.json\n"
              "plain:\n- seccomp=unconfined\n- apparmor=unconfined\n- seccomp=builtin\n"
              "worker:\n- seccomp=./seccomp-worker.json\n- no-new-privileges:true\n- label=user:$$USER\n");
    // Three services but two profiles: the options of plain only name a profile or a mode and
    // carry no text to store.
    ASSERT_EQ(project.securityProfiles.size(), 2u);
    // In the file's service order: legacy before worker.
    EXPECT_EQ(project.securityProfiles[0].service, "legacy");
    EXPECT_EQ(project.securityProfiles[0].fileName, "seccomp-legacy.json");
    EXPECT_EQ(project.securityProfiles[0].content, "{not json\n");
    EXPECT_EQ(project.securityProfiles[1].service, "worker");
    EXPECT_EQ(project.securityProfiles[1].content, profile + "\n");
}

// The writer puts x-2 before x-10 (natural order) where bytes put x-10
// first; the numbers follow the file.
TEST(SecurityProfiles, NumbersCountInTheFilesServiceOrder) {
    ComposeProject project = buildComposeDocument(
        {withSecurityOptions("x/10", {"seccomp={}"}), withSecurityOptions("x/2", {"seccomp={}"}),
         withSecurityOptions("Web", {"seccomp={}"}), withSecurityOptions("web", {"seccomp={}"})},
        {});
    // The file's order is Web, web, x/2, x/10. Web takes the plain name, web meets it without
    // regard to case and gets _1, and the two names with a slash follow with _2 and _3.
    std::vector<std::pair<std::string, std::string>> named;
    for (const SecurityProfile& profile : project.securityProfiles) named.emplace_back(profile.service, profile.fileName);
    EXPECT_EQ(named, (std::vector<std::pair<std::string, std::string>>{{"Web", "seccomp-Web.json"},
                                                                       {"web", "seccomp-_1.json"},
                                                                       {"x/2", "seccomp-_2.json"},
                                                                       {"x/10", "seccomp-_3.json"}}));
    // The option in the document must point to the file listed for the same service. Numbering by
    // input order would have given x/10 the number 1.
    EXPECT_EQ(project.document.find("services")->find("x/10")->find("security_opt")->items().front().textValue(),
              "seccomp=./seccomp-_3.json");
}

// A later container of the same name replaces the earlier one whole: its
// profile is the only one.
TEST(SecurityProfiles, AReplacedServiceLeavesNoProfile) {
    // Here the profile belongs to the container that is replaced, and keeping it would leave a
    // file that no option points to. The second half turns this round: the profile belongs to the
    // container that stays.
    ComposeProject project = buildComposeDocument(
        {withSecurityOptions("web", {"seccomp={\"old\":1}"}), withSecurityOptions("web", {"seccomp=unconfined"})}, {});
    EXPECT_TRUE(project.securityProfiles.empty());
    project = buildComposeDocument(
        {withSecurityOptions("web", {"seccomp=unconfined"}), withSecurityOptions("web", {"seccomp={\"new\":1}"})}, {});
    ASSERT_EQ(project.securityProfiles.size(), 1u);
    EXPECT_EQ(project.securityProfiles[0].content, "{\"new\":1}\n");
    EXPECT_EQ(project.securityProfiles[0].fileName, "seccomp-web.json");
}

}  // namespace
}  // namespace compose
