/*
 * Implements a tree of elements in which each node owns its children, while lookups hand out raw
 * pointers that the tree keeps owning. Attributes are a list searched from the front, so their
 * order is kept and the first of equal names counts. Copying a node copies its whole subtree.
 */
#include "TemplateNode.h"

namespace report {

TemplateNode::TemplateNode(const TemplateNode &other)
    : m_tag(other.m_tag), m_attributes(other.m_attributes), m_text(other.m_text)
{
    for (const auto &c : other.m_children)
        m_children.push_back(std::make_unique<TemplateNode>(*c));
}

// The copy is made first because other may lie inside this node's own subtree, which replacing
// m_children destroys.
TemplateNode &TemplateNode::operator=(const TemplateNode &other)
{
    if (this != &other) {
        TemplateNode copy(other);
        m_tag = std::move(copy.m_tag);
        m_attributes = std::move(copy.m_attributes);
        m_text = std::move(copy.m_text);
        m_children = std::move(copy.m_children);
    }
    return *this;
}

bool TemplateNode::has(const QString &name) const
{
    for (const auto &a : m_attributes)
        if (a.first == name)
            return true;
    return false;
}

QString TemplateNode::attr(const QString &name, const QString &fallback) const
{
    for (const auto &a : m_attributes)
        if (a.first == name)
            return a.second;
    return fallback;
}

void TemplateNode::setAttr(const QString &name, const QString &value)
{
    for (auto &a : m_attributes) {
        if (a.first == name) {
            a.second = value;
            return;
        }
    }
    m_attributes.append({name, value});
}

// Removes every attribute of that name, whereas setAttr() changes only the first.
void TemplateNode::removeAttr(const QString &name)
{
    m_attributes.removeIf([&](const Attribute &a) { return a.first == name; });
}

// An index outside the present children appends. The returned pointer survives later insertions,
// which move only the owning pointers.
TemplateNode *TemplateNode::addChild(std::unique_ptr<TemplateNode> child, int index)
{
    TemplateNode *raw = child.get();
    if (index < 0 || index >= int(m_children.size()))
        m_children.push_back(std::move(child));
    else
        m_children.insert(m_children.begin() + index, std::move(child));
    return raw;
}

// Compares addresses among direct children only; the caller becomes the owner, or gets null when
// there is no match.
std::unique_ptr<TemplateNode> TemplateNode::takeChild(const TemplateNode *child)
{
    for (auto it = m_children.begin(); it != m_children.end(); ++it) {
        if (it->get() == child) {
            auto taken = std::move(*it);
            m_children.erase(it);
            return taken;
        }
    }
    return nullptr;
}

TemplateNode *TemplateNode::firstChild(const QString &tag) const
{
    for (const auto &c : m_children)
        if (c->tag() == tag)
            return c.get();
    return nullptr;
}

// The node itself is tested before its children.
TemplateNode *TemplateNode::findByName(const QString &name)
{
    if (attr(QStringLiteral("Name")) == name)
        return this;
    for (const auto &c : m_children)
        if (TemplateNode *n = c->findByName(name))
            return n;
    return nullptr;
}

} // namespace report
