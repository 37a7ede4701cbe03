#pragma once

// Sets of HTML tags the tree builder treats alike, as the depth cap's scan and the document's
// check of a piece parsed alone both need them.

#include <gumbo.h>

namespace ostrel::html {

// h1 to h6.
bool isHeading(GumboTag tag);
// Elements that have no content and no end tag.
bool isVoid(GumboTag tag);
// Elements whose content the tokenizer reads as text up to their own end tag.
bool isRawText(GumboTag tag);
// Start tags that close an open `p` first.
bool closesParagraph(GumboTag tag);
// The formatting elements, which the tree builder reopens after a misnested end tag.
bool isFormatting(GumboTag tag);
// HTML start tags that leave foreign content.
bool breaksOutOfForeign(GumboTag tag);
// tbody, thead and tfoot.
bool isTableSection(GumboTag tag);

} // namespace ostrel::html
