#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <memory>
#include <vector>

namespace report {

// One element of a template file exactly as it was read: its tag, its
// attributes in file order and its children. The typed model is compiled from
// these nodes and edits go back into them, so saving writes every element and
// attribute the engine does not understand unchanged.
class TemplateNode
{
public:
    using Attribute = QPair<QString, QString>;

    TemplateNode() = default;
    explicit TemplateNode(QString tag) : m_tag(std::move(tag)) {}
    TemplateNode(const TemplateNode &other);
    TemplateNode &operator=(const TemplateNode &other);

    const QString &tag() const { return m_tag; }
    void setTag(const QString &tag) { m_tag = tag; }

    const QList<Attribute> &attributes() const { return m_attributes; }
    bool has(const QString &name) const;
    QString attr(const QString &name, const QString &fallback = QString()) const;
    void setAttr(const QString &name, const QString &value);   // appends when new
    // Appends without looking for one of the name (a reader's attributes are unique).
    void appendAttr(const QString &name, const QString &value) { m_attributes.append({name, value}); }
    void removeAttr(const QString &name);

    const QString &text() const { return m_text; }
    void setText(const QString &text) { m_text = text; }

    const std::vector<std::unique_ptr<TemplateNode>> &children() const { return m_children; }
    TemplateNode *addChild(std::unique_ptr<TemplateNode> child, int index = -1);
    std::unique_ptr<TemplateNode> takeChild(const TemplateNode *child);
    TemplateNode *firstChild(const QString &tag) const;
    // Depth-first search for the element whose Name attribute is name.
    TemplateNode *findByName(const QString &name);

private:
    QString m_tag;
    QList<Attribute> m_attributes;
    QString m_text;
    std::vector<std::unique_ptr<TemplateNode>> m_children;
};

} // namespace report
