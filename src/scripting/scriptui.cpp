/*
 * Builds the pick tree that scripts fill. Add places each entry under the most recent heading,
 * which is tracked by its index, and Sort reorders captions at every level while keeping that
 * heading current. Clear forgets the heading along with the nodes and the more link.
 */
#include "scripting/scriptui.h"

#include "catalog/localeutil.h"

#include <algorithm>

namespace vgc {

void PickTree::Clear()
{
    m_nodes.clear();
    m_heading = -1;
    m_more.clear();
}

void PickTree::Add(const QString &caption, const QString &address)
{
    // An empty address opens a new heading and makes it current. An entry added before any heading
    // goes to the top level.
    if (address.isEmpty()) {
        m_nodes.append({caption, QString(), {}});
        m_heading = int(m_nodes.size() - 1);
    } else if (m_heading >= 0) {
        m_nodes[m_heading].Children.append({caption, address, {}});
    } else {
        m_nodes.append({caption, address, {}});
    }
}

bool PickTree::hasEntries() const
{
    return std::any_of(m_nodes.begin(), m_nodes.end(), [](const PickTreeNode &n) { return !n.Address.isEmpty() || !n.Children.isEmpty(); });
}

static void sortNodes(QList<PickTreeNode> &nodes)
{
    // The sort is stable, so equal captions keep the order in which the script added them.
    std::stable_sort(nodes.begin(), nodes.end(), [](const PickTreeNode &a, const PickTreeNode &b) { return CompareText(a.Caption, b.Caption) < 0; });
    for (PickTreeNode &n : nodes)
        sortNodes(n.Children);
}

void PickTree::Sort()
{
    // Entries added after sorting still go under the heading that was current.
    const PickTreeNode *current = m_heading >= 0 ? &m_nodes[m_heading] : nullptr;
    const QString caption = current ? current->Caption : QString();
    const qsizetype children = current ? current->Children.size() : 0;
    sortNodes(m_nodes);
    // A heading is found again by its caption and child count; if several match, the last one
    // wins.
    if (current)
        for (int i = 0; i < m_nodes.size(); ++i)
            if (m_nodes[i].Address.isEmpty() && m_nodes[i].Caption == caption && m_nodes[i].Children.size() == children)
                m_heading = i;
}

} // namespace vgc
