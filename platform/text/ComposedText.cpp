/*
 * Converts UTF-8 to UTF-16 once, then answers length, cluster and prefix queries in UTF-16 units.
 * The ICU iterator reads the stored text and is moved by each range query, so calls to rangeAt on
 * one object must not overlap.
 */
#include "platform/text/ComposedText.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

namespace ostrel::platform {

struct ComposedText::Impl {
    icu::UnicodeString text;
    // Declared after the text it reads, so it is destroyed first.
    std::unique_ptr<icu::BreakIterator> breaks;
};

ComposedText::ComposedText(std::string_view utf8)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    UErrorCode status = U_ZERO_ERROR;
    m_impl->breaks.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status))
        m_impl->breaks.reset();
    if (m_impl->breaks)
        m_impl->breaks->setText(m_impl->text);
}

ComposedText::~ComposedText() = default;

std::size_t ComposedText::length() const
{
    return static_cast<std::size_t>(m_impl->text.length());
}

ComposedText::Range ComposedText::rangeAt(std::size_t index) const
{
    auto length = static_cast<int32_t>(m_impl->text.length());
    if (length == 0)
        return {0, 0};
    // Any index past the end means the last unit.
    int32_t at = index >= static_cast<std::size_t>(length) ? length - 1 : static_cast<int32_t>(index);
    if (!m_impl->breaks) {
        // Without ICU data, at least keep surrogate pairs whole.
        int32_t start = m_impl->text.getChar32Start(at);
        return {static_cast<std::size_t>(start), static_cast<std::size_t>(m_impl->text.moveIndex32(start, 1))};
    }
    // following() and then previous(): preceding() would first move an index inside a
    // surrogate pair back to the pair's start and so miss the pair's own boundary.
    int32_t end = m_impl->breaks->following(at);
    if (end == icu::BreakIterator::DONE)
        end = length;
    int32_t start = m_impl->breaks->previous();
    if (start == icu::BreakIterator::DONE || start > at)
        start = 0;
    return {static_cast<std::size_t>(start), static_cast<std::size_t>(end)};
}

std::string ComposedText::prefix(std::size_t units) const
{
    std::string out;
    auto length = static_cast<std::size_t>(m_impl->text.length());
    // The count is clamped before it is narrowed to 32 bits.
    m_impl->text.tempSubString(0, static_cast<int32_t>(units < length ? units : length)).toUTF8String(out);
    return out;
}

} // namespace ostrel::platform
