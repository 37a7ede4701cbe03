/*
 * Checks that a UIKit text is looked up in the table of the first language in the AppleLanguages
 * preference, and that the key itself is the answer when no table serves.
 */
#include "platform/foundation/LocalizedUIKitString.h"

#include "platform/app/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/TempContainer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ostrel;

namespace {

// Languages are in order of preference; cancel is the text expected for the key "Cancel".
struct LanguageCase {
    std::vector<std::string> languages;
    const char* cancel;
};

TEST(LocalizedUIKitStringTest, TheFirstPreferredLanguageNamesTheTable)
{
    test::TempContainer container;
    platform::Bundle::main().resetForTesting();
    // Only the first entry counts: "de-DE" before "fr" gives the German word, and "pt-BR" before
    // "de" gives the key, not the German word.
    const LanguageCase cases[] = {
        {{"zh-Hans-CN", "en"}, "取消"},
        {{"zh-Hant-TW"}, "取消"},
        {{"fr-FR"}, "Annuler"},
        {{"de-DE", "fr"}, "Abbrechen"},
        // Matches none of the names: the entry names the lproj, which the framework lacks.
        {{"pt-BR", "de"}, "Cancel"},
        {{}, "Cancel"},
    };
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(c.cancel);
        platform::UserDefaults defaults("");
        defaults.setStringArray("AppleLanguages", c.languages);
        // The lookup does not use this defaults object, so the list has to be written out before
        // it can be seen.
        ASSERT_TRUE(defaults.synchronize());
        EXPECT_EQ(platform::localizedUIKitString("Cancel"), c.cancel);
    }
    // A key no table holds reads as itself.
    EXPECT_EQ(platform::localizedUIKitString("Unheard Of"), "Unheard Of");
}

TEST(LocalizedUIKitStringTest, WithoutThePreferenceTheKeyIsAnswered)
{
    test::TempContainer container;
    EXPECT_EQ(platform::localizedUIKitString("Done"), "Done");
}

} // namespace
