#include "platform/genapi_engine/description_check.h"

#include <algorithm>
#include <cstring>

namespace GenApiEngine {

namespace {

constexpr long long kRegisterSpace = 1LL << 32;

// How often the engine evaluates what a reference names for one value of
// its node, 0 for references it does not follow then. A register's address,
// index and length are evaluated up to three times a read (its cache key,
// the address, the index that scales by the length).
uint64_t timesFollowed(ArvGcPropertyNodeType type)
{
    switch (type) {
    case ARV_GC_PROPERTY_NODE_TYPE_P_ADDRESS:
    case ARV_GC_PROPERTY_NODE_TYPE_P_INDEX:
    case ARV_GC_PROPERTY_NODE_TYPE_P_LENGTH:
        return 3;
    case ARV_GC_PROPERTY_NODE_TYPE_P_VALUE:
    case ARV_GC_PROPERTY_NODE_TYPE_P_VARIABLE:
    case ARV_GC_PROPERTY_NODE_TYPE_P_PORT:
    case ARV_GC_PROPERTY_NODE_TYPE_P_VALUE_INDEXED:
    case ARV_GC_PROPERTY_NODE_TYPE_P_VALUE_DEFAULT:
    case ARV_GC_PROPERTY_NODE_TYPE_P_COMMAND_VALUE:
        return 1;
    default:
        return 0;
    }
}

// An index's offset node is evaluated as often as the index.
constexpr uint64_t kOffsetTimes = 3;
// Nodes written inside another node (a SwissKnife that computes a register's
// address) are evaluated with it, as often as an address.
constexpr uint64_t kInlineTimes = 3;

uint64_t saturatedAdd(uint64_t a, uint64_t b, uint64_t cap)
{
    return std::min(cap, a + b);
}

uint64_t saturatedTimes(uint64_t a, uint64_t b, uint64_t cap)
{
    if (a == 0 || b == 0)
        return 0;
    return a > cap / b ? cap : std::min(cap, a * b);
}

bool isContainer(ArvDomNode* node)
{
    return ARV_IS_GC_REGISTER_DESCRIPTION_NODE(node) || ARV_IS_GC_GROUP_NODE(node);
}

// The element children of an engine node, in order.
template <typename Visit> void forEachElement(ArvDomNode* parent, Visit&& visit)
{
    for (ArvDomNode* child = arv_dom_node_get_first_child(parent); child;
         child = arv_dom_node_get_next_sibling(child))
        if (ARV_IS_GC_NODE(child))
            visit(child);
}

} // namespace

// --- The check ----------------------------------------------------------------

DescriptionCheck::DescriptionCheck(ArvGc* genicam, const DescriptionText& text)
{
    addNodes(genicam, text);
    for (const Link& link : links) {
        const auto found = vertexOf.find(link.to);
        if (found != vertexOf.end())
            vertices[link.from].edges.push_back({found->second, link.times});
    }
    links.clear();
    links.shrink_to_fit();
    if (refusal.empty())
        refusal = findLoopsAndWork();
}

std::size_t DescriptionCheck::addVertex(ArvGcNode* node, const DescriptionText& text, int32_t element)
{
    const char* name = arv_gc_feature_node_get_name(ARV_GC_FEATURE_NODE(node));
    const uint32_t line = element >= 0 ? text.elements()[static_cast<std::size_t>(element)].line : 0;
    vertices.push_back(Vertex{node, arv_dom_node_get_node_name(ARV_DOM_NODE(node)), name, line, {}});
    vertexOf.emplace(node, vertices.size() - 1);
    return vertices.size() - 1;
}

// Every node of the engine's tree, each matched with the element it was
// built from: the engine builds its nodes from the elements in the order
// they are written and leaves out those it does not know, with all they
// hold, so an element is the next one among its siblings whose tag makes a
// node of the same kind.
void DescriptionCheck::addNodes(ArvGc* genicam, const DescriptionText& text)
{
    const auto& elements = text.elements();
    // The kind of node each tag makes, empty for none.
    std::vector<std::string> kindOfTag(text.tags().size());
    std::vector<unsigned char> kindKnown(text.tags().size(), 0);
    const auto kindOf = [&](uint32_t tag) -> const std::string& {
        if (!kindKnown[tag]) {
            kindKnown[tag] = 1;
            ArvDomElement* made =
                arv_dom_document_create_element(ARV_DOM_DOCUMENT(genicam), text.tags()[tag].c_str());
            if (made) {
                kindOfTag[tag] = arv_dom_node_get_node_name(ARV_DOM_NODE(made));
                g_object_unref(made);
            }
        }
        return kindOfTag[tag];
    };

    struct Pending
    {
        ArvDomNode* node;
        int32_t element;
        std::size_t vertex; // the node's own; none for a container
        bool container;
    };
    ArvDomElement* root = arv_dom_document_get_document_element(ARV_DOM_DOCUMENT(genicam));
    if (!root)
        return;
    std::vector<Pending> pending{{ARV_DOM_NODE(root), elements.empty() ? -1 : 0, 0, true}};
    while (!pending.empty()) {
        const Pending next = pending.back();
        pending.pop_back();
        int32_t candidate =
            next.element >= 0 ? elements[static_cast<std::size_t>(next.element)].firstChild : -1;
        forEachElement(next.node, [&](ArvDomNode* child) {
            const char* kind = arv_dom_node_get_node_name(child);
            while (candidate >= 0 && kindOf(elements[static_cast<std::size_t>(candidate)].tag) != kind)
                candidate = elements[static_cast<std::size_t>(candidate)].nextSibling;
            const int32_t element = candidate;
            if (candidate >= 0)
                candidate = elements[static_cast<std::size_t>(candidate)].nextSibling;

            if (isContainer(child)) {
                pending.push_back({child, element, 0, true});
            } else if (ARV_IS_GC_FEATURE_NODE(child)) {
                const std::size_t self = addVertex(ARV_GC_NODE(child), text, element);
                if (!next.container) {
                    // An entry of a register structure reads through the
                    // structure's address and length; an entry of an
                    // enumeration is compared once with its value; anything
                    // else written inside a node is evaluated for it.
                    if (ARV_IS_GC_STRUCT_ENTRY_NODE(child))
                        vertices[self].edges.push_back({next.vertex, 1});
                    else
                        vertices[next.vertex].edges.push_back(
                            {self, ARV_IS_GC_ENUM_ENTRY(child) ? 1 : kInlineTimes});
                }
                pending.push_back({child, element, self, false});
            } else if (ARV_IS_GC_PROPERTY_NODE(child) && !next.container) {
                ArvGcPropertyNode* property = ARV_GC_PROPERTY_NODE(child);
                const ArvGcPropertyNodeType type = arv_gc_property_node_get_node_type(property);
                if (type == ARV_GC_PROPERTY_NODE_TYPE_LENGTH)
                    checkLength(property, next.vertex);
                if (const uint64_t times = timesFollowed(type)) {
                    if (ArvGcNode* target = arv_gc_property_node_get_linked_node(property))
                        links.push_back({next.vertex, target, times});
                    else
                        dangling.push_back({next.vertex, property, times});
                }
                if (type == ARV_GC_PROPERTY_NODE_TYPE_P_INDEX && element >= 0) {
                    const int32_t offset = elements[static_cast<std::size_t>(element)].offsetFrom;
                    if (offset >= 0) {
                        const std::string& name = text.offsetNames()[static_cast<std::size_t>(offset)];
                        if (ArvGcNode* target = arv_gc_get_node(genicam, name.c_str()))
                            links.push_back({next.vertex, target, kOffsetTimes});
                    }
                }
            }
        });
    }
}

const std::string& DescriptionCheck::recheck()
{
    std::size_t kept = 0;
    for (const Dangling& reference : dangling) {
        ArvGcNode* target = arv_gc_property_node_get_linked_node(reference.reference);
        const auto found = target ? vertexOf.find(target) : vertexOf.end();
        if (found == vertexOf.end())
            dangling[kept++] = reference;
        else
            vertices[reference.from].edges.push_back({found->second, reference.times});
    }
    const bool relinked = kept < dangling.size();
    dangling.resize(kept);
    if (relinked && refusal.empty())
        refusal = findLoopsAndWork();
    return refusal;
}

void DescriptionCheck::checkLength(ArvGcPropertyNode* length, std::size_t owner)
{
    if (!refusal.empty())
        return;
    // The length as the engine reads it.
    const gint64 value = arv_gc_property_node_get_int64(length, nullptr);
    if (value > 0 && value <= kRegisterSpace)
        return;
    const char* text = arv_gc_property_node_get_string(length, nullptr);
    refusal = "The device description gives the register \"" + shown(owner) + "\" the length " +
              (text ? text : "") + ", outside the register space";
}

std::string DescriptionCheck::shown(std::size_t vertex) const
{
    const Vertex& v = vertices[vertex];
    if (v.name && *v.name)
        return v.name;
    return std::string(v.tag ? v.tag : "node") + (v.line ? " at line " + std::to_string(v.line) : "");
}

// A name with blanks at either end in quotes, so that they show.
std::string DescriptionCheck::quoted(std::size_t vertex) const
{
    const std::string text = shown(vertex);
    const char* const blanks = " \t\r\n";
    if (std::strchr(blanks, text.front()) || std::strchr(blanks, text.back()))
        return "\"" + text + "\"";
    return text;
}

// Depth-first over the followed references, without recursion of our own:
// a node met again while it is still being followed closes a loop. A node
// done knows the longest chain and the work of evaluating it once.
std::string DescriptionCheck::findLoopsAndWork() const
{
    enum State : unsigned char
    {
        New,
        Open,
        Done
    };
    std::vector<State> state(vertices.size(), New);
    std::vector<std::size_t> chain(vertices.size(), 0);
    std::vector<uint64_t> work(vertices.size(), 0);
    std::vector<std::pair<std::size_t, std::size_t>> path; // vertex, next edge
    for (std::size_t start = 0; start < vertices.size(); ++start) {
        if (state[start] != New)
            continue;
        path.push_back({start, 0});
        state[start] = Open;
        while (!path.empty()) {
            auto& [vertex, next] = path.back();
            const std::vector<Edge>& edges = vertices[vertex].edges;
            if (next == edges.size()) {
                uint64_t total = 1;
                std::size_t longest = 0;
                for (const Edge& edge : edges) {
                    longest = std::max(longest, chain[edge.to]);
                    total = saturatedAdd(total, saturatedTimes(edge.times, work[edge.to], kMaxWork + 1),
                                         kMaxWork + 1);
                }
                chain[vertex] = longest + 1;
                work[vertex] = total;
                if (chain[vertex] > kMaxChain) {
                    return "The device description's references from " + quoted(vertex) +
                           " chain more than " + std::to_string(kMaxChain) + " nodes";
                }
                if (work[vertex] > kMaxWork) {
                    return "The device description's references from " + quoted(vertex) + " take more than " +
                           std::to_string(kMaxWork) + " evaluations for one value";
                }
                state[vertex] = Done;
                path.pop_back();
                continue;
            }
            const std::size_t target = edges[next++].to;
            if (state[target] == Done)
                continue;
            if (state[target] == Open)
                return loopText(path, target);
            state[target] = Open;
            path.push_back({target, 0});
        }
    }
    return {};
}

std::string DescriptionCheck::loopText(const std::vector<std::pair<std::size_t, std::size_t>>& path,
                                       std::size_t again) const
{
    std::string text = "The device description's references loop: ";
    bool inLoop = false;
    for (const auto& step : path) {
        inLoop = inLoop || step.first == again;
        if (inLoop)
            text += quoted(step.first) + " -> ";
    }
    return text + quoted(again);
}

std::vector<std::pair<ArvGcNode*, std::string>> DescriptionCheck::registersReachedFrom(ArvGcNode* node) const
{
    std::vector<std::pair<ArvGcNode*, std::string>> ordered;
    const auto found = vertexOf.find(node);
    if (found == vertexOf.end())
        return ordered;
    std::vector<unsigned char> seen(vertices.size(), 0);
    std::vector<std::pair<std::size_t, std::size_t>> path{{found->second, 0}};
    seen[found->second] = 1;
    while (!path.empty()) {
        auto& [vertex, next] = path.back();
        const std::vector<Edge>& edges = vertices[vertex].edges;
        if (next < edges.size()) {
            const std::size_t target = edges[next++].to;
            if (!seen[target]) {
                seen[target] = 1;
                path.push_back({target, 0});
            }
            continue;
        }
        if (ARV_IS_GC_REGISTER(vertices[vertex].node))
            ordered.push_back({vertices[vertex].node, shown(vertex)});
        path.pop_back();
    }
    return ordered;
}

} // namespace GenApiEngine
