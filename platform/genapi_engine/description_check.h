#pragma once
// What the GenICam engine would do with a description before it reads any
// feature, checked from the engine's own reading of it. The engine follows
// a node's value references (its value, address, length, index, variables,
// port and the nodes written inside it) recursively and without memory of
// what it has evaluated: references that loop make it recurse until the
// stack overflows; a long chain does the same; and since it evaluates some
// references several times for one value (a register's address and length
// up to three times), references that fan out and meet again make the work
// grow exponentially with the depth. A register's length is allocated
// before the register is read, so a length of 0 or less, or past the 32-bit
// register space, aborts inside GLib. Each of these is refused for the
// whole description, every node of it, named or not, written inside another
// node or not.
//
// Names are resolved by the engine itself: the nodes are the ones its parser
// built (an element it does not know is no node, nor is anything inside
// it), a node's name is the unprefixed Name attribute as its parser passes
// it on, and a reference leads where the engine's own lookup of its text
// leads, blanks and all; of nodes that share a name, the engine keeps the
// last. So the check and the engine cannot read a description apart, and
// the check's work grows with the description, not with how often a name
// is repeated.
//
// Links the engine does not follow to read a value or execute a command
// (pSelected, pInvalidator, pFeature, pMin, pMax, pInc, pIsAvailable,
// pIsImplemented, pIsLocked, ...) are left out: real descriptions loop
// through them (a selector and the feature it selects, a width whose maximum
// depends on an offset whose maximum depends on the width).

#include "platform/genapi_engine/description_text.h"

#include <arv.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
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

    // `genicam`, the engine's nodes of the description `text`, must outlive
    // the check.
    DescriptionCheck(ArvGc* genicam, const DescriptionText& text);

    // Empty when the description may be evaluated, else why not.
    const std::string& fault() const { return refusal; }

    // Checks again after the engine has evaluated something. A value
    // written through a reference that leads nowhere is kept by the engine
    // as the reference's text, which may then name a node: the references
    // that lead somewhere now are followed from here on, as the engine
    // follows them. The fault, as fault().
    const std::string& recheck();

    // The registers that reading or executing `node` reaches, each after the
    // registers its own address and length depend on, and how messages name
    // each.
    std::vector<std::pair<ArvGcNode*, std::string>> registersReachedFrom(ArvGcNode* node) const;

private:
    struct Edge
    {
        std::size_t to;
        uint64_t times; // evaluations of `to` for one of the vertex
    };
    struct Vertex
    {
        ArvGcNode* node;
        const char* tag;
        const char* name; // the engine's own, or null
        uint32_t line;    // 0: not known
        std::vector<Edge> edges;
    };
    struct Link
    {
        std::size_t from;
        ArvGcNode* to;
        uint64_t times;
    };

    void addNodes(ArvGc* genicam, const DescriptionText& text);
    std::size_t addVertex(ArvGcNode* node, const DescriptionText& text, int32_t element);
    void checkLength(ArvGcPropertyNode* length, std::size_t owner);
    std::string findLoopsAndWork() const;
    std::string shown(std::size_t vertex) const;
    std::string quoted(std::size_t vertex) const;
    std::string loopText(const std::vector<std::pair<std::size_t, std::size_t>>& path,
                         std::size_t again) const;

    std::vector<Vertex> vertices;
    struct Dangling
    {
        std::size_t from;
        ArvGcPropertyNode* reference;
        uint64_t times;
    };

    std::vector<Link> links; // by node, resolved once every vertex is known
    std::vector<Dangling> dangling; // followed references that lead nowhere yet
    std::unordered_map<const ArvGcNode*, std::size_t> vertexOf;
    std::string refusal;
};

} // namespace GenApiEngine
