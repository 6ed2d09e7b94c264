#pragma once
// The text of a GenICam description as the engine's own parser reads it, for
// the description check (description_check.h): whether the text may go to
// the engine at all, and what the engine's nodes do not keep.

#include <cstdint>
#include <string>
#include <vector>

namespace GenApiEngine {

// A description's elements as the engine's parser reads them, in the order
// they are written: what the engine's own nodes do not keep (the line of
// an element, the node an index takes its offset from).
class DescriptionText
{
public:
    explicit DescriptionText(const std::string& xml);

    // Empty when the text may go to the engine, else why not.
    const std::string& fault() const { return refusal; }

    struct Element
    {
        uint32_t tag;       // index into tags()
        uint32_t line;      // where its start tag ends
        int32_t firstChild; // -1: none
        int32_t nextSibling;
        int32_t lastChild;
        int32_t offsetFrom; // an index's pOffset: index into offsetNames(), -1 for none
    };
    const std::vector<Element>& elements() const { return parsed; }
    const std::vector<std::string>& tags() const { return tagNames; }
    const std::vector<std::string>& offsetNames() const { return offsets; }

private:
    friend struct TextReader;
    std::vector<Element> parsed;
    std::vector<std::string> tagNames;
    std::vector<std::string> offsets;
    std::string refusal;
};

} // namespace GenApiEngine
