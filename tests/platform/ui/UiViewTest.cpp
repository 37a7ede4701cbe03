/*
 * Checks the view tree itself: who owns whom, the order of subviews, coordinate conversion, layout
 * passes and the lookup helpers of the test driver. A superview holds strong references to its
 * subviews, and a view has at most one superview, so adding it elsewhere moves it. The tests
 * compare subviews by address and in order, which catches a wrong position as well as a missing
 * view. Refused or pointless calls must leave the tree as it was.
 */
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "tests/support/TestDriver.h"

#include <gtest/gtest.h>

using namespace ostrel::platform;

namespace {

// Returns the subviews in the tree's order, back to front. The raw pointers own nothing and are
// meant for comparison while the views are alive.
std::vector<View*> children(const View& v)
{
    std::vector<View*> out;
    for (const auto& c : v.subviews())
        out.push_back(c.get());
    return out;
}

TEST(UiViewTest, AddRemoveReparentAndSuperview)
{
    auto root = std::make_shared<View>(Rect {0, 0, 100, 100});
    auto a = std::make_shared<View>();
    auto b = std::make_shared<View>();
    auto other = std::make_shared<View>();
    EXPECT_TRUE(root->addSubview(a));
    EXPECT_TRUE(root->addSubview(b));
    EXPECT_EQ(children(*root), (std::vector<View*> {a.get(), b.get()}));
    EXPECT_EQ(a->superview(), root);

    // Adding to another view takes it away from the first.
    other->addSubview(a);
    EXPECT_EQ(children(*root), std::vector<View*> {b.get()});
    EXPECT_EQ(a->superview(), other);

    b->removeFromSuperview();
    EXPECT_TRUE(root->subviews().empty());
    EXPECT_EQ(b->superview(), nullptr);
    b->removeFromSuperview(); // no superview: nothing happens

    // The superview may hold the only reference; removing must not free it mid-call.
    std::weak_ptr<View> weak;
    {
        auto only = std::make_shared<View>();
        weak = only;
        root->addSubview(only);
    }
    // The local pointer is gone with its block, so the view is alive only because the root holds
    // it.
    ASSERT_FALSE(weak.expired());
    // The temporary made by lock() lasts until the end of this statement, so the view is freed by
    // the time of the next check.
    weak.lock()->removeFromSuperview();
    EXPECT_TRUE(weak.expired());
}

TEST(UiViewTest, CyclesAreRefused)
{
    auto a = std::make_shared<View>();
    auto b = std::make_shared<View>();
    auto c = std::make_shared<View>();
    a->addSubview(b);
    b->addSubview(c);
    // The chain is a, then b, then c. Putting a under c would close it into a loop of strong
    // references that could never be freed.
    EXPECT_FALSE(c->addSubview(a));
    EXPECT_FALSE(b->addSubview(b));
    EXPECT_FALSE(a->addSubview(nullptr));
    EXPECT_EQ(a->superview(), nullptr);
    EXPECT_TRUE(c->isDescendantOf(*a));
    EXPECT_FALSE(a->isDescendantOf(*c));
}

TEST(UiViewTest, SubviewOrder)
{
    auto root = std::make_shared<View>();
    std::vector<std::shared_ptr<View>> v;
    for (int i = 0; i < 4; ++i) {
        v.push_back(std::make_shared<View>());
        root->addSubview(v.back());
    }
    // The last subview is the one in front, so bringing a view forward moves it to the end and
    // sending it back moves it to the start.
    root->bringSubviewToFront(v[0]);
    EXPECT_EQ(children(*root), (std::vector<View*> {v[1].get(), v[2].get(), v[3].get(), v[0].get()}));
    root->sendSubviewToBack(v[3]);
    EXPECT_EQ(children(*root), (std::vector<View*> {v[3].get(), v[1].get(), v[2].get(), v[0].get()}));
    // The index counts after the view has been taken out: without v[3] the order is 1, 2, 0, and
    // inserting at 2 gives 1, 2, 3, 0.
    root->insertSubview(v[3], 2); // moving within the same superview
    EXPECT_EQ(children(*root), (std::vector<View*> {v[1].get(), v[2].get(), v[3].get(), v[0].get()}));
    root->addSubview(v[1]); // re-adding moves to the front
    EXPECT_EQ(children(*root), (std::vector<View*> {v[2].get(), v[3].get(), v[0].get(), v[1].get()}));
    auto stranger = std::make_shared<View>();
    root->bringSubviewToFront(stranger); // not a subview: ignored
    EXPECT_EQ(root->subviews().size(), 4u);
    EXPECT_EQ(stranger->superview(), nullptr);
}

TEST(UiViewTest, GeometryAndConversion)
{
    auto root = std::make_shared<View>(Rect {0, 0, 375, 667});
    auto container = std::make_shared<View>(Rect {0, 44, 375, 623});
    auto inner = std::make_shared<View>(Rect {10, 20, 100, 50});
    root->addSubview(container);
    container->addSubview(inner);
    // The origins add up along the chain: x is 0 + 10 and y is 44 + 20 = 64. Converting back takes
    // the same sums off.
    EXPECT_EQ(inner->convertRectToWindow(inner->bounds()), (Rect {10, 64, 100, 50}));
    EXPECT_EQ(inner->convertRectFromWindow({10, 64, 1, 1}), (Rect {0, 0, 1, 1}));
    EXPECT_EQ(root->convertRectToWindow(root->bounds()), root->bounds());

    // Setting the center keeps the size, so the origin becomes 50 - 100 / 2 = 0 and 50 - 50 / 2 =
    // 25.
    inner->setCenter({50, 50});
    EXPECT_EQ(inner->frame(), (Rect {0, 25, 100, 50}));
    // Setting the bounds keeps the center at (50, 50) and moves the origin instead: 50 - 10 = 40
    // and 50 - 5 = 45.
    inner->setBounds({0, 0, 20, 10});
    EXPECT_EQ(inner->frame(), (Rect {40, 45, 20, 10}));
    EXPECT_EQ(inner->bounds(), (Rect {0, 0, 20, 10}));
    EXPECT_EQ(inner->contentScaleFactor(), Screen::main().scale());
    EXPECT_EQ(inner->window(), nullptr); // no window at the root
    // This view lives on the stack and no shared pointer owns it, so asking for its window must
    // work without one.
    View loose;
    EXPECT_EQ(loose.window(), nullptr);
}

class CountingView : public View {
public:
    using View::View;
    void layoutSubviews() override { ++layouts; }
    int layouts = 0;
};

TEST(UiViewTest, LayoutRunsOnceWhenMarked)
{
    auto root = std::make_shared<CountingView>(Rect {0, 0, 10, 10});
    auto child = std::make_shared<CountingView>(Rect {0, 0, 5, 5});
    root->addSubview(child);
    // New views start out marked, and one call on the root lays out the whole tree below it. The
    // second call finds nothing marked and does nothing.
    root->layoutIfNeeded();
    EXPECT_EQ(root->layouts, 1);
    EXPECT_EQ(child->layouts, 1);
    root->layoutIfNeeded();
    EXPECT_EQ(root->layouts, 1);

    child->setFrame({1, 1, 5, 5}); // a move alone needs no layout
    root->layoutIfNeeded();
    EXPECT_EQ(child->layouts, 1);
    // The width changes from 5 to 6, which marks the child only. The pass from the root still
    // reaches it, although the root itself is not laid out again.
    child->setFrame({1, 1, 6, 5});
    root->layoutIfNeeded();
    EXPECT_EQ(child->layouts, 2);
    EXPECT_EQ(root->layouts, 1);
    root->setNeedsLayout();
    root->layoutIfNeeded();
    EXPECT_EQ(root->layouts, 2);
}

TEST(UiViewTest, DriverFindsViewsByTextAndTag)
{
    auto root = std::make_shared<View>();
    auto panel = std::make_shared<View>();
    auto label = std::make_shared<Label>();
    label->setText("FPS: 0\nDraw: 0");
    label->setTag(7);
    auto hidden = std::make_shared<Label>();
    hidden->setText("JSConsole");
    panel->setHidden(true);
    root->addSubview(label);
    root->addSubview(panel);
    panel->addSubview(hidden);

    EXPECT_EQ(TestDriver::findViewWithText(root, "FPS: 0\nDraw: 0"), label);
    EXPECT_EQ(TestDriver::findViewWithTag(root, 7), label);
    // A view without a tag answers to 0, and the search includes the view it starts from, so the
    // root is the first match.
    EXPECT_EQ(TestDriver::findViewWithTag(root, 0), root);
    // The text must match as a whole; the start of a label's text is not enough.
    EXPECT_EQ(TestDriver::findViewWithText(root, "FPS"), nullptr);
    auto found = TestDriver::findViewWithText(root, "JSConsole");
    EXPECT_EQ(found, hidden);
    // The search also finds views that cannot be seen. This label is not hidden itself, but its
    // panel is, and being shown depends on the superviews too, as it does for the panel's alpha of
    // 0 below.
    EXPECT_FALSE(TestDriver::isShown(*found));
    EXPECT_TRUE(TestDriver::isShown(*label));
    panel->setHidden(false);
    EXPECT_TRUE(TestDriver::isShown(*found));
    panel->setAlpha(0);
    EXPECT_FALSE(TestDriver::isShown(*found));
}

} // namespace
