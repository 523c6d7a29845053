/*
 * Fills batches greedily in the order of the names. No names give no batches, so the fixed
 * arguments alone never make one.
 */
#include "docker/argument_batches.h"

namespace docker {

std::vector<std::vector<std::string>> splitIntoBatches(const std::vector<std::string>& fixedArguments,
                                                       const std::vector<std::string>& names,
                                                       std::size_t argumentBudget) {
    std::size_t fixedCharacters = 0;
    for (const std::string& argument : fixedArguments) fixedCharacters += argument.size() + 1;

    std::vector<std::vector<std::string>> batches;
    std::size_t used = 0;
    for (const std::string& name : names) {
        std::size_t cost = name.size() + 1;
        // With 10 fixed characters, a budget of 20 and names that cost 5 each, two names bring the
        // total to 20, which still fits, and the third opens a new batch.
        if (batches.empty() || (used + cost > argumentBudget && !batches.back().empty())) {
            batches.emplace_back();
            // Each run repeats the fixed arguments, so every batch starts with their cost.
            used = fixedCharacters;
        }
        batches.back().push_back(name);
        used += cost;
    }
    return batches;
}

}  // namespace docker
