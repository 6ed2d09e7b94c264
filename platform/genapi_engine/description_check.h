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
// Some references are followed more than once, or only when a node is
// written: a Converter whose value is neither an integer nor a float
// evaluates that value twice (once for its warning, once for its error), so
// a chain of them doubles its work at every level; executing a command
// writes its value, and a write goes on through each written node's value
// reference; writing an Enumeration first reads every entry's pIsAvailable
// and pIsImplemented. Each node is therefore checked as read and, where a
// command can reach it, as written.
//
// Links the engine does not follow to read a value or execute a command
// (pSelected, pInvalidator, pFeature, pMin, pMax, pInc, pIsLocked, and an
// entry's pIsAvailable and pIsImplemented except for a write, ...) are left
// out: real descriptions loop through them (a selector and the feature it
// selects, a width whose maximum depends on an offset whose maximum depends
// on the width, an entry available only in some modes of its enumeration).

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

    // The registers that reading `node`, or executing it when `command`,
    // reaches, each after the registers its own address and length depend
    // on, and how messages name each.
    std::vector<std::pair<ArvGcNode*, std::string>> registersReachedFrom(ArvGcNode* node, bool command) const;

private:
    // A node as read (its vertex index times two) or as written (plus one).
    using State = std::size_t;
    struct Edge
    {
        std::size_t to;
        uint64_t times; // evaluations of `to` for one of the vertex
        bool written;   // `to` is written, not read
    };
    struct Vertex
    {
        ArvGcNode* node;
        const char* tag;
        const char* name; // the engine's own, or null
        uint32_t line;    // 0: not known
        std::vector<Edge> edges;       // followed to read the node
        std::vector<Edge> whenWritten; // followed, besides a read of the node, to write it
    };
    enum class Follow : unsigned char
    {
        Read,        // evaluated to read `from`
        Value,       // a value reference: read to read `from`, written to write it
        WhenWritten, // read to write `from` (an entry's pIsAvailable for its enumeration)
    };
    struct Reference
    {
        std::size_t from;
        uint64_t times;
        Follow follow;
    };
    struct Link
    {
        Reference how;
        ArvGcNode* to;
    };
    struct Dangling
    {
        Reference how;
        ArvGcPropertyNode* reference;
    };

    void addNodes(ArvGc* genicam, const DescriptionText& text);
    std::size_t addVertex(ArvGcNode* node, const DescriptionText& text, int32_t element);
    void connect(const Reference& how, std::size_t to);
    void checkLength(ArvGcPropertyNode* length, std::size_t owner);
    std::size_t edgeCount(State state) const;
    std::pair<State, uint64_t> edgeAt(State state, std::size_t index) const;
    std::string findLoopsAndWork() const;
    std::string shown(std::size_t vertex) const;
    std::string quoted(std::size_t vertex) const;
    std::string loopText(const std::vector<std::pair<State, std::size_t>>& path, State again) const;

    std::vector<Vertex> vertices;
    std::vector<Link> links; // by node, resolved once every vertex is known
    std::vector<Dangling> dangling; // followed references that lead nowhere yet
    std::unordered_map<const ArvGcNode*, std::size_t> vertexOf;
    std::string refusal;
};

} // namespace GenApiEngine
