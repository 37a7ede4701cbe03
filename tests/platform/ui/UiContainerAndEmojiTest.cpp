/*
 * Checks how view controllers nest, how images and transforms reach the screen state, and how the
 * emoji input bar works from opening its keyboard to sending. The controller test moves one child
 * between two parents and watches which navigation stack it sees. The input test plays a whole
 * session in order, each step building on the text and frame left by the one before. Screen and
 * keyboard are shared objects, so the tests that use them reset them first.
 */
#include "platform/ui/EmojiInputView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "tests/support/TestDriver.h"

#include <gtest/gtest.h>

#include <numbers>

namespace ostrel::platform {
namespace {

TEST(UiContainerTest, ChildrenKeepTheirOrderMoveBetweenParentsAndSeeTheParentsStack)
{
    Screen::main().resetForTesting();
    auto navigation = std::make_shared<NavigationController>();
    auto container = std::make_shared<ViewController>();
    navigation->setRootViewController(container);
    auto first = std::make_shared<ViewController>();
    auto second = std::make_shared<ViewController>();
    EXPECT_TRUE(container->addChildViewController(first));
    EXPECT_TRUE(container->addChildViewController(second));
    // The answer is still true, but the child is neither listed twice nor moved behind the second
    // one.
    EXPECT_TRUE(container->addChildViewController(first)) << "adding a child again changes nothing";
    EXPECT_EQ(container->childViewControllers(), (std::vector<std::shared_ptr<ViewController>> {first, second}));
    EXPECT_EQ(second->parentViewController(), container);
    // The second controller was never put on the stack itself; it finds the stack through its
    // parent, the root controller.
    EXPECT_EQ(second->navigationController(), navigation) << "a page pushes on its container's stack";
    EXPECT_FALSE(first->isViewLoaded()) << "adding a child loads nothing";

    // The container is the parent of first, so accepting it would close a loop of parents.
    EXPECT_FALSE(first->addChildViewController(container)) << "an ancestor cannot become a child";
    EXPECT_FALSE(first->addChildViewController(first));

    auto other = std::make_shared<ViewController>();
    // One call does the whole move: the old parent loses the child without a separate removal.
    EXPECT_TRUE(other->addChildViewController(second));
    EXPECT_EQ(container->childViewControllers(), (std::vector<std::shared_ptr<ViewController>> {first}));
    // The new parent is on no stack, so the child no longer finds one.
    EXPECT_FALSE(second->navigationController());
    second->removeFromParentViewController();
    EXPECT_TRUE(other->childViewControllers().empty());
    EXPECT_FALSE(second->parentViewController());
}

TEST(UiContainerTest, TemplateImagesTakeTheTintAndRotationStaysOnTheLayer)
{
    auto original = Image::imageWithPixels(1, 1, 1, {10, 20, 30, 255});
    ASSERT_TRUE(original);
    auto icon = original->imageWithRenderingMode(Image::RenderingMode::AlwaysTemplate);
    EXPECT_EQ(original->renderingMode(), Image::RenderingMode::Automatic);
    // The template copy keeps the original pixels; the tint is a matter of the view that shows it.
    EXPECT_EQ(icon->pixelAt(0, 0), original->pixelAt(0, 0));

    ImageView view;
    view.setImage(original);
    view.setTintColor({0.38f, 0.21f, 0.9f, 1});
    EXPECT_FALSE(view.shownTint()) << "an ordinary image shows its own colours";
    // The tint set earlier stays stored, so changing the image alone is enough to bring it out.
    view.setImage(icon);
    EXPECT_EQ(view.shownTint(), (Color {0.38f, 0.21f, 0.9f, 1}));

    View turned({10, 10, 40, 20});
    turned.setTransform(AffineTransform::rotation(-std::numbers::pi / 4));
    EXPECT_NEAR(turned.transform().rotationAngle(), -std::numbers::pi / 4, 1e-12);
    // For a rotation, b is the sine of the angle, and the sine of -45 degrees is -sqrt(0.5).
    EXPECT_NEAR(turned.layer().transform.b, -std::sqrt(0.5), 1e-12);
    // The frame remains the unrotated rectangle; it does not grow to the box around the turned
    // view.
    EXPECT_EQ(turned.frame(), (Rect {10, 10, 40, 20}));
}

class Sink : public EmojiInputViewDelegate {
public:
    std::vector<std::string> sent;
    void emojiInputViewDidSend(EmojiInputView& inputView) override
    {
        // The text has to be copied before clearText, or an empty string would be recorded.
        sent.push_back(inputView.plainText());
        inputView.clearText();
    }
};

TEST(UiEmojiInputViewTest, EmojiKeyboardInsertsCharactersAndSendHandsOverPlainText)
{
    Keyboard::shared().resetForTesting();
    auto root = std::make_shared<View>(Rect {0, 0, 375, 667});
    auto bar = EmojiInputView::create({0, 617, 375, 50});
    root->addSubview(bar);
    Sink sink;
    bar->setDelegate(&sink);
    // Each pair holds the UTF-16 escape spelled out as text, then the character itself. The
    // character is what ends up in the typed text.
    bar->setEmojis({{"\\uD83D\\uDE20", "\U0001F620"}, {"\\uD83D\\uDE09", "\U0001F609"}});
    EXPECT_EQ(bar->heightThatFits(), 50);
    EXPECT_FALSE(bar->emojiKeyboard()) << "built on first opening";

    ASSERT_TRUE(TestDriver::tap(bar->emojiButton()));
    // The open keyboard adds 216 to the bar's 50. The bottom edge stays at 617 + 50 = 667, so the
    // top moves up to 667 - 266 = 401.
    EXPECT_EQ(bar->heightThatFits(), 266);
    EXPECT_EQ(bar->frame(), (Rect {0, 401, 375, 266})) << "the open keyboard grows the bar upwards";
    bar->setEmojis({});
    EXPECT_EQ(bar->keyboardEmojis().size(), 2u) << "the keyboard keeps the copy it took";

    ASSERT_TRUE(TestDriver::type(bar->textView(), "<b>hi</b>"));
    // Keys are tagged in list order from kFirstEmojiTag, so adding 1 taps the second emoji.
    ASSERT_TRUE(TestDriver::tap(TestDriver::findViewWithTag(bar->emojiKeyboard(), EmojiInputView::kFirstEmojiTag + 1)));
    // Typed markup is plain characters here and comes back letter for letter.
    EXPECT_EQ(bar->plainText(), "<b>hi</b>\U0001F609");
    ASSERT_TRUE(TestDriver::tap(bar->sendButton()));
    EXPECT_EQ(sink.sent, std::vector<std::string> {"<b>hi</b>\U0001F609"});
    EXPECT_EQ(bar->plainText(), "");

    // The return key sends too, and an empty text is still handed over.
    ASSERT_TRUE(Keyboard::shared().pressReturn());
    // The first send cleared the text, so this second entry is the empty one.
    EXPECT_EQ(sink.sent.size(), 2u);
    EXPECT_EQ(sink.sent.back(), "");

    // The same button closes the keyboard, and the bar returns to its old height and place.
    ASSERT_TRUE(TestDriver::tap(bar->emojiButton()));
    EXPECT_FALSE(bar->isEmojiKeyboardShown());
    EXPECT_EQ(bar->heightThatFits(), 50);
    EXPECT_EQ(bar->frame(), (Rect {0, 617, 375, 50}));
    Keyboard::shared().resetForTesting();
}

} // namespace
} // namespace ostrel::platform
