#pragma once

// Writes display command buffers word by word as the engine script does:
// word 0 the command count, word 1 the end index, commands from word 2.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ostrel::nr::test {

class CommandWriter {
public:
    CommandWriter()
        : m_words(2, 0)
    {
    }

    CommandWriter& i(std::int32_t value)
    {
        m_words.push_back(static_cast<std::uint32_t>(value));
        return *this;
    }
    CommandWriter& f(float value)
    {
        std::uint32_t word;
        std::memcpy(&word, &value, 4);
        m_words.push_back(word);
        return *this;
    }
    // UTF-8 bytes, a NUL, then whatever fills the last word (here 0xAB, not zeros).
    CommandWriter& s(const std::string& text)
    {
        std::size_t words = text.size() / 4 + 1;
        std::vector<std::uint8_t> bytes(words * 4, 0xAB);
        std::memcpy(bytes.data(), text.data(), text.size());
        bytes[text.size()] = 0;
        std::size_t at = m_words.size();
        m_words.resize(at + words);
        std::memcpy(&m_words[at], bytes.data(), bytes.size());
        return *this;
    }
    // The pad word an odd position needs, then the doubles.
    CommandWriter& d(const std::vector<double>& values)
    {
        if (m_words.size() % 2)
            m_words.push_back(0);
        for (double value : values) {
            std::uint32_t pair[2];
            std::memcpy(pair, &value, 8);
            m_words.push_back(pair[0]);
            m_words.push_back(pair[1]);
        }
        return *this;
    }
    std::size_t size() const { return m_words.size(); }

    // The buffer with its end index written; `spare` words of garbage after the end.
    std::vector<std::uint8_t> bytes(std::size_t spare = 0) const
    {
        std::vector<std::uint32_t> words = m_words;
        words[1] = static_cast<std::uint32_t>(m_words.size());
        words.resize(words.size() + spare, 0xDEADBEEF);
        std::vector<std::uint8_t> out(words.size() * 4);
        std::memcpy(out.data(), words.data(), out.size());
        return out;
    }

private:
    std::vector<std::uint32_t> m_words;
};

} // namespace ostrel::nr::test
