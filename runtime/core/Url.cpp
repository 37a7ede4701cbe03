#include "runtime/core/Url.h"

#include <algorithm>
#include <vector>

namespace ostrel {

namespace {

char toLowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Up to the first NUL: a component must not hide text behind one, or a check
// on the C string would see less than the parser used.
std::string_view cText(std::string_view text)
{
    return text.substr(0, text.find('\0'));
}

std::string_view skipSpace(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    return text.substr(i);
}

bool isValidScheme(std::string_view scheme)
{
    if (scheme.empty() || !isAlpha(scheme[0]))
        return false;
    for (char c : scheme) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

// "." goes with its '/', ".." takes the segment before it along; a trailing
// "." or ".." leaves the path ending in '/'. Nothing climbs above the start.
std::string removeDotSegments(std::string_view path)
{
    std::vector<std::string_view> segments;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = path.find('/', start);
        std::string_view segment = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
        bool last = slash == std::string_view::npos;
        if (segment == ".") {
            if (last)
                segments.push_back({});
        } else if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
            if (last)
                segments.push_back({});
        } else {
            segments.push_back(segment);
        }
        if (last)
            break;
        start = slash + 1;
    }
    std::string result;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i)
            result += '/';
        result += segments[i];
    }
    return result;
}

} // namespace

void Url::initEmpty()
{
    m_text.clear();
    m_scheme.reset();
    m_host.reset();
    m_path.reset();
    m_query.reset();
    m_fragment.reset();
}

void Url::assign(std::string_view input)
{
    initEmpty();
    std::string_view text = skipSpace(cText(input));
    m_text = text;

    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return;
    std::string scheme(text.substr(0, colon));
    for (char& c : scheme)
        c = toLowerAscii(c);
    if (!isValidScheme(scheme))
        return;

    std::string_view rest = text.substr(colon + 1);
    if (startsWith(rest, "//"))
        rest.remove_prefix(2);
    if (std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        m_fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (std::size_t question = rest.find('?'); question != std::string_view::npos) {
        m_query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    std::size_t slash = rest.find('/');
    if (slash != std::string_view::npos) {
        m_path = removeDotSegments(rest.substr(slash + 1));
        rest = rest.substr(0, slash);
    }
    std::string host(rest);
    std::size_t at = host.find('@');
    for (std::size_t i = at == std::string::npos ? 0 : at + 1; i < host.size(); ++i)
        host[i] = toLowerAscii(host[i]);
    m_host = std::move(host);
    m_scheme = std::move(scheme);
}

Url Url::resolve(std::string_view base, std::string_view reference)
{
    std::string_view ref = skipSpace(cText(reference));
    Url result(ref);
    if (result.isValid())
        return result;
    Url baseUrl(base);
    if (!baseUrl.isValid())
        return result;

    std::string text;
    if (startsWith(ref, "//")) {
        text = *baseUrl.m_scheme + ":";
        text += ref;
    } else if (startsWith(ref, "/")) {
        baseUrl.m_path.reset();
        baseUrl.m_query.reset();
        baseUrl.m_fragment.reset();
        text = baseUrl.toString();
        text += ref.substr(1);
    } else {
        baseUrl.m_query.reset();
        baseUrl.m_fragment.reset();
        baseUrl.removeLastPathSegment();
        text = baseUrl.toString();
        text += ref;
    }
    result.assign(text);
    return result;
}

std::string Url::toString() const
{
    if (!isValid())
        return m_text;
    std::string result = *m_scheme + "://";
    if (m_host)
        result += *m_host;
    result += '/';
    if (m_path)
        result += *m_path;
    if (m_query) {
        result += '?';
        result += *m_query;
    }
    return result;
}

void Url::removeLastPathSegment()
{
    if (!m_path)
        return;
    std::size_t slash = m_path->rfind('/');
    if (slash == std::string::npos)
        m_path.reset();
    else
        m_path->resize(slash + 1);
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool isHttpUrl(std::string_view text)
{
    auto startsWithIgnoringCase = [text](std::string_view prefix) {
        if (text.size() < prefix.size())
            return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            if (toLowerAscii(text[i]) != prefix[i])
                return false;
        }
        return true;
    };
    return startsWithIgnoringCase("http://") || startsWithIgnoringCase("https://");
}

std::size_t findExtension(std::string_view path)
{
    std::size_t dot = path.rfind('.');
    std::size_t slash = path.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return path.size();
    return dot;
}

std::string fileNameOf(std::string_view path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(slash + 1));
}

std::string urlForLog(std::string_view url)
{
    constexpr std::string_view kMask = "***";
    std::size_t queryAt = url.find_first_of("?#");
    std::string_view head = url.substr(0, queryAt);
    std::string out;
    out.reserve(url.size());
    // "scheme://user:password@host/..." keeps its scheme and host only.
    std::size_t authority = head.find("://");
    authority = authority == std::string_view::npos ? 0 : authority + 3;
    std::size_t authorityEnd = std::min(head.find('/', authority), head.size());
    std::size_t at = head.substr(authority, authorityEnd - authority).rfind('@');
    if (authority > 0 && at != std::string_view::npos) {
        out.append(head.substr(0, authority)).append(kMask);
        out.append(head.substr(authority + at));
    } else {
        out.append(head);
    }
    if (queryAt == std::string_view::npos)
        return out;
    std::string_view rest = url.substr(queryAt);
    if (rest[0] == '?') {
        std::size_t fragmentAt = rest.find('#');
        std::string_view query = rest.substr(1, fragmentAt == std::string_view::npos ? rest.npos : fragmentAt - 1);
        out += '?';
        std::size_t start = 0;
        while (true) {
            std::size_t end = std::min(query.find('&', start), query.size());
            std::string_view pair = query.substr(start, end - start);
            std::size_t equals = pair.find('=');
            if (equals != std::string_view::npos) {
                out.append(pair.substr(0, equals + 1));
                if (equals + 1 < pair.size())
                    out.append(kMask);
            } else if (!pair.empty()) {
                // A bare piece may be a value on its own (a token after "?").
                out.append(kMask);
            }
            if (end == query.size())
                break;
            out += '&';
            start = end + 1;
        }
        rest = fragmentAt == std::string_view::npos ? std::string_view() : rest.substr(fragmentAt);
    }
    if (!rest.empty()) {
        out += '#';
        if (rest.size() > 1)
            out.append(kMask);
    }
    return out;
}

} // namespace ostrel
