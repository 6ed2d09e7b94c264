#include "platform/genapi_engine/description_check.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace GenApiEngine {

namespace {

constexpr long long kRegisterSpace = 1LL << 32;

bool named(const xmlNode* node, const char* name)
{
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST name) == 0;
}

std::string tagOf(const xmlNode* node)
{
    return reinterpret_cast<const char*>(node->name);
}

std::string trimmedText(const xmlNode* node)
{
    std::string text;
    // Only the element's own text: the text of nodes written inside a
    // reference is theirs.
    for (const xmlNode* child = node->children; child; child = child->next) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)
            text += reinterpret_cast<const char*>(child->content ? child->content : BAD_CAST "");
    }
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

std::string attribute(const xmlNode* node, const char* name)
{
    xmlChar* value = xmlGetProp(node, BAD_CAST name);
    std::string text = value ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return text;
}

bool hasElementChildren(const xmlNode* node)
{
    for (const xmlNode* child = node->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            return true;
    return false;
}

// A link to another node: "p" and a capital ("pValue", "pIsAvailable").
bool isReference(const xmlNode* node)
{
    const char* tag = reinterpret_cast<const char*>(node->name);
    return tag[0] == 'p' && tag[1] >= 'A' && tag[1] <= 'Z';
}

// How often the engine evaluates what a reference names for one value of
// its node, 0 for references it does not follow then. A register's address,
// index and length are evaluated up to three times a read (its cache key,
// the address, the index that scales by the length).
uint64_t timesFollowed(const std::string& tag)
{
    if (tag == "pAddress" || tag == "pIndex" || tag == "pLength" || tag == "pOffset")
        return 3;
    static const char* const once[] = {"pValue",        "pVariable",     "pPort",     "pValueIndexed",
                                       "pValueDefault", "pCommandValue", "pValueCopy"};
    return std::any_of(std::begin(once), std::end(once), [&](const char* kind) { return tag == kind; }) ? 1
                                                                                                        : 0;
}

// Nodes written inside another node (a SwissKnife that computes a register's
// address) are evaluated with it, as often as an address.
constexpr uint64_t kInlineTimes = 3;

// Numbers as the engine reads them: decimal, or hexadecimal after "0x".
bool parse(const std::string& text, long long& value)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 0);
    return errno == 0 && end && *end == '\0';
}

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

} // namespace

DescriptionCheck::DescriptionCheck(const xmlNode* root)
{
    addNodesIn(root);
    resolve();
    if (refusal.empty())
        refusal = findLoopsAndWork();
}

std::size_t DescriptionCheck::addVertex(const xmlNode* element)
{
    const std::string name = attribute(element, "Name");
    vertices.push_back(Vertex{element, name, {}, {}});
    const std::size_t index = vertices.size() - 1;
    if (!name.empty())
        byName.emplace(name, index);
    return index;
}

// The nodes of a description or of one of its groups.
void DescriptionCheck::addNodesIn(const xmlNode* parent)
{
    for (const xmlNode* node = parent->children; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        if (named(node, "Group"))
            addNodesIn(node);
        else
            addNode(node);
    }
}

// One node and every node written inside it, named or not.
void DescriptionCheck::addNode(const xmlNode* element)
{
    struct Pending
    {
        const xmlNode* element;
        std::size_t parent;
        bool hasParent;
        uint64_t times; // evaluations for one of the parent's; 0: not followed
    };
    std::vector<Pending> pending{{element, 0, false, 0}};
    while (!pending.empty()) {
        const Pending next = pending.back();
        pending.pop_back();
        const std::size_t self = addVertex(next.element);
        if (next.hasParent) {
            // An entry of a register structure reads through the structure's
            // address and length; anything else written inside a node is
            // evaluated for it.
            if (named(next.element, "StructEntry"))
                vertices[self].edges.push_back({next.parent, 1});
            else if (next.times)
                vertices[next.parent].edges.push_back({self, next.times});
        }
        for (const xmlNode* child = next.element->children; child; child = child->next) {
            // Extensions are the vendor's own: the engine never reads them.
            if (child->type != XML_ELEMENT_NODE || named(child, "Extension"))
                continue;
            if (isReference(child)) {
                const uint64_t times = timesFollowed(tagOf(child));
                if (times) {
                    const std::string target = trimmedText(child);
                    if (!target.empty())
                        vertices[self].references.push_back({target, times});
                    // An index may also take its offset from a node.
                    const std::string offset = attribute(child, "pOffset");
                    if (!offset.empty())
                        vertices[self].references.push_back({offset, timesFollowed("pOffset")});
                }
                // Nodes written inside a reference stand for its target.
                for (const xmlNode* inner = child->children; inner; inner = inner->next)
                    if (inner->type == XML_ELEMENT_NODE)
                        pending.push_back({inner, self, true, times ? kInlineTimes : 0});
            } else if (hasElementChildren(child)) {
                pending.push_back({child, self, true, kInlineTimes});
            } else if (named(child, "Length")) {
                checkLength(child, self);
            }
        }
    }
}

void DescriptionCheck::checkLength(const xmlNode* length, std::size_t owner)
{
    if (!refusal.empty())
        return;
    const std::string text = trimmedText(length);
    long long value = 0;
    if (parse(text, value) && value > 0 && value <= kRegisterSpace)
        return;
    refusal = "The device description gives the register \"" + shown(owner) + "\" the length " + text +
              ", outside the register space";
}

void DescriptionCheck::resolve()
{
    for (Vertex& vertex : vertices) {
        for (const auto& [name, times] : vertex.references) {
            // A name given twice stands for both nodes.
            const auto range = byName.equal_range(name);
            for (auto it = range.first; it != range.second; ++it)
                vertex.edges.push_back({it->second, times});
        }
    }
}

std::string DescriptionCheck::shown(std::size_t vertex) const
{
    const Vertex& v = vertices[vertex];
    if (!v.name.empty())
        return v.name;
    return tagOf(v.element) + " at line " + std::to_string(xmlGetLineNo(v.element));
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
                    return "The device description's references from " + shown(vertex) + " chain more than " +
                           std::to_string(kMaxChain) + " nodes";
                }
                if (work[vertex] > kMaxWork) {
                    return "The device description's references from " + shown(vertex) + " take more than " +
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
            text += shown(step.first) + " -> ";
    }
    return text + shown(again);
}

std::vector<std::string> DescriptionCheck::registersReachedFrom(const std::string& name) const
{
    static const char* const registerKinds[] = {"IntReg",   "MaskedIntReg", "FloatReg", "StringReg",
                                                "Register", "StructEntry",  "ConfRom"};
    std::vector<std::string> ordered;
    std::vector<unsigned char> seen(vertices.size(), 0);
    std::vector<std::pair<std::size_t, std::size_t>> path;
    const auto range = byName.equal_range(name);
    for (auto it = range.first; it != range.second; ++it) {
        if (seen[it->second])
            continue;
        seen[it->second] = 1;
        path.push_back({it->second, 0});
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
            const Vertex& done = vertices[vertex];
            const bool isRegister = std::any_of(std::begin(registerKinds), std::end(registerKinds),
                                                [&](const char* kind) { return named(done.element, kind); });
            if (isRegister && !done.name.empty())
                ordered.push_back(done.name);
            path.pop_back();
        }
    }
    return ordered;
}

} // namespace GenApiEngine
