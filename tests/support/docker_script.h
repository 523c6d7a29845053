#pragma once

// What a scripted docker knows. A test fills one in directly for the
// in-process stand-in (scripted_docker.h); the fake docker executable reads
// one from its scenario folder (fake_docker/). Both answer it by the rules of
// docker_answers.h.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// How one docker run ends, and what it printed on standard output first.
struct DockerReply {
    std::string output;
    int exitStatus = 0;
    // Set: docker is killed by this signal once its output is written. The
    // fake executable raises it (POSIX); in-process the run is reported as
    // "signal N", without an exit status and without output, as the process
    // runner reports a signalled child (which it names).
    std::optional<int> signal = std::nullopt;
    // Set: docker never started and the runner reports this text. Only the
    // in-process stand-in can say so; a started fake has started.
    std::optional<std::string> startError = std::nullopt;
};

// A container `docker inspect` knows.
struct ScriptedContainer {
    // What inspecting it alone prints (with docker's line feed), and how
    // that run ends. In a batch an entry that does not end in success counts
    // as a container docker cannot find.
    DockerReply inspection;
    // The full ID printed before its output when the template starts with
    // "{{.ID}} "; empty: the ID it was asked by.
    std::string fullId = {};
};

struct DockerScript {
    // The reply to any call whose first argument is `ps`.
    DockerReply ps;
    // By the ID the tool asks for.
    std::map<std::string, ScriptedContainer> containers;
    // Answers an ID that `containers` does not name; unset, such an ID is a
    // container that does not exist.
    std::optional<ScriptedContainer> otherContainers;
    // Image ID (as asked for) to the image's `{{json .Config}}` text, on one
    // line and without a line feed.
    std::map<std::string, std::string> imageConfigs;

    // An inspect of several containers prints nothing and exits with 1.
    bool inspectRefusesBatches = false;
    // An inspect never prints the full ID, as if the template had no
    // "{{.ID}} " in front: output not of the shape asked for.
    bool inspectIgnoresIdPrefix = false;
    // docker is podman: its `ps` knows no `.Label` function (a template using
    // it prints nothing and exits with 125; any other form gets `ps`), and a
    // batched inspect that cannot find an ID exits with 125, not 1.
    bool playsPodman = false;

    // Replies that win over the rules above: the N-th call (counted from 1),
    // whatever it is; then a call with exactly these arguments.
    std::map<std::size_t, DockerReply> callReplies;
    std::vector<std::pair<std::vector<std::string>, DockerReply>> exactReplies;
};

}  // namespace test_support
