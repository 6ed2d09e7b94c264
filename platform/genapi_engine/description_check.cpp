#include "platform/genapi_engine/description_check.h"

#include "platform/genapi_engine/wire.h"

#include <algorithm>
#include <cstring>
#include <limits>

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

// Whether writing a node through a reference of this kind writes what it
// names (a value reference), or only reads it.
bool writesThrough(ArvGcPropertyNodeType type)
{
    return type == ARV_GC_PROPERTY_NODE_TYPE_P_VALUE || type == ARV_GC_PROPERTY_NODE_TYPE_P_VALUE_INDEXED ||
           type == ARV_GC_PROPERTY_NODE_TYPE_P_VALUE_DEFAULT;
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
            connect(link.how, found->second);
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
    vertices.push_back(Vertex{node, arv_dom_node_get_node_name(ARV_DOM_NODE(node)), name, line, {}, {}});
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
        std::size_t owner;  // the node it is written inside; none for a container
        bool container;
    };
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    ArvDomElement* root = arv_dom_document_get_document_element(ARV_DOM_DOCUMENT(genicam));
    if (!root)
        return;
    std::vector<Pending> pending{{ARV_DOM_NODE(root), elements.empty() ? -1 : 0, kNone, kNone, true}};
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
                pending.push_back({child, element, kNone, kNone, true});
            } else if (ARV_IS_GC_FEATURE_NODE(child)) {
                const std::size_t self = addVertex(ARV_GC_NODE(child), text, element);
                if (!next.container) {
                    // An entry of a register structure reads through the
                    // structure's address and length; an entry of an
                    // enumeration is compared once with its value; anything
                    // else written inside a node is evaluated for it.
                    if (ARV_IS_GC_STRUCT_ENTRY_NODE(child))
                        vertices[self].edges.push_back({next.vertex, 1, false});
                    else
                        vertices[next.vertex].edges.push_back(
                            {self, ARV_IS_GC_ENUM_ENTRY(child) ? 1 : kInlineTimes, false});
                }
                pending.push_back({child, element, self, next.container ? kNone : next.vertex, false});
            } else if (ARV_IS_GC_PROPERTY_NODE(child) && !next.container) {
                ArvGcPropertyNode* property = ARV_GC_PROPERTY_NODE(child);
                const ArvGcPropertyNodeType type = arv_gc_property_node_get_node_type(property);
                if (type == ARV_GC_PROPERTY_NODE_TYPE_LENGTH)
                    checkLength(property, next.vertex);
                Reference how{next.vertex, timesFollowed(type),
                              writesThrough(type) ? Follow::Value : Follow::Read};
                // Writing an enumeration reads each entry's availability first.
                if ((type == ARV_GC_PROPERTY_NODE_TYPE_P_IS_AVAILABLE ||
                     type == ARV_GC_PROPERTY_NODE_TYPE_P_IS_IMPLEMENTED) &&
                    ARV_IS_GC_ENUM_ENTRY(next.node) && next.owner != kNone)
                    how = {next.owner, 1, Follow::WhenWritten};
                if (how.times) {
                    if (ArvGcNode* target = arv_gc_property_node_get_linked_node(property))
                        links.push_back({how, target});
                    else
                        dangling.push_back({how, property});
                }
                if (type == ARV_GC_PROPERTY_NODE_TYPE_P_INDEX && element >= 0) {
                    const int32_t offset = elements[static_cast<std::size_t>(element)].offsetFrom;
                    if (offset >= 0) {
                        const std::string& name = text.offsetNames()[static_cast<std::size_t>(offset)];
                        if (ArvGcNode* target = arv_gc_get_node(genicam, name.c_str()))
                            links.push_back({{next.vertex, kOffsetTimes, Follow::Read}, target});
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
            connect(reference.how, found->second);
    }
    const bool relinked = kept < dangling.size();
    dangling.resize(kept);
    if (relinked && refusal.empty())
        refusal = findLoopsAndWork();
    return refusal;
}

void DescriptionCheck::connect(const Reference& how, std::size_t to)
{
    Vertex& from = vertices[how.from];
    if (how.follow == Follow::WhenWritten) {
        from.whenWritten.push_back({to, how.times, false});
        return;
    }
    uint64_t times = how.times;
    // A Converter takes an integer or a float as its value; anything else it
    // evaluates twice, to name it in a warning and again in its error.
    ArvGcNode* target = vertices[to].node;
    if (how.follow == Follow::Value && ARV_IS_GC_CONVERTER(from.node) && !ARV_IS_GC_INTEGER(target) &&
        !ARV_IS_GC_FLOAT(target))
        times = saturatedTimes(times, 2, kMaxWork + 1);
    from.edges.push_back({to, times, false});
    if (how.follow == Follow::Value)
        from.whenWritten.push_back({to, 1, true});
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
              GenApiWire::shortened(text ? text : "", GenApiWire::kShownName) +
              ", outside the register space";
}

std::string DescriptionCheck::shown(std::size_t vertex) const
{
    const Vertex& v = vertices[vertex];
    if (v.name && *v.name)
        return GenApiWire::shortened(v.name, GenApiWire::kShownName);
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

// A read follows the node's references; a write reads the node (its
// address, its length, its variables) and then follows what it writes.
std::size_t DescriptionCheck::edgeCount(State state) const
{
    const Vertex& v = vertices[state / 2];
    return state % 2 ? 1 + v.whenWritten.size() : v.edges.size();
}

std::pair<DescriptionCheck::State, uint64_t> DescriptionCheck::edgeAt(State state, std::size_t index) const
{
    const Vertex& v = vertices[state / 2];
    if (state % 2 == 0)
        return {v.edges[index].to * 2, v.edges[index].times};
    if (index == 0)
        return {state - 1, 1};
    const Edge& edge = v.whenWritten[index - 1];
    return {edge.to * 2 + (edge.written ? 1 : 0), edge.times};
}

// Depth-first over the followed references, without recursion of our own:
// a node met again while it is still being followed closes a loop. A node
// done knows the longest chain and the work of evaluating it once. Every
// node is followed as read; as written, the commands, which our calls
// execute, and what they write.
std::string DescriptionCheck::findLoopsAndWork() const
{
    enum Mark : unsigned char
    {
        New,
        Open,
        Done
    };
    const std::size_t states = vertices.size() * 2;
    std::vector<Mark> mark(states, New);
    std::vector<std::size_t> chain(states, 0);
    std::vector<uint64_t> work(states, 0);
    std::vector<std::pair<State, std::size_t>> path; // state, next edge
    for (State start = 0; start < states; ++start) {
        if (mark[start] != New || (start % 2 && !ARV_IS_GC_COMMAND(vertices[start / 2].node)))
            continue;
        path.push_back({start, 0});
        mark[start] = Open;
        while (!path.empty()) {
            auto& [state, next] = path.back();
            const std::size_t edges = edgeCount(state);
            if (next == edges) {
                uint64_t total = 1;
                std::size_t longest = 0;
                for (std::size_t i = 0; i < edges; ++i) {
                    const auto [to, times] = edgeAt(state, i);
                    longest = std::max(longest, chain[to]);
                    total = saturatedAdd(total, saturatedTimes(times, work[to], kMaxWork + 1), kMaxWork + 1);
                }
                // A write's read of the node itself is no further link.
                chain[state] = longest + (state % 2 ? 0 : 1);
                work[state] = total;
                if (chain[state] > kMaxChain) {
                    return "The device description's references from " + quoted(state / 2) +
                           " chain more than " + std::to_string(kMaxChain) + " nodes";
                }
                if (work[state] > kMaxWork) {
                    return "The device description's references from " + quoted(state / 2) +
                           " take more than " + std::to_string(kMaxWork) + " evaluations for " +
                           (state % 2 ? "one write" : "one value");
                }
                mark[state] = Done;
                path.pop_back();
                continue;
            }
            const State target = edgeAt(state, next++).first;
            if (mark[target] == Done)
                continue;
            if (mark[target] == Open)
                return loopText(path, target);
            mark[target] = Open;
            path.push_back({target, 0});
        }
    }
    return {};
}

std::string DescriptionCheck::loopText(const std::vector<std::pair<State, std::size_t>>& path,
                                       State again) const
{
    std::string text = "The device description's references loop: ";
    bool inLoop = false;
    for (const auto& step : path) {
        inLoop = inLoop || step.first == again;
        if (inLoop)
            text += quoted(step.first / 2) + " -> ";
    }
    return text + quoted(again / 2);
}

std::vector<std::pair<ArvGcNode*, std::string>> DescriptionCheck::registersReachedFrom(ArvGcNode* node,
                                                                                       bool command) const
{
    std::vector<std::pair<ArvGcNode*, std::string>> ordered;
    const auto found = vertexOf.find(node);
    if (found == vertexOf.end())
        return ordered;
    std::vector<unsigned char> seen(vertices.size() * 2, 0);
    std::vector<unsigned char> listed(vertices.size(), 0);
    const State start = found->second * 2 + (command ? 1 : 0);
    std::vector<std::pair<State, std::size_t>> path{{start, 0}};
    seen[start] = 1;
    while (!path.empty()) {
        auto& [state, next] = path.back();
        if (next < edgeCount(state)) {
            const State target = edgeAt(state, next++).first;
            if (!seen[target]) {
                seen[target] = 1;
                path.push_back({target, 0});
            }
            continue;
        }
        const std::size_t vertex = state / 2;
        if (ARV_IS_GC_REGISTER(vertices[vertex].node) && !listed[vertex]) {
            listed[vertex] = 1;
            ordered.push_back({vertices[vertex].node, shown(vertex)});
        }
        path.pop_back();
    }
    return ordered;
}

} // namespace GenApiEngine
