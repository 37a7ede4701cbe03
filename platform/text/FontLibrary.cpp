/*
 * Turns family names, files, raw bytes and characters into shared font sources. A family is looked
 * for first among the registered fonts, then through fontconfig, whose answer names a file and
 * face index that are opened through the file cache. Matches and fallbacks, null answers included,
 * are remembered until a font is registered or unregistered. One non-recursive mutex guards the
 * caches and the making and freeing of FreeType faces, so functions ending in Locked expect it
 * held and must not call the public ones that take it.
 */
#include "platform/text/FontLibrary.h"

#include "platform/app/Bundle.h"
#include "platform/foundation/AsciiCase.h"
#include "platform/text/GraphicsFont.h"

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>

#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <fstream>

namespace ostrel::platform {

namespace {

// Opens the file at its end so that the position gives the size, then rewinds to read it in one
// go. An empty file counts as unreadable and gives null.
std::shared_ptr<const std::vector<std::uint8_t>> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return nullptr;
    std::streamoff size = in.tellg();
    if (size <= 0)
        return nullptr;
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes->data()), size))
        return nullptr;
    return bytes;
}

// The sizes are compared first, so the three-iterator std::equal can't run past the end of the
// second name.
bool sameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

FontSource::FontSource(std::shared_ptr<const std::vector<std::uint8_t>> data, unsigned faceIndex)
    : bytes(std::move(data))
    , index(faceIndex)
{
    // The blob points into the byte vector without copying and has no release callback, so the
    // bytes member must stay alive and unchanged as long as the HarfBuzz face exists.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes->data()), static_cast<unsigned>(bytes->size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hbFace = hb_face_create(blob, index);
    // Drops only this function's reference; the face holds its own.
    hb_blob_destroy(blob);
}

FontSource::~FontSource()
{
    // Runs before the members are destroyed, so the bytes are still there while the face goes
    // away.
    hb_face_destroy(hbFace);
}

FontLibrary& FontLibrary::shared()
{
    // Never destroyed: fonts may be released by static destructors of other objects.
    static FontLibrary* library = new FontLibrary();
    return *library;
}

FontLibrary::FontLibrary()
{
    // Must come before any face is opened, since every face is made from this library handle.
    FT_Init_FreeType(&m_freetype);
    std::string conf = Bundle::main().pathForResource("fonts/fonts", "conf");
    if (!conf.empty()) {
        m_config = FcConfigCreate();
        // Parsing only reads the configuration; building the fonts scans the directories it names.
        // If either step fails, the half-made configuration is dropped and the system's is loaded
        // below.
        if (!FcConfigParseAndLoad(m_config, reinterpret_cast<const FcChar8*>(conf.c_str()), FcTrue)
            || !FcConfigBuildFonts(m_config)) {
            FcConfigDestroy(m_config);
            m_config = nullptr;
        }
    }
    if (!m_config)
        m_config = FcInitLoadConfigAndFonts();
}

// Takes the mutex itself, so a caller inside this class must not hold it. FreeType reads the
// source's bytes in place, so the source must outlive the face, which is to be given back through
// doneFace.
FT_Face FontLibrary::newFace(const FontSource& source)
{
    std::lock_guard lock(m_mutex);
    FT_Face face = nullptr;
    // FreeType returns zero on success, so a nonzero result leads to the null return.
    if (FT_New_Memory_Face(m_freetype, source.bytes->data(), static_cast<FT_Long>(source.bytes->size()),
                           static_cast<FT_Long>(source.index), &face))
        return nullptr;
    return face;
}

void FontLibrary::doneFace(FT_Face face)
{
    std::lock_guard lock(m_mutex);
    FT_Done_Face(face);
}

