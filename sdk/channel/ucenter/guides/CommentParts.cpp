/*
 * Builds, fills and places the views that show one CVPingModel, and handles the like and the tap
 * on the pay badge. The constructor makes the views inside the owner, and setModel() writes a
 * model into them. layout() has to run after setModel(), because it measures the text and uses the
 * badge offset set there. The like and gold views are made together, so a non-null goodBtn stands
 * for the whole group.
 */
#include "sdk/channel/ucenter/guides/CommentParts.h"

#include "platform/text/TextLayout.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "sdk/channel/core/ui/HexColor.h"
#include "sdk/channel/core/ui/SdkImages.h"
#include "sdk/channel/ucenter/tabbar/CVSuTabBarVC.h"
#include "sdk/channel/ucenter/tabbar/CVSuWebVC.h"

#include <cmath>
#include <numbers>

namespace ostrel::channel {

using platform::Rect;

namespace {

template<typename T>
std::shared_ptr<T> add(platform::View& host, const Rect& frame)
{
    auto view = std::make_shared<T>(frame);
    host.addSubview(view);
    return view;
}

} // namespace

CommentParts::CommentParts(platform::View& owner, bool withLikes)
{
    iconView = add<platform::ImageView>(owner, {12, 12, 40, 40});
    nameL = add<platform::Label>(owner, {60, 12, 200, 20});
    nameL->setFontSize(14);
    timeL = add<platform::Label>(owner, {60, 34, 200, 16});
    timeL->setFontSize(11);
    timeL->setTextColor({0.6f, 0.6f, 0.6f, 1});
    vipPic = add<platform::ImageView>(owner, {60, 56, 50, 16});
    payPic = add<platform::ImageView>(owner, {60, 56, 50, 16});
    showL = add<platform::Label>(owner, {12, 80, 300, 16});
    showL->setFontSize(13);
    showL->setNumberOfLines(0);

    payPic->setUserInteractionEnabled(true);
    // The views live in the host, which holds these parts: the tap must not keep them alive.
    auto tap = std::make_shared<platform::TapGestureRecognizer>([this](platform::GestureRecognizer&) {
        // An unset host counts as a dead one, so taps do nothing until the maker has set it. The
        // like button below follows the same rule.
        if (this->host.lock())
            goToWebVc();
    });
    payPic->addGestureRecognizer(tap);

    if (!withLikes)
        return;
    goodIcon = add<platform::ImageView>(owner, {0, 14, 16, 16});
    numberL = add<platform::Label>(owner, {0, 14, 40, 16});
    numberL->setFontSize(12);
    goodBtn = add<platform::Button>(owner, {0, 8, 64, 28});
    goodBtn->addTouchUpInside([this] {
        if (this->host.lock())
            doGoodBtnClick();
    });
    goldView = add<platform::View>(owner, {0, 0, 60, 60});
    // These frames are relative to goldView, not to the owner. The picture is centred in its 60
    // points: 10 + 40 + 10.
    goldPicView = std::make_shared<platform::ImageView>(Rect {10, 0, 40, 40});
    goldL = std::make_shared<platform::Label>(Rect {0, 40, 60, 14});
    goldL->setFontSize(9);
    goldL->setTextAlignment(1);
    goldView->addSubview(goldPicView);
    goldView->addSubview(goldL);
    // Set at a slant across the card's corner.
    const auto slant = platform::AffineTransform::rotation(-std::numbers::pi / 4);
    goldPicView->setTransform(slant);
    goldL->setTransform(slant);
}

// Sets each badge's hidden state again on every call with a model, so a reused row doesn't keep
// the badges of the comment before. A null model is stored and the views stay as they were.
void CommentParts::setModel(const std::shared_ptr<CVPingModel>& shown)
{
    model = shown;
    if (!model)
        return;
    setGameIconWithUrlStr(*iconView, model->avatar, "cv_noPic.png");
    nameL->setText(model->full_name);
    timeL->setText(model->createtime);
    showL->setText(model->content);
    if (goodBtn) {
        showLike();
        const int level = model->level.intValue();
        // Level 0 hides the gold corner. Level 1 colours the reward text #6137E7, and higher
        // levels use #e6a04d.
        goldView->setHidden(level < 1);
        if (level >= 1) {
            goldPicView->setImage(sdkImageNamed("cv_tab_ping_gold" + model->level.description() + ".png"));
            goldL->setText("奖励" + model->goldcoin.description() + "金币");
            goldL->setTextColor(colorWithHexString(level == 1 ? "#6137E7" : "#e6a04d"));
        }
    }
    vipPic->setHidden(model->vippic.empty());
    if (!model->vippic.empty())
        setGameIconWithUrlStr(*vipPic, model->vippic, "");
    // Only a dictionary with entries counts as a pay badge; an empty one, or a value of another
    // type, hides it.
    const bool pay = model->paypic.isDictionary() && model->paypic.size() > 0;
    payPic->setHidden(!pay);
    if (pay) {
        // layout() places the badge at 60 + constant - 5. With 5 that is 60, the hidden VIP
        // badge's place; with 60 it is 115, which is 5 points past the VIP badge's end at 110. The
        // VIP state must therefore be set first.
        payPicLeft.constant = vipPic->isHidden() ? 5 : 60;
        setGameIconWithUrlStr(*payPic, textOf(model->paypic["pic"]), "");
    }
}

// Reads isgood in two ways: as the number in the picture's name and as the flag that disables the
// button. Needs the like views, so setModel() calls it only when goodBtn exists.
void CommentParts::showLike()
{
    const int liked = model->isgood.intValue();
    numberL->setText(std::to_string(model->good.intValue()));
    goodIcon->setImage(sdkImageNamed("cv_tab_ping_good" + std::to_string(liked) + ".png"));
    goodBtn->setEnabled(!model->isgood.boolValue());
}

void CommentParts::doGoodBtnClick()
{
    if (!model || !services || !services->postForm)
        return;
    PageServices::Params params {
        {"username", valueOf(services->userName)},
        {"appid", valueOf(services->appID)},
        {"comments_id", textOf(model->Id)},
    };
    // The like counts for the comment it was sent for, whatever the row shows by then; the
    // row is held weakly.
    std::weak_ptr<CVPingModel> liked = model;
    std::weak_ptr<platform::View> row = host;
    services->postForm(
        kLikePath, params,
        [this, liked, row](const Value& reply) {
            auto comment = liked.lock();
            // If the comment is gone or "a" is not 1, neither the model nor the row changes.
            if (!comment || replyInt(reply, "a") != 1)
                return;
            // The model is updated whatever the row shows now, so the like appears when the
            // comment is next filled in. A count of 4 becomes 5.
            comment->isgood = Value(1);
            comment->good = Value(comment->good.intValue() + 1);
            // The row is tested first because these parts live in it: `this` may be used only
            // while the row exists. Comparing the models keeps this count off a row that was
            // reused for another comment.
            if (row.lock() && model == comment) {
                goodBtn->setEnabled(false);
                numberL->setText(std::to_string(comment->good.intValue()));
                goodIcon->setImage(sdkImageNamed("cv_tab_ping_good1.png"));
            }
        },
        [] {});
}

void CommentParts::goToWebVc()
{
    auto page = myVC.lock();
    auto navigation = page ? page->navigationController() : nullptr;
    if (!navigation || !services)
        return;
    auto web = CVSuTabBarVC::makeWebPage(services, "用户头衔等级说明", services->apiBaseUrl + kTitlePagePath, true);
    if (web)
        navigation->pushViewController(web, true);
}

double CommentParts::layout(double width, double top)
{
    iconView->setFrame({12, top, 40, 40});
    // At width 375 the name is 225 wide and ends at 285, short of the like button at 299. The max
    // keeps narrow widths from giving a negative size.
    nameL->setFrame({60, top, std::max(0.0, width - 150), 20});
    timeL->setFrame({60, top + 22, std::max(0.0, width - 150), 16});
    vipPic->setFrame({60, top + 42, 50, 16});
    payPic->setFrame({60 + payPicLeft.constant - 5, top + 42, 50, 16});
    const double textWidth = std::max(0.0, width - 24);
    // An empty comment is measured as one character, so it still takes a line's height. Rounding
    // up keeps the label from being a fraction too short.
    const double textHeight = std::ceil(platform::TextLayout::measure(showL->text().empty() ? "无" : showL->text(),
                                                                      showL->fontSize(), {textWidth, 0}, 0)
                                            .height);
    showL->setFrame({12, top + 64, textWidth, textHeight});
    if (goodBtn) {
        goodBtn->setFrame({width - 76, top, 64, 28});
        goodIcon->setFrame({width - 72, top + 6, 16, 16});
        numberL->setFrame({width - 52, top + 6, 40, 16});
        goldView->setFrame({width - 60, top + 30, 60, 60});
    }
    // The text is the lowest part that counts. With top 12 and a text height of 32 it ends at 108,
    // and the answer is 120.
    return showL->frame().maxY() + 12;
}

} // namespace ostrel::channel
