#include "platform/file_replacement.h"

#include <algorithm>
#include <vector>

namespace platform {
namespace {

// One file of the set on its way: where it goes and, once written, the new
// file that will take its place.
struct StagedFile {
    std::string path;  // as given or placed, for the messages
    std::string_view bytes;
    FileTarget target;
    std::optional<std::string> newFile;
};

class Replacement {
public:
    explicit Replacement(const FileOperations& operations) : operations_(operations) {}

    std::optional<FileFailure> stage(StagedFile& file, const std::optional<InspectedTarget>& known) {
        const InspectedTarget inspected = known ? *known : operations_.inspect(file.path);
        if (inspected.reason) return failure(file, "open", *inspected.reason);
        file.target = inspected.target;
        if (file.target.kind == FileTarget::Kind::Device) return std::nullopt;

        CreatedFile created = operations_.createBeside(file.target.replacedPath);
        if (created.reason) return failure(file, "open", *created.reason);
        file.newFile = created.path;

        std::optional<FileFailure> failed;
        if (auto reason = operations_.write(created.handle, file.bytes)) {
            failed = failure(file, "write", *reason);
        } else if (auto flushReason = operations_.flush(created.handle)) {
            failed = failure(file, "write", *flushReason);
        }
        // Closed on every path; a failed write is the one reported.
        if (auto reason = operations_.close(created.handle); reason && !failed) failed = failure(file, "close", *reason);
        return failed;
    }

    std::optional<FileFailure> commit(StagedFile& file) {
        if (file.target.kind == FileTarget::Kind::Device) {
            if (auto error = operations_.writeDirectly(file.path, file.bytes)) return FileFailure{file.path, *error};
            return std::nullopt;
        }
        std::optional<std::string> reason = operations_.move(*file.newFile, file.target.replacedPath);
        if (reason) return failure(file, "rename", *reason);
        file.newFile.reset();
        return std::nullopt;
    }

    // The new files not moved into place yet.
    void removeNewFiles(std::vector<StagedFile>& files) {
        for (StagedFile& file : files) {
            if (file.newFile) operations_.remove(*file.newFile);
            file.newFile.reset();
        }
    }

private:
    static FileFailure failure(const StagedFile& file, const char* operation, const std::string& reason) {
        return {file.path, std::string(operation) + " " + file.path + ": " + reason};
    }

    const FileOperations& operations_;
};

}  // namespace

FileSetOutcome replaceFilesWhole(const FileSet& files, const FileOperations& operations, PathStyle style) {
    FileSetOutcome outcome;
    const InspectedTarget main = operations.inspect(files.path);
    // A device has no folder of its own: its companions go to the current one.
    const bool mainIsDevice = !main.reason && main.target.kind == FileTarget::Kind::Device;

    // The main file is written first, so a folder that takes no file is
    // reported by the name the user gave; the companions then, in order.
    std::vector<StagedFile> staged;
    staged.reserve(files.companions.size() + 1);
    staged.push_back({files.path, files.bytes, {}, std::nullopt});
    for (const CompanionFile& companion : files.companions) {
        std::string path = mainIsDevice ? companion.name : pathBeside(files.path, companion.name, style);
        outcome.companionPaths.push_back(path);
        staged.push_back({std::move(path), companion.bytes, {}, std::nullopt});
    }

    Replacement replacement(operations);
    for (std::size_t i = 0; i < staged.size(); ++i) {
        outcome.failure = replacement.stage(staged[i], i == 0 ? std::optional(main) : std::nullopt);
        if (outcome.failure) {
            replacement.removeNewFiles(staged);
            return outcome;
        }
    }
    // Moved with the main file last: it never names a profile not yet in place.
    std::rotate(staged.begin(), staged.begin() + 1, staged.end());
    for (StagedFile& file : staged) {
        outcome.failure = replacement.commit(file);
        if (outcome.failure) {
            replacement.removeNewFiles(staged);
            return outcome;
        }
    }
    return outcome;
}

}  // namespace platform
