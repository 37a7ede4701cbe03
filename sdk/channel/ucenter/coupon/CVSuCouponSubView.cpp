/*
 * Lists sub-accounts in a grid and claims a coupon, or all coupons, for the one picked. create
 * builds the panel, loadData fills m_dataSource from the server, didSelectItem copies the picked
 * row into m_selectDic, and doGet posts the claim for that row. The value of cid picks the server
 * path in both requests, so it must be set before loadData and stay the same until doGet. A
 * successful claim ends in doClose, which detaches the panel and empties it.
 */
#include "sdk/channel/ucenter/coupon/CVSuCouponSubView.h"

#include "sdk/channel/core/state/ReplyField.h"
#include "sdk/channel/core/state/RowIds.h"
#include "sdk/channel/core/ui/KVDMessage.h"
#include "sdk/channel/core/ui/PagedReply.h"
#include "sdk/channel/ucenter/UserCentrePages.h"
#include "sdk/channel/ucenter/coupon/CVSuCouponSubViewCol.h"

namespace ostrel::channel {

using platform::Rect;

CVSuCouponSubView::CVSuCouponSubView(std::shared_ptr<const PageServices> services)
    : View({0, 0, 300, 260})
    , m_services(std::move(services))
{
}

std::shared_ptr<CVSuCouponSubView> CVSuCouponSubView::create(std::shared_ptr<const PageServices> services)
{
    std::shared_ptr<CVSuCouponSubView> panel(new CVSuCouponSubView(std::move(services)));
    panel->setBackgroundColor(platform::Color::whiteColor());
    panel->m_collectionView = std::make_shared<platform::CollectionView>(Rect {15, 40, 270, 160});
    panel->addSubview(panel->m_collectionView);
    std::weak_ptr<platform::View> weak = panel;
    // Wraps a method as a tap handler. The panel owns its buttons, so the handler holds the panel
    // weakly to avoid a cycle.
    auto action = [weak](void (CVSuCouponSubView::*method)()) {
        return [weak, method] {
            if (auto self = std::static_pointer_cast<CVSuCouponSubView>(weak.lock()))
                (self.get()->*method)();
        };
    };
    panel->m_getBtn = std::make_shared<platform::Button>(Rect {90, 210, 120, 36});
    panel->m_getBtn->setTitle("领取");
    panel->m_getBtn->addTouchUpInside(action(&CVSuCouponSubView::doGet));
    panel->addSubview(panel->m_getBtn);
    panel->m_closeBtn = std::make_shared<platform::Button>(Rect {266, 6, 28, 28});
    panel->m_closeBtn->setTitle("×");
    panel->m_closeBtn->addTouchUpInside(action(&CVSuCouponSubView::doClose));
    panel->addSubview(panel->m_closeBtn);
    // Comes after m_collectionView is created, since awakeFromNib configures it.
    panel->awakeFromNib();
    return panel;
}

void CVSuCouponSubView::awakeFromNib()
{
    platform::CollectionViewFlowLayout layout;
    layout.scrollDirection = platform::CollectionViewFlowLayout::ScrollDirection::Vertical;
    // Two items of 125 and the spacing of 20 add up to 270, the width of the collection view, so
    // the grid has exactly two columns. Changing one of these numbers changes the column count or
    // the gaps.
    layout.itemSize = {125, 50};
    layout.minimumInteritemSpacing = 20;
    layout.minimumLineSpacing = 10;
    m_collectionView->setLayout(layout);
    m_collectionView->setShowsVerticalScrollIndicator(false);
    m_collectionView->registerCell(CVSuCouponSubViewCol::kClassName, [] { return CVSuCouponSubViewCol::create(); });
    m_collectionView->setDataSource(this);
    m_dataSource.clear();
}

bool CVSuCouponSubView::forAllCoupons() const
{
    return Value(cid).intValue() == 0;
}

void CVSuCouponSubView::toast(const std::string& text)
{
    // shared_from_this needs a panel owned by a shared_ptr, which create provides.
    KVDMessage::showMessage(text, std::static_pointer_cast<View>(shared_from_this()));
}

void CVSuCouponSubView::loadData()
{
    if (!m_services || !m_services->postForm)
        return;
    PageServices::Params params {
        {"username", valueOf(m_services->userName)},
        {"cid", cid},
        {"gid", valueOf(m_services->gameID)},
    };
    std::weak_ptr<platform::View> weak = weak_from_this();
    // A cid of "12" asks for the record of that coupon; "0" or an empty cid asks for all. The
    // reply handler may keep this pointer because it points to a string literal.
    const char* path = forAllCoupons() ? "Sdkdetailxiao/allRecord" : "Sdkdetailxiao/record";
    m_services->postForm(
        path, params,
        [weak, path](const Value& reply) {
            auto self = std::static_pointer_cast<CVSuCouponSubView>(weak.lock());
            if (!self)
                return;
            if (replyInt(reply, "a") != 1) {
                self->toast(replyText(reply, "b"));
                return;
            }
            const Value& list = reply["c"];
            // A nil list counts as no sub-accounts and empties the grid. Any other value that is
            // not an array leaves the rows and the pick as they were.
            if (!list.isNil() && !list.isArray())
                return;
            // A sub-account without its id would be given the coupon under an empty one.
            self->m_dataSource = dictionariesOf(rowsWithIds(list, "id", path));
            // The old pick may not be among the new rows, so doGet must ask for a new one.
            self->m_selectDic.reset();
            self->m_collectionView->reloadData();
        },
        [weak] {
            if (auto self = std::static_pointer_cast<CVSuCouponSubView>(weak.lock()))
                self->toast("服务器错误");
        });
}

std::shared_ptr<platform::CollectionViewCell> CVSuCouponSubView::cellForItem(platform::CollectionView& collection,
                                                                             int item)
{
    auto cell = std::dynamic_pointer_cast<CVSuCouponSubViewCol>(
        collection.dequeueReusableCell(CVSuCouponSubViewCol::kClassName));
    // An index outside the rows gives back the cell without filling it.
    if (cell && item >= 0 && static_cast<std::size_t>(item) < m_dataSource.size())
        cell->setDic(m_dataSource[static_cast<std::size_t>(item)]);
    return cell;
}

void CVSuCouponSubView::didSelectItem(platform::CollectionView&, int item)
{
    // Keeps the row itself instead of its index, so the pick does not depend on positions in
    // m_dataSource.
    if (item >= 0 && static_cast<std::size_t>(item) < m_dataSource.size())
        m_selectDic = m_dataSource[static_cast<std::size_t>(item)];
}

void CVSuCouponSubView::doGet()
{
    if (!m_selectDic) {
        toast("请选择要领取的小号");
        return;
    }
    if (!m_services || !m_services->postCoupon)
        return;
    // Read once so that the parameters and the path agree: claiming all coupons adds the gid and
    // uses its own path.
    const bool all = forAllCoupons();
    PageServices::Params params {
        {"cid", cid},
        {"username", valueOf(m_services->userName)},
        {"xiaohao_id", textOf((*m_selectDic)["id"])},
    };
    if (all)
        params["gid"] = valueOf(m_services->gameID);
    std::weak_ptr<platform::View> weak = weak_from_this();
    m_services->postCoupon(
        all ? "Sdkdetailxiao/getcouponall" : "Sdkdetailxiao/getcoupon", params,
        [weak](const Value& reply) {
            // The message goes on the top window: the panel may close right after.
            KVDMessage::showMessage(replyText(reply, "b"));
            auto self = std::static_pointer_cast<CVSuCouponSubView>(weak.lock());
            // Any other result leaves the panel open with its pick, so the user can try again or
            // choose another sub-account.
            if (self && replyInt(reply, "a") == 1)
                self->doClose();
        },
        [weak] {
            if (auto self = std::static_pointer_cast<CVSuCouponSubView>(weak.lock()))
                self->toast("服务器错误");
        });
}

void CVSuCouponSubView::doClose()
{
    // The cover may hold the last other reference to the panel. This one keeps the panel alive
    // until the method has finished with its members.
    auto self = shared_from_this();
    // The cover has to be looked up before the panel is detached, because the panel has no
    // superview afterwards.
    if (auto cover = superview())
        cover->removeFromSuperview();
    removeFromSuperview();
    // A panel shown again starts without rows or a pick until loadData runs; cid is kept.
    m_selectDic.reset();
    m_dataSource.clear();
    m_collectionView->reloadData();
}

} // namespace ostrel::channel
