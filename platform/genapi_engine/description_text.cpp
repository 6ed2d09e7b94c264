#include "platform/genapi_engine/description_text.h"

#include <libxml/parser.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace GenApiEngine {

// Reads a description with the engine's own parser in the engine's own mode
// (libxml2's first SAX interface, which passes qualified names and
// attributes as written), so that an attribute holds exactly what the
// engine's node is given.
struct TextReader
{
    explicit TextReader(DescriptionText& text) : text(text) {}

    DescriptionText& text;
    xmlParserCtxtPtr context = nullptr;
    std::vector<int32_t> open; // the elements not yet ended
    std::unordered_map<std::string, uint32_t> tagIndex;

    static thread_local TextReader* current;

    uint32_t tagOf(const char* name)
    {
        const auto [at, added] = tagIndex.emplace(name, static_cast<uint32_t>(text.tagNames.size()));
        if (added)
            text.tagNames.push_back(name);
        return at->second;
    }

    static void start(void* context, const xmlChar* name, const xmlChar** attributes)
    {
        TextReader& reader = *current;
        reader.context = static_cast<xmlParserCtxtPtr>(context);
        auto& elements = reader.text.parsed;
        const auto self = static_cast<int32_t>(elements.size());
        DescriptionText::Element element{};
        element.tag = reader.tagOf(reinterpret_cast<const char*>(name));
        element.line = reader.context->input ? static_cast<uint32_t>(reader.context->input->line) : 0;
        element.firstChild = element.nextSibling = element.lastChild = element.offsetFrom = -1;
        // An index takes its offset from the last of its Offset and pOffset
        // attributes, as the engine does.
        for (int i = 0; attributes && attributes[i] && attributes[i + 1]; i += 2) {
            const char* attribute = reinterpret_cast<const char*>(attributes[i]);
            if (std::strcmp(attribute, "Offset") == 0) {
                element.offsetFrom = -1;
            } else if (std::strcmp(attribute, "pOffset") == 0) {
                element.offsetFrom = static_cast<int32_t>(reader.text.offsets.size());
                reader.text.offsets.emplace_back(reinterpret_cast<const char*>(attributes[i + 1]));
            }
        }
        elements.push_back(element);
        if (!reader.open.empty()) {
            DescriptionText::Element& parent = elements[static_cast<std::size_t>(reader.open.back())];
            if (parent.lastChild < 0)
                parent.firstChild = self;
            else
                elements[static_cast<std::size_t>(parent.lastChild)].nextSibling = self;
            parent.lastChild = self;
        }
        reader.open.push_back(self);
    }

    static void end(void*, const xmlChar*)
    {
        if (!current->open.empty())
            current->open.pop_back();
    }

    // Entities would let the engine's parser and ours read different texts,
    // and an external one names a file of this machine: no GenICam
    // description declares any.
    static void entity(void*, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*)
    {
        current->declaresEntities = true;
    }
    static void unparsedEntity(void*, const xmlChar*, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        current->declaresEntities = true;
    }
    static void subset(void*, const xmlChar*, const xmlChar* externalId, const xmlChar* systemId)
    {
        if (externalId || systemId)
            current->declaresEntities = true;
    }
    static void quiet(void*, const char*, ...) {}

    bool declaresEntities = false;
};

thread_local TextReader* TextReader::current = nullptr;

DescriptionText::DescriptionText(const std::string& xml)
{
    TextReader reader(*this);
    xmlSAXHandler handler{};
    handler.startElement = TextReader::start;
    handler.endElement = TextReader::end;
    handler.entityDecl = TextReader::entity;
    handler.unparsedEntityDecl = TextReader::unparsedEntity;
    handler.internalSubset = TextReader::subset;
    handler.externalSubset = TextReader::subset;
    handler.warning = TextReader::quiet;
    handler.error = TextReader::quiet;
    handler.fatalError = TextReader::quiet;
    TextReader::current = &reader;
    // No user data: the callbacks are given the parser's context, which
    // knows the line.
    const int failed = xmlSAXUserParseMemory(
        &handler, nullptr, xml.data(),
        static_cast<int>(std::min<std::size_t>(xml.size(), std::numeric_limits<int>::max())));
    TextReader::current = nullptr;
    if (reader.declaresEntities)
        refusal = "The device description declares entities";
    else if (failed || parsed.empty())
        refusal = "The device description is not well-formed XML";
    else if (tagNames[parsed.front().tag] != "RegisterDescription")
        refusal = "The device description holds no GenICam node map";
}

} // namespace GenApiEngine
