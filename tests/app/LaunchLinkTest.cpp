#include "app/LaunchLink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace lumivale {
namespace {

// An argument block laid out as the kernel lays it out: the strings one after another in one buffer.
struct Arguments {
    explicit Arguments(const std::vector<std::string>& words) {
        for (const std::string& word : words) block.insert(block.end(), word.c_str(), word.c_str() + word.size() + 1);
        std::size_t at = 0;
        for (const std::string& word : words) {
            argv.push_back(block.data() + at);
            at += word.size() + 1;
        }
        argv.push_back(nullptr);
    }
    int argc() const { return int(argv.size()) - 1; }
    std::string whole() const { return std::string(block.begin(), block.end()); }
    std::vector<char> block;
    std::vector<char*> argv;
};

TEST(LaunchLink, TakesTheLinkOutOfTheArgumentMemory) {
    const std::string link = "lumivale://auth#access_token=secret-access&refresh_token=secret-refresh";
    struct Case {
        std::vector<std::string> words;
        bool taken;
    };
    const Case cases[] = {
        {{"lumivale", link}, true},
        {{"lumivale", "LUMIVALE:" + link.substr(9)}, true},
        {{"lumivale", "photo.jpg", link}, false}, // not the first argument: not taken, still wiped
        {{"lumivale", link, link}, true},
    };
    for (const Case& c : cases) {
        Arguments arguments(c.words);
        const LaunchLink launch(arguments.argc(), arguments.argv.data());
        // Nothing of the link is left where ps and /proc/PID/cmdline read.
        EXPECT_EQ(arguments.whole().find("secret"), std::string::npos) << c.words.back();
        EXPECT_EQ(arguments.whole().find("auth"), std::string::npos) << c.words.back();
        EXPECT_EQ(arguments.block.size(), [&] {
            std::size_t size = 0;
            for (const std::string& w : c.words) size += w.size() + 1;
            return size;
        }()) << "the block keeps its size";
        const QString got = launch.link(arguments.argc(), arguments.argv.data());
        EXPECT_EQ(got, c.taken ? QString::fromStdString(c.words[1]) : QString()) << c.words.back();
    }

    // Qt takes its own options out of argv before the link is asked for: the link is still found.
    Arguments arguments({"lumivale", "-platform", "offscreen", link});
    const LaunchLink launch(arguments.argc(), arguments.argv.data());
    char* left[] = {arguments.argv[0], arguments.argv[3], nullptr};
    EXPECT_EQ(launch.link(2, left), QString::fromStdString(link));
    EXPECT_EQ(launch.link(1, left), QString());
    EXPECT_EQ(arguments.whole().find("secret"), std::string::npos);
    EXPECT_NE(arguments.whole().find("offscreen"), std::string::npos);
}

} // namespace
} // namespace lumivale
