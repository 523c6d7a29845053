#include <algorithm>
#include <set>

#include "compose/formats.h"
#include "compose/service.h"

namespace compose {
namespace {

using yaml::Node;

// docker reports mounts in a different order on every inspect; by
// destination the same stack always gives the same file. `tmpfs` picks the
// tmpfs mounts, or every other kind.
std::vector<const docker::Mount*> mountsByDestination(const std::vector<docker::Mount>& mounts, bool tmpfs) {
    std::vector<const docker::Mount*> picked;
    for (const docker::Mount& mount : mounts) {
        if ((mount.Type == "tmpfs") == tmpfs) picked.push_back(&mount);
    }
    std::stable_sort(picked.begin(), picked.end(), [](const docker::Mount* left, const docker::Mount* right) {
        return left->Destination < right->Destination;
    });
    return picked;
}

// tmpfs storage lives in memory; as a volume it would land on disk. Both
// kinds docker reports go here: `--tmpfs` members with their options (docker
// prints them in a fixed order), then tmpfs mounts at paths not listed yet.
Node tmpfsList(const docker::Inspection& inspected) {
    Node list = Node::list();
    std::set<std::string> listed;
    for (const docker::TmpfsMount& tmpfs : inspected.Tmpfs) {
        if (!listed.insert(tmpfs.Path).second) continue;
        std::string text = tmpfs.Options.empty() ? tmpfs.Path : tmpfs.Path + ":" + tmpfs.Options;
        list.append(Node::text(escapeDollars(text)));
    }
    for (const docker::Mount* mount : mountsByDestination(inspected.Mounts, true)) {
        if (listed.insert(mount->Destination).second) list.append(Node::text(escapeDollars(mount->Destination)));
    }
    return list;
}

}  // namespace

void addStorageKeys(ServiceDraft& service, const ServiceContext& context) {
    const docker::Inspection& inspected = context.container.Inspected;
    std::vector<const docker::Mount*> mounts = mountsByDestination(inspected.Mounts, false);
    if (!mounts.empty()) {
        Node volumes = Node::list();
        for (const docker::Mount* mount : mounts) {
            volumes.append(Node::text(escapeDollars(formatMount(*mount))));
            if (mount->Type == "volume" && !mount->Name.empty()) service.volumes.insert(mount->Name);
        }
        service.config.set("volumes", std::move(volumes));
    }

    Node tmpfs = tmpfsList(inspected);
    if (!tmpfs.items().empty()) service.config.set("tmpfs", std::move(tmpfs));
}

}  // namespace compose
