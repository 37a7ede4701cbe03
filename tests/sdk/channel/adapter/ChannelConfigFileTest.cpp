/*
 * Checks how RelvoChannel turns relvoChannel.cfg in the bundle into a dictionary of texts and a
 * channel code. The fixture's tests write the file, or leave it out, then read it through
 * findConfigDict, the adapter's channelCode or both; some also check the captured log. Two
 * builders work in sequence: keyedArchive makes the plain bytes and desEncrypt enciphers them, so
 * a fault can be put in at either layer. The last test calls DES128DecryptData directly and needs
 * no bundle.
 */
#include "sdk/channel/adapter/KeyedArchiveReader.h"
#include "tests/sdk/channel/adapter/AdapterFixture.h"

#include <nettle/des.h>
#include <plist/plist.h>

#include <cstdlib>

namespace ostrel::test {
namespace {

using channel::RelvoChannel;

// A keyed archive of one dictionary of texts, as the phone's archiver writes it.
std::vector<std::uint8_t> keyedArchive(const std::vector<std::pair<std::string, std::string>>& entries,
                                       std::uint64_t badReference = 0)
{
    // Objects refer to each other by their index in this array. Slot 0 holds $null and slot 1 the
    // root, which is why $top points to 1 further down. With a single entry its key lands at 2,
    // its value at 3 and the class description at 4.
    plist_t objects = plist_new_array();
    plist_array_append_item(objects, plist_new_string("$null"));
    plist_t root = plist_new_dict();
    plist_array_append_item(objects, root);
    plist_t keys = plist_new_array();
    plist_t values = plist_new_array();
    for (const auto& [key, value] : entries) {
        plist_array_append_item(objects, plist_new_string(key.c_str()));
        plist_array_append_item(keys, plist_new_uid(plist_array_get_size(objects) - 1));
        plist_array_append_item(objects, plist_new_string(value.c_str()));
        // A nonzero badReference replaces the index of each value while the keys stay right, so
        // the result is still a well-formed property list and only the lookup of a value can fail.
        plist_array_append_item(values, plist_new_uid(badReference ? badReference : plist_array_get_size(objects) - 1));
    }
    plist_t classDescription = plist_new_dict();
    plist_dict_set_item(classDescription, "$classname", plist_new_string("NSDictionary"));
    plist_array_append_item(objects, classDescription);
    plist_dict_set_item(root, "NS.keys", keys);
    plist_dict_set_item(root, "NS.objects", values);
    plist_dict_set_item(root, "$class", plist_new_uid(plist_array_get_size(objects) - 1));
    plist_t archive = plist_new_dict();
    plist_dict_set_item(archive, "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_dict_set_item(archive, "$version", plist_new_uint(100000));
    plist_dict_set_item(archive, "$objects", objects);
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(1));
    plist_dict_set_item(archive, "$top", top);
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(archive, &bytes, &length);
    std::vector<std::uint8_t> data(bytes, bytes + length);
    free(bytes);
    // Items appended or set belong to their container, so this one call frees the whole tree. The
    // serialized bytes are a separate allocation, already copied and freed.
    plist_free(archive);
    return data;
}

// Enciphers with DES under the first eight bytes of the key; a shorter key is filled up with
// zeros, so "short" is followed by three zero bytes.
std::vector<std::uint8_t> desEncrypt(std::vector<std::uint8_t> plain, const std::string& key)
{
    std::uint8_t keyBytes[DES_KEY_SIZE] = {};
    for (std::size_t i = 0; i < DES_KEY_SIZE && i < key.size(); ++i)
        keyBytes[i] = static_cast<std::uint8_t>(key[i]);
    des_ctx context;
    des_set_key(&context, keyBytes);
    // Padding is added even to whole blocks, and each padding byte holds the count: five bytes get
    // three bytes of 3, eight bytes get eight bytes of 8. des_encrypt needs a length that is a
    // multiple of the block size.
    std::uint8_t padding = DES_BLOCK_SIZE - plain.size() % DES_BLOCK_SIZE;
    plain.insert(plain.end(), padding, padding);
    std::vector<std::uint8_t> cipher(plain.size());
    des_encrypt(&context, plain.size(), cipher.data(), plain.data());
    return cipher;
}

class ChannelConfigFileTest : public AdapterTest {
protected:
    // The string is built from the byte range, not from a C string, so zero bytes in the cipher
    // text survive.
    void writeConfig(const std::vector<std::uint8_t>& bytes)
    {
        writeBundleFile("relvoChannel.cfg", std::string(bytes.begin(), bytes.end()));
    }
    // Counts only lines equal to the whole message, so a line with extra detail would not count.
    std::size_t failureLines() const
    {
        std::size_t count = 0;
        for (const auto& line : logLines)
            count += line == "RVLog:参数配置文件读取失败" ? 1 : 0;
        return count;
    }
};

TEST_F(ChannelConfigFileTest, AMissingFileGivesNothingAndTheFixedTypeCode)
{
    EXPECT_TRUE(RelvoChannel::findConfigDict().empty());
    EXPECT_EQ(adapter().channelCode(), channel::RelvoChannel::defaultChannel().settings().fixedTypeCode);
    // A missing file is not a failure: nothing is logged, unlike the empty file among the
    // unreadable cases below.
    EXPECT_TRUE(logLines.empty());
}

TEST_F(ChannelConfigFileTest, APlainPropertyListIsReadAsItIs)
{
    writeBundleFile("relvoChannel.cfg", plistOf({{"channel_type", "301"}, {"orientationPotrait", "1"}}));
    auto config = RelvoChannel::findConfigDict();
    EXPECT_EQ(config.at("channel_type"), "301");
    EXPECT_EQ(adapter().channelCode(), "301");
    // The configuration handed in at start-up comes first.
    channel::RelvoChannelCooperater::defaultCooperater().channelCfgDic = {{"channel_type", "9"}};
    EXPECT_EQ(adapter().channelCode(), "9");
}

TEST_F(ChannelConfigFileTest, AnEncipheredArchiveIsDecipheredWithTheSettingsKey)
{
    // The reader takes its key from these settings, so it must match the one given to desEncrypt.
    // The fixture puts default settings back afterwards.
    channel::RelvoChannel::defaultChannel().settings().configKey = "k3y!Des8";
    writeConfig(desEncrypt(keyedArchive({{"channel_type", "402"}, {"orientationHomeLeft", "1"}}), "k3y!Des8"));
    auto config = RelvoChannel::findConfigDict();
    EXPECT_EQ(config, (std::map<std::string, std::string> {{"channel_type", "402"}, {"orientationHomeLeft", "1"}}));
    EXPECT_EQ(adapter().channelCode(), "402");
    EXPECT_TRUE(logLines.empty());
}

// A readable file that lacks channel_type yields no code at all; the fixed type code stands in
// only when the file gives nothing.
TEST_F(ChannelConfigFileTest, AFileWithoutAChannelTypeGivesNone)
{
    writeBundleFile("relvoChannel.cfg", plistOf({{"orientationPotrait", "1"}}));
    EXPECT_FALSE(adapter().channelCode());
}

TEST_F(ChannelConfigFileTest, UnreadableFilesAreLoggedAndGiveNothing)
{
    const std::string key = channel::RelvoChannel::defaultChannel().settings().configKey;
    auto good = desEncrypt(keyedArchive({{"channel_type", "402"}}), key);
    auto truncated = good;
    truncated.resize(truncated.size() - 3);
    // Cutting eight bytes keeps a whole number of blocks but removes the one that holds the
    // padding, while cutting three above leaves a broken block.
    auto lastBlockCut = good;
    lastBlockCut.resize(lastBlockCut.size() - 8);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // The bad reference, 999, lies past the end of a five-object array, and "hello" deciphers
    // properly but is no property list.
    const Case cases[] = {
        {"wrong key", desEncrypt(keyedArchive({{"channel_type", "402"}}), "another1")},
        {"truncated", truncated},
        {"last block cut", lastBlockCut},
        {"bad reference", desEncrypt(keyedArchive({{"channel_type", "402"}}, 999), key)},
        {"not an archive", desEncrypt({'h', 'e', 'l', 'l', 'o'}, key)},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        logLines.clear();
        writeConfig(c.bytes);
        EXPECT_TRUE(RelvoChannel::findConfigDict().empty()) << c.name;
        // Counted before channelCode is asked, so the one line expected comes from findConfigDict
        // alone.
        EXPECT_EQ(failureLines(), 1u) << c.name;
        EXPECT_EQ(adapter().channelCode(), channel::RelvoChannel::defaultChannel().settings().fixedTypeCode) << c.name;
        // The key must not leak into the log, whichever way the read failed.
        for (const auto& line : logLines)
            EXPECT_EQ(line.find(key), std::string::npos) << c.name;
    }
}

TEST(RelvoChannelDesTest, PaddingIsCheckedAndTheKeyIsZeroFilled)
{
    auto cipher = desEncrypt({'a', 'b', 'c'}, "short");
    auto plain = RelvoChannel::DES128DecryptData(cipher, "short");
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, (std::vector<std::uint8_t> {'a', 'b', 'c'}));
    // A whole block of padding after eight bytes.
    auto full = desEncrypt({'1', '2', '3', '4', '5', '6', '7', '8'}, "12345678");
    EXPECT_EQ(full.size(), 16u);
    EXPECT_EQ(RelvoChannel::DES128DecryptData(full, "12345678")->size(), 8u);
    // Three bytes are no whole block and an empty input has no padding to check, so both give no
    // result instead of an empty one.
    EXPECT_FALSE(RelvoChannel::DES128DecryptData({1, 2, 3}, "12345678"));
    EXPECT_FALSE(RelvoChannel::DES128DecryptData({}, "12345678"));
}

} // namespace
} // namespace ostrel::test
