// drovik-one-pass-scan: the floor a reader of a text file is measured
// against, one pass of memchr for line breaks over the files' bytes, one
// file after another. Prints the number of lines of all of them.
#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: drovik-one-pass-scan FILE...\n", stderr);
        return 2;
    }
    std::vector<char> buffer(std::size_t{1} << 20);
    unsigned long long lines = 0;
    for (int i = 1; i < argc; ++i) {
        std::FILE* input = std::fopen(argv[i], "rb");
        if (input == nullptr) {
            std::perror(argv[i]);
            return 1;
        }
        for (;;) {
            const std::size_t length = std::fread(buffer.data(), 1, buffer.size(), input);
            if (length == 0) {
                break;
            }
            const char* at = buffer.data();
            const char* const end = at + length;
            while (const void* hit = std::memchr(at, '\n', static_cast<std::size_t>(end - at))) {
                ++lines;
                at = static_cast<const char*>(hit) + 1;
            }
        }
        const bool failed = std::ferror(input) != 0;
        std::fclose(input);
        if (failed) {
            std::perror(argv[i]);
            return 1;
        }
    }
    std::printf("%llu\n", lines);
    return 0;
}
