// The depth cap's scan against the HTML parser itself: pages that only look
// deep to a naive count (elements the tree builder closes by itself, markup in
// comments and raw text) must pass through untouched, and pages that are deep
// must be capped in a way the parse confirms, with every element kept and
// every position mapped back to the page's own text.

#include "runtime/web/dom/DomDepthCap.h"

#include <gtest/gtest.h>
#include <gumbo.h>

#include <string>
#include <vector>

using namespace ostrel;

namespace {

std::string repeat(const std::string& text, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

struct ElementInfo {
    GumboTag tag;
    std::uint32_t depth;
    GumboSourcePosition start;
};

// Elements with a start tag of their own, in the order of their start tags.
std::vector<ElementInfo> elementsOf(const GumboOutput* output)
{
    std::vector<ElementInfo> out;
    struct Visit {
        const GumboNode* node;
        std::uint32_t depth;
    };
    std::vector<Visit> stack {{output->root, 1}};
    while (!stack.empty()) {
        Visit visit = stack.back();
        stack.pop_back();
        const GumboElement& element = visit.node->v.element;
        if (element.original_tag.length != 0)
            out.push_back({element.tag, visit.depth, element.start_pos});
        for (unsigned i = element.children.length; i > 0; --i) {
            const auto* child = static_cast<const GumboNode*>(element.children.data[i - 1]);
            if (child->type == GUMBO_NODE_ELEMENT || child->type == GUMBO_NODE_TEMPLATE)
                stack.push_back({child, visit.depth + 1});
        }
    }
    return out;
}

std::uint32_t maxDepth(const std::vector<ElementInfo>& elements)
{
    std::uint32_t deepest = 0;
    for (const ElementInfo& element : elements)
        deepest = std::max(deepest, element.depth);
    return deepest;
}

GumboOutput* parse(std::string_view text)
{
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    return gumbo_parse_with_options(&options, text.data(), text.size());
}

void destroy(GumboOutput* output)
{
    gumbo_destroy_output(&kGumboDefaultOptions, output);
}

struct Page {
    const char* name;
    std::string text;
};

TEST(DomDepthCapTest, PagesTheParserKeepsShallowAreLeftAlone)
{
    const Page pages[] = {
        {"paragraphs", "<body>" + repeat("<p>x", 2000)},
        {"list items", "<ul>" + repeat("<li>x", 2000)},
        {"definitions", "<dl>" + repeat("<dt>a<dd>b", 2000)},
        {"options", "<select>" + repeat("<option>o<div>", 2000)},
        {"table rows", "<table>" + repeat("<tr><td>c<td>d", 2000)},
        {"links", repeat("<a href=#>x", 2000)},
        {"headings", repeat("<h1>a<h2>b", 2000)},
        {"buttons and nobr", repeat("<button><nobr>x", 2000)},
        {"closed elements", repeat("<div><span>x</span></div>", 2000)},
        {"void and self-closing", repeat("<br/><img src=x><input>", 2000)},
        {"quoted brackets", repeat("<span title=\"a><div>b\" data-x='<div>'>x</span>", 2000)},
        {"markup in a comment", "<body><!--" + repeat("<div>", 2000) + "-->"},
        {"markup in a script", "<body><script>" + repeat("<div>", 2000) + "</script>"},
        {"markup in a textarea", "<body><textarea>" + repeat("<div>", 2000) + "</TEXTAREA>"},
        {"markup in a style and a title", "<style>" + repeat("<div>", 1000) + "</style ><title>" + repeat("<b>", 1000)},
        {"self-closing in svg", "<svg>" + repeat("<g/>", 2000) + "</svg>"},
        {"foster-parented in table rows", "<table>" + repeat("<tr><div>x", 2000)},
        {"forms", repeat("<form><div>x</div>", 2000)},
        // Deepest element exactly at the cap: html, body, 509 divs and a br.
        {"exactly at the cap", "<html><body>" + repeat("<div>", 509) + "<br>text"},
    };
    for (const Page& page : pages) {
        SCOPED_TRACE(page.name);
        DomDepthCap cap;
        cap.scan(page.text);
        EXPECT_FALSE(cap.capped()) << cap.insertionCount() << " end tags put in";
        EXPECT_EQ(cap.text(page.text).data(), page.text.data());
    }
}

TEST(DomDepthCapTest, DeepPagesAreCappedAsTheParseConfirmsAndKeepEveryElement)
{
    const Page pages[] = {
        {"divs", "<!DOCTYPE html><html><body>\n" + repeat("<div>", 3000)},
        {"spans over lines with tabs", repeat("<span class=s>\n\t<i>x\t", 1500)},
        {"self-closed divs", repeat("<DIV/>", 3000)},
        {"svg groups", "<svg>" + repeat("<g>", 3000)},
        {"lists", repeat("<ul><li>", 1500)},
        {"paragraphs in divs", repeat("<div><p>t", 1500)},
        {"closed at last", repeat("<div>", 1000) + "x" + repeat("</div>", 1000) + "<p id=after>"},
        {"unknown tags", repeat("<x-item a=1>", 3000)},
        {"script beyond the cap", repeat("<div>", 600) + "<script>var a = '<div>';</script><p>after"},
    };
    for (const Page& page : pages) {
        SCOPED_TRACE(page.name);
        DomDepthCap cap;
        cap.scan(page.text);
        ASSERT_TRUE(cap.capped());
        GumboOutput* capped = parse(cap.text(page.text));
        GumboOutput* plain = parse(page.text);
        EXPECT_TRUE(cap.confirmedBy(capped));
        std::vector<ElementInfo> cappedElements = elementsOf(capped);
        std::vector<ElementInfo> plainElements = elementsOf(plain);
        EXPECT_GT(maxDepth(plainElements), DomDepthCap::kMaxDepth);
        EXPECT_EQ(maxDepth(cappedElements), DomDepthCap::kMaxDepth);
        // The same elements from the same start tags, at the same places of the page.
        ASSERT_EQ(cappedElements.size(), plainElements.size());
        for (std::size_t i = 0; i < plainElements.size(); ++i) {
            GumboSourcePosition at = cap.toPage(cappedElements[i].start);
            ASSERT_EQ(cappedElements[i].tag, plainElements[i].tag) << i;
            ASSERT_EQ(at.offset, plainElements[i].start.offset) << i;
            ASSERT_EQ(at.line, plainElements[i].start.line) << i;
            ASSERT_EQ(at.column, plainElements[i].start.column) << i;
        }
        destroy(capped);
        destroy(plain);
    }
}

TEST(DomDepthCapTest, AParseThatDisagreesWithTheScanIsRefused)
{
    std::string page = repeat("<div>", 600);
    DomDepthCap cap;
    cap.scan(page);
    ASSERT_TRUE(cap.capped());
    // The same end tags, but the parse of another text: nothing was closed by them.
    GumboOutput* other = parse(page);
    EXPECT_FALSE(cap.confirmedBy(other));
    destroy(other);
}

TEST(DomDepthCapTest, WrittenTextFitsBelowAnElementOnlyWithinTheCap)
{
    std::string nested = repeat("<div>", 10) + repeat("</div>", 10);
    EXPECT_TRUE(DomDepthCap::fitsBelow(nested, DomDepthCap::kMaxDepth - 10));
    EXPECT_FALSE(DomDepthCap::fitsBelow(nested, DomDepthCap::kMaxDepth - 9));
    // Siblings do not add up, and raw text holds no elements.
    EXPECT_TRUE(DomDepthCap::fitsBelow(repeat("<p>a</p>", 1000), DomDepthCap::kMaxDepth - 1));
    EXPECT_TRUE(DomDepthCap::fitsBelow("<!--<div><div>-->", DomDepthCap::kMaxDepth));
    EXPECT_FALSE(DomDepthCap::fitsBelow("<br>", DomDepthCap::kMaxDepth));
}

} // namespace
