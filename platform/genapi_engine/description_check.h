#pragma once
// What the GenICam engine would do with a description before it reads any
// feature, checked from the text alone. The engine follows a node's value
// references (its value, address, length, index, variables, port and the
// nodes written inside it) recursively and without memory of what it has
// evaluated: references that loop make it recurse until the stack
// overflows; a long chain does the same; and since it evaluates some
// references several times for one value (a register's address and length
// up to three times), references that fan out and meet again make the work
// grow exponentially with the depth. A register's length is allocated
// before the register is read, so a length of 0 or less, or past the 32-bit
// register space, aborts inside GLib. Each of these is refused for the
// whole description, every element of it, named or not, written inside
// another node or not.
//
// Links the engine does not follow to read a value or execute a command
// (pSelected, pInvalidator, pFeature, pMin, pMax, pInc, pIsAvailable,
// pIsImplemented, pIsLocked, ...) are left out: real descriptions loop
// through them (a selector and the feature it selects, a width whose maximum
// depends on an offset whose maximum depends on the width).

#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace GenApiEngine {

class DescriptionCheck
{
public:
    // Far more than real descriptions chain (a feature, a converter, its
    // register, the SwissKnife of its address, a base: a handful), far fewer
    // than fill the engine's stack.
    static constexpr std::size_t kMaxChain = 256;
    // Evaluations that reading one value may take, counting every path
    // through the references as the engine walks them: real descriptions
    // need tens.
    static constexpr uint64_t kMaxWork = 10000;

    // The description's root element; the document must outlive the check.
    explicit DescriptionCheck(const xmlNode* root);

    // Empty when the description may be evaluated, else why not.
    const std::string& fault() const { return refusal; }

    // The named registers that reading or executing `name` reaches, each
    // after the registers its own address and length depend on.
    std::vector<std::string> registersReachedFrom(const std::string& name) const;

private:
    struct Edge
    {
        std::size_t to;
        uint64_t times; // evaluations of `to` for one of the vertex
    };
    struct Vertex
    {
        const xmlNode* element;
        std::string name;
        std::vector<std::pair<std::string, uint64_t>> references; // by name
        std::vector<Edge> edges;
    };

    std::size_t addVertex(const xmlNode* element);
    void addNodesIn(const xmlNode* parent);
    void addNode(const xmlNode* element);
    void resolve();
    std::string findLoopsAndWork() const;
    std::string shown(std::size_t vertex) const;
    void checkLength(const xmlNode* length, std::size_t owner);
    std::string loopText(const std::vector<std::pair<std::size_t, std::size_t>>& path,
                         std::size_t again) const;

    std::vector<Vertex> vertices;
    std::unordered_multimap<std::string, std::size_t> byName;
    std::string refusal;
};

} // namespace GenApiEngine