// Holds no lock of its own, because newFace and doneFace each take it. The result isn't cached:
// the same bytes given twice make two separate sources. Only face 0 is used.
std::shared_ptr<FontSource> FontLibrary::sourceForBytes(std::vector<std::uint8_t> bytes)
{
    if (bytes.empty())
        return nullptr;
    auto source = std::make_shared<FontSource>(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)), 0);
    FT_Face face = newFace(*source);
    if (!face)
        return nullptr;
    // FreeType may have no family or PostScript name for a face; the field then stays empty.
    if (face->family_name)
        source->familyName = face->family_name;
    if (const char* name = FT_Get_Postscript_Name(face))
        source->postScriptName = name;
    source->bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    doneFace(face);
    return source;
}

std::shared_ptr<FontSource> FontLibrary::sourceForFile(const std::string& path, unsigned index)
{
    std::lock_guard lock(m_mutex);
    return sourceForFileLocked(path, index);
}

// Looks up the path and face index, and on a miss opens the face just long enough to read its
// names and bold flag. A failure isn't stored, so a later call tries the file again.
std::shared_ptr<FontSource> FontLibrary::sourceForFileLocked(const std::string& path, unsigned index)
{
    auto key = std::make_pair(path, index);
    if (auto found = m_files.find(key); found != m_files.end())
        return found->second;
    // Faces of one collection share the file's bytes.
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    // The map is searched by path alone: with face 0 of a collection already cached, asking for
    // face 1 reuses its bytes and reads nothing from disk.
    for (const auto& [other, source] : m_files) {
        if (other.first == path) {
            bytes = source->bytes;
            break;
        }
    }
    if (!bytes)
        bytes = readBytes(path);
    if (!bytes)
        return nullptr;
    auto source = std::make_shared<FontSource>(bytes, index);
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(m_freetype, bytes->data(), static_cast<FT_Long>(bytes->size()), static_cast<FT_Long>(index),
                           &face))
        return nullptr;
    if (face->family_name)
        source->familyName = face->family_name;
    if (const char* name = FT_Get_Postscript_Name(face))
        source->postScriptName = name;
    source->bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    FT_Done_Face(face);
    // The cache holds a strong reference and nothing here removes entries, so a file's bytes stay
    // in memory once one of its faces has opened.
    m_files.emplace(key, source);
    return source;
}

// Walks the text one entry at a time, each turn ending just past a comma. The list "Courier New",
// monospace gives Courier New and monospace. Empty entries, as between two commas, are left out,
// so the result may be empty.
std::vector<std::string> cssFamilyList(std::string_view text)
{
    std::vector<std::string> families;
    std::size_t i = 0;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
    while (i < text.size()) {
        while (i < text.size() && blank(text[i]))
            ++i;
        std::string name;
        if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
            // A quoted name is taken as written, up to its closing quote.
            char quote = text[i++];
            // A comma inside the quotes belongs to the name. Without a closing quote the name runs
            // to the end of the text.
            while (i < text.size() && text[i] != quote)
                name += text[i++];
            // Whatever stands between the closing quote and the next comma is skipped.
            while (i < text.size() && text[i] != ',')
                ++i;
        } else {
            // Unquoted: the words up to the comma, blanks between them kept as one.
            while (i < text.size() && text[i] != ',') {
                if (blank(text[i])) {
                    // A blank is added only after a non-blank, so three blanks between two words
                    // become one; a trailing one is removed after the loop.
                    if (!name.empty() && name.back() != ' ')
                        name += ' ';
                } else {
                    name += text[i];
                }
                ++i;
            }
            while (!name.empty() && name.back() == ' ')
                name.pop_back();
        }
        if (!name.empty())
            families.push_back(std::move(name));
        // After the last entry this moves one past the end, which the loop condition handles.
        ++i; // the comma
    }
    return families;
}

// The whole name must match, ignoring ASCII case; quotes are already gone by now, so a quoted
// "serif" counts as generic too.
bool isGenericFamily(std::string_view family)
{
    static constexpr std::string_view generic[] = {
        "serif",         "sans-serif",   "monospace",  "cursive", "fantasy", "system-ui", "ui-serif",
        "ui-sans-serif", "ui-monospace", "ui-rounded", "math",    "emoji",   "fangsong",
    };
    for (std::string_view name : generic) {
        if (equalsIgnoringAsciiCase(family, name))
            return true;
    }
    return false;
}

