// Runs every file of the folders named on the command line through the fuzz
// target linked in, one after the other, as libFuzzer runs a corpus. The
// target aborts on a broken property, which ends the run with a failure; the
// name of the seed being run is printed first, so the output says which.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::filesystem::path> listSeeds(const std::filesystem::path& folder, std::error_code& error) {
    std::vector<std::filesystem::path> seeds;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        if (entry->is_regular_file()) seeds.push_back(entry->path());
    }
    // A fixed order, so that a failure reproduces the same way everywhere.
    std::sort(seeds.begin(), seeds.end());
    return seeds;
}

bool readSeed(const std::filesystem::path& file, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER...\n", argv[0]);
        return 2;
    }
    std::size_t replayed = 0;
    for (int arg = 1; arg < argc; ++arg) {
        std::error_code error;
        const std::vector<std::filesystem::path> seeds = listSeeds(argv[arg], error);
        // An empty or missing folder would let a mistyped path pass as a clean run.
        if (error) {
            std::fprintf(stderr, "cannot list %s: %s\n", argv[arg], error.message().c_str());
            return 1;
        }
        if (seeds.empty()) {
            std::fprintf(stderr, "no seeds in %s\n", argv[arg]);
            return 1;
        }
        for (const std::filesystem::path& seed : seeds) {
            std::vector<std::uint8_t> bytes;
            if (!readSeed(seed, bytes)) {
                std::fprintf(stderr, "cannot read %s\n", seed.string().c_str());
                return 1;
            }
            std::printf("%s\n", seed.string().c_str());
            std::fflush(stdout);
            // The bytes in a buffer of their exact size, so that the
            // sanitizers catch a read past the end as libFuzzer's would.
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++replayed;
        }
    }
    std::printf("%lu seeds replayed\n", static_cast<unsigned long>(replayed));
    return 0;
}
