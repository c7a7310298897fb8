// SPDX-License-Identifier: GPL-3.0-or-later
#include "LimitedXmlReader.h"

#include <expat.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tessaphone
{
namespace
{
// Characters XML does not allow but the framework's writer refers to by number. A reference
// to one is read as a reference to a character of the last private-use plane at the same
// offset, and mapped back once parsed.
constexpr std::uint32_t privatePlane = 0x100000;

bool isRefusedCharacter (std::uint32_t c) noexcept
{
    return (c >= 1 && c < 0x20 && c != 0x9 && c != 0xA && c != 0xD) || c == 0xFFFE || c == 0xFFFF;
}

// The text with every numeric reference to a refused character moved to the private plane;
// empty when there is none.
std::string withReadableReferences (const char* text, size_t length)
{
    std::string result;
    size_t copied = 0;
    for (size_t i = 0; i + 3 < length; ++i)
    {
        if (text[i] != '&' || text[i + 1] != '#')
            continue;

        const bool hex = text[i + 2] == 'x';
        size_t j = i + (hex ? 3 : 2);
        std::uint32_t value = 0;
        size_t digits = 0;
        for (; j < length && digits < 8; ++j, ++digits)
        {
            const char c = text[j];
            const int digit = (c >= '0' && c <= '9') ? c - '0'
                : (hex && c >= 'a' && c <= 'f')      ? c - 'a' + 10
                : (hex && c >= 'A' && c <= 'F')      ? c - 'A' + 10
                                                     : -1;
            if (digit < 0)
                break;
            value = value * (hex ? 16u : 10u) + (std::uint32_t) digit;
        }

        if (digits == 0 || j >= length || text[j] != ';' || ! isRefusedCharacter (value))
            continue;

        result.append (text + copied, i - copied);
        char reference[16];
        std::snprintf (reference, sizeof (reference), "&#x%X;", (unsigned) (privatePlane + value));
        result += reference;
        copied = j + 1;
        i = j;
    }

    if (copied == 0)
        return {};
    result.append (text + copied, length - copied);
    return result;
}

// UTF-8 from the parser as a string, with characters of the private plane that stand for
// refused ones mapped back (four bytes F4 80-8F xx xx each).
juce::String fromParser (const char* utf8, size_t length, bool mapBack)
{
    if (! mapBack)
        return juce::String::fromUTF8 (utf8, (int) length);

    std::string text;
    text.reserve (length);
    for (size_t i = 0; i < length; ++i)
    {
        const auto byte = (unsigned char) utf8[i];
        if (byte == 0xF4 && i + 3 < length && ((unsigned char) utf8[i + 1] & 0xF0) == 0x80)
        {
            const std::uint32_t offset = (((std::uint32_t) utf8[i + 1] & 0x0F) << 12) | (((std::uint32_t) utf8[i + 2] & 0x3F) << 6)
                | ((std::uint32_t) utf8[i + 3] & 0x3F);
            if (isRefusedCharacter (offset))
            {
                text += juce::String::charToString ((juce::juce_wchar) offset).toStdString();
                i += 3;
                continue;
            }
        }
        text += (char) byte;
    }
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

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
    bool mapBack = false;

    std::vector<Open> open;
    std::unique_ptr<juce::XmlElement> root;
    std::string text;
    int elements = 0;
    int attributesInAll = 0;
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
            auto content = fromParser (text.data(), text.size(), mapBack);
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
            if (++attributesInAll > limits.maximumAttributesInAll)
                return fail ("more than " + juce::String (limits.maximumAttributesInAll) + " attributes");
            element->setAttribute (juce::Identifier (juce::String::fromUTF8 (a[0])), fromParser (a[1], std::strlen (a[1]), mapBack));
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

// Windows-1252, which recorders on that system declare: ISO-8859-1 but for printable
// characters in 0x80-0x9F (five of those bytes are undefined and refused).
int XMLCALL onUnknownEncoding (void*, const XML_Char* name, XML_Encoding* info)
{
    const juce::String encoding (name);
    if (! encoding.equalsIgnoreCase ("windows-1252") && ! encoding.equalsIgnoreCase ("cp1252"))
        return XML_STATUS_ERROR;

    static constexpr int upper[32] = { 0x20AC, -1, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                       0x2039, 0x0152, -1, 0x017D, -1, -1, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                       0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, -1, 0x017E, 0x0178 };
    for (int i = 0; i < 256; ++i)
        info->map[i] = (i >= 0x80 && i < 0xA0) ? upper[i - 0x80] : i;
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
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

    const auto readable = withReadableReferences (utf8, length);
    if (! readable.empty())
    {
        utf8 = readable.data();
        length = readable.size();
        if (length > (size_t) INT_MAX)
            return refuse ("too long");
    }

    // In the encoding the text declares (UTF-8 when it declares none).
    std::unique_ptr<XML_ParserStruct, ParserFree> parser (XML_ParserCreate (nullptr));
    if (parser == nullptr)
        return refuse ("out of memory");

    TreeBuilder builder { parser.get(), limits, keepAttribute, keepText, ! readable.empty(), {}, {}, {}, 0, 0, {} };
    XML_SetUserData (parser.get(), &builder);
    XML_SetElementHandler (parser.get(), onStart, onEnd);
    XML_SetCharacterDataHandler (parser.get(), onText);
    XML_SetStartDoctypeDeclHandler (parser.get(), onDoctype);
    XML_SetEntityDeclHandler (parser.get(), onEntityDeclaration);
    XML_SetParamEntityParsing (parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetUnknownEncodingHandler (parser.get(), onUnknownEncoding, nullptr);

    const auto status = XML_Parse (parser.get(), utf8, (int) length, XML_TRUE);
    if (builder.failure.isNotEmpty())
        return refuse (builder.failure);
    if (status != XML_STATUS_OK || builder.root == nullptr)
        return refuse (juce::String (XML_ErrorString (XML_GetErrorCode (parser.get()))) + " at line "
                       + juce::String ((juce::int64) XML_GetCurrentLineNumber (parser.get())));

    return std::move (builder.root);
}
} // namespace tessaphone
