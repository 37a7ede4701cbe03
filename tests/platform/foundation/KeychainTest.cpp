/*
 * Checks the keychain's file as well as its answers: items written through setItem are read back,
 * and the file itself is inspected or replaced by hand between calls. The damage tests put bad
 * bytes in place, read, look at the line sent to the problem sink, then write and look for the old
 * content under the ".damaged" name. The order matters, because a read only reports the damage and
 * the following write is what moves the file aside. Each test starts with its own TempContainer,
 * before the first keychain call.
 */
#include "platform/foundation/Keychain.h"
#include "tests/support/TempContainer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace ostrel::test {
namespace {

using platform::Keychain;

// An item is found by both arguments together: the same name under "svc" and "another" holds two
// values, and so do two names under "svc". The second write to the first pair replaces its value
// and must leave the others alone.
TEST(KeychainTest, ItemsLiveInOneFileOnlyTheUserCanRead)
{
    TempContainer container;
    EXPECT_FALSE(Keychain::item("svc", "VTTOKEN"));
    ASSERT_TRUE(Keychain::setItem("svc", "VTTOKEN", "tok>~?"));
    ASSERT_TRUE(Keychain::setItem("svc", "other", "2"));
    ASSERT_TRUE(Keychain::setItem("another", "VTTOKEN", "3"));
    ASSERT_TRUE(Keychain::setItem("svc", "VTTOKEN", "令牌"));

    EXPECT_EQ(Keychain::item("svc", "VTTOKEN"), "令牌");
    EXPECT_EQ(Keychain::item("svc", "other"), "2");
    EXPECT_EQ(Keychain::item("another", "VTTOKEN"), "3");

    struct stat info { };
    ASSERT_EQ(stat(Keychain::path().c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries, leaving the permissions: read
    // and write for the owner, nothing for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(std::filesystem::exists(Keychain::path() + ".tmp")) << "replaced through a rename";

    EXPECT_TRUE(Keychain::removeItem("svc", "VTTOKEN"));
    EXPECT_TRUE(Keychain::removeItem("svc", "VTTOKEN")) << "nothing left to remove";
    EXPECT_FALSE(Keychain::item("svc", "VTTOKEN"));
    EXPECT_EQ(Keychain::item("svc", "other"), "2");
    // Checked again because a removal changes the file too and must not loosen its permissions.
    ASSERT_EQ(stat(Keychain::path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Lines the keychain sent to the problem sink while it lives.
class KeychainProblems {
public:
    KeychainProblems()
    {
        // The sink holds the address of this object, so the object must stay where it was built
        // and the destructor must clear the sink before m_lines goes.
        Keychain::setProblemSink([this](const std::string& line) { m_lines.push_back(line); });
    }
    ~KeychainProblems() { Keychain::setProblemSink(nullptr); }
    const std::vector<std::string>& lines() const { return m_lines; }

private:
    std::vector<std::string> m_lines;
};

// Reads in binary up to the end of the file, so NUL bytes are kept and the result can be compared
// byte for byte.
std::string keychainFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeKeychainFile(const std::string& bytes)
{
    // An output stream creates the file but not its directories, so these are made first.
    std::filesystem::create_directories(std::filesystem::path(Keychain::path()).parent_path());
    // The stream is a temporary and closes at the end of this statement, so the bytes are written
    // out before the next keychain call reads them.
    std::ofstream(Keychain::path(), std::ios::binary | std::ios::trunc) << bytes;
}

std::string randomBytes(std::size_t count, unsigned seed)
{
    // mt19937 gives the same sequence for the same seed on every platform, so a failing case can
    // be repeated.
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// Leaves the dict open: a case appends its items and the closing tags, or stops midway to make a
// cut file.
const std::string kKeychainXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";

// A file that cannot be read as the items holds no items and says so once, naming the file and
// why; the next write keeps it aside, whole, before writing the items anew. Nothing aborts.
TEST(KeychainTest, ADamagedFileHoldsNoItemsAndIsKeptAsideAtTheNextWrite)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* why;
    };
    const Case cases[] = {
        {"foreign", "not a property list", "cannot be read as a property list"},
        {"random", randomBytes(4096, 7), "cannot be read as a property list"},
        {"binary random", "bplist00" + randomBytes(600, 11), "cannot be read as a property list"},
        {"cut", kKeychainXmlHead + "<key>svc</key>\n<dict>\n<key>a</key>\n<str", "cannot be read as a property list"},
        {"empty", "", "it is empty"},
        {"no dictionary", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>", "it holds no dictionary"},
        {"too large", std::string(2 << 20, 'x'), "it is too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempContainer container;
        // A new collector for each case starts the count of lines at zero.
        KeychainProblems problems;
        writeKeychainFile(c.bytes);
        // Two reads of different items must together give one line, so the damage is reported per
        // file and not per lookup.
        EXPECT_FALSE(Keychain::item("svc", "a"));
        EXPECT_FALSE(Keychain::item("svc", "b"));
        ASSERT_EQ(problems.lines().size(), 1u) << "told once";
        EXPECT_NE(problems.lines()[0].find(Keychain::path()), std::string::npos) << problems.lines()[0];
        EXPECT_NE(problems.lines()[0].find(c.why), std::string::npos) << problems.lines()[0];

        ASSERT_TRUE(Keychain::setItem("svc", "a", "1"));
        EXPECT_EQ(Keychain::item("svc", "a"), "1");
        EXPECT_EQ(keychainFileBytes(Keychain::path() + ".damaged"), c.bytes);
        // Setting the file aside and writing the new one adds no second line.
        EXPECT_EQ(problems.lines().size(), 1u);
    }
}

TEST(KeychainTest, ADirectoryInTheFilesPlaceIsKeptAside)
{
    TempContainer container;
    KeychainProblems problems;
    // The child directory shows later that the whole tree was moved, not just an empty directory
    // made under the new name.
    std::filesystem::create_directories(Keychain::path() + "/inside");
    EXPECT_FALSE(Keychain::item("svc", "a"));
    ASSERT_EQ(problems.lines().size(), 1u);
    EXPECT_NE(problems.lines()[0].find("a directory stands in its place"), std::string::npos) << problems.lines()[0];
    ASSERT_TRUE(Keychain::setItem("svc", "a", "1"));
    EXPECT_EQ(Keychain::item("svc", "a"), "1");
    EXPECT_TRUE(std::filesystem::is_directory(Keychain::path() + ".damaged/inside"));
}

// A text with a NUL byte inside, which the library aborts on when asked for it as a C string:
// it reads up to the NUL, the other items read whole, and a write keeps them all.
TEST(KeychainTest, ATextWithANulByteReadsUpToItAndTheOtherItemsWhole)
{
    TempContainer container;
    KeychainProblems problems;
    // The NUL is added as a single char to a std::string; inside the literal it would end the text
    // there. It splits "secret" into "se" and "cret".
    writeKeychainFile(kKeychainXmlHead + "<key>svc</key>\n<dict>\n<key>a</key>\n<string>se" + '\0'
                      + "cret</string>\n<key>b</key>\n<string>whole</string>\n</dict>\n</dict>\n</plist>\n");
    EXPECT_EQ(Keychain::item("svc", "a"), "se");
    EXPECT_EQ(Keychain::item("svc", "b"), "whole");
    ASSERT_EQ(problems.lines().size(), 1u);
    EXPECT_NE(problems.lines()[0].find("NUL"), std::string::npos) << problems.lines()[0];
    ASSERT_TRUE(Keychain::setItem("svc", "c", "3"));
    EXPECT_EQ(Keychain::item("svc", "a"), "se");
    EXPECT_EQ(Keychain::item("svc", "b"), "whole");
    EXPECT_EQ(Keychain::item("svc", "c"), "3");
    EXPECT_FALSE(std::filesystem::exists(Keychain::path() + ".damaged")) << "the file could be read";
    // The file cannot keep a text with a NUL: it is refused, not cut short.
    EXPECT_FALSE(Keychain::setItem("svc", "d", std::string("x\0y", 3)));
    // The refused write leaves no shortened "x" behind under the key.
    EXPECT_FALSE(Keychain::item("svc", "d"));
}

} // namespace
} // namespace ostrel::test
