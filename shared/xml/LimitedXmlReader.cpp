// SPDX-License-Identifier: GPL-3.0-or-later
#include "LimitedXmlReader.h"

#include <expat.h>

#include <climits>
#include <string>
#include <vector>

namespace tessaphone
{
namespace
{
// Builds the tree from the parser's events. Each open element collects its children in a
// vector and takes them when it closes: the framework's own append walks the whole list of
// siblings, which would make a long list quadratic.
struct TreeBuilder
{
    struct Open
    {
        std::unique_ptr<juce::XmlElement> element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    XML_Parser parser = nullptr;
    const LimitedXmlReader::Limits& limits;
    LimitedXmlReader::AttributeFilter keepAttribute = nullptr;
    bool keepText = true;

    std::vector<Open> open;
    std::unique_ptr<juce::XmlElement> root;
    std::string text;
    int elements = 0;
    juce::String failure;

    void fail (const juce::String& reason)
    {
        if (failure.isEmpty())
            failure = reason;
        XML_StopParser (parser, XML_FALSE);
    }

    void flushText()
    {
        if (text.empty())
            return;

        if (keepText && ! open.empty())
        {
            auto content = juce::String::fromUTF8 (text.data(), (int) text.size());
            if (content.containsNonWhitespaceChars())
                open.back().children.emplace_back (juce::XmlElement::createTextElement (content));
        }
        text.clear();
    }

    void start (const char* name, const char** attributes)
    {
        if (failure.isNotEmpty())
            return;
        flushText();

        const int depth = (int) open.size() + 1;
        if (depth > limits.maximumDepth)
            return fail ("elements nested deeper than " + juce::String (limits.maximumDepth));
        if (++elements > limits.maximumElements)
            return fail ("more than " + juce::String (limits.maximumElements) + " elements");

        auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name));
        int kept = 0;
        for (const char** a = attributes; a[0] != nullptr; a += 2)
        {
            if (keepAttribute != nullptr && ! keepAttribute (name, depth, a[0]))
                continue;
            if (++kept > limits.maximumAttributes)
                return fail ("more than " + juce::String (limits.maximumAttributes) + " attributes on an element");
            element->setAttribute (juce::Identifier (juce::String::fromUTF8 (a[0])), juce::String::fromUTF8 (a[1]));
        }

        open.push_back ({ std::move (element), {} });
    }

    void end()
    {
        // The parser may still report the end of an element whose start was refused.
        if (failure.isNotEmpty() || open.empty())
            return;
        flushText();

        auto closed = std::move (open.back());
        open.pop_back();

        // Prepending from the last child keeps the order and costs the same per child.
        for (auto child = closed.children.rbegin(); child != closed.children.rend(); ++child)
            closed.element->prependChildElement (child->release());

        if (open.empty())
            root = std::move (closed.element);
        else
            open.back().children.push_back (std::move (closed.element));
    }
};

void XMLCALL onStart (void* user, const XML_Char* name, const XML_Char** attributes)
{
    static_cast<TreeBuilder*> (user)->start (name, attributes);
}

void XMLCALL onEnd (void* user, const XML_Char*) { static_cast<TreeBuilder*> (user)->end(); }

void XMLCALL onText (void* user, const XML_Char* text, int length)
{
    static_cast<TreeBuilder*> (user)->text.append (text, (size_t) length);
}

// A declaration of the document's type may name it; one that declares entities or elements
// (an internal subset) is refused: that is where expansion attacks live, and no text we read
// needs one.
void XMLCALL onDoctype (void* user, const XML_Char*, const XML_Char*, const XML_Char*, int hasInternalSubset)
{
    if (hasInternalSubset != 0)
        static_cast<TreeBuilder*> (user)->fail ("a document type declaration with declarations");
}

void XMLCALL onEntityDeclaration (void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                                  const XML_Char*, const XML_Char*)
{
    static_cast<TreeBuilder*> (user)->fail ("an entity declaration");
}

struct ParserFree
{
    void operator() (XML_Parser parser) const noexcept { XML_ParserFree (parser); }
};
} // namespace

std::unique_ptr<juce::XmlElement> LimitedXmlReader::parse (const char* utf8, size_t length, const Limits& limits,
                                                           juce::String* error, AttributeFilter keepAttribute,
                                                           bool keepText)
{
    auto refuse = [error] (const juce::String& reason) -> std::unique_ptr<juce::XmlElement> {
        if (error != nullptr)
            *error = reason;
        return {};
    };

    if (utf8 == nullptr || length == 0)
        return refuse ("no text");
    if (length > limits.maximumBytes || length > (size_t) INT_MAX)
        return refuse ("longer than " + juce::String ((juce::int64) limits.maximumBytes) + " bytes");

    // The text is read as UTF-8 whatever its declaration says.
    std::unique_ptr<XML_ParserStruct, ParserFree> parser (XML_ParserCreate ("UTF-8"));
    if (parser == nullptr)
        return refuse ("out of memory");

    TreeBuilder builder { parser.get(), limits, keepAttribute, keepText, {}, {}, {}, 0, {} };
    XML_SetUserData (parser.get(), &builder);
    XML_SetElementHandler (parser.get(), onStart, onEnd);
    XML_SetCharacterDataHandler (parser.get(), onText);
    XML_SetStartDoctypeDeclHandler (parser.get(), onDoctype);
    XML_SetEntityDeclHandler (parser.get(), onEntityDeclaration);
    XML_SetParamEntityParsing (parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    const auto status = XML_Parse (parser.get(), utf8, (int) length, XML_TRUE);
    if (builder.failure.isNotEmpty())
        return refuse (builder.failure);
    if (status != XML_STATUS_OK || builder.root == nullptr)
        return refuse (juce::String (XML_ErrorString (XML_GetErrorCode (parser.get()))) + " at line "
                       + juce::String ((juce::int64) XML_GetCurrentLineNumber (parser.get())));

    return std::move (builder.root);
}
} // namespace tessaphone
