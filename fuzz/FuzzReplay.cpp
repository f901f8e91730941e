// Runs the fuzz entry point once on each file named, or on each file of each directory named,
// without libFuzzer: the seed corpus as an ordinary test.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// An empty file gives an empty vector and true; false means the file could not be opened or the
// stream broke while reading.
bool ReadFile(const std::filesystem::path& path, std::vector<std::uint8_t>* bytes) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        return false;
    }
    bytes->assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    return !stream.bad();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::string(argv[1]) == "--help") {
        std::fprintf(stderr, "usage: %s FILE-OR-DIRECTORY...\n", argv[0]);
        return argc < 2 ? 2 : 0;
    }
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        std::error_code error;
        // A path that does not exist is not a directory either, so it joins the list and ReadFile
        // reports it.
        if (std::filesystem::is_directory(path, error)) {
            // Looks one level down only: subdirectories are passed over. When the directory cannot
            // be opened, the loop runs zero times and the error is caught just after it.
            for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
                if (entry.is_regular_file()) {
                    inputs.push_back(entry.path());
                }
            }
            if (error) {
                std::fprintf(stderr, "cannot list %s: %s\n", argv[i], error.message().c_str());
                return 1;
            }
        } else {
            inputs.push_back(path);
        }
    }
    // Directory order is unspecified; sorting makes every run replay in the same order.
    std::sort(inputs.begin(), inputs.end());
    if (inputs.empty()) {
        std::fprintf(stderr, "no inputs found\n");
        return 1;
    }
    for (const std::filesystem::path& path : inputs) {
        std::vector<std::uint8_t> bytes;
        if (!ReadFile(path, &bytes)) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 1;
        }
        // A failed check aborts the process inside this call, so the closing count is printed only
        // when all inputs passed.
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("replayed %zu inputs\n", inputs.size());
    return 0;
}
