#include "runtime/web/dom/DomNode.h"

#include "runtime/script/BoundObject.h"

namespace ostrel {

namespace {

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Not strcasecmp: its answer for bytes above 127 depends on the locale.
bool equalsIgnoringAsciiCase(const std::string& a, const char* b)
{
    std::size_t i = 0;
    for (; i < a.size(); ++i) {
        if (b[i] == '\0' || asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return b[i] == '\0';
}

std::string lowered(const std::string& name)
{
    std::string lower = name;
    for (char& c : lower)
        c = asciiLower(c);
    return lower;
}

// Below this many attributes a search is cheaper than keeping an index.
constexpr std::size_t kIndexedAttributes = 16;

} // namespace

GumboTag DomNode::tagOf(const std::string& name)
{
    std::string lower = name;
    for (char& c : lower)
        c = asciiLower(c);
    // gumbo answers GUMBO_TAG_UNKNOWN for names it does not know, including the empty one.
    return gumbo_tagn_enum(lower.data(), static_cast<unsigned>(lower.size()));
}

void DomNode::setWrapper(BoundObject* wrapper)
{
    // A wrapper cut from its node keeps nothing alive for it.
    if (m_wrapper && m_wrapper != wrapper)
        m_wrapper->holdScriptObject(false);
    const bool had = m_wrapper != nullptr;
    m_wrapper = wrapper;
    if (had != (wrapper != nullptr))
        countWrapped(had ? ~0u : 1u);
    if (!wrapper)
        m_tiedToParent = false;
    if (m_wrapper)
        m_wrapper->holdScriptObject(m_connected);
}

void DomNode::countWrapped(std::uint32_t count)
{
    // Only trees cut from the document keep the count: the document's own nodes are kept
    // whatever they hold, and a walk up a deep page on every edit would make building it
    // quadratic. A subtree that leaves the document is counted as it goes (setConnected).
    for (DomNode* at = this; at && !at->m_connected; at = at->m_parent)
        at->m_wrappedBelow += count;
}

void DomNode::setConnected(bool connected)
{
    if (m_children.empty()) {
        // The parse puts each node in on its own: no walk, no allocation.
        m_connected = connected;
        if (!connected)
            m_wrappedBelow = m_wrapper ? 1 : 0;
        if (m_wrapper)
            m_wrapper->holdScriptObject(connected);
        return;
    }
    // A subtree may be deep or wide: an explicit stack. Its nodes all change together, so a
    // node already as asked ends the walk below it.
    std::vector<DomNode*> pending {this};
    std::vector<DomNode*> visited;
    while (!pending.empty()) {
        DomNode* node = pending.back();
        pending.pop_back();
        if (node->m_connected == connected)
            continue;
        node->m_connected = connected;
        if (node->m_wrapper)
            node->m_wrapper->holdScriptObject(connected);
        if (!connected)
            visited.push_back(node);
        pending.insert(pending.end(), node->m_children.begin(), node->m_children.end());
    }
    // Out of the document the subtree counts its wrappers again (countWrapped): children come
    // after their parent in the walk, so backwards each is counted before its parent.
    for (auto node = visited.rbegin(); node != visited.rend(); ++node) {
        std::uint32_t count = (*node)->m_wrapper ? 1 : 0;
        for (DomNode* child : (*node)->m_children)
            count += child->m_wrappedBelow;
        (*node)->m_wrappedBelow = count;
    }
}

void DomNode::appendChild(DomNode* child)
{
    child->m_parent = this;
    child->m_index = static_cast<std::uint32_t>(m_children.size());
    m_children.push_back(child);
    // The parse adds nodes without wrappers: no walk up for them.
    if (child->m_wrappedBelow)
        countWrapped(child->m_wrappedBelow);
    if (m_connected)
        child->setConnected(true);
}

void DomNode::insertChild(DomNode* child, std::uint32_t index)
{
    if (index >= m_children.size()) {
        appendChild(child);
        return;
    }
    m_children.insert(m_children.begin() + index, child);
    child->m_parent = this;
    if (child->m_wrappedBelow)
        countWrapped(child->m_wrappedBelow);
    for (std::size_t i = index; i < m_children.size(); ++i)
        m_children[i]->m_index = static_cast<std::uint32_t>(i);
    if (m_connected)
        child->setConnected(true);
}

std::uint32_t DomNode::indexOf(const DomNode* child) const
{
    if (!child || child->m_parent != this)
        return kNotAChild;
    return child->m_index;
}

void DomNode::removeFromParent()
{
    DomNode* parent = m_parent;
    if (!parent)
        return;
    auto& siblings = parent->m_children;
    siblings.erase(siblings.begin() + m_index);
    for (std::size_t i = m_index; i < siblings.size(); ++i)
        siblings[i]->m_index = static_cast<std::uint32_t>(i);
    if (m_wrappedBelow)
        parent->countWrapped(0u - m_wrappedBelow);
    m_parent = nullptr;
    m_index = 0;
    if (m_connected)
        setConnected(false);
}

const DomAttribute* DomNode::findAttribute(const char* name) const
{
    if (m_attributes.size() > kIndexedAttributes) {
        auto* self = const_cast<DomNode*>(this);
        if (!self->m_attributeIndex) {
            self->m_attributeIndex = std::make_unique<std::unordered_map<std::string, std::uint32_t>>();
            for (std::size_t i = 0; i < m_attributes.size(); ++i)
                self->m_attributeIndex->emplace(lowered(m_attributes[i].name), static_cast<std::uint32_t>(i));
        }
        auto found = m_attributeIndex->find(lowered(name));
        return found == m_attributeIndex->end() ? nullptr : &m_attributes[found->second];
    }
    for (const DomAttribute& attribute : m_attributes) {
        if (equalsIgnoringAsciiCase(attribute.name, name))
            return &attribute;
    }
    return nullptr;
}

DomAttribute* DomNode::findAttribute(const char* name)
{
    return const_cast<DomAttribute*>(static_cast<const DomNode*>(this)->findAttribute(name));
}

void DomNode::addAttribute(std::string name, std::string value)
{
    if (m_attributeIndex)
        m_attributeIndex->emplace(lowered(name), static_cast<std::uint32_t>(m_attributes.size()));
    m_attributes.push_back({std::move(name), std::move(value)});
}

void DomNode::removeAttribute(const char* name)
{
    for (auto it = m_attributes.begin(); it != m_attributes.end(); ++it) {
        if (equalsIgnoringAsciiCase(it->name, name)) {
            m_attributes.erase(it);
            // Every later position moved.
            m_attributeIndex.reset();
            return;
        }
    }
}

} // namespace ostrel