std::shared_ptr<FontSource> FontLibrary::match(const std::string& family, bool bold)
{
    std::lock_guard lock(m_mutex);
    // The key is the whole list as written, so two spellings of the same list are cached apart.
    auto key = std::make_pair(family, bold);
    if (auto found = m_matches.find(key); found != m_matches.end())
        return found->second;

    // A CSS list names families in the order of preference: the first one that is really there
    // wins. fontconfig answers some font for any name, so a family counts as there when the
    // font found is of the family asked (or of the one the configuration puts in its place),
    // and a generic family always is. When none is there, the first family's answer stands.
    std::vector<std::string> families = cssFamilyList(family);
    // Text made only of blanks or commas yields no names, so the string itself is looked up.
    if (families.empty())
        families.push_back(family);
    std::shared_ptr<FontSource> source;
    for (std::size_t i = 0; i < families.size() && !source; ++i) {
        bool present = false;
        std::shared_ptr<FontSource> candidate = matchFamilyLocked(families[i], bold, present);
        // With a single family there is nothing else to try, so its substitute is taken even when
        // the family isn't present.
        if (present || (families.size() == 1 && candidate))
            source = std::move(candidate);
    }
    if (!source && families.size() > 1) {
        bool present = false;
        // For a list such as Foo, Bar with neither present, the loop leaves the source null and
        // Foo is asked again, this time keeping whatever fontconfig offers.
        source = matchFamilyLocked(families.front(), bold, present);
    }
    // Null is stored too, so a failed lookup isn't repeated until the registered fonts change.
    m_matches.emplace(key, source);
    return source;
}

