// A main for the fuzz targets in builds without libFuzzer (g++, the sanitizer build): runs the
// target on every file given (folders: every file in them), then on `--mutations N` inputs
// made from those by seeded random byte edits, and on as many random inputs. No coverage
// guidance: it replays the seeds and what libFuzzer runs found, in every build.
//
//   run_fuzz_replay --mutations 50 --seed 1 fuzz/seeds/run
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Run(const std::string& s) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    long mutations = 0;
    unsigned long seed = 1;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--mutations" && i + 1 < argc) {
            mutations = std::strtol(argv[++i], nullptr, 10);
            continue;
        }
        if (a == "--seed" && i + 1 < argc) {
            seed = std::strtoul(argv[++i], nullptr, 10);
            continue;
        }
        const fs::path p = a;
        if (fs::is_directory(p)) {
            std::vector<fs::path> files;
            for (const auto& f : fs::recursive_directory_iterator(p))
                if (f.is_regular_file()) files.push_back(f.path());
            std::sort(files.begin(), files.end());
            for (const auto& f : files) inputs.push_back(Read(f));
        } else {
            inputs.push_back(Read(p));
        }
    }
    for (const std::string& s : inputs) Run(s);
    std::mt19937_64 rng(seed);
    auto below = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
    for (long m = 0; m < mutations; ++m) {
        std::string s = inputs.empty() ? std::string() : inputs[below(inputs.size())];
        for (std::size_t edits = 1 + below(8); edits > 0; --edits) {
            const char byte = static_cast<char>(rng());
            switch (below(3)) {
                case 0:
                    if (!s.empty()) s[below(s.size())] = byte;
                    break;
                case 1:
                    s.insert(s.begin() + static_cast<long>(below(s.size() + 1)), byte);
                    break;
                default:
                    if (!s.empty()) s.erase(below(s.size()), 1 + below(4));
                    break;
            }
        }
        Run(s);
        std::string noise(below(512), '\0');
        for (char& c : noise) c = static_cast<char>(rng());
        Run(noise);
    }
    std::printf("%zu inputs and %ld mutations and random inputs: no fault\n", inputs.size(),
                mutations);
    return 0;
}
