// The node classes over a parsed page, through script as a page uses them.

#include "runtime/web/dom/DomNode.h"
#include "runtime/core/DisplayMetrics.h"
#include "runtime/web/dom/DomDocument.h"
#include "tests/web/dom/DomNodeFixture.h"

using namespace ostrel;
using ostrel::test::DomNodeFixture;

namespace {

class DomNodeTest : public DomNodeFixture { };

TEST_F(DomNodeTest, ClassIsChosenByTagAndConstructorsThrow)
{
    // slice(8, -1) cuts "[object HTMLElement]" down to "HTMLElement". The upper-case 'A' still
    // gets the anchor class, and 'blink' falls back to HTMLElement.
    EXPECT_EQ(eval("[byId('outer'), byId('stage'), d.createElement('script'), d.createElement('A'),"
                   " d.createElement('video'), d.createElement('input'), d.createElement('textarea'),"
                   " byId('leaf').childNodes[0], d.createElement('blink')]"
                   ".map(function (n) { return Object.prototype.toString.call(n).slice(8, -1); }).join()"),
              "HTMLElement,HTMLCanvasElement,HTMLScriptElement,HTMLAnchorElement,HTMLVideoElement,"
              "HTMLInputElement,HTMLTextAreaElement,Text,HTMLElement");
    // A canvas passes instanceof for both HTMLElement and Node, so its class inherits from them; a
    // text node is not an HTMLElement.
    EXPECT_EQ(eval("[byId('stage') instanceof ostrel_native.HTMLElement, byId('stage') instanceof ostrel_native.Node,"
                   " byId('leaf').childNodes[0] instanceof ostrel_native.HTMLElement].join()"),
              "true,true,false");
    EXPECT_EQ(eval("try { new ostrel_native.Node(); 'made' } catch (e) { String(e) }"),
              "TypeError: function is not a constructor");
    // One wrapper per node.
    EXPECT_EQ(eval("byId('inner').parentNode === byId('outer')"), "true");
}

TEST_F(DomNodeTest, ReadsTextParentAndContent)
{
    // innerText of 'leaf' gives its text, while 'outer', whose one child is an element, answers
    // null. nodeValue is null on an element, and content is null on a div. String concatenation
    // turns each null into the word "null".
    EXPECT_EQ(eval("byId('leaf').innerText + '|' + byId('leaf').childNodes[0].nodeValue + '|' +"
                   " byId('outer').innerText + '|' + byId('outer').nodeValue + '|' + byId('meta').content + '|' +"
                   " byId('outer').content"),
              "hello|hello|null|null|width=device-width|null");
    // The html element's parent is the document node, which script never sees.
    EXPECT_EQ(eval("String(d.getElementsByTagName('body')[0].parentNode.parentNode)"), "undefined");
    EXPECT_EQ(eval("byId('outer').childNodes.map(function (n) { return n.getAttribute('id'); }).join()"), "inner");
}

TEST_F(DomNodeTest, ContainsOnlyDirectChildren)
{
    // 'leaf' sits below 'inner' and is therefore not a direct child of 'outer'. The node itself, a
    // plain object and a missing argument answer false too, without a throw.
    EXPECT_EQ(eval("var o = byId('outer');"
                   "[o.contains(byId('inner')), o.contains(byId('leaf')), o.contains(o), o.contains({}),"
                   " o.contains()].join()"),
              "true,false,false,false,false");
}

// Variables declared by one eval call stay on the global object, so the later scripts here go on
// using o, a, b and c from the earlier ones; the checks depend on running in this order.
TEST_F(DomNodeTest, TreeEditing)
{
    // removeChild detaches from whichever parent the node has.
    EXPECT_EQ(eval("var leaf = byId('leaf'); byId('other').removeChild(leaf);"
                   "String(leaf.parentNode) + ',' + byId('inner').childNodes.length"),
              "undefined,0");
    // A detached node is no longer found by the searches.
    EXPECT_EQ(eval("String(byId('leaf'))"), "undefined");
    // insertBefore with a reference that is not a child appends.
    EXPECT_EQ(eval("var o = byId('other'); var a = d.createElement('p'); var b = d.createElement('i');"
                   "o.appendChild(a); o.insertBefore(b, byId('inner'));"
                   "o.childNodes.map(function (n) { return Object.prototype.toString.call(n); }).length + ':' +"
                   " (o.childNodes[0] === a) + (o.childNodes[1] === b)"),
              "2:truetrue");
    // Before a real child it goes at that child's place, also when it was a later sibling.
    EXPECT_EQ(eval("var c = d.createElement('b'); o.appendChild(c); o.insertBefore(c, a);"
                   "(o.childNodes[0] === c) + ',' + (o.childNodes[1] === a) + ',' + (o.childNodes[2] === b)"),
              "true,true,true");
    // No reference argument appends.
    EXPECT_EQ(eval("var e = d.createElement('em'); o.insertBefore(e); o.childNodes[3] === e"), "true");
}

TEST_F(DomNodeTest, EditsThatWouldBreakTheTreeAreRefused)
{
    struct Case {
        const char* name;
        const char* script;
    };
    const Case cases[] = {
        {"into itself", "var n = byId('outer'); n.appendChild(n);"},
        {"under its own child", "byId('inner').appendChild(byId('outer'));"},
        {"under its grandchild", "byId('leaf').appendChild(byId('outer'));"},
        {"inserted under its descendant", "byId('inner').insertBefore(byId('outer'), byId('leaf'));"},
        {"the root under the body",
         "d.getElementsByTagName('body')[0].appendChild(d.getElementsByTagName('body')[0].parentNode);"},
        {"under a text node", "byId('leaf').childNodes[0].appendChild(d.createElement('p'));"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new page for each case keeps one edit from affecting the next. The first pass replaces
        // what gtest has already set up, and gtest's own TearDown matches the last SetUp made
        // here.
        TearDown();
        SetUp();
        // The snapshot holds the ids of three parents, the child count of 'leaf' and the number of
        // divs. For the untouched page it is [null,"outer","inner",1,3]: the body has no id, and
        // outer, inner and other are the divs.
        std::string before = eval(
            "JSON.stringify([byId('outer').parentNode.getAttribute('id'),"
            " byId('inner').parentNode.getAttribute('id'), byId('leaf').parentNode.getAttribute('id'),"
            " byId('leaf').childNodes.length, d.getElementsByTagName('div').length])");
        // A refused edit must not throw: the script then goes on to its last expression and gives
        // 'done'.
        EXPECT_EQ(eval(c.script + std::string("'done'")), "done");
        std::string after = eval(
            "JSON.stringify([byId('outer').parentNode.getAttribute('id'),"
            " byId('inner').parentNode.getAttribute('id'), byId('leaf').parentNode.getAttribute('id'),"
            " byId('leaf').childNodes.length, d.getElementsByTagName('div').length])");
        EXPECT_EQ(after, before);
    }
}

TEST_F(DomNodeTest, AttributesAreFoundWithoutCaseAndStoredLowerCase)
{
    EXPECT_EQ(eval("var o = byId('outer'); o.setAttribute('DaTa-Kind', 'x');"
                   "o.getAttribute('DATA-KIND') + ',' + JSON.stringify(o.attributes)"),
              "x,[{\"nodeName\":\"id\",\"nodeValue\":\"outer\"},{\"nodeName\":\"class\",\"nodeValue\":\"box\"},"
              "{\"nodeName\":\"data-kind\",\"nodeValue\":\"x\"}]");
    // Setting an existing name changes its value in place, so three attributes stay three until
    // class is removed, which leaves two.
    EXPECT_EQ(eval("o.setAttribute('data-kind', 'y'); o.removeAttribute('CLASS');"
                   "o.attributes.length + ',' + o.getAttribute('data-kind') + ',' + o.getAttribute('class')"),
              "2,y,null");
    EXPECT_EQ(eval("JSON.stringify(d.createElement('p').attributes)"), "[]");
    EXPECT_EQ(eval("String(byId('leaf').childNodes[0].attributes)"), "undefined");
}

TEST_F(DomNodeTest, BoundingRectIsTheWholeWindow)
{
    // DisplayMetrics is static state, so it is reset before the test sets its view and again at
    // the end for the tests that follow.
    DisplayMetrics::reset();
    DisplayMetrics::setViewSize(400, 300, 2);
    // The expected size is read back instead of written out, so the test does not depend on how
    // setViewSize derives it. The check for a width above zero keeps an all-zero rectangle from
    // passing.
    int width = DisplayMetrics::getWindowInnerWidth();
    int height = DisplayMetrics::getWindowInnerHeight();
    ASSERT_GT(width, 0);
    std::string expected = "[0,0," + std::to_string(width) + "," + std::to_string(height) + ",0,0,"
        + std::to_string(width) + "," + std::to_string(height) + "]";
    EXPECT_EQ(eval("var r = byId('inner').getBoundingClientRect();"
                   "JSON.stringify([r.x, r.y, r.width, r.height, r.left, r.top, r.right, r.bottom])"),
              expected);
    DisplayMetrics::reset();
}

TEST_F(DomNodeTest, ScriptElementCallsItsScriptLayerWhenAdded)
{
    // The handler on the prototype records src at the moment of the call. s is appended with
    // 'a.js' and t is inserted with no src, which gives null; the div put into 'outer' adds
    // nothing.
    EXPECT_EQ(eval("var added = []; ostrel_native.HTMLScriptElement.prototype.onAddToDocument = function () {"
                   " added.push(this.getAttribute('src')); };"
                   "var s = d.createElement('script'); s.setAttribute('src', 'a.js');"
                   "var body = d.getElementsByTagName('body')[0]; body.appendChild(s);"
                   "var t = d.createElement('script'); body.insertBefore(t, byId('other'));"
                   "byId('outer').appendChild(d.createElement('div'));"
                   "JSON.stringify(added)"),
              "[\"a.js\",null]");
}

TEST_F(DomNodeTest, TeardownCutsBothTiesAndWrappersAnswerEmpty)
{
    EXPECT_EQ(eval("var kept = byId('outer'); var keptText = byId('leaf').childNodes[0]; 'ok'"), "ok");
    DomNode* outer = parser->getElementById("outer");
    ASSERT_NE(outer, nullptr);
    auto* wrapper = static_cast<Node*>(outer->wrapper());
    ASSERT_NE(wrapper, nullptr);
    // The extra reference keeps the wrapper alive for the native checks below, whatever script
    // does with its own; the release at the end pairs with it.
    wrapper->retain();
    parser->destroy();
    EXPECT_EQ(wrapper->node(), nullptr);
    EXPECT_EQ(wrapper->owner(), nullptr);
    // join writes null and undefined as empty text, so String() is used where undefined has to be
    // visible. The attribute, innerText and nodeValue come out empty, and childNodes has length 0.
    EXPECT_EQ(eval("[kept.getAttribute('id'), String(kept.parentNode), kept.childNodes.length, kept.innerText,"
                   " keptText.nodeValue, String(kept.attributes)].join('|')"),
              "|undefined|0|||undefined");
    // The edits reach wrappers without nodes and must do nothing; a throw would make eval return
    // text starting with "(exception)".
    EXPECT_EQ(eval("kept.setAttribute('a', 'b'); kept.appendChild(keptText); kept.removeChild(keptText);"
                   "var r = kept.getBoundingClientRect(); r.width + ',' + r.right"),
              "0,0");
    // destroy has run already, so the fixture's TearDown calls it a second time on this parser.
    wrapper->release();
}

} // namespace