// Needs the mutex held. Gives the best source for one name and says separately whether it really
// is that family, which lets match go on to the next name in a list.
std::shared_ptr<FontSource> FontLibrary::matchFamilyLocked(const std::string& family, bool bold, bool& present)
{
    present = false;
    // Registered fonts answer to their family and PostScript names; a bold request takes a
    // bold registered face when there is one.
    std::shared_ptr<FontSource> registered;
    for (const auto& weak : m_registered) {
        auto font = weak.lock();
        if (!font)
            continue;
        const FontSource& source = *font->source();
        if (sameName(source.familyName, family) || sameName(source.postScriptName, family)) {
            // The first font that fits is kept, and only a bold one replaces a regular one, and
            // only for a bold request. If just a regular face is registered, it answers the bold
            // request as well.
            if (!registered || (bold && source.bold && !registered->bold))
                registered = font->source();
        }
    }
    if (registered) {
        present = true;
        return registered;
    }

    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcPatternAddInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
    // Configuration rules are applied first and defaults fill what is still unset; fontconfig
    // expects both steps before a match.
    FcConfigSubstitute(m_config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    // The family the configuration asks for in place of the name (Arial's metric twin), or
    // the name itself; the fallbacks it appends come after.
    std::string wanted = family;
    FcChar8* first = nullptr;
    // Copied into a string because the pointer belongs to the pattern, which is destroyed before
    // the name is compared.
    if (FcPatternGetString(pattern, FC_FAMILY, 0, &first) == FcResultMatch && first)
        wanted = reinterpret_cast<const char*>(first);
    FcResult result = FcResultNoMatch;
    FcPattern* matched = FcFontMatch(m_config, pattern, &result);
    FcPatternDestroy(pattern);
    std::shared_ptr<FontSource> source;
    if (matched) {
        FcChar8* file = nullptr;
        int index = 0;
        // Leaves the index at 0 when the pattern has none.
        FcPatternGetInteger(matched, FC_INDEX, 0, &index);
        if (FcPatternGetString(matched, FC_FILE, 0, &file) == FcResultMatch)
            source = sourceForFileLocked(reinterpret_cast<const char*>(file), static_cast<unsigned>(index));
        // A face may carry several family names (its typographic and its style-linked one).
        FcChar8* name = nullptr;
        // Suppose Foo is asked and the configuration puts Bar first: a matched face listing Bar
        // among its names is present. A face listing neither is only a substitute.
        for (int i = 0; !present && FcPatternGetString(matched, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
            std::string matchedFamily = reinterpret_cast<const char*>(name);
            present = sameName(matchedFamily, wanted) || sameName(matchedFamily, family);
        }
        // The file and family strings belong to this pattern, so it may go only after they have
        // been used.
        FcPatternDestroy(matched);
    }
    // A generic name counts as present whatever face was found, but nothing is present without an
    // opened source.
    present = source && (present || isGenericFamily(family));
    return source;
}

// Needs the mutex held. Builds the sorted font list once per weight and keeps it, as sorting all
// fonts for each character would be slow. The list belongs to the library, so callers must not
// destroy it.
FcFontSet* FontLibrary::fallbackSetLocked(bool bold)
{
    FcFontSet*& set = m_fallbackSets[bold ? 1 : 0];
    if (set)
        return set;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(m_config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // FcFalse turns trimming off, so fonts that add no new characters stay in the list. They still
    // matter when an earlier font's file can't be opened.
    set = FcFontSort(m_config, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pattern);
    return set;
}

std::shared_ptr<FontSource> FontLibrary::fallbackFor(char32_t character, bool bold)
{
    std::lock_guard lock(m_mutex);
    // The lowest bit holds the weight and the rest the character: U+0041 is 65, which gives 130
    // for regular and 131 for bold.
    std::uint64_t key = (static_cast<std::uint64_t>(character) << 1) | (bold ? 1 : 0);
    if (auto found = m_fallbacks.find(key); found != m_fallbacks.end())
        return found->second;
    std::shared_ptr<FontSource> source;
    FcFontSet* set = fallbackSetLocked(bold);
    // The set is in order of preference, so the first font that covers the character and opens
    // wins; one that fails to open is passed over. A null set skips the loop.
    for (int i = 0; set && i < set->nfont; ++i) {
        FcCharSet* charset = nullptr;
        if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch
            || !FcCharSetHasChar(charset, character))
            continue;
        FcChar8* file = nullptr;
        int index = 0;
        FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
            source = sourceForFileLocked(reinterpret_cast<const char*>(file), static_cast<unsigned>(index));
        if (source)
            break;
    }
    // A character no font covers is stored as null, which spares walking the whole set again.
    m_fallbacks.emplace(key, source);
    return source;
}

// Registering the same font twice succeeds without a second entry, while a different live font
// with the same PostScript name is refused. The error text is written only on refusal and only if
// the caller passed a string.
bool FontLibrary::registerFont(const std::shared_ptr<GraphicsFont>& font, std::string* error)
{
    std::lock_guard lock(m_mutex);
    // Clearing out released fonts first frees their PostScript names for new ones.
    std::erase_if(m_registered, [](const std::weak_ptr<GraphicsFont>& weak) { return weak.expired(); });
    for (const auto& weak : m_registered) {
        auto other = weak.lock();
        if (other == font)
            return true;
        if (other && other->postScriptName() == font->postScriptName()) {
            if (error)
                *error = "a font named " + font->postScriptName() + " is already registered";
            return false;
        }
    }
    // Only a weak reference is kept, so the caller must hold the font for as long as it should be
    // found.
    m_registered.push_back(font);
    // A registered family may shadow what fontconfig answered before.
    m_matches.clear();
    m_fallbacks.clear();
    return true;
}

void FontLibrary::unregisterFont(const GraphicsFont& font)
{
    std::lock_guard lock(m_mutex);
    // Compares by address, not name, so another font with the same name isn't touched. Entries
    // whose font is gone are removed in the same pass.
    std::erase_if(m_registered, [&font](const std::weak_ptr<GraphicsFont>& weak) {
        auto other = weak.lock();
        return !other || other.get() == &font;
    });
    // A cached match may still hold the removed font's source, so later lookups must start afresh.
    // Sources already handed out stay valid through their shared pointers.
    m_matches.clear();
    m_fallbacks.clear();
}

} // namespace ostrel::platform
